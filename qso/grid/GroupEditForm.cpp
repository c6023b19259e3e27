/*
 * Lets the user describe a bulk change as rows of field and value, and turns the rows into update
 * calls on the grid. Choosing a field runs FieldChanged, which shows the editor for the field's
 * type and resets its key filter, capitals rule and pick list. Calls later reads the value back
 * from that editor by the same type tests, so the two methods have to agree on which editor serves
 * which type. EditButtonClick runs the calls in row order and stops at the first refusal.
 * ShowGroupEditForm reuses the window held in the global GroupEditForm for as long as it lives.
 */
#include "GroupEditForm.h"
#include "GridForm.h"
#include "controls/Language.h"
#include "log/LogFields.h"
#include "qso/call/CallSignKey.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// A QPointer, because the window deletes itself when closed and this must then read null.
QPointer<TGroupEditForm> GroupEditForm;

namespace {

// Both day zero of the day numbers Calls writes and the mark for an empty date, so this day itself
// can't be entered as a real date. 1 January 1900 is day 2.
const QDate NoDate(1899, 12, 30);

bool IsTextType(TFieldType t) { return t == TFieldType::ftWideString || t == TFieldType::ftString; }

// A number typed with either decimal separator; false when it is none.
bool ReadNumber(const QString& text, double& value)
{
    bool ok = false;
    value = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
    return ok;
}

// The key translation mode of a text field's editor; -1: none (case kept).
int KeyModeOf(const QString& field)
{
    static const QStringList call = {QStringLiteral("Call"), QStringLiteral("Via"), QStringLiteral("Operator"), QStringLiteral("Prefix")};
    if (call.contains(field))
        return cskCall;
    if (field == QLatin1String("IOTA"))
        return cskIOTA;
    if (field == QLatin1String("State") || field == QLatin1String("MyState"))
        return cskState;
    if (field == QLatin1String("WWLoc"))
        return cskLocator;
    return -1;
}

}  // namespace

QStringList GroupEditFieldNames()
{
    QStringList names;
    // Starts at 1, so entry 0 of the log field table is never offered for editing.
    for (int i = 1; i < LogFieldCount(); ++i) {
        const QString name = GetLogFieldName(i);
        const TFieldType t = GetLogFieldType(name);
        if (IsTextType(t) || t == TFieldType::ftBoolean || t == TFieldType::ftFloat || t == TFieldType::ftDate)
            names << name;
    }
    return names;
}

// --- One row ----------------------------------------------------------------------

