/*
 * Three setup dialogs for log exports: the Cabrillo header, the EDI header and the column layout
 * of a text or Excel export. The Cabrillo dialog is built by Create from a contest list file and
 * starts with empty categories. The EDI dialog loads its fields from an ini file on show and
 * writes them back on every close. The layout dialog keeps its rows in a grid, and Rows and
 * SetRows translate between that grid and the row list that ReadExportLayout and WriteExportLayout
 * exchange with a file. There, only OK writes the standard layout file, and it does so after
 * CheckValues has passed.
 */
#include "ExportSetupForms.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/settings/ZrIniFile.h"
#include "log/LogFields.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Typed text becomes upper case as it is typed, the cursor kept.
void MakeUpperCase(QLineEdit* edit)
{
    // textEdited fires for typing but not for setText, so the setText below does not call this
    // handler again. For the same reason, text set by code is not raised here and has to be upper
    // case already.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText moves the cursor to the end; without saving and restoring the position, typing
        // in the middle of a word would jump away after each lower-case letter.
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

}  // namespace

// The first line is skipped and each later line gives one name, trimmed, which also removes the
// "\r" of Windows line ends. Blank lines in between stay as empty names: "Head\r\nA\r\n\r\nB\r\n"
// gives "A", "" and "B".
QStringList ReadCabrilloContestNames(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A final line break makes split return one more, empty piece. It is dropped so that it does
    // not become an empty contest at the end.
    if (!lines.isEmpty() && lines.last().isEmpty() && bytes.endsWith('\n'))
        lines.removeLast();
    QStringList names;
    for (qsizetype i = 1; i < lines.size(); ++i)
        names << lines[i].trimmed();
    return names;
}

QStringList CabrilloCategoryItems(const QString& comboName)
{
    // Keyed by the object name of the combo box, so renaming a box in the constructor without
    // changing its key here leaves its list empty.
    static const QHash<QString, QStringList> lists = {
        {"LocationComboBox",
         {"DX",   "ALA",  "KL7",  "ARIZ", "ARK",  "CAL",  "COLO", "CONN", "DEL",  "FLA", "GA",   "KH6", "IDA",
          "ILL",  "IND",  "IOWA", "KANS", "KY",   "LA",   "ME",   "MD",   "MASS", "MICH", "MINN", "MISS", "MO",
          "MONT", "NEBR", "NEV",  "NH",   "NJ",   "NMEX", "NY",   "NC",   "NDAK", "OHIO", "OKLA", "ORE", "PA",
          "RI",   "SC",   "SDAK", "TENN", "TEX",  "UTAH", "VT ",  "VA",   "WASH", "WVA",  "WIS",  "WYO"}},
        {"OperatorsComboBox", {"SINGLE-OP", "MULTI-OP", "CHECKLOG"}},
        {"BandComboBox",
         {"ALL", "160M", "80M", "40M", "20M", "15M", "10M", "6M", "2M", "222", "432", "902", "1.2G", "2.3G", "3.4G",
          "5.7G", "10G", "24G", "47G", "75G", "119G", "142G", "241G", "LIGHT", "VHF-3-BAND AND VHF-FM-ONLY"}},
        {"PowerComboBox", {"HIGH", "LOW", "QRP"}},
        {"ModeComboBox", {"CW", "SSB", "RTTY", "MIXED"}},
        {"StationComboBox",
         {"FIXED", "MOBILE", "PORTABLE", "ROVER", "ROVER-LIMITED", "ROVER-UNLIMITED", "EXPEDITION", "HQ", "SCHOOL"}},
        {"TimeComboBox", {"6-HOURS", "12-HOURS", "24-HOURS"}},
        {"TransmitterComboBox", {"ONE", "TWO", "LIMITED", "UNLIMITED", "SWL"}},
        {"OverlayComboBox", {"CLASSIC", "ROOKIE", "TB-WIRES", "NOVICE-TECH", "OVER-50"}},
        {"AssistedComboBox", {"ASSISTED", "NON-ASSISTED"}},
    };
    // An unknown name gives an empty list. ContestEdit relies on this: it is made by the same
    // helper and gets its items from the contest file afterwards.
    return lists.value(comboName);
}

// --- Cabrillo -----------------------------------------------------------------------

