/*
 * Shows one log record in a window for typing in or editing, and keeps its controls and the data
 * set's current record in step. Each control is wrapped in a binder; an edit passes through
 * ControlEdited, which puts the record in edit, stores that field, lets the couplings write
 * dependent fields and reloads every binder. FLoading is set during a reload so that it does not
 * count as typing. Save posts the record, and Insert and Save/Close run Save first; Cancel and
 * closing the window discard a pending edit. A call typed into a new record starts a timer, then a
 * look-up thread, whose answer returns through ApplyLookup. Moves in the log arrive through a
 * listener that calls Follow.
 */
#include "ManualEntryForm.h"
#include "Utils/station/ProgramServices.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogListener.h"
#include "log/QSORecordOps.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/ZagrForm.h"
#include "qso/call/CallSignKey.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/entrytools/PickListForms.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// One set of hooks, built at the first call and returned by reference, so what is assigned here is
// seen by later callers. A hook may be empty; the methods below test it before calling.
TManualEntryHooks& ManualEntryHooks()
{
    static TManualEntryHooks hooks;
    return hooks;
}

namespace {

// Asks for the whole of its panels (where the screen has room) and needs
// their width, but only a few lines of their height.
class TFieldsScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The scroll bar's width is added even while the bar is hidden, so that its appearing cuts
    // nothing off. With a content hint of 900 x 700, a frame of 0 and a bar of 16 this gives 916 x
    // 700.
    QSize sizeHint() const override
    {
        const int bar = verticalScrollBar()->sizeHint().width();
        return widget() ? widget()->sizeHint() + QSize(2 * frameWidth() + bar, 2 * frameWidth()) : QScrollArea::sizeHint();
    }
    // The width is held at the content's minimum because the constructor turns the horizontal bar
    // off: fields cut off at the side could not be reached. The height may shrink to six text
    // lines, 96 pixels for a font height of 16.
    QSize minimumSizeHint() const override
    {
        const int bar = verticalScrollBar()->sizeHint().width();
        if (!widget())
            return QScrollArea::minimumSizeHint();
        return {widget()->minimumSizeHint().width() + 2 * frameWidth() + bar, 6 * fontMetrics().height()};
    }
};

// Turns null by itself when the widget is destroyed. The log listener and the look-up applier ask
// this pointer instead of keeping `this`.
QPointer<TQSOManuallyEntryForm> GManualForm;
// Null when the hook is not set or gives no file; constructor and destructor pass the result on to
// SaveRestoreForm as it is.
TZrIniFile* ManualEntryViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
// Asked anew at each use. Without a main ini file the caller's default decides, so for example
// "ReplaceInfo" then counts as false.
bool Ticked(const char* section, const char* key, bool byDefault)
{
    TZrIniFile* ini = ManualEntryHooks().MainIni;
    return ini ? ini->ReadBool(QLatin1String(section), QLatin1String(key), byDefault) : byDefault;
}
}  // namespace

// Null until the constructor has built the controls and again once the destructor has run, so
// callers test the result.
TQSOManuallyEntryForm* QSOManuallyEntryForm() { return GManualForm.data(); }

// One control bound to one field of the log data set's current record.
class TManualFieldBinder {
public:
    TManualFieldBinder(TQSOManuallyEntryForm& form, const QString& field) : FForm(form), FField(field) {}
    virtual ~TManualFieldBinder() = default;
    const QString& Field() const { return FField; }
    // The control gets a Qt parent when the panel's grid takes it, and that parent deletes it. The
    // binder only points to it.
    virtual QWidget* Widget() const = 0;
    // The record's value into the control.
    virtual void Load(const TZrDataSet& ds) = 0;
    // The control's value into the record (in edit or insert).
    virtual void Store(TZrDataSet& ds) = 0;
    // Enter in this control: a value typed but not yet written is written.
    virtual void Commit() {}
    // A value chosen in a list or dialog, shown as if typed.
    virtual void SetText(const QString& text) { (void)text; }
    // Line, memo and combo binders override this and SetText. Check boxes and date or time edits
    // keep these empty versions, so a text read from them is empty and a text set is ignored.
    virtual QString Text() const { return {}; }
    // The edit format of a date edit; other controls ignore it.
    virtual void SetDateFormat(const QString& format) { (void)format; }

protected:
    // The way from a control's signal to the record. The form drops the call while it is loading,
    // so a binder may report a change without knowing who caused it.
    void Edited() { FForm.ControlEdited(*this); }
    TQSOManuallyEntryForm& FForm;
    QString FField;
};