TGroupEditFrame::TGroupEditFrame(int index, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupEditFrame_%1").arg(index));
    setProperty("Tag", index);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Select field for edit:"), this));
    FieldsComboBox = new QComboBox(this);
    FieldsComboBox->setObjectName(QStringLiteral("FieldsComboBox"));
    FieldsComboBox->addItems(GroupEditFieldNames());
    FieldsComboBox->setMinimumContentsLength(14);
    row->addWidget(FieldsComboBox);
    FieldValueLabel = new QLabel(QStringLiteral("Field value:"), this);
    FieldValueLabel->setObjectName(QStringLiteral("FieldValueLabel"));
    row->addWidget(FieldValueLabel);
    FieldValueEdit = new QComboBox(this);
    FieldValueEdit->setObjectName(QStringLiteral("FieldValueEdit"));
    FieldValueEdit->setMinimumContentsLength(22);
    FieldValueCheckBox = new QCheckBox(this);
    FieldValueCheckBox->setObjectName(QStringLiteral("FieldValueCheckBox"));
    FieldValueDateEdit = new QDateEdit(this);
    FieldValueDateEdit->setObjectName(QStringLiteral("FieldValueDateEdit"));
    // Qt shows the special value text only at the minimum date, so making NoDate the minimum is
    // what lets it look blank. The text is one space because an empty one would switch the feature
    // off.
    FieldValueDateEdit->setMinimumDate(NoDate);
    FieldValueDateEdit->setSpecialValueText(QStringLiteral(" "));
    FieldValueDateEdit->setDate(NoDate);
    FieldValueDateEdit->setCalendarPopup(true);
    FieldValueDateEdit->installEventFilter(this);
    FieldValueFloat = new QLineEdit(this);
    FieldValueFloat->setObjectName(QStringLiteral("FieldValueFloat"));
    FieldValueFloat->installEventFilter(this);
    FreqButton = new QToolButton(this);
    FreqButton->setObjectName(QStringLiteral("FreqButton"));
    FreqButton->setText(QStringLiteral("▼"));
    for (QWidget* w : std::initializer_list<QWidget*>{FieldValueEdit, FieldValueCheckBox, FieldValueDateEdit, FieldValueFloat, FreqButton})
        row->addWidget(w, w == FieldValueEdit || w == FieldValueFloat ? 1 : 0);
    AddCheckBox = new QCheckBox(QStringLiteral("Add"), this);
    AddCheckBox->setObjectName(QStringLiteral("AddCheckBox"));
    row->addWidget(AddCheckBox);
    FreqListBox = new QListWidget(this);
    FreqListBox->setObjectName(QStringLiteral("FreqListBox"));
    // As a popup the list is a window of its own that a click outside closes, which is why
    // ShowFreqList places it in screen coordinates and eventFilter watches for its Hide event.
    FreqListBox->setWindowFlags(Qt::Popup);
    FreqListBox->installEventFilter(this);
    connect(FreqButton, &QToolButton::clicked, this, [this] { ShowFreqList(); });
    connect(FreqListBox, &QListWidget::itemClicked, this, [this] { TakeFreqListItem(); });
    connect(FieldValueEdit, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // setText raises this signal again; the comparison with the upper-case text ends that
        // after one extra pass. The cursor is put back because setText moves it to the end, which
        // would disturb typing in the middle of a word.
        if (FUpperCase && FieldValueEdit->lineEdit() && text != text.toUpper()) {
            const int pos = FieldValueEdit->lineEdit()->cursorPosition();
            FieldValueEdit->lineEdit()->setText(text.toUpper());
            FieldValueEdit->lineEdit()->setCursorPosition(pos);
        }
    });
    connect(FieldsComboBox, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    // addItems selected the first field before the signal was connected, so the editors are set up
    // once by hand.
    FieldChanged();
}

bool TGroupEditFrame::SetField(const QString& fieldName)
{
    const int i = FieldsComboBox->findText(fieldName);
    if (i < 0)
        return false;
    // FieldChanged runs through the index signal, so selecting the field that is already current
    // leaves its editor and value as they are.
    FieldsComboBox->setCurrentIndex(i);
    return true;
}

QString TGroupEditFrame::FieldName() const { return FieldsComboBox->currentText(); }

void TGroupEditFrame::FieldChanged()
{
    const QString field = FieldName();
    const TFieldType t = GetLogFieldType(field);
    // The editor's key handling of the field before goes first.
    delete FKeyFilter;
    // Fields without a key mode install no new filter, and a pointer left standing would be
    // deleted a second time on the next change.
    FKeyFilter = nullptr;
    FUpperCase = false;
    FieldValueEdit->clear();
    // Has to come before the branches below: an earlier band or mode field may have left the box
    // without a line edit, and the key filter is installed on that line edit.
    FieldValueEdit->setEditable(true);
    const bool text = IsTextType(t);
    FieldValueEdit->setVisible(text);
    FieldValueCheckBox->setVisible(t == TFieldType::ftBoolean);
    FieldValueDateEdit->setVisible(t == TFieldType::ftDate);
    FieldValueFloat->setVisible(t == TFieldType::ftFloat);
    FreqButton->setVisible(t == TFieldType::ftFloat);
    AddCheckBox->setVisible(text);
    HideFreqList();
    const bool freq = field == QLatin1String("Freq") || field == QLatin1String("Freq_Rx");
    // The sample is written in the user's locale, so it also shows the decimal separator: 14.2595
    // or 14,2595.
    FieldValueLabel->setText(freq ? TranslateString(QStringLiteral("Set freq like")) + u' ' + QLocale().toString(14.2595, 'f', 4)
                                  : TranslateString(QStringLiteral("Field value:")));
    // The check box, date and number editors are not reset here, so a number typed for Freq is
    // still there after switching to Freq_Rx.
    if (!text)
        return;
    QStringList items;
    if (field == QLatin1String("BandADIF") || field == QLatin1String("BandADIF_Rx")) {
        FillADIFBandList(items, true);
        FieldValueEdit->setEditable(false);
    } else if (field == QLatin1String("Mode")) {
        FillModeList(items, true);
        items.sort(Qt::CaseInsensitive);
        FieldValueEdit->setEditable(false);
    } else if (field == QLatin1String("SubMode")) {
        // Without a database module the list stays empty and the sub mode can only be typed.
        if (DataBaseModule)
            DataBaseModule->GetAllSubModesNameList(items, true);
        items.sort(Qt::CaseInsensitive);
        FUpperCase = true;
    } else if (field == QLatin1String("QSLR_Legend") || field == QLatin1String("QSLS_Legend")) {
        // The blank first entry becomes the current one, so the row starts with an empty value and
        // not with "Buro".
        items = {QString(), QStringLiteral("Buro"), QStringLiteral("Direct"), QStringLiteral("Global")};
    } else if (const int mode = KeyModeOf(field); mode >= 0) {
        FUpperCase = true;
        FKeyFilter = InstallCallSignKeyFilter(FieldValueEdit->lineEdit(), QStringLiteral("TGroupEditForm"), uint8_t(mode));
    }
    FieldValueEdit->addItems(items);
    if (!items.isEmpty())
        FieldValueEdit->setCurrentIndex(0);
    else
        FieldValueEdit->setEditText(QString());
}