std::unique_ptr<TExportCabrilloSetupForm> TExportCabrilloSetupForm::Create(const QString& programFolder,
                                                                           QWidget* parent)
{
    // The folder is joined without a separator, so `programFolder` has to end in a slash.
    const QString path = programFolder + QStringLiteral("DATA/ContestCabrillo.dat");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + file.errorString(),
            QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // The user has already been told, so the caller only has to test for null and go no
        // further.
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    return std::unique_ptr<TExportCabrilloSetupForm>(new TExportCabrilloSetupForm(ReadCabrilloContestNames(bytes), parent));
}

TExportCabrilloSetupForm::TExportCabrilloSetupForm(const QStringList& contests, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportCabrilloSetupForm"));
    setWindowTitle(QStringLiteral("Cabrillo"));
    auto* form = new QFormLayout;
    auto addRow = [&](const char* label, QWidget* w) {
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(w);
        form->addRow(l, w);
    };
    // Makes an editable box with suggestions: other text can be typed too, and NoInsert keeps it
    // from being added to the list on Enter.
    auto combo = [&](const char* name, const char* label, bool upper) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(CabrilloCategoryItems(c->objectName()));
        // Adding items to an empty box selects the first one. Index -1 and an empty text undo
        // that, so no category is set unless the user chooses it.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        if (upper)
            MakeUpperCase(c->lineEdit());
        addRow(label, c);
        return c;
    };
    auto edit = [&](const char* name, const char* label, bool upper) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (upper)
            MakeUpperCase(e);
        addRow(label, e);
        return e;
    };
    auto memo = [&](const char* name, const char* label) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setFixedHeight(60);
        addRow(label, m);
        return m;
    };
    ContestEdit = combo("ContestEdit", "Contest:", false);
    ContestEdit->addItems(contests);
    // The contests were added after the helper had cleared the box, so the first one got selected
    // again and has to be cleared once more.
    ContestEdit->setCurrentIndex(-1);
    ContestEdit->setEditText(QString());
    CallEdit = edit("CallEdit", "Callsign:", true);
    // Raised here because MakeUpperCase reacts only to typing.
    CallEdit->setText(MyData().GetCallsign().toUpper());
    NameEdit = edit("NameEdit", "Name:", false);
    NameEdit->setText(MyData().GetName());
    LocationComboBox = combo("LocationComboBox", "Location:", true);
    OperatorsComboBox = combo("OperatorsComboBox", "Operators category:", true);
    BandComboBox = combo("BandComboBox", "Band category:", true);
    PowerComboBox = combo("PowerComboBox", "Power category:", true);
    ModeComboBox = combo("ModeComboBox", "Mode category:", true);
    StationComboBox = combo("StationComboBox", "Station category", false);
    TimeComboBox = combo("TimeComboBox", "Time category", false);
    TransmitterComboBox = combo("TransmitterComboBox", "Transmitter category", false);
    OverlayComboBox = combo("OverlayComboBox", "Overlay category", false);
    AssistedComboBox = combo("AssistedComboBox", "Assisted", false);
    ClubEdit = edit("ClubEdit", "Club:", false);
    OpEdit = edit("OpEdit", "Operators:", false);
    AddressMemo = memo("AddressMemo", "Address:");
    SoapboxMemo = memo("SoapboxMemo", "Soapbox:");

    // The Create button is not made the default button; keyPressEvent handles Enter for this
    // dialog.
    const TOkCancelRow buttons = OkCancelRow(this, {.OkName = QStringLiteral("CreateButton"),
                                                    .OkCaption = QStringLiteral("Create"),
                                                    .Ok = [this] { CreateButtonClick(); },
                                                    .Cancel = [this] { CancelButtonClick(); },
                                                    .OkDefault = false});
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons.Row);
}