namespace {

// Needs no loading flag: QLineEdit emits textEdited for the user's typing only, not for setText,
// so Load and SetText write nothing back to the record.
class TLineBinder : public TManualFieldBinder {
public:
    // onFinish: the text is written when editing ends (numbers, whose
    // half-typed text is no value), else at every change.
    TLineBinder(TQSOManuallyEntryForm& form, const QString& field, bool upper, bool onFinish)
        : TManualFieldBinder(form, field), FEdit(new QLineEdit)
    {
        if (upper)
            UpperCaseAsTyped(FEdit);
        if (onFinish)
            QObject::connect(FEdit, &QLineEdit::editingFinished, [this] { Commit(); });
        else
            QObject::connect(FEdit, &QLineEdit::textEdited, [this] { Edited(); });
    }
    QWidget* Widget() const override { return FEdit; }
    QLineEdit* Edit() const { return FEdit; }
    void Load(const TZrDataSet& ds) override
    {
        // A table without this field gives a negative index; the control then shows empty text.
        const int i = ds.FieldIndex(FField);
        const QString text = i >= 0 ? ds.DisplayText(i) : QString();
        // ControlEdited reloads this edit after each change, also while the user types in it.
        // Leaving an equal text alone keeps the caret and the selection.
        if (FEdit->text() == text)
            return;
        // setText moves the caret to the end and clears the modified mark, so both are put back.
        // Typing in the middle of a text then goes on in place when the record shows it in a
        // different form. A position past a shorter new text leaves the caret at its end.
        const int caret = FEdit->cursorPosition();
        const bool modified = FEdit->isModified();
        FEdit->setText(text);
        FEdit->setCursorPosition(caret);
        FEdit->setModified(modified);
    }
    // Runs on Enter and on editingFinished, which also fires when the focus just passes through.
    // The modified mark keeps such a visit from putting the record in edit.
    void Commit() override
    {
        if (FEdit->isModified()) {
            // Cleared before the write: Enter commits and then moves the focus, which fires
            // editingFinished again, and that second call must find nothing to do.
            FEdit->setModified(false);
            Edited();
        }
    }
    void Store(TZrDataSet& ds) override { ds.SetText(ds.FieldByName(FField), FEdit->text()); }
    void SetText(const QString& text) override { FEdit->setText(text); }
    QString Text() const override { return FEdit->text(); }

private:
    QLineEdit* FEdit;
};

// A drop-down list refilled each time it opens (the edit text kept).
class TDropDownCombo : public QComboBox {
public:
    std::function<QStringList()> OnDropDown;
    // clear() also empties the edit line, and adding items to an empty combo box selects the first
    // one. The text is therefore saved first and set again last, so opening the list never changes
    // what was typed. setEditText emits no textEdited, so the record is not written either.
    void showPopup() override
    {
        if (OnDropDown) {
            const QString text = currentText();
            const QStringList items = OnDropDown();
            clear();
            addItems(items);
            setEditText(text);
        }
        QComboBox::showPopup();
    }
};

// A multi-line text; the field holds its UTF-8 bytes.
class TMemoBinder : public TManualFieldBinder {
public:
    TMemoBinder(TQSOManuallyEntryForm& form, const QString& field) : TManualFieldBinder(form, field), FEdit(new QPlainTextEdit)
    {
        // Tab moves on to the next field instead of putting a tab character into the text.
        FEdit->setTabChangesFocus(true);
        // Room for three lines plus 12 pixels: 60 pixels at a line spacing of 16.
        FEdit->setFixedHeight(FEdit->fontMetrics().lineSpacing() * 3 + 12);
        // Unlike QLineEdit's textEdited, textChanged also fires for setPlainText, so Load needs
        // FLoading to keep its own text from being stored. SetText leaves the flag alone, which
        // means a text set through it is stored at once.
        QObject::connect(FEdit, &QPlainTextEdit::textChanged, [this] {
            if (!FLoading)
                Edited();
        });
    }
    QWidget* Widget() const override { return FEdit; }
    void Load(const TZrDataSet& ds) override
    {
        const int i = ds.FieldIndex(FField);
        const QString text = i >= 0 ? QString::fromUtf8(ds.Value(i).toByteArray()) : QString();
        // setPlainText would put the caret at the start and drop the undo history, and this memo
        // is reloaded after each keystroke in it.
        if (FEdit->toPlainText() == text)
            return;
        FLoading = true;
        FEdit->setPlainText(text);
        FLoading = false;
    }
    void Store(TZrDataSet& ds) override
    {
        const QString text = FEdit->toPlainText();
        // An empty text is stored as null, not as zero bytes; Load turns null back into an empty
        // text.
        ds.SetValue(FField, text.isEmpty() ? QVariant() : QVariant(text.toUtf8()));
    }
    void SetText(const QString& text) override { FEdit->setPlainText(text); }
    QString Text() const override { return FEdit->toPlainText(); }

private:
    QPlainTextEdit* FEdit;
    bool FLoading = false;
};

class TComboBinder : public TManualFieldBinder {
public:
    TComboBinder(TQSOManuallyEntryForm& form, const QString& field, const QStringList& items, bool upper)
        : TManualFieldBinder(form, field), FCombo(new TDropDownCombo)
    {
        FCombo->setEditable(true);
        // Typed text goes to the record but does not become an item of the list.
        FCombo->setInsertPolicy(QComboBox::NoInsert);
        FCombo->addItems(items);
        if (upper)
            UpperCaseAsTyped(FCombo->lineEdit());
        // Typing emits textEdited, a pick from the list emits activated; both are needed. Neither
        // is emitted by setEditText, so Load and SetText need no flag here.
        QObject::connect(FCombo->lineEdit(), &QLineEdit::textEdited, [this] { Edited(); });
        QObject::connect(FCombo, &QComboBox::activated, [this] { Edited(); });
    }
    QWidget* Widget() const override { return FCombo; }
    void Load(const TZrDataSet& ds) override
    {
        const int i = ds.FieldIndex(FField);
        const QString text = i >= 0 ? ds.DisplayText(i) : QString();
        if (FCombo->currentText() != text)
            FCombo->setEditText(text);
    }
    void Store(TZrDataSet& ds) override { ds.SetText(ds.FieldByName(FField), FCombo->currentText()); }
    void SetText(const QString& text) override { FCombo->setEditText(text); }
    QString Text() const override { return FCombo->currentText(); }
    TDropDownCombo* Combo() const { return FCombo; }

private:
    TDropDownCombo* FCombo;
};

class TCheckBinder : public TManualFieldBinder {
public:
    TCheckBinder(TQSOManuallyEntryForm& form, const QString& field, const QString& caption)
        : TManualFieldBinder(form, field), FBox(new QCheckBox(caption))
    {
        // clicked is emitted for the user's click and not for setChecked, so Load cannot write
        // back.
        QObject::connect(FBox, &QCheckBox::clicked, [this] { Edited(); });
    }
    QWidget* Widget() const override { return FBox; }
    // A null or missing field shows as not ticked. Store writes true or false, so a box once
    // clicked no longer leaves the field null.
    void Load(const TZrDataSet& ds) override
    {
        const int i = ds.FieldIndex(FField);
        FBox->setChecked(i >= 0 && ds.Value(i).toBool());
    }
    void Store(TZrDataSet& ds) override { ds.SetValue(FField, FBox->isChecked()); }

private:
    QCheckBox* FBox;
};

// Date fields hold whole days, time fields the fraction of a day.
class TDateTimeBinder : public TManualFieldBinder {
public:
    // The cast gives both branches of the choice one type. FDate records which half of the value
    // the field holds, because Load and Store see only the common base class.
    TDateTimeBinder(TQSOManuallyEntryForm& form, const QString& field, bool date)
        : TManualFieldBinder(form, field), FDate(date), FEdit(date ? static_cast<QDateTimeEdit*>(new QDateEdit) : new QTimeEdit)
    {
        FEdit->setDisplayFormat(date ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("HH:mm:ss"));
        if (date)
            FEdit->setCalendarPopup(true);
        // Also emitted for setDate and setTime, hence the loading flag.
        QObject::connect(FEdit, &QDateTimeEdit::dateTimeChanged, [this] {
            if (!FLoading)
                Edited();
        });
    }
    QWidget* Widget() const override { return FEdit; }
    void Load(const TZrDataSet& ds) override
    {
        const int i = ds.FieldIndex(FField);
        // A null or missing field counts as 0. A value of 45000.75 gives a date edit day 45000 and
        // a time edit the remainder 0.75, which is 18:00:00.
        const double v = i >= 0 ? ds.Value(i).toDouble() : 0;
        FLoading = true;
        if (FDate)
            FEdit->setDate(DateTimeToQDate(std::floor(v)));
        else
            FEdit->setTime(DateTimeToQTime(v - std::floor(v)));
        FLoading = false;
    }
    // An empty format keeps the "dd.MM.yyyy" of the constructor; time edits keep "HH:mm:ss"
    // whatever is passed.
    void SetDateFormat(const QString& format) override
    {
        if (FDate && !format.isEmpty())
            FEdit->setDisplayFormat(format);
    }
    void Store(TZrDataSet& ds) override
    {
        // A time becomes its share of the 86400000 milliseconds of a day: 18:30:00 is 66600000 of
        // them, about 0.770833. A whole day is stored for a date.
        const double v = FDate ? QDateToDateTime(FEdit->date()) : double(FEdit->time().msecsSinceStartOfDay()) / 86400000.0;
        ds.SetValue(FField, v);
    }

private:
    bool FDate;
    QDateTimeEdit* FEdit;
    bool FLoading = false;
};

// Field names, compared with case, whose controls turn typed letters into capitals. The
// constructor asks for capitals outright for BandADIF, BandADIF_Rx, Mode and PropagationMode, so
// taking one of these out here has no effect on its combo box.
const char* const kUpperFields[] = {"Call", "BandADIF", "Mode", "SubMode", "BandADIF_Rx", "Via", "State", "IOTA", "WWLoc",
                                    "WFF", "PropagationMode", "ContestNrSend", "ContestNrReceive", "Operator",
                                    "StationCallsign"};

bool UpperField(const QString& field)
{
    for (const char* f : kUpperFields)
        if (field == QLatin1String(f))
            return true;
    return false;
}

// Linear search by exact name, used while the panels are built. A name missing from the table
// gives ftUnknown, which the constructor treats as text: a line edit written at every change,
// unless the name itself selects a combo box.
TFieldType LogFieldType(const QString& field)
{
    const TFieldTag* table = LogFieldTable();
    for (int i = 0; i < LogFieldCountConst; ++i)
        if (table[i].FieldName == field)
            return table[i].DataType;
    return TFieldType::ftUnknown;
}

}  // namespace

