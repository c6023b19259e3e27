/*
 * Collects the begin, end, frequency, band, mode and submode of one QSO and returns them as plain
 * numbers and texts. The constructor builds the widgets and restores the check box, which Fill
 * then reads to choose between the last QSO's time and the current UTC time. Changes run one way:
 * a new frequency sets the band, and a new mode refills the submodes. Key and focus events of the
 * frequency edit and its list pass through eventFilter, which opens and closes the list. The
 * getters read the widgets directly, so there is no second copy to keep in step.
 */
#include "SetQSOEntryDateTimeForm.h"
#include "log/LogFields.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Null when no ViewIni hook is set; the constructor and destructor pass that null on to
// SaveRestoreForm.
TZrIniFile* DateTimeFormIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

// Four decimals of a megahertz, so 14.025 becomes "14.0250".
QString FreqText(double mhz) { return QString::number(mhz, 'f', 4); }

}  // namespace

TSetQSOEntryDateTimeForm::TSetQSOEntryDateTimeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetQSOEntryDateTimeForm"));
    setWindowTitle(QStringLiteral("Set Date/Time/Band/Mode"));
    auto* form = new QFormLayout;
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    BeginDateEdit = static_cast<QDateEdit*>(named(new QDateEdit(this), "BeginDateEdit"));
    EndDateEdit = static_cast<QDateEdit*>(named(new QDateEdit(this), "EndDateEdit"));
    BeginTimeEdit = static_cast<QTimeEdit*>(named(new QTimeEdit(this), "BeginTimeEdit"));
    EndTimeEdit = static_cast<QTimeEdit*>(named(new QTimeEdit(this), "EndTimeEdit"));
    for (QDateEdit* e : {BeginDateEdit, EndDateEdit})
        e->setCalendarPopup(true);
    for (QTimeEdit* e : {BeginTimeEdit, EndTimeEdit})
        e->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("Begin QSO date"), BeginDateEdit);
    form->addRow(QStringLiteral("Begin QSO time"), BeginTimeEdit);
    form->addRow(QStringLiteral("End QSO date"), EndDateEdit);
    form->addRow(QStringLiteral("End QSO time"), EndTimeEdit);
    auto* freqRow = new QHBoxLayout;
    FreqEdit = static_cast<QLineEdit*>(named(new QLineEdit(this), "FreqEdit"));
    FreqButton = static_cast<QToolButton*>(named(new QToolButton(this), "FreqButton"));
    FreqButton->setText(QStringLiteral("..."));
    freqRow->addWidget(FreqEdit);
    freqRow->addWidget(FreqButton);
    form->addRow(QStringLiteral("Freq"), freqRow);
    FreqListBox = static_cast<QListWidget*>(named(new QListWidget(this), "FreqListBox"));
    FreqListBox->hide();
    form->addRow(FreqListBox);
    BandComboBox = static_cast<QComboBox*>(named(new QComboBox(this), "BandComboBox"));
    ModeComboBox = static_cast<QComboBox*>(named(new QComboBox(this), "ModeComboBox"));
    SubModeComboBox = static_cast<QComboBox*>(named(new QComboBox(this), "SubModeComboBox"));
    for (QComboBox* c : {BandComboBox, ModeComboBox, SubModeComboBox})
        c->setEditable(true);
    form->addRow(QStringLiteral("Band"), BandComboBox);
    form->addRow(QStringLiteral("Mode"), ModeComboBox);
    form->addRow(QStringLiteral("SubMode"), SubModeComboBox);
    LastQSOCheckBox = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Last QSO date/time"), this), "LastQSOCheckBox"));
    form->addRow(LastQSOCheckBox);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // Enter is handled in keyPressEvent, so the button must not become the dialog's automatic
    // default.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(ok);

    FreqEdit->installEventFilter(this);
    FreqListBox->installEventFilter(this);
    connect(FreqButton, &QToolButton::clicked, this, [this] { ShowFreqList(); });
    // Typing moves the band along, but empty, unreadable or zero text reads as 0 and leaves the
    // band as it was.
    connect(FreqEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const double f = StrToFloatAnySeparator(text, 0);
        if (f > 0)
            BandComboBox->setCurrentText(GetADIFBandFromFreq(f));
    });
    connect(FreqListBox, &QListWidget::itemClicked, this, [this] { TakeFreqFromList(true); });
    connect(ModeComboBox, &QComboBox::currentTextChanged, this, [this] { FillSubModes(); });

    // Runs last because the check box has to exist before its state can be restored.
    SaveRestoreForm(this, DateTimeFormIni(), srfCreate, {}, {QStringLiteral("LastQSOCheckBox.Checked")});
}

TSetQSOEntryDateTimeForm::~TSetQSOEntryDateTimeForm()
{
    // The child widgets are still alive here; QWidget's destructor deletes them only after this
    // body has run.
    SaveRestoreForm(this, DateTimeFormIni(), srfDestroy, {}, {QStringLiteral("LastQSOCheckBox.Checked")});
}

void TSetQSOEntryDateTimeForm::SetDateTimeFormat(const QString& editDateFormat)
{
    const QString format = editDateFormat.isEmpty() ? QStringLiteral("dd.MM.yyyy") : editDateFormat;
    BeginDateEdit->setDisplayFormat(format);
    EndDateEdit->setDisplayFormat(format);
}