void TExportCabrilloSetupForm::keyPressEvent(QKeyEvent* event)
{
    // Enter creates (a memo keeps its Enter for new lines); Esc cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        CreateButtonClick();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- EDI ----------------------------------------------------------------------------

const QStringList& EDIHeaderKeys()
{
    // The names serve twice: as label texts and, read back from those labels, as the keys of the
    // ini section "Header". Changing a spelling here therefore loses the value saved under the old
    // one, while a changed order only moves the fields.
    static const QStringList keys = {"TName", "TDate", "PCall", "PWWLo", "PExch", "PAdr1", "PAdr2", "PSect", "PBand",
                                     "PClub", "RName", "RCall", "RAdr1", "RAdr2", "RPoCo", "RCity", "RCoun", "RPhon",
                                     "RHBBS", "MOpe1", "MOpe2", "STXEq", "SPowe", "SRXEq", "SAnte", "SAntH", "CQSOs",
                                     "CQSOP", "CWWLs", "CWWLB", "CExcs", "CExcB", "CDXCs", "CDXCB", "CToSc", "CODXC"};
    return keys;
}

// `dataFolder` has to end in a slash, as the ini path is appended to it directly. The fields stay
// empty here and are filled by FormShow.
TExportEDISetupForm::TExportEDISetupForm(const QString& dataFolder, QWidget* parent)
    : QDialog(parent), FIni(std::make_unique<TZrIniFile>(dataFolder + QStringLiteral("INI/EDI.ini")))
{
    setObjectName(QStringLiteral("ExportEDISetupForm"));
    setWindowTitle(QStringLiteral("Export to EDI"));
    auto* grid = new QGridLayout;
    const QStringList& keys = EDIHeaderKeys();
    for (int i = 0; i < keys.size(); ++i) {
        auto* label = new QLabel(keys[i], this);
        // Numbered from 1, and FormShow and FormClose look the labels up by this name. Label and
        // edit of one pair must carry the same number, or values end up under a wrong key.
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        label->setBuddy(edit);
        FEdits.push_back(edit);
        // Two columns of 18 pairs.
        const int row = i % 18, column = (i / 18) * 2;
        // For i = 20 ("MOpe2") the row is 2 and the column is 2, so the label goes to column 2 and
        // its edit to column 3.
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
    }
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }, .Cancel = [this] { CancelButtonClick(); }});
    RemarksMemo = new QPlainTextEdit(this);
    RemarksMemo->setObjectName(QStringLiteral("RemarksMemo"));
    RemarksMemo->setMaximumHeight(80);
    auto* remarksLabel = new QLabel(QStringLiteral("Remarks"), this);
    remarksLabel->setBuddy(RemarksMemo);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(remarksLabel);
    main->addWidget(RemarksMemo);
    main->addLayout(buttons.Row);
}

// Defined in this file because deleting FIni needs the complete TZrIniFile, which is included
// above.
TExportEDISetupForm::~TExportEDISetupForm() = default;

// Filled before the base class handles the event, so the saved values are in place when the dialog
// appears.
void TExportEDISetupForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// accept() and reject() both end in done(), which makes this the one place that catches OK, Cancel
// and closing the window. The values are saved before the base class ends the dialog.
void TExportEDISetupForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TExportEDISetupForm::FormShow()
{
    // Edit(i) counts from 1, like the label names. A key that is not in the ini gives an empty
    // field.
    for (int i = 1; i <= int(FEdits.size()); ++i)
        Edit(i)->setText(FIni->ReadString(QStringLiteral("Header"),
                                          findChild<QLabel*>(QStringLiteral("Label%1").arg(i))->text(), QString()));
    // ReadSection gives "Name=Value" lines: the names are what counts here.
    QStringList entries, keys, remarks;
    FIni->ReadSection(QStringLiteral("Remarks"), entries);
    for (const QString& entry : entries)
        keys << entry.section(QLatin1Char('='), 0, 0);
    // Goes by the presence of the key, not by its value, so an empty line within the remarks does
    // not end the loop. A gap does: with Line1, Line2 and Line4 only the first two are shown.
    for (int i = 1; keys.contains(QStringLiteral("Line%1").arg(i)); ++i)
        remarks << FIni->ReadString(QStringLiteral("Remarks"), QStringLiteral("Line%1").arg(i), QString());
    RemarksMemo->setPlainText(remarks.join(QLatin1Char('\n')));
}

void TExportEDISetupForm::FormClose()
{
    // Kept on every close, Cancel too: what was typed is not lost.
    for (int i = 1; i <= int(FEdits.size()); ++i)
        FIni->WriteString(QStringLiteral("Header"), findChild<QLabel*>(QStringLiteral("Label%1").arg(i))->text(),
                          Edit(i)->text());
    // Without this, shorter remarks would keep the tail of the earlier ones: after five lines,
    // saving two would leave Line3 to Line5, and FormShow would read them back.
    FIni->EraseSection(QStringLiteral("Remarks"));
    const QString remarks = RemarksMemo->toPlainText();
    // Splitting an empty text still gives one empty piece, which would be stored as an empty
    // Line1. The test leaves the section erased instead.
    if (!remarks.isEmpty()) {
        const QStringList lines = remarks.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            FIni->WriteString(QStringLiteral("Remarks"), QStringLiteral("Line%1").arg(i + 1), lines[i]);
    }
    // The strings above are only handed to the ini object; this call is what saves them.
    FIni->SaveIfChanged();
}