// The order matters: binders first, then menus and ticks, then the saved settings, which refer to
// those controls by name, and last the log listener, whose Follow needs the finished window.
TQSOManuallyEntryForm::TQSOManuallyEntryForm(TLogDataModule& module, QWidget* parent)
    : QWidget(parent), FModule(module), FCouplings(TManualEntryOptions{})
{
    setObjectName(QStringLiteral("QSOManuallyEntryForm"));
    setWindowTitle(QStringLiteral("QSO manually entry/edit"));
    Options().QTHUpperLetter = Ticked("Language", "QTHUpperLetter", true);
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    FillModeList(modes, true);
    const QStringList legends = {QStringLiteral("Buro"), QStringLiteral("Direct"), QStringLiteral("Global")};
    const QStringList propagation = QStringLiteral("AUR AUE BS ECH EME ES FAI F2 INTERNET ION IRL MS RPT RS SAT TEP TR AS")
                                        .split(u' ');
    struct TControl {
        const char* Name;
        const char* Field;
        const char* Label;
    };
    // Lays out a panel as rows of three label and control pairs and creates a binder for each
    // entry. Binders collect in FBinders in this order, across all panels.
    auto addPanel = [&](const char* panelName, const std::vector<TControl>& controls) {
        auto* panel = new QWidget;
        panel->setObjectName(QLatin1String(panelName));
        auto* grid = new QGridLayout(panel);
        int n = 0;
        for (const TControl& c : controls) {
            const QString field = QLatin1String(c.Field);
            const TFieldType type = LogFieldType(field);
            std::unique_ptr<TManualFieldBinder> binder;
            // Tested from top to bottom: boolean, date and time by type, then certain names for a
            // combo box, and only then memo, number and plain text. A name test therefore wins
            // over the type tests below it. Numbers are written when editing ends, other line
            // edits at each change.
            if (type == TFieldType::ftBoolean)
                binder = std::make_unique<TCheckBinder>(*this, field, QLatin1String(c.Label));
            else if (type == TFieldType::ftDate || type == TFieldType::ftTime)
                binder = std::make_unique<TDateTimeBinder>(*this, field, type == TFieldType::ftDate);
            else if (field == QLatin1String("BandADIF") || field == QLatin1String("BandADIF_Rx"))
                binder = std::make_unique<TComboBinder>(*this, field, bands, true);
            else if (field == QLatin1String("Mode"))
                binder = std::make_unique<TComboBinder>(*this, field, modes, true);
            else if (field.endsWith(QLatin1String("_Legend")))
                binder = std::make_unique<TComboBinder>(*this, field, legends, false);
            else if (field == QLatin1String("PropagationMode"))
                binder = std::make_unique<TComboBinder>(*this, field, propagation, true);
            else if (field == QLatin1String("IOTA") || field == QLatin1String("SubMode") ||
                     field == QLatin1String("ContestName"))
                binder = std::make_unique<TComboBinder>(*this, field, QStringList(), UpperField(field));
            else if (type == TFieldType::ftMemo)
                binder = std::make_unique<TMemoBinder>(*this, field);
            else
                binder = std::make_unique<TLineBinder>(*this, field, UpperField(field),
                                                       type == TFieldType::ftFloat || type == TFieldType::ftInteger);
            QWidget* w = binder->Widget();
            w->setObjectName(QLatin1String(c.Name));
            // The line edit inside an editable combo box is a widget of its own that gets the
            // mouse itself, so it needs the filter too. BinderOf finds its binder through the
            // parent.
            w->installEventFilter(this);
            if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
                combo->lineEdit()->installEventFilter(this);
            // Each pair takes two grid columns. Entry 7, counted from 0, goes to row 2 with its
            // label in column 2 and its control in column 3. A tick box carries its own caption
            // and leaves the label column empty.
            const int row = n / 3, col = (n % 3) * 2;
            if (type != TFieldType::ftBoolean) {
                auto* label = new QLabel(QLatin1String(c.Label));
                // The name is the field plus "Label", as in "FreqLabel". PreparePopupMenu and
                // SetCaptionOf recognise a label by this ending, and listing "FreqLabel.text"
                // hands a changed caption to SaveRestoreForm.
                label->setObjectName(QLatin1String(c.Field) + QStringLiteral("Label"));
                FTickProperties << label->objectName() + QStringLiteral(".text");
                grid->addWidget(label, row, col);
            }
            grid->addWidget(w, row, col + 1);
            ++n;
            // A tick box has no label, so for the User fields the box's own text is listed
            // instead.
            if (field.startsWith(QLatin1String("User")) && type == TFieldType::ftBoolean)
                FTickProperties << w->objectName() + QStringLiteral(".text");
            // The cast holds because the chain above gives IOTA a TComboBinder; the same goes for
            // SubMode below. A change of the chain must keep the two together.
            if (field == QLatin1String("IOTA"))
                static_cast<TComboBinder*>(binder.get())->Combo()->OnDropDown = [this] {
                    // Opening the list already puts the record in edit. A failure is shown and the
                    // list still opens.
                    try {
                        EnsureEditing();
                    } catch (const std::exception& e) {
                        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
                    }
                    return IOTAList();
                };
            else if (field == QLatin1String("SubMode"))
                static_cast<TComboBinder*>(binder.get())->Combo()->OnDropDown = [this] { return SubModeList(); };
            // Kept because many methods read the call straight from the control. The cast relies
            // on "Call" reaching the last branch of the chain, a TLineBinder.
            if (field == QLatin1String("Call")) {
                FCallEdit = static_cast<TLineBinder*>(binder.get())->Edit();
                QFont f = FCallEdit->font();
                f.setBold(true);
                f.setPointSize(f.pointSize() + 4);
                FCallEdit->setFont(f);
            }
            for (const auto& [fieldName, mode] : {std::pair{"Call", 0}, {"Via", 0}, {"Operator", 0},
                                                  {"StationCallsign", 0}, {"IOTA", 1}, {"State", 2}, {"WWLoc", 3}})
                if (field == QLatin1String(fieldName)) {
                    // Of these fields IOTA has a combo box, so the filter goes to the line edit
                    // inside it; the others are line edits themselves.
                    auto* edit = qobject_cast<QLineEdit*>(w);
                    if (auto* combo = qobject_cast<QComboBox*>(w))
                        edit = combo->lineEdit();
                    InstallCallSignKeyFilter(edit, QStringLiteral("TQSOManuallyEntryForm"), uint8_t(mode));
                }
            // `binder` is empty after this move, so steps that need it stand above.
            FBinders.push_back(std::move(binder));
        }
        return panel;
    };
    std::vector<TControl> general = {
        {"CallDBEdit", "Call", "Call"}, {"DateDBEdit", "DateQSO", "Date"}, {"TimeDBEdit", "TimeQSO", "Time"},
        {"DateOffDBEdit", "DateQSO_Off", "Date end"}, {"TimeOffDBEdit", "TimeQSO_Off", "Time end"},
        {"FreqDBEdit", "Freq", "Freq TX"}, {"BandDBEdit", "BandADIF", "Band"}, {"ModeDBEdit", "Mode", "Mode"},
        {"SubModeDBEdit", "SubMode", "SubMode"}, {"FreqRXDBEdit", "Freq_Rx", "Freq RX"},
        {"BandRXDBEdit", "BandADIF_Rx", "Band RX"}, {"RSTSDBEdit", "RSTS", "RST S"}, {"RSTRDBEdit", "RSTR", "RST R"},
        {"NameDBEdit", "Name", "Name"}, {"QTHDBEdit", "QTH", "QTH"}, {"ViaDBEdit", "Via", "Via"},
        {"StateDBEdit", "State", "State"}, {"CountyDBEdit", "County", "County"}, {"IOTADBEdit", "IOTA", "IOTA"},
        {"WWLocDBEdit", "WWLoc", "Locator"}, {"WFFDBEdit", "WFF", "WFF"}};
    std::vector<TControl> qsl = {
        {"QSLSDBEdit", "QSLS", "Paper"}, {"QSLRDBEdit", "QSLR", "Paper"},
        {"QSLS_LegendDBEdit", "QSLS_Legend", "QSL S via"}, {"QSLR_LegendDBEdit", "QSLR_Legend", "QSL R via"},
        {"QSLSDateDBEdit", "QSLS_Date", "QSL S date"}, {"QSLRDateDBEdit", "QSLR_Date", "QSL R date"},
        {"LoTWSDBEdit", "LoTWS", "LoTW S"}, {"LoTWRDBEdit", "LoTWR", "LoTW R"}, {"eQSLSDBEdit", "eQSLS", "eQSL S"},
        {"eQSLRDBEdit", "eQSLR", "eQSL R"}, {"ClublogSDBEdit", "ClublogS", "Clublog S"},
        {"ClublogRDBEdit", "ClublogR", "Clublog R"}, {"HamlogSDBEdit", "HamlogS", "Hamlog S"},
        {"HamlogRDBEdit", "HamlogR", "Hamlog R"}, {"QSLRequestedDBEdit", "QSLRequest", "QSL requested"},
        {"QSOVerifiedDBEdit", "QSOVerified", "QSO verified"}, {"QSOVerifiedByDBEdit", "QSOVerifiedBy", "Verified by"},
        {"InfoDBEdit", "Info", "Info"}, {"AddressDBEdit", "Address", "Address"}};
    std::vector<TControl> other = {
        {"RIGDBEdit", "RIG", "RIG"}, {"PowerDBEdit", "PWR", "Power"}, {"AntDBEdit", "Ant", "Ant"},
        {"PropagationDBEdit", "PropagationMode", "Propagation"}, {"SATNameDBEdit", "SATName", "SAT name"},
        {"SATModeDBEdit", "SATMode", "SAT mode"}, {"ContestNameDBEdit", "ContestName", "Contest"},
        {"ContestNrSDBEdit", "ContestNrSend", "Nr S"}, {"ContestNrRDBEdit", "ContestNrReceive", "Nr R"},
        {"OperatorDBEdit", "Operator", "Operator"}, {"StationCallsignDBEdit", "StationCallsign", "Station call"},
        {"EMailDBEdit", "EMail", "E-mail"}};
    static const QByteArray userNames[20] = {"User1", "User2", "User3", "User4", "User5", "User6", "User7",
                                             "User8", "User9", "User10", "User11", "User12", "User13", "User14",
                                             "User15", "User16", "User17", "User18", "User19", "User20"};
    static QByteArray userControls[20];
    for (int i = 0; i < 20; ++i) {
        // TControl holds bare pointers, so these byte arrays must live as long as `other` is used.
        // Entry 0 is named "User1DBEdit", entry 10 "User11DBCheckBox". This is the name only; the
        // kind of control still follows the field's type in the log table.
        userControls[i] = userNames[i] + (i < 10 ? "DBEdit" : "DBCheckBox");
        other.push_back({userControls[i].constData(), userNames[i].constData(), userNames[i].constData()});
    }

    auto* layout = new QVBoxLayout(this);
    // The panels scroll on a screen lower than the editor; the buttons stay in sight.
    auto* scroll = new TFieldsScrollArea(this);
    scroll->setObjectName(QStringLiteral("FieldsScrollBox"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Works together with TFieldsScrollArea's minimum width, which keeps the window from becoming
    // narrower than the fields.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(fields);
    layout->addWidget(scroll, 1);
    auto* top = new QHBoxLayout;
    fieldsLayout->addLayout(top);
    top->addWidget(addPanel("GeneralPanel", general), 1);
    auto* search = new QPushButton(QStringLiteral("Search"));
    search->setObjectName(QStringLiteral("InetSearchButton"));
    connect(search, &QPushButton::clicked, this, [this] { InternetSearch(); });
    top->addWidget(search, 0, Qt::AlignTop);
    QWidget* qslPanel = addPanel("QSLPanel", qsl);
    FPrintQueue = new QComboBox;
    FPrintQueue->setObjectName(QStringLiteral("PrintQueueDBText"));
    // The order is tied to SetPrintQueueIndex: items 0 to 2 stand for "Q", "P" and "N", and the
    // last one lies outside that table and so clears the field.
    FPrintQueue->addItems({QStringLiteral("QSL to Print Queue"), QStringLiteral("QSL printed"),
                           QStringLiteral("QSL not Need"), QStringLiteral("Clear Print status")});
    connect(FPrintQueue, &QComboBox::activated, this, [this](int index) {
        if (!FLoading)
            SetPrintQueueIndex(index);
    });
    // Row 100 lies far below the panel's own rows (19 entries fill rows 0 to 6), so fields can be
    // added without moving this box.
    static_cast<QGridLayout*>(qslPanel->layout())->addWidget(FPrintQueue, 100, 0, 1, 2);
    fieldsLayout->addWidget(qslPanel);
    QWidget* otherPanel = addPanel("OtherPanel", other);
    fieldsLayout->addWidget(otherPanel);
    fieldsLayout->addStretch(1);

    // Pop-up menus: the window's options and the internet search's services.
    FMenu = new QMenu(this);
    FSetCaptionItem = FMenu->addAction(QStringLiteral("Set Caption"));
    FSetCaptionItem->setObjectName(QStringLiteral("SetCaptionMenu"));
    connect(FSetCaptionItem, &QAction::triggered, this, [this] { SetCaptionOf(FCaptionTarget); });
    // The services menu belongs to the Search button and opens with a right click on it, while the
    // window's own menu opens elsewhere.
    auto* services = new QMenu(search);
    search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(search, &QWidget::customContextMenuRequested, this,
            [search, services](const QPoint& pos) { services->exec(search->mapToGlobal(pos)); });
    // Adds a menu item that can be ticked. The state is set before the signal is connected, so
    // `apply` does not run for the default: the value passed must match what the option or panel
    // already has. A later change, also one made by restoring settings, does run it.
    auto tick = [this](QMenu* menu, const char* name, const char* caption, bool on, std::function<void(bool)> apply) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(on);
        connect(a, &QAction::toggled, this, std::move(apply));
        FTickProperties << a->objectName() + QStringLiteral(".checked");
    };
    tick(FMenu, "QSLPanelVisibleMenu", "QSL info panel visible", true, [qslPanel](bool on) { qslPanel->setVisible(on); });
    tick(FMenu, "OtherPanelVisibleMenu", "Other fields panel visible", true,
         [otherPanel](bool on) { otherPanel->setVisible(on); });
    tick(FMenu, "RealTimeInsertQSOMenu", "Real time insert QSO", false, [this](bool on) { Options().RealTimeInsert = on; });
    tick(FMenu, "AutoSetTimeEndMenu", "Auto set TimeEnd", true, [this](bool on) {
        Options().AutoSetTimeEnd = on;
        UpdateEnabled();
    });
    tick(FMenu, "AutoSetFreqBandRXMenu", "Auto set Freq/Band RX", true, [this](bool on) {
        Options().AutoSetFreqBandRX = on;
        UpdateEnabled();
    });
    tick(FMenu, "CheckPortableMenu", "Not insert QTH, State etc. for /P, /M, /MM stations", false,
         [this](bool on) { Options().CheckPortable = on; });
    const char* const serviceItems[4][2] = {
        {"QRZCOMMenu", "QRZ.COM"}, {"QRZRUMenu", "QRZ.RU"}, {"HamQTHMenu", "HamQTH"}, {"eQSLMenu", "eQSL"}};
    // The index is shared by this table, FServiceTicked and the `services` table of
    // InternetSearch; the three must keep the same order.
    for (int i = 0; i < 4; ++i)
        tick(services, serviceItems[i][0], serviceItems[i][1], FServiceTicked[i], [this, i](bool on) { FServiceTicked[i] = on; });
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [&](const char* name, const char* caption, auto slot) {
        auto* b = new QPushButton(QLatin1String(caption));
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    // The keys named in these captions are handled in eventFilter; the buttons know nothing of
    // them. Both ways lead to the same methods.
    button("InsertButton", "Insert (Alt+A)", [this] { InsertButtonClick(); });
    button("SaveButton", "Save (Alt+Enter)", [this] { SaveButtonClick(); });
    button("CloseButton", "Save/Close (Alt+E)", [this] { CloseButtonClick(); });
    button("CancelButton", "Cancel/Close (Alt+C)", [this] { CancelButtonClick(); });
    button("PhotoButton", "Photo", [this] { PhotoButtonClick(); });

    // A child of the window outside any layout, so it can lie over the fields; ShowFreqList places
    // it.
    FFreqList = new QListWidget(this);
    FFreqList->setObjectName(QStringLiteral("FreqListBox"));
    FFreqList->hide();
    FFreqList->installEventFilter(this);
    connect(FFreqList, &QListWidget::itemClicked, this, [this] { FreqListChosen(); });

    FLookupTimer = new QTimer(this);
    // Each keystroke in the call starts the timer anew, so the search waits for a pause of 100 ms.
    // The same timer then polls while an earlier search is still ending.
    FLookupTimer->setInterval(100);
    connect(FLookupTimer, &QTimer::timeout, this, [this] { LocalLookupTimer(); });
    // The 2 is the slot of this window: LocalLookupTimer passes the same number to the thread and
    // the destructor clears it. The form is asked for when the data arrives, so an answer that
    // comes without a window is dropped.
    SetFindDataForCallApplier(2, [](const TFindDataForCallDataClass& data) {
        if (TQSOManuallyEntryForm* f = QSOManuallyEntryForm())
            f->ApplyLookup(data);
    });
    GManualForm = this;
    // Runs after all named controls and ticks exist, since FTickProperties refers to them by name.
    SaveRestoreForm(this, ManualEntryViewIni(), srfCreate, {}, FTickProperties);
    SetDateTimeFormat();
    RegisterActiveCallOwner(this);
    // The editor follows the log's current row while it exists.
    TLogListener follow;
    follow.Scrolled = [](const TLogScrolled&) {
        if (TQSOManuallyEntryForm* f = QSOManuallyEntryForm())
            f->Follow();
    };
    // The number is kept for the destructor, which removes the listener with it.
    FLogListener = LogListeners().Add(std::move(follow));
}

// Stops the sources of new work first, then saves the settings, then takes back what the
// constructor registered. The controls are still alive here; Qt deletes them after this body.
TQSOManuallyEntryForm::~TQSOManuallyEntryForm()
{
    FLookupTimer->stop();
    if (FLookupThread) {
        AddLoadingInfo(QStringLiteral("Wait end QSOManuallyEntryForm.QSOManuallyEntryDataThread"));
        // Asks the thread to stop and blocks until it has ended, since a running QThread must not
        // be deleted.
        FLookupThread->Terminate();
        FLookupThread->wait();
        delete FLookupThread;
    }
    SaveRestoreForm(this, ManualEntryViewIni(), srfDestroy, {}, FTickProperties);
    SetFindDataForCallApplier(2, {});
    LogListeners().Remove(FLogListener);
    UnregisterActiveCallOwner(this);
    // Cleared only when it still points here, so a window created later keeps its entry.
    if (GManualForm == this)
        GManualForm = nullptr;
}

// False also when there is no data set, so a caller that goes on only after true may use
// LogDataSet directly.
bool TQSOManuallyEntryForm::Editing() const
{
    const TZrDataSet* ds = FModule.LogDataSet.get();
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// Must be called with an existing data set. An edit or insert under way is left as it is, so a new
// record stays an insert; an empty log has no row to edit and gets a new one.
void TQSOManuallyEntryForm::EnsureEditing()
{
    TZrDataSet& ds = *FModule.LogDataSet;
    if (!Editing()) {
        if (ds.IsEmpty())
            ds.Append();
        else
            ds.Edit();
    }
}

// Carries one control's change into the record and shows the result everywhere. WriteChosen calls
// it too, so a value picked in a dialog takes the same path as typing.
void TQSOManuallyEntryForm::ControlEdited(TManualFieldBinder& binder)
{
    // Signals raised by a reload end here; without this test loading a record would put it in
    // edit.
    if (FLoading || !FModule.LogDataSet || !FModule.LogDataSet->Active())
        return;
    TZrDataSet& ds = *FModule.LogDataSet;
    try {
        EnsureEditing();
        binder.Store(ds);
        // Couplings run only while the window is open: showEvent sets FAttached, closeEvent clears
        // it.
        if (FAttached)
            FCouplings.FieldChanged(ds, binder.Field());
    } catch (const std::exception& e) {
        // The method goes on to the reload below, so the controls return to what the record holds
        // after a refused value.
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // The couplings and the field's own handlers may have written others.
    FLoading = true;
    // All binders are loaded, the edited one included, because a coupling may have changed any
    // field.
    for (const auto& b : FBinders)
        b->Load(ds);
    FLoading = false;
    UpdateIOTAHint();
    if (binder.Field() == QLatin1String("Call") && FAttached) {
        // Only a new record is looked up, so correcting the call of an existing QSO does not start
        // a search that would overwrite its other fields.
        if (ds.State() == TDataSetState::dsInsert) {
            FLookupTimer->start();
            if (ActiveCallHooks().SetSuperCheckLogSearchTimer) {
                ActiveCallHooks().SetSuperCheckLogSearchTimer(false);
                ActiveCallHooks().SetSuperCheckLogSearchTimer(true);
            }
        }
        if (ActiveCall()) {
            ActiveCall()->SetForm(this);
            ActiveCall()->SetAction(1);
        }
    }
}

// Brings the window to the record without writing to it. Code that changes the record directly,
// past the binders, calls this afterwards. The print state has no binder and is shown by
// LogTableAfterScroll.
void TQSOManuallyEntryForm::Follow()
{
    TZrDataSet* ds = FModule.LogDataSet.get();
    if (!ds || !ds->Active())
        return;
    FLoading = true;
    for (const auto& b : FBinders)
        b->Load(*ds);
    FLoading = false;
    UpdateIOTAHint();
    LogTableAfterScroll();
}

// Shows the print state of the record. Ends with FLoading false, so it must come after a reload
// loop and not inside one.
void TQSOManuallyEntryForm::LogTableAfterScroll()
{
    TZrDataSet* ds = FModule.LogDataSet.get();
    const QString q = ds && ds->Active() ? ds->Value(QStringLiteral("PrintQueue")).toString() : QString();
    FLoading = true;
    // Null or any other text gives -1, an empty box. After "Clear Print status" the box is
    // therefore blank and does not show that item.
    const int index = q == QLatin1String("Q") ? 0 : q == QLatin1String("P") ? 1 : q == QLatin1String("N") ? 2 : -1;
    FPrintQueue->setCurrentIndex(index);
    const char* colour = index == 0 ? "green" : index == 1 ? "blue" : "black";
    FPrintQueue->setStyleSheet(QStringLiteral("QComboBox { color: %1; }").arg(QLatin1String(colour)));
    FLoading = false;
}

// Item 1, for example, writes "P"; item 3 or an index out of range writes null. The value waits in
// the edited record until it is posted. The box is then set from the record again, which also
// undoes the choice after a failure.
void TQSOManuallyEntryForm::SetPrintQueueIndex(int index)
{
    static const char* const values[] = {"Q", "P", "N"};
    try {
        EnsureEditing();
        FModule.LogDataSet->SetValue(QStringLiteral("PrintQueue"),
                                     index >= 0 && index < 3 ? QVariant(QLatin1String(values[index])) : QVariant());
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    LogTableAfterScroll();
}

// True means that nothing is left in edit and the caller may go on. An empty call gives false even
// when nothing is pending, so Insert and Save/Close then only move the focus to the call.
bool TQSOManuallyEntryForm::SaveButtonClick()
{
    if (FCallEdit->text().trimmed().isEmpty()) {
        FCallEdit->setFocus();
        return false;
    }
    // Nothing to post counts as success, so Save/Close closes an unchanged record.
    if (!Editing())
        return true;
    try {
        FModule.LogDataSet->Post();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // The record stays current and the window open, so the user can correct it.
        return false;
    }
    Follow();
    return true;
}

// A new record begins only after the current one is saved; otherwise the typed values would be
// lost. Editing() is asked once more because the insert must start from a data set that is not in
// edit.
void TQSOManuallyEntryForm::InsertButtonClick()
{
    if (!SaveButtonClick() || Editing())
        return;
    try {
        ManualEntryInsert(*FModule.LogDataSet, Options());
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    Follow();
    FCallEdit->setFocus();
}

void TQSOManuallyEntryForm::CancelButtonClick()
{
    // Done before close(), so closeEvent finds nothing pending.
    if (Editing())
        FModule.LogDataSet->Cancel();
    close();
}

void TQSOManuallyEntryForm::CloseButtonClick()
{
    if (SaveButtonClick())
        close();
}

// False whenever the option is off, whatever the call; FillRecord then fills the location fields
// for /P and /M calls as well.
bool TQSOManuallyEntryForm::IsPortableCall() const
{
    return FCouplings.Options().CheckPortable && IsPortableOrMobileCall(FCallEdit->text());
}

// Lets one search run at a time. While the last thread is busy it is told to stop and the timer
// keeps ticking; once the thread is gone, the timer stops and the call is read as it stands now,
// not as it was when the timer began.
void TQSOManuallyEntryForm::LocalLookupTimer()
{
    if (!FreeFinishedThread(FLookupThread)) {
        FLookupThread->Terminate();
        return;  // the timer fires again in 100 ms
    }
    FLookupTimer->stop();
    const QString call = FCallEdit->text().trimmed();
    // Calls under three characters are not searched; the next keystroke starts the timer again.
    if (call.size() < 3 || !FModule.LogDataSet || !FModule.LogDataSet->Active())
        return;
    TZrDataSet& ds = *FModule.LogDataSet;
    // Band and mode come from the record, the call from the control. The form owns the thread,
    // which is freed by FreeFinishedThread at the next search or by the destructor.
    FLookupThread = new TFindDataForCallThread(2, call, ds.Value(QStringLiteral("BandADIF")).toString(),
                                               ds.Value(QStringLiteral("Mode")).toString(), false,
                                               CurrentFindDataForCallSources());
    FLookupThread->start();
}

// An answer for a call that has been typed further is dropped: a result for the first five
// characters must not fill a record whose call now has six. Info and IOTA are not set here, so
// FillRecord leaves these fields alone.
void TQSOManuallyEntryForm::ApplyLookup(const TFindDataForCallDataClass& data)
{
    if (data.FCall != FCallEdit->text().trimmed() || !FModule.LogDataSet || !FModule.LogDataSet->Active())
        return;
    TManualInetResult found;
    found.Name = data.FName;
    found.Via = data.FVia;
    found.EMail = data.FEMail;
    found.QTH = data.FQTH;
    found.State = data.FState;
    found.County = data.FCounty;
    found.WWLoc = data.FWWLoc;
    try {
        FillRecord(found, true);  // the local look-up overwrites
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    Follow();
}

// The setting decides what happens when several services answer. By default only empty fields are
// filled, so the first service to give a name wins; with replacing on, the last one does.
void TQSOManuallyEntryForm::ApplyInetResult(const TManualInetResult& result)
{
    FillRecord(result, Ticked("CallBook", "ReplaceInfo", false));
}

// Writes straight to the record, past binders and couplings, so the caller must run Follow to show
// it. An exception passes on to the caller, which reports it.
void TQSOManuallyEntryForm::FillRecord(const TManualInetResult& r, bool replace)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    EnsureEditing();
    // An empty answer never erases a value, not even when replacing.
    auto put = [&](const char* field, const QString& value) {
        if (!value.isEmpty() && (replace || ds.Value(QLatin1String(field)).toString().isEmpty()))
            ds.SetValue(QLatin1String(field), value);
    };
    put("Name", r.Name);
    put("Info", r.Info);
    put("Via", r.Via);
    put("EMail", r.EMail);
    if (IsPortableCall())
        return;  // location fields stay for a portable or mobile call
    put("QTH", r.QTH);
    put("State", r.State);
    put("County", r.County);
    put("WWLoc", r.WWLoc);
    put("IOTA", r.IOTA);
}

void TQSOManuallyEntryForm::InternetSearch()
{
    if (!FModule.LogDataSet || !FModule.LogDataSet->Active())
        return;
    QStringList order;
    if (TZrIniFile* ini = ManualEntryHooks().MainIni)
        ini->ReadList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), order);
    // A stored list that does not hold exactly four entries is replaced as a whole by the default
    // order.
    if (order.size() != 4)
        order = {QStringLiteral("QRZ.COM"), QStringLiteral("QRZ.RU"), QStringLiteral("HamQTH"), QStringLiteral("eQSL")};
    const TManualEntryHooks& h = ManualEntryHooks();
    struct TService {
        const char* Label;
        const char* Section;  // credentials; null: none needed
        const char* WaitText;
        const TManualEntryHooks::TInetSearch* Search;
    };
    const TService services[4] = {
        {"QRZ.COM", "QRZCOM", "Search in QRZ.COM. Please wait!", &h.QRZCOMSearch},
        {"QRZ.RU", "QRZRU", "Search in QRZ.RU. Please wait!", &h.QRZRUSearch},
        {"HamQTH", "HamQTH", "Search in HamQHT. Please wait!", &h.HamQTHSearch},
        {"eQSL", nullptr, "Search in eQSL. Please wait!", &h.eQSLSearch},
    };
    const QString call = FCallEdit->text().trimmed();
    // The stored order decides the sequence. A label that matches no service is passed over, as is
    // a service that is not ticked, has no hook or lacks its login. Searches go on after a hit, so
    // later services can add missing fields.
    for (const QString& label : order)
        for (int i = 0; i < 4; ++i) {
            const TService& s = services[i];
            if (label != QLatin1String(s.Label) || !FServiceTicked[i] || !*s.Search)
                continue;
            QString login, password;
            if (s.Section && !GetServiceLoginPassword(QLatin1String(s.Section), login, password))
                continue;
            if (h.WaitShow)
                h.WaitShow(QLatin1String(s.WaitText));
            // An error in one service is shown and does not stop the others. Since it is caught
            // here, the wait window is closed below in each case.
            try {
                TManualInetResult result;
                if ((*s.Search)(call, login, password, result))
                    ApplyInetResult(result);
            } catch (const std::exception& e) {
                MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            }
            if (h.WaitClose)
                h.WaitClose();
        }
    Follow();
}

QString TQSOManuallyEntryForm::OwnerCall() const { return FCallEdit->text().trimmed(); }

namespace {
// Reads the record, not the control. Without an open data set the text is empty, which the methods
// below turn into an empty band or mode, frequency 0 and key -1.
QString RecordText(const TLogDataModule& m, const char* field)
{
    return m.LogDataSet && m.LogDataSet->Active() ? m.LogDataSet->Value(QLatin1String(field)).toString() : QString();
}
}  // namespace

// Answers with the receive side, BandADIF_Rx, in line with OwnerFreq, which reads Freq_Rx.
QString TQSOManuallyEntryForm::OwnerBandADIF() const { return RecordText(FModule, "BandADIF_Rx"); }
QString TQSOManuallyEntryForm::OwnerMode() const { return RecordText(FModule, "Mode"); }
uint64_t TQSOManuallyEntryForm::OwnerFreq() const
{
    const double mhz = RecordText(FModule, "Freq_Rx").toDouble();
    // From MHz to Hz: 14.195 becomes 14195000. Rounding is needed because the product can fall
    // just below the whole number. Empty, unreadable or negative text gives 0.
    return mhz > 0 ? uint64_t(std::llround(mhz * 1000000.0)) : 0;
}
int32_t TQSOManuallyEntryForm::OwnerKeyField() const
{
    const QString key = RecordText(FModule, "KeyField");
    return key.isEmpty() ? -1 : key.toInt();
}

// Greys out the fields that an option fills by itself. Runs when either option is toggled and at
// each show.
void TQSOManuallyEntryForm::UpdateEnabled()
{
    for (const auto& b : FBinders) {
        const QString& f = b->Field();
        if (f == QLatin1String("DateQSO_Off") || f == QLatin1String("TimeQSO_Off"))
            b->Widget()->setEnabled(!Options().AutoSetTimeEnd);
        else if (f == QLatin1String("Freq_Rx") || f == QLatin1String("BandADIF_Rx"))
            b->Widget()->setEnabled(!Options().AutoSetFreqBandRX);
    }
}

// Opens the window for editing: couplings and look-ups work from here until closeEvent.
void TQSOManuallyEntryForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FAttached = true;
    UpdateEnabled();
    if (TManualFieldBinder* b = BinderOfField(QStringLiteral("ContestName"))) {
        QStringList ids;
        ReadContestIDs(ContestIDFileName(), ids);
        auto* combo = static_cast<TComboBinder*>(b)->Combo();
        // Refilled at each show, so a changed list file is picked up. Clearing and filling also
        // alters the edit text, which is why Follow comes last and sets the record's value again.
        combo->clear();
        combo->addItems(ids);
    }
    Follow();
}

// Detaches first, so that nothing done by the cancel runs the couplings or starts a search. A
// record still in edit is discarded; Save/Close has posted it before it gets here.
void TQSOManuallyEntryForm::closeEvent(QCloseEvent* event)
{
    FAttached = false;
    FLookupTimer->stop();
    if (Editing())
        FModule.LogDataSet->Cancel();
    QWidget::closeEvent(event);
}

void TQSOManuallyEntryForm::contextMenuEvent(QContextMenuEvent* event)
{
    // Must come before exec: it finds the control under the mouse that "Set Caption" will change.
    PreparePopupMenu(event->pos());
    FMenu->exec(event->globalPos());
}

void TQSOManuallyEntryForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This event comes both when the window gains and when it loses activation; isActiveWindow
    // keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && ActiveCall()) {
        ActiveCall()->SetForm(this);
        ActiveCall()->SetAction(0);
    }
}

// Sees events before the controls do; true keeps them from the control. Keys are tested in this
// order: the frequency list, Ctrl in a frequency field, shortcuts, Enter, ordinary typing, and
// what remains goes to the main window.
bool TQSOManuallyEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FFreqList) {
        // Losing the focus closes the list, which makes it behave like a pop-up.
        if (event->type() == QEvent::FocusOut)
            FFreqList->hide();
        else if (event->type() == QEvent::KeyPress)
            return FreqListKey(static_cast<QKeyEvent*>(event));
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (TManualFieldBinder* b = BinderOf(watched))
            return ControlDoubleClicked(b->Widget());
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The Ctrl key itself opens the list, without a second key.
    if (key->key() == Qt::Key_Control) {
        if (const TManualFieldBinder* b = BinderOf(watched);
            b && (b->Field() == QLatin1String("Freq") || b->Field() == QLatin1String("Freq_Rx"))) {
            ShowFreqList(b->Field() == QLatin1String("Freq_Rx"));
            return true;
        }
    }
    // Drops the other modifiers, above all the keypad one, so that Enter on the number pad also
    // compares equal to "no modifier".
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (mods == Qt::ControlModifier && enter) {
        InsertButtonClick();
        return true;
    }
    if (mods == Qt::AltModifier && enter) {
        SaveButtonClick();
        return true;
    }
    if (mods == Qt::ControlModifier && k == Qt::Key_Space) {
        CopyCurrentQSO(FModule);
        Follow();
        return true;
    }
    if (mods == Qt::AltModifier && (k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_E)) {
        k == Qt::Key_A ? InsertButtonClick() : k == Qt::Key_C ? CancelButtonClick() : CloseButtonClick();
        return true;
    }
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        if (enter && mods == Qt::ShiftModifier && qobject_cast<QPlainTextEdit*>(watched))
            return false;  // a new line of the address
        if (enter && mods == Qt::NoModifier) {
            // The watched object may be the line edit inside a combo box, hence the test of its
            // parent. Committing before the focus moves writes a typed number first.
            for (const auto& b : FBinders)
                if (b->Widget() == watched || b->Widget() == static_cast<QObject*>(watched)->parent())
                    b->Commit();
            focusNextChild();
            return true;
        }
        // Printable characters and the keys for moving and deleting stay in the field. Function
        // keys, Escape and combinations with Ctrl or Alt are not caught here and go on to the main
        // window.
        if ((!key->text().isEmpty() && key->text().at(0).isPrint()) || k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Left ||
            k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
            k == Qt::Key_Up || k == Qt::Key_Down)
            return false;  // typing stays with the control
    }
    ForwardKeyToMainForm(key);
    // A Qt key event starts out accepted, so isAccepted alone would swallow the key even with no
    // handler. The second test leaves it to the control then.
    return key->isAccepted() && ProgramServices().MainKeyDown != nullptr;
}

