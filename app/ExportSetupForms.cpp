/*
 * Builds the dialogs that collect the header data for Cabrillo and EDI exports, and reads and
 * writes export layout files. The Cabrillo dialog is made through Create(), which first loads the
 * contest names from a data file and gives no dialog when that fails. The EDI dialog is generated
 * from one key list, whose entries serve as label texts and as keys in its ini file; its fields
 * are loaded at each show and stored at each close. The layout functions are a matching pair that
 * turns rows into semicolon-separated text and back.
 */
#include "ExportSetupForms.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QComboBox>
#include <QFile>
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
    // textEdited is sent for the user's typing but not for setText(), so the setText() below does
    // not call this handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText() moves the cursor to the end, which would disturb typing in the middle of a
        // word, so the position is put back.
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

}  // namespace

// The first line is skipped and each later one gives a name, trimmed of its "\r" and outer spaces.
// A blank line in the middle is kept as an empty name. For "head\r\nAA\r\n\r\nBB\r\n" the result
// is "AA", "" and "BB"; empty input gives an empty list.
QStringList ReadCabrilloContestNames(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A final line feed makes split() return one more empty piece, which is not a line of the
    // file.
    if (!lines.isEmpty() && lines.last().isEmpty() && bytes.endsWith('\n'))
        lines.removeLast();
    QStringList names;
    for (qsizetype i = 1; i < lines.size(); ++i)
        names << lines[i].trimmed();
    return names;
}

// The list is found by the combo box's object name, so renaming a box in the dialog needs the same
// change here. An unknown name gives an empty list, which ContestEdit relies on: its items come
// from the data file.
QStringList CabrilloCategoryItems(const QString& comboName)
{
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
    return lists.value(comboName);
}

// --- Cabrillo -----------------------------------------------------------------------

std::unique_ptr<TExportCabrilloSetupForm> TExportCabrilloSetupForm::Create(const QString& programFolder,
                                                                           QWidget* parent)
{
    // No separator is added here, so programFolder has to end in one.
    const QString path = programFolder + QStringLiteral("DATA/ContestCabrillo.dat");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") + file.errorString(),
            QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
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
    auto combo = [&](const char* name, const char* label, bool upper) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(CabrilloCategoryItems(c->objectName()));
        // Filling an empty combo box selects its first item; the reset leaves the field blank
        // until the user chooses.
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
    // combo() found no list under this name, so the box was still empty; adding the contests
    // selects the first one, and the reset has to be repeated.
    ContestEdit->addItems(contests);
    ContestEdit->setCurrentIndex(-1);
    ContestEdit->setEditText(QString());
    CallEdit = edit("CallEdit", "Callsign:", true);
    // Upper-cased by hand, since the typing handler does not see setText().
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

    auto* createButton = new QPushButton(QStringLiteral("Create"), this);
    createButton->setObjectName(QStringLiteral("CreateButton"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(createButton, &QPushButton::clicked, this, [this] { CreateButtonClick(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(createButton);
    buttons->addWidget(cancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
}

// Handles keys that the focused child left unhandled. A memo consumes Enter for its own line
// break, so from there the key does not reach the dialog. Both cases return before
// QDialog::keyPressEvent(), which has its own handling of Enter and Esc.
void TExportCabrilloSetupForm::keyPressEvent(QKeyEvent* event)
{
    // Enter creates also from the memos' neighbours; Esc cancels.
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
    // The position in this list sets a field's object name and its place in the grid, while the
    // stored value is found by the key text, so reordering moves fields without losing what was
    // saved.
    static const QStringList keys = {"TName", "TDate", "PCall", "PWWLo", "PExch", "PAdr1", "PAdr2", "PSect", "PBand",
                                     "PClub", "RName", "RCall", "RAdr1", "RAdr2", "RPoCo", "RCity", "RCoun", "RPhon",
                                     "RHBBS", "MOpe1", "MOpe2", "STXEq", "SPowe", "SRXEq", "SAnte", "SAntH", "CQSOs",
                                     "CQSOP", "CWWLs", "CWWLB", "CExcs", "CExcB", "CDXCs", "CDXCB", "CToSc", "CODXC"};
    return keys;
}

TExportEDISetupForm::TExportEDISetupForm(const QString& dataFolder, QWidget* parent)
    : QDialog(parent), FIni(std::make_unique<TZrIniFile>(dataFolder + QStringLiteral("INI/EDI.ini")))
{
    setObjectName(QStringLiteral("ExportEDISetupForm"));
    setWindowTitle(QStringLiteral("Export to EDI"));
    auto* grid = new QGridLayout;
    const QStringList& keys = EDIHeaderKeys();
    for (int i = 0; i < keys.size(); ++i) {
        auto* label = new QLabel(keys[i], this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        label->setBuddy(edit);
        FEdits.push_back(edit);
        // Two columns of 18 pairs.
        const int row = i % 18, column = (i / 18) * 2;
        // Index 18, RHBBS, gives row 0 and column 2, so its label is in column 2 and its edit in
        // column 3. The 36 keys fill both halves exactly.
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
    }
    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(okButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
}

TExportEDISetupForm::~TExportEDISetupForm() = default;

// The fields are filled at each show, before the base class runs, so a dialog opened again starts
// from the stored values.
void TExportEDISetupForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// accept(), reject() and the window's close button all end in done(), so storing the fields here
// covers them together.
void TExportEDISetupForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TExportEDISetupForm::FormShow()
{
    // Fields are numbered from 1, matching the names Label1, Label2 and so on given in the
    // constructor. The label's text is the ini key, so a translated or reworded label would look
    // under another key.
    for (int i = 1; i <= int(FEdits.size()); ++i)
        Edit(i)->setText(FIni->ReadString(QStringLiteral("Header"),
                                          findChild<QLabel*>(QStringLiteral("Label%1").arg(i))->text(), QString()));
}

void TExportEDISetupForm::FormClose()
{
    // Kept on every close, Cancel too: what was typed is not lost.
    for (int i = 1; i <= int(FEdits.size()); ++i)
        FIni->WriteString(QStringLiteral("Header"), findChild<QLabel*>(QStringLiteral("Label%1").arg(i))->text(),
                          Edit(i)->text());
    FIni->SaveIfChanged();
}

// --- Export layouts -----------------------------------------------------------------

bool IsValidLayoutValue(const QString& value)
{
    // These characters separate fields and lines, and WriteExportLayout() escapes nothing, so
    // values have to pass here before they are written. A value with one ";" would make four
    // fields, and the reader drops such a row. An empty value passes.
    return !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QLatin1Char('\n'));
}

QByteArray WriteExportLayout(const std::vector<TExportLayoutRow>& rows)
{
    // The reader skips this line without checking it. A row of CALL, Call and 3 follows as
    // "CALL;Call;3\r\n"; with no rows the header stands alone.
    QByteArray out = "FieldName;Header;FieldPosition\r\n";
    for (const TExportLayoutRow& row : rows)
        out += StringToAnsi(row.FieldName) + ';' + StringToAnsi(row.Header) + ';' + QByteArray::number(row.FieldPosition) +
               "\r\n";
    return out;
}

// Lines that do not split into exactly three fields are skipped, which also takes care of the
// empty piece after the last line feed. A position that is not a number becomes 0, as toInt()
// returns on failure.
std::vector<TExportLayoutRow> ReadExportLayout(const QByteArray& bytes)
{
    std::vector<TExportLayoutRow> rows;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> values = line.split(';');
        if (values.size() != 3)
            continue;
        rows.push_back({AnsiToString(values[0]), AnsiToString(values[1]), values[2].trimmed().toInt()});
    }
    return rows;
}