// --- Export layouts -----------------------------------------------------------------

bool IsValidLayoutValue(const QString& value)
{
    // A layout file has no quoting: ";" separates the values and a line break ends a row. A value
    // holding one of these would come back split into other columns or rows.
    return !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QLatin1Char('\n'));
}

// Writes a heading line, then one line per row: {"Call", "Station", 12} becomes "Call;Station;12".
// The values are not checked here, so the caller has to refuse bad ones first, as SaveToFile does
// with CheckValues.
QByteArray WriteExportLayout(const std::vector<TExportLayoutRow>& rows)
{
    QByteArray out = "FieldName;Header;FieldPosition\r\n";
    for (const TExportLayoutRow& row : rows)
        out += StringToAnsi(row.FieldName) + ';' + StringToAnsi(row.Header) + ';' + QByteArray::number(row.FieldPosition) +
               "\r\n";
    return out;
}

std::vector<TExportLayoutRow> ReadExportLayout(const QByteArray& bytes)
{
    std::vector<TExportLayoutRow> rows;
    const QList<QByteArray> lines = bytes.split('\n');
    // Starts at 1 to pass over the heading line, whatever it says. Splitting at "\n" and cutting
    // one "\r" lets files with either kind of line end be read.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> values = line.split(';');
        // Lines without exactly three values are dropped, among them the empty piece behind the
        // last line break. A position that is no number becomes 0.
        if (values.size() != 3)
            continue;
        rows.push_back({AnsiToString(values[0]), AnsiToString(values[1]), values[2].trimmed().toInt()});
    }
    return rows;
}

// --- Layout editor ------------------------------------------------------------------

TExportFormatSetupForm::TExportFormatSetupForm(const QString& dataFolder, TZrIniFile* mainIni, QWidget* parent)
    : QDialog(parent), FDataFolder(dataFolder), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("ExportFormatSetupForm"));
    FieldComboBox = new QComboBox(this);
    FieldComboBox->setObjectName(QStringLiteral("FieldComboBox"));
    BeginPosLabel = new QLabel(QStringLiteral("Begin pos:"), this);
    BeginPosLabel->setObjectName(QStringLiteral("BeginPosLabel"));
    BeginPosEdit = new QSpinBox(this);
    BeginPosEdit->setObjectName(QStringLiteral("BeginPosEdit"));
    BeginPosEdit->setRange(0, 9999);
    BeginPosLabel->setBuddy(BeginPosEdit);
    FieldsGrid = new QTableWidget(0, 3, this);
    FieldsGrid->setObjectName(QStringLiteral("FieldsGrid"));
    FieldsGrid->setHorizontalHeaderLabels({QStringLiteral("FieldName"), QStringLiteral("Header"), QStringLiteral("FieldPosition")});
    FieldsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FieldsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FieldsGrid->horizontalHeader()->setStretchLastSection(true);
    // Lets eventFilter see the grid's keys before the grid handles them, which Ctrl+Delete needs.
    FieldsGrid->installEventFilter(this);

    DateFormatPanel = new QWidget(this);
    DateFormatPanel->setObjectName(QStringLiteral("DateFormatPanel"));
    DateFormatEdit = new QLineEdit(DateFormatPanel);
    DateFormatEdit->setObjectName(QStringLiteral("DateFormatEdit"));
    auto* hint = new QLabel(QStringLiteral("yy - year, two digits; yyyy - year, four digits; MM - month, two digits; "
                                           "MMM - month, short name; MMMM - month, full name; dd - day, two digits"),
                            DateFormatPanel);
    hint->setWordWrap(true);
    auto* dateLayout = new QFormLayout(DateFormatPanel);
    dateLayout->addRow(QStringLiteral("Date format:"), DateFormatEdit);
    dateLayout->addRow(hint);

    // The object name, caption and handler of each button are set in one place; the dialog is the
    // parent and so owns the button.
    auto button = [this](const char* name, const char* caption, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(FieldComboBox, 1);
    editRow->addWidget(BeginPosLabel);
    editRow->addWidget(BeginPosEdit);
    editRow->addWidget(button("AddButton", "Add", [this] { AddButtonClick(); }));
    // Edits of the grid are taken at once: "Edit" has nothing left to post.
    editRow->addWidget(button("EditButton", "Edit", [] {}));
    editRow->addWidget(button("DeleteButton", "Delete", [this] { DeleteButtonClick(); }));
    auto* buttons = new QHBoxLayout;
    // A cancelled file dialog returns an empty name, which LoadFromFile ignores, so the rows stay
    // as they are.
    buttons->addWidget(button("LoadButton", "Load from file", [this] {
        LoadFromFile(QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.frm")));
    }));
    buttons->addWidget(button("SaveButton", "Save to file", [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save config to file..."),
                                                    QStringLiteral("Config") + ExportSection + QStringLiteral(".frm"),
                                                    QStringLiteral("*.frm"));
        // The extension is added only when none was typed: "my" becomes "my.frm", while "my.txt"
        // is kept. The name is tested for being empty first, or a cancelled dialog would end up as
        // a file called ".frm".
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".frm");
        if (!name.isEmpty())
            SaveToFile(name);
    }));
    buttons->addStretch();
    auto* ok = button("OKButton", "OK", [this] { OKButtonClick(); });
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(button("CancelButton", "Cancel", [this] { CancelButtonClick(); }));
    auto* main = new QVBoxLayout(this);
    main->addLayout(editRow);
    main->addWidget(FieldsGrid, 1);
    main->addWidget(DateFormatPanel);
    main->addLayout(buttons);

    // textActivated comes only from a choice by the user, so FormShow can refill the box without
    // changing a row.
    connect(FieldComboBox, &QComboBox::textActivated, this,
            [this](const QString& name) { ExportSetupTableFieldNameChange(name); });
    // The number goes into the position column of the current row. The new item replaces the old
    // one, which the table deletes. For Excel, where the column is hidden, stored positions are
    // left alone.
    connect(BeginPosEdit, &QSpinBox::valueChanged, this, [this](int value) {
        const int row = FieldsGrid->currentRow();
        if (row >= 0 && !IsExcel())
            FieldsGrid->setItem(row, 2, new QTableWidgetItem(QString::number(value)));
    });
}