// The parent is compared too, because an event from an editable combo box may come from its inner
// line edit. Null for a null widget or one without a binder.
TManualFieldBinder* TQSOManuallyEntryForm::BinderOf(const QObject* widget) const
{
    for (const auto& b : FBinders)
        if (widget && (b->Widget() == widget || b->Widget() == widget->parent()))
            return b.get();
    return nullptr;
}

TManualFieldBinder* TQSOManuallyEntryForm::BinderOfField(const QString& field) const
{
    for (const auto& b : FBinders)
        if (b->Field() == field)
            return b.get();
    return nullptr;
}

// Setting a line edit or combo box from code emits no edit signal, so ControlEdited is called by
// hand to store the value and run the couplings. Nothing happens for a field without a control.
void TQSOManuallyEntryForm::WriteChosen(const QString& field, const QString& value)
{
    if (TManualFieldBinder* b = BinderOfField(field)) {
        b->SetText(value);
        ControlEdited(*b);
    }
}

void TQSOManuallyEntryForm::SetDateTimeFormat()
{
    for (const auto& b : FBinders)
        b->SetDateFormat(FModule.LogEditDateFormat);
}

namespace {
// A window this build does not have yet: the operator is told.
void ManualWindowNotAvailable(const QString& what)
{
    MSG(what + QStringLiteral(" is not available in this version."), QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
}
}  // namespace

// True means that the double click was used up, also when the dialog was cancelled. False leaves
// it to the control, which then selects a word as usual.
bool TQSOManuallyEntryForm::ControlDoubleClicked(QWidget* control)
{
    const TManualFieldBinder* b = BinderOf(control);
    if (!b || !FModule.LogDataSet || !FModule.LogDataSet->Active())
        return false;
    const QString& field = b->Field();
    const QString country = RecordText(FModule, "Country");
    if (field == QLatin1String("State") || field == QLatin1String("County")) {
        const bool state = field == QLatin1String("State");
        // Goes in as the present text and comes back as the choice. A county is chosen within the
        // state shown in its control; for a state that text stays empty.
        QString code = b->Text();
        const QString stateText = state ? QString() : BinderOfField(QStringLiteral("State"))->Text();
        if (SelectStateOrCounty(country, stateText, code, state ? StateCountyKindState : StateCountyKindCounty))
            WriteChosen(field, code);
        return true;
    }
    if (field == QLatin1String("ContestName")) {
        TContestIDForm list(this);
        if (list.exec() == QDialog::Accepted && !ChosenContestID().isEmpty())
            WriteChosen(field, ChosenContestID());
        return true;
    }
    if (field == QLatin1String("EMail")) {
        if (ManualEntryHooks().SendEMail)
            ManualEntryHooks().SendEMail(b->Text());
        else
            ManualWindowNotAvailable(QStringLiteral("The e-mail window"));
        return true;
    }
    return false;
}

void TQSOManuallyEntryForm::PhotoButtonClick()
{
    if (ManualEntryHooks().ShowPhoto)
        ManualEntryHooks().ShowPhoto(OwnerCall());
    else
        ManualWindowNotAvailable(QStringLiteral("The picture window"));
}

QStringList TQSOManuallyEntryForm::IOTAList() const
{
    QStringList list;
    GetIOTAListForCall(OwnerCall(), list);
    return list;
}

// The mode is read from the record each time the list opens, so a mode changed just before already
// counts. Without the database module the list is empty.
QStringList TQSOManuallyEntryForm::SubModeList() const
{
    QStringList list;
    if (DataBaseModule)
        DataBaseModule->GetSubModesFromMode(RecordText(FModule, "Mode"), list, true);
    return list;
}

void TQSOManuallyEntryForm::UpdateIOTAHint()
{
    TManualFieldBinder* b = BinderOfField(QStringLiteral("IOTA"));
    if (!b)
        return;
    const QString iota = b->Text().trimmed();
    // An empty tool tip removes the hint, so an incomplete or invalid reference does not keep the
    // description of the last one.
    b->Widget()->setToolTip(DataBaseModule && IsValidIOTA(iota) ? DataBaseModule->GetIOTADescription(iota) : QString());
}

void TQSOManuallyEntryForm::ShowFreqList(bool rx)
{
    TManualFieldBinder* b = BinderOfField(rx ? QStringLiteral("Freq_Rx") : QStringLiteral("Freq"));
    if (!b)
        return;
    QWidget* edit = b->Widget();
    // Remembered for FreqListChosen and FreqListKey, since both frequency fields share one list.
    FFreqListRx = rx;
    QStringList bands;
    FillBandNameList(bands, true);
    FFreqList->clear();
    FFreqList->addItems(bands);
    bool ok = false;
    // The field holds a decimal point whatever the system's language, while the list shows numbers
    // in the system's form; hence the two locales. If the band found is 14, the row that reads 14
    // is selected. Text that is no number selects none.
    const double freq = QLocale::c().toDouble(b->Text().trimmed(), &ok);
    const double band = ok ? GetBandFromFreq(freq) : 0;
    for (int i = 0; i < bands.size(); ++i)
        if (band > 0 && std::abs(QLocale().toDouble(bands[i]) - band) < 1e-9)
            FFreqList->setCurrentRow(i);
    const QPoint at = edit->mapTo(this, QPoint(0, edit->height()));
    // Placed right under the field, between 60 and 200 pixels high: with 120 pixels left below it
    // takes 120, with 300 left it takes 200, with 50 left it still takes 60.
    FFreqList->setGeometry(at.x(), at.y(), edit->width(), std::min(200, std::max(60, height() - at.y())));
    FFreqList->show();
    FFreqList->raise();
    // The list needs the focus for its keys, and for the focus loss that hides it again.
    FFreqList->setFocus();
}

void TQSOManuallyEntryForm::FreqListChosen()
{
    const QListWidgetItem* item = FFreqList->currentItem();
    const QString field = FFreqListRx ? QStringLiteral("Freq_Rx") : QStringLiteral("Freq");
    FFreqList->hide();
    TManualFieldBinder* b = BinderOfField(field);
    if (!item || !b)
        return;
    // The list shows the locale's number; the field takes it as typed.
    bool ok = false;
    const double mhz = QLocale().toDouble(item->text(), &ok);
    // With a decimal comma in the system's language, "3,5" is read as 3.5 and written as "3.5".
    // Fifteen digits keep the value without the tail of its binary form. A text that is no number
    // is passed on unchanged.
    WriteChosen(field, ok ? QLocale::c().toString(mhz, 'g', 15) : item->text());
    b->Widget()->setFocus();
    // The whole text is selected, so typing an exact frequency replaces the one chosen.
    if (auto* edit = qobject_cast<QLineEdit*>(b->Widget()))
        edit->selectAll();
}

bool TQSOManuallyEntryForm::FreqListKey(QKeyEvent* key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        FreqListChosen();
        return true;
    }
    // Leaves the record untouched and returns to the field from which the list was opened.
    if (key->key() == Qt::Key_Escape) {
        FFreqList->hide();
        if (TManualFieldBinder* b = BinderOfField(FFreqListRx ? QStringLiteral("Freq_Rx") : QStringLiteral("Freq")))
            b->Widget()->setFocus();
        return true;
    }
    return false;  // moving in the list
}