void TSetQSOEntryDateTimeForm::Fill(const TQSOEntryDateTimeSource& source)
{
    double day, time;
    // Without a last row the ticked box has no effect and the current time is used.
    if (LastQSOCheckBox->isChecked() && source.HasLastQSO) {
        // Date and time are taken from separate values: the whole part of one, the fraction of the
        // other. A time value of 46082.75 gives 0.75, which is 18:00.
        day = std::floor(source.LastDateQSO);
        time = source.LastTimeQSO - std::floor(source.LastTimeQSO);
    } else {
        const TDateTime now = UTCNowToMinute();
        day = std::floor(UTCNow());
        time = now - std::floor(now);
    }
    BeginDateEdit->setDate(DateTimeToQDate(day));
    BeginTimeEdit->setTime(DateTimeToQTime(time));
    // The end starts equal to the begin, so an untouched dialog describes a QSO of zero length.
    EndDateEdit->setDate(BeginDateEdit->date());
    EndTimeEdit->setTime(BeginTimeEdit->time());
    QStringList list;
    FillADIFBandList(list, true);
    BandComboBox->clear();
    BandComboBox->addItems(list);
    FillBandNameList(list, true);
    FreqListBox->clear();
    FreqListBox->addItems(list);
    FillModeList(list, true);
    ModeComboBox->clear();
    ModeComboBox->addItems(list);
    // Hertz to megahertz: 14025000 shows as "14.0250". This also sets the band through
    // textChanged, so the window's own band has to be written after it.
    FreqEdit->setText(FreqText(double(source.TxFreqHz) / 1e6));
    // At least one character is asked for, since left() with a negative length would return the
    // whole text uncut.
    BandComboBox->setCurrentText(source.Band.left(std::max(1, GetLogFieldSize(QStringLiteral("BandADIF")))));
    ModeComboBox->setCurrentText(source.Mode);
    // Called directly because setCurrentText sends no signal when the mode text did not change.
    // The submode follows, as the refill would otherwise keep the previous one.
    FillSubModes();
    SubModeComboBox->setCurrentText(source.SubMode);
}

// Days are counted from 30 December 1899, the zero day of TDateTime, so 1 January 1900 gives 2.
double TSetQSOEntryDateTimeForm::BeginDate() const { return double(QDate(1899, 12, 30).daysTo(BeginDateEdit->date())); }
double TSetQSOEntryDateTimeForm::EndDate() const { return double(QDate(1899, 12, 30).daysTo(EndDateEdit->date())); }
// Milliseconds of the day over 86400000: 18:00 is 64800000, which gives 0.75.
double TSetQSOEntryDateTimeForm::BeginTime() const { return BeginTimeEdit->time().msecsSinceStartOfDay() / 86400000.0; }
double TSetQSOEntryDateTimeForm::EndTime() const { return EndTimeEdit->time().msecsSinceStartOfDay() / 86400000.0; }
double TSetQSOEntryDateTimeForm::Freq() const { return StrToFloatAnySeparator(FreqEdit->text(), 0); }
QString TSetQSOEntryDateTimeForm::Band() const { return BandComboBox->currentText(); }
QString TSetQSOEntryDateTimeForm::Mode() const { return ModeComboBox->currentText(); }
QString TSetQSOEntryDateTimeForm::SubMode() const { return SubModeComboBox->currentText(); }

void TSetQSOEntryDateTimeForm::FillSubModes()
{
    QStringList subModes;
    if (DataBaseModule)
        DataBaseModule->GetSubModesFromMode(ModeComboBox->currentText(), subModes, true);
    // Clearing the box also empties its edit text, so the text is saved first and put back
    // afterwards, even when the new mode's list lacks it.
    const QString kept = SubModeComboBox->currentText();
    SubModeComboBox->clear();
    SubModeComboBox->addItems(subModes);
    SubModeComboBox->setCurrentText(kept);
}

void TSetQSOEntryDateTimeForm::ShowFreqList()
{
    // Formatting the band and reading it back rounds it to four decimals before the comparison
    // with the list's texts.
    const QString band = FreqText(GetBandFromFreq(Freq()));
    FreqListBox->show();
    for (int i = 0; i < FreqListBox->count(); ++i)
        if (StrToFloatAnySeparator(FreqListBox->item(i)->text(), -1) == StrToFloatAnySeparator(band, -2))
            FreqListBox->setCurrentRow(i);
    // The list was shown first because a hidden widget cannot take the focus.
    FreqListBox->setFocus();
}

void TSetQSOEntryDateTimeForm::TakeFreqFromList(bool take)
{
    // An item that does not read as a number falls back to the present frequency. Setting the text
    // also updates the band.
    if (take && FreqListBox->currentItem())
        FreqEdit->setText(FreqText(StrToFloatAnySeparator(FreqListBox->currentItem()->text(), Freq())));
    FreqListBox->hide();
    FreqEdit->setFocus();
    FreqEdit->selectAll();
}

bool TSetQSOEntryDateTimeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FreqEdit && event->type() == QEvent::FocusIn) {
        // Queued, so the selection is made after the edit has handled its own focus event.
        QMetaObject::invokeMethod(FreqEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (watched == FreqEdit && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) {
        // Pressing Control alone opens the list; no second key is awaited.
        ShowFreqList();
        return true;
    } else if (watched == FreqListBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Enter takes the item and Escape leaves the frequency unchanged. Both are consumed,
            // or the dialog itself would close.
            TakeFreqFromList(key != Qt::Key_Escape);
            return true;
        }
    } else if (watched == FreqListBox && event->type() == QEvent::FocusOut && FreqListBox->isVisible()) {
        // Leaving the list by any other route closes it without taking an item.
        FreqListBox->hide();
        if (FreqEdit->hasFocus())
            FreqEdit->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

void TSetQSOEntryDateTimeForm::keyPressEvent(QKeyEvent* e)
{
    // The list takes Enter and Escape while it is shown (its filter above).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    // Escape from elsewhere in the dialog ends up here, and QDialog rejects on it.
    QDialog::keyPressEvent(e);
}