QString TExportFormatSetupForm::LayoutFileName() const
{
    // Each kind has its own file, so the two layouts do not overwrite each other.
    return FDataFolder + (IsExcel() ? QStringLiteral("Forms/ConvertToExcel.frm") : QStringLiteral("Forms/ConvertToText.frm"));
}

std::vector<TExportLayoutRow> TExportFormatSetupForm::Rows() const
{
    std::vector<TExportLayoutRow> rows;
    auto text = [this](int row, int column) {
        // A cell without an item gives a null pointer and is read as empty text. A position that
        // is no number becomes 0.
        const QTableWidgetItem* item = FieldsGrid->item(row, column);
        return item ? item->text() : QString();
    };
    for (int r = 0; r < FieldsGrid->rowCount(); ++r)
        rows.push_back({text(r, 0), text(r, 1), text(r, 2).toInt()});
    return rows;
}

// Rebuilds the grid from nothing, which also drops the current cell; a caller that needs one has
// to set it again, as AddButtonClick does. All three cells of a row get an item, and
// ExportSetupTableFieldNameChange counts on that.
void TExportFormatSetupForm::SetRows(const std::vector<TExportLayoutRow>& rows)
{
    FieldsGrid->setRowCount(0);
    for (const TExportLayoutRow& row : rows) {
        const int r = FieldsGrid->rowCount();
        FieldsGrid->insertRow(r);
        auto* name = new QTableWidgetItem(row.FieldName);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);  // chosen from the log fields
        FieldsGrid->setItem(r, 0, name);
        FieldsGrid->setItem(r, 1, new QTableWidgetItem(row.Header));
        FieldsGrid->setItem(r, 2, new QTableWidgetItem(QString::number(row.FieldPosition)));
    }
}

void TExportFormatSetupForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TExportFormatSetupForm::FormShow()
{
    QStringList fields;
    // Starts at 1, so field 0 of the log is not offered.
    for (int i = 1; i < LogFieldCount(); ++i)
        fields << GetLogFieldName(i);
    fields.sort();
    FieldComboBox->clear();
    FieldComboBox->addItems(fields);
    FieldComboBox->setCurrentIndex(fields.isEmpty() ? -1 : 0);
    const bool excel = IsExcel();
    setWindowTitle(excel ? QStringLiteral("Convert to Exel") : QStringLiteral("Convert to text"));
    DateFormatPanel->setVisible(!excel);
    BeginPosLabel->setVisible(!excel);
    BeginPosEdit->setVisible(!excel);
    // The column is only hidden: its items stay in the grid, and so the positions of an Excel
    // layout survive loading and saving.
    FieldsGrid->setColumnHidden(2, excel);
    if (!excel) {
        BeginPosLabel->setText(QStringLiteral("Pos. in line"));
        DateFormatEdit->setText(FMainIni ? FMainIni->ReadString(ExportSection, QStringLiteral("DateFormat"),
                                                                QStringLiteral("dd-MMM-yy"))
                                         : QStringLiteral("dd-MMM-yy"));
    }
    // Clears the rows of an earlier show, so that without a layout file the grid is empty and not
    // filled with old content.
    SetRows({});
    if (QFile::exists(LayoutFileName()))
        SetRows(ReadExportLayout(ReadFileToBytes(LayoutFileName())));
}

void TExportFormatSetupForm::ExportSetupTableFieldNameChange(const QString& fieldName)
{
    int row = FieldsGrid->currentRow();
    // With no row current a new one is added first. AddButtonClick makes it the current row, so
    // the index read after it is valid.
    if (row < 0) {
        AddButtonClick();
        row = FieldsGrid->currentRow();
    }
    FieldsGrid->item(row, 0)->setText(fieldName);
    // The header is set to the field name as well, which replaces a header typed before; a header
    // of one's own has to be entered after choosing the field.
    FieldsGrid->item(row, 1)->setText(fieldName);
}

// Goes through Rows and SetRows instead of inserting directly, so the new row gets the same three
// items and the same locked name cell as the loaded ones.
void TExportFormatSetupForm::AddButtonClick()
{
    std::vector<TExportLayoutRow> rows = Rows();
    rows.push_back({});
    SetRows(rows);
    // Column 1 is the header, the first cell of the row that can be edited.
    FieldsGrid->setCurrentCell(FieldsGrid->rowCount() - 1, 1);
}

void TExportFormatSetupForm::DeleteButtonClick()
{
    const int row = FieldsGrid->currentRow();
    // Only the grid changes; the layout file keeps the row until OK saves.
    if (row >= 0)
        FieldsGrid->removeRow(row);
}

bool TExportFormatSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    // FieldsGridKeyDown: Ctrl+Delete deletes the current row.
    if (watched == FieldsGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            DeleteButtonClick();
            // True stops the event here, so the grid does not act on the key as well. Other keys
            // go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Stops at the first bad value and shows it, so several bad ones are reported one at a time. Field
// names are tested too, because a loaded file can bring in any text.
bool TExportFormatSetupForm::CheckValues()
{
    for (const TExportLayoutRow& row : Rows())
        for (const QString& value : {row.FieldName, row.Header})
            if (!IsValidLayoutValue(value)) {
                MSG(QStringLiteral("A header can not hold \";\" or a line break:\r\n") + value,
                    QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
                return false;
            }
    return true;
}

// Replaces all rows with those of the file. Nothing is written: the loaded layout becomes the
// standard one only when OK is pressed.
void TExportFormatSetupForm::LoadFromFile(const QString& fileName)
{
    if (!fileName.isEmpty() && QFile::exists(fileName))
        SetRows(ReadExportLayout(ReadFileToBytes(fileName)));
}

bool TExportFormatSetupForm::SaveToFile(const QString& fileName)
{
    // Checked before the file is opened, because opening with Truncate would already have emptied
    // the old layout.
    if (!CheckValues())
        return false;
    ForceFolder(QFileInfo(fileName).absolutePath());
    QFile out(fileName);
    const QByteArray bytes = WriteExportLayout(Rows());
    // A short write counts as an error as well. The dialog's callers then get false, and
    // OKButtonClick keeps the window open.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        MSG(QStringLiteral("Error write to file: ") + fileName, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TExportFormatSetupForm::OKButtonClick()
{
    // A refused value or a failed write leaves the dialog open with the rows intact. The date
    // format is stored only after the layout has been written.
    if (!SaveToFile(LayoutFileName()))
        return;
    // An Excel layout has no date format: its panel is hidden and its text was not loaded, so
    // writing it would replace the setting with something the user did not see.
    if (!IsExcel() && FMainIni) {
        FMainIni->WriteString(ExportSection, QStringLiteral("DateFormat"), DateFormatEdit->text());
        FMainIni->SaveIfChanged();
    }
    // 1 is the value of QDialog::Accepted, so exec() reports success.
    done(1);
}