// Only a field's label or a bound tick box can get a new caption; over anything else the target is
// null and the menu item is hidden.
void TQSOManuallyEntryForm::PreparePopupMenu(const QPoint& pos)
{
    QWidget* w = childAt(pos);
    FCaptionTarget = nullptr;
    if (auto* label = qobject_cast<QLabel*>(w); label && label->objectName().endsWith(QLatin1String("Label")))
        FCaptionTarget = label;
    else if (auto* box = qobject_cast<QCheckBox*>(w); box && BinderOf(box))
        FCaptionTarget = box;
    FSetCaptionItem->setVisible(FCaptionTarget != nullptr);
}

// True when the target is one whose caption can be set, even if the dialog is cancelled and the
// caption stays; false for any other widget or null.
bool TQSOManuallyEntryForm::SetCaptionOf(QWidget* target)
{
    QString name, current;
    if (auto* label = qobject_cast<QLabel*>(target); label && label->objectName().endsWith(QLatin1String("Label"))) {
        // Cuts off the five letters of "Label", so "FreqLabel" asks for the caption of "Freq".
        name = label->objectName().chopped(5);
        current = label->text();
    } else if (auto* box = qobject_cast<QCheckBox*>(target); box && BinderOf(box)) {
        name = BinderOf(box)->Field();
        current = box->text();
    } else {
        return false;
    }
    QString caption;
    if (InputStringValue(QStringLiteral("Set caption for ") + name, QString(), current, caption) != QDialog::Accepted)
        return true;
    if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(caption);
    else
        static_cast<QCheckBox*>(target)->setText(caption);
    return true;
}