std::vector<TGroupEditCall> TGroupEditFrame::Calls() const
{
    const QString field = FieldName();
    const TFieldType t = GetLogFieldType(field);
    if (IsTextType(t)) {
        const QString value = FUpperCase ? FieldValueEdit->currentText().toUpper() : FieldValueEdit->currentText();
        // Text is the only type with an Add choice, and its value is marked as quoted; yes/no,
        // date and number values go out unquoted.
        return {{field, value, AddCheckBox->isChecked(), true}};
    }
    if (t == TFieldType::ftBoolean)
        return {{field, FieldValueCheckBox->isChecked() ? QStringLiteral("True") : QStringLiteral("False"), false, false}};
    if (t == TFieldType::ftDate) {
        const QDate d = FieldValueDateEdit->date();
        // Dates travel as whole days since NoDate: 1 January 2000 becomes "36526", and the blank
        // date becomes an empty string.
        return {{field, d == NoDate ? QString() : QString::number(NoDate.daysTo(d)), false, false}};
    }
    if (t == TFieldType::ftFloat) {
        double v = 0;
        const bool number = ReadNumber(FieldValueFloat->text(), v);
        // An empty editor empties the field; other text is refused by the update.
        const QString value = number ? QString::number(v, 'g', 15) : FieldValueFloat->text().trimmed();
        std::vector<TGroupEditCall> calls = {{field, value, false, false}};
        // A new frequency brings its band along, and an emptied one empties the band. The band
        // comes second, so when the frequency is refused EditButtonClick stops before the band is
        // touched. Freq_Rx has no such companion.
        if (field == QLatin1String("Freq"))
            calls.push_back({QStringLiteral("BandADIF"), number ? GetADIFBandFromFreq(v) : QString(), false, true});
        return calls;
    }
    // Reached only for a type no editor serves; the row then contributes no update.
    return {};
}

void TGroupEditFrame::ShowFreqList()
{
    QStringList freqs;
    FillBandNameList(freqs, true);
    FreqListBox->clear();
    FreqListBox->addItems(freqs);
    if (FreqListBox->count() > 0)
        FreqListBox->setCurrentRow(0);
    FreqListBox->setFixedWidth(std::max(FieldValueFloat->width(), 80));
    FreqListBox->move(FieldValueFloat->mapToGlobal(QPoint(0, FieldValueFloat->height())));
    FreqListBox->show();
    FreqListBox->setFocus();
}

void TGroupEditFrame::TakeFreqListItem()
{
    double v = 0;
    // The entry is parsed and written again in the user's locale. An entry that is no number
    // leaves the edit unchanged, and the list closes either way.
    if (FreqListBox->currentItem() && ReadNumber(FreqListBox->currentItem()->text(), v))
        FieldValueFloat->setText(QLocale().toString(v, 'g', 12));
    HideFreqList();
}

void TGroupEditFrame::HideFreqList()
{
    // FieldChanged calls this on every change of field, also while the row is being built; with
    // the list closed it must not pull the focus into the number edit.
    if (!FreqListBox->isVisible())
        return;
    FreqListBox->hide();
    FieldValueFloat->setFocus();
    FieldValueFloat->selectAll();
}

bool TGroupEditFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FieldValueFloat && key->key() == Qt::Key_Control) {
            ShowFreqList();
            return true;
        }
        if (watched == FreqListBox && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            TakeFreqListItem();
            return true;
        }
        if (watched == FreqListBox && key->key() == Qt::Key_Escape) {
            HideFreqList();
            return true;
        }
        // Delete in the date edit: no date (the field becomes empty).
        if (watched == FieldValueDateEdit && key->key() == Qt::Key_Delete) {
            FieldValueDateEdit->setDate(NoDate);
            return true;
        }
    } else if (watched == FreqListBox && event->type() == QEvent::Hide) {
        // A click outside closes the popup without going through HideFreqList, so the focus is
        // handed back here as well.
        FieldValueFloat->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// --- The window ------------------------------------------------------------------

TGroupEditForm::TGroupEditForm(TGridForm& grid) : QWidget(&grid, Qt::Tool | Qt::WindowStaysOnTopHint), FGrid(grid)
{
    setObjectName(QStringLiteral("GroupEditForm"));
    setWindowTitle(QStringLiteral("Group edit"));
    setAttribute(Qt::WA_DeleteOnClose);
    GroupEditForm = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(3);
    FormPanel = new QWidget(this);
    FormPanel->setObjectName(QStringLiteral("FormPanel"));
    auto* rows = new QVBoxLayout(FormPanel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    layout->addWidget(FormPanel);
    AddFieldButton = new QPushButton(QStringLiteral("Add field to edit"), this);
    AddFieldButton->setObjectName(QStringLiteral("AddFieldButton"));
    layout->addWidget(AddFieldButton, 0, Qt::AlignLeft);
    layout->addSpacing(3);
    auto* buttons = new QHBoxLayout;
    EditButton = new QPushButton(QStringLiteral("Edit"), this);
    EditButton->setObjectName(QStringLiteral("EditButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(EditButton);
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(AddFieldButton, &QPushButton::clicked, this, [this] { AddField(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    // Covers the window's own texts. Rows are translated one by one in AddField, so those added
    // later are covered too.
    TranslateComponent(this, LanguageFilePath(), true);
    AddField();
}

TGroupEditForm::~TGroupEditForm()
{
    // Cleared only if it still points here, so the end of an older window can't wipe out the entry
    // of a newer one.
    if (GroupEditForm == this)
        GroupEditForm = nullptr;
}

TGroupEditFrame* TGroupEditForm::AddField()
{
    // The index is the row count before the push, so rows are numbered from 0 in the order
    // GroupEditFrame holds them.
    auto* frame = new TGroupEditFrame(int(GroupEditFrame.size()), FormPanel);
    static_cast<QVBoxLayout*>(FormPanel->layout())->addWidget(frame);
    TranslateComponent(frame, LanguageFilePath(), false);
    GroupEditFrame.push_back(frame);
    // A child added to a window that is already visible stays hidden until it is shown, and
    // adjustSize would then leave no room for it.
    frame->show();
    adjustSize();
    return frame;
}

void TGroupEditForm::EditButtonClick()
{
    // One row can mean several updates: a Freq row followed by a Mode row runs Freq, BandADIF and
    // Mode, in that order.
    for (TGroupEditFrame* frame : GroupEditFrame)
        for (const TGroupEditCall& c : frame->Calls())
            if (!FGrid.UpdateSelectedField(c.Field, c.Value, c.Add, c.Quote))
                return;
}

void TGroupEditForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing is centred; afterwards the window stays where the user moved it.
    if (FPlaced)
        return;
    FPlaced = true;
    // Centred on the grid window.
    const QRect owner = FGrid.window()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
}

TGroupEditForm* ShowGroupEditForm(TGridForm& grid)
{
    // The constructor stores the new window in GroupEditForm itself, and the grid owns it as its
    // parent, so the result of new needs no keeping.
    if (!GroupEditForm)
        new TGroupEditForm(grid);
    GroupEditForm->show();
    GroupEditForm->raise();
    GroupEditForm->activateWindow();
    return GroupEditForm;
}
