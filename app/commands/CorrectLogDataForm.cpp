/*
 * Corrects values in many log records at once, by an action picked in a dialog. OKButtonClick runs
 * the first six actions as ready log commands; the others ask whether only selected QSO are meant
 * and go through RunCorrection to RunBulkLogCommand with a rule that edits one record's values. A
 * rule finds its values by position in the field list it is paired with, so the two must change
 * together. InstallLogTools connects the dialog and the TSynhForm window to the program.
 */
#include "CorrectLogDataForm.h"
#include "LogMaintenance.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "qso/grid/GridLogTools.h"
#include "qso/logtools/SynhForm.h"
#include "exchange/imports/ImportRun.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/QSORecordOps.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/Locator.h"
#include "controls/DialogButtons.h"
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// --- Rules ------------------------------------------------------------------------

const QStringList& LocatorFillFields()
{
    // The order is fixed by FillLocatorFromCall, which reads Spec, Call, Country and WWLoc as v[0]
    // to v[3].
    static const QStringList f = {"Spec", "Call", "Country", "WWLoc"};
    return f;
}

// Fills only a blank locator; one made of spaces counts as blank. With Spec set the lookup uses
// Country instead of Call, and a lookup that yields nothing leaves the value as it was.
void FillLocatorFromCall(std::vector<QVariant>& v)
{
    if (!v[3].toString().trimmed().isEmpty())
        return;
    const bool spec = v[0].toBool();
    QString locator;
    GetCallCountryLocator(spec ? v[2].toString() : v[1].toString(), 6, locator);
    if (!locator.isEmpty())
        v[3] = locator;
}

// Built from the log's field table, so a text or memo field added there is decoded without a
// change here. The loop passes over entry 0, and Photo is excluded by name whatever its type.
QStringList HtmlDecodeFields()
{
    QStringList fields;
    const TFieldTag* t = LogFieldTable();
    for (int i = 1; i < LogFieldCountConst; ++i)
        if ((t[i].DataType == TFieldType::ftWideString || t[i].DataType == TFieldType::ftMemo)
            && t[i].FieldName != QLatin1String("Photo"))
            fields << t[i].FieldName;
    return fields;
}

// Treats all values alike, so the field order does not matter here. Nulls stay null, and since an
// HTML entity begins with an ampersand, a value without one is not rewritten.
void DecodeHtmlValues(std::vector<QVariant>& v)
{
    for (QVariant& value : v)
        if (!value.isNull()) {
            const QString text = value.toString();
            if (text.contains(QLatin1Char('&')))
                value = DecodeHtmlEntities(text);
        }
}

// Both old values must match exactly, including case. A null reads as empty text, so old SSB with
// an empty submode matches records that have no submode and leaves those with LSB alone.
void ReplaceModeSubMode(std::vector<QVariant>& v, const QString& oldMode, const QString& oldSubMode, const QString& newMode,
                        const QString& newSubMode)
{
    if (v[0].toString() == oldMode && v[1].toString() == oldSubMode) {
        v[0] = newMode;
        v[1] = newSubMode;
    }
}

// ApplyReceiveContestNr takes the first three as input and writes positions 3 to 5, so the order
// must stay.
const QStringList& ContestNrFields()
{
    static const QStringList f = {"ContestName", "Country", "ContestNrReceive", "State", "County", "ITU"};
    return f;
}

// Each part that was decoded replaces what the record held; a part that came out empty leaves the
// old value. ITU is stored as a number, so the text 08 becomes 8.
void ApplyReceiveContestNr(std::vector<QVariant>& v)
{
    const TContestNrInfo info = DecodeReceiveContestNr(v[0].toString(), v[1].toString(), v[2].toString());
    if (!info.State.isEmpty())
        v[3] = info.State;
    if (!info.County.isEmpty())
        v[4] = info.County;
    if (!info.ITU.isEmpty())
        v[5] = info.ITU.toInt();
}

namespace {

// Common path of the four corrections below. change gets the values in the order of read, and each
// caller names in write only fields that it also reads. A condition narrows the records further;
// empty means none is set.
TBulkLogResult RunCorrection(TLogDataModule& module, const QString& text, const QStringList& read, const QStringList& write,
                             bool onlySelected, std::function<void(std::vector<QVariant>&)> change, const QString& condition = {})
{
    TBulkLogJob job;
    job.Read = read;
    job.Write = write;
    job.OnlySelected = onlySelected;
    job.Condition = condition;
    job.Change = std::move(change);
    return RunBulkLogCommand(module, std::move(job), TBulkCommandFrame(text, false, false, false));
}

// The position is the action's number: it is the radio button id, the case in OKButtonClick and
// the index used for the captions below. A new entry in the middle shifts all of these.
const QStringList& Items()
{
    static const QStringList items = {"Recalculate all callsign data",
                                      "Get from Freq nearest BandADIF",
                                      "Correct Freq from BandADIF",
                                      "Correct State and County",
                                      "Correct Time: round to seconds",
                                      "Correct Time: add/delete minutes",
                                      "Get WW-locator from Call",
                                      "Delete HTML-code from text fields",
                                      "Edit Mode/SubMode",
                                      "Get info from receive contest number"};
    return items;
}

}  // namespace

// For the whole log the condition leaves out records that already have a locator. For selected
// records no condition is set, and FillLocatorFromCall itself passes over the filled ones.
TBulkLogResult FillLocators(TLogDataModule& module, bool onlySelected)
{
    return RunCorrection(module, Items()[6], LocatorFillFields(), {"WWLoc"}, onlySelected, FillLocatorFromCall,
                         onlySelected ? QString() : QStringLiteral("(WWLoc = '' OR WWLoc IS NULL)"));
}

TBulkLogResult DecodeHtmlInLog(TLogDataModule& module, bool onlySelected)
{
    // One list serves for reading and writing, because any of these fields may need decoding.
    const QStringList fields = HtmlDecodeFields();
    return RunCorrection(module, Items()[7], fields, fields, onlySelected, DecodeHtmlValues);
}

TBulkLogResult ReplaceModeInLog(TLogDataModule& module, bool onlySelected, const QString& oldMode, const QString& oldSubMode,
                                const QString& newMode, const QString& newSubMode)
{
    // The lambda copies the four texts, so the rule does not depend on the caller's strings.
    const TBulkLogResult r = RunCorrection(module, Items()[8], {"Mode", "SubMode"}, {"Mode", "SubMode"}, onlySelected,
                                           [=](std::vector<QVariant>& v) { ReplaceModeSubMode(v, oldMode, oldSubMode, newMode, newSubMode); });
    // Both stores count by mode: they follow the change.
    if (r.Changed > 0) {
        RebuildCountryStatistic();
        RebuildStatisticByName(QStringLiteral("DupeQSO"));
    }
    return r;
}

TBulkLogResult DecodeContestNrInLog(TLogDataModule& module, bool onlySelected)
{
    return RunCorrection(module, Items()[9], ContestNrFields(), {"State", "County", "ITU"}, onlySelected, ApplyReceiveContestNr);
}

// --- Mode dialog --------------------------------------------------------------------


TEditModeSubModeForm::TEditModeSubModeForm(const QString& mode, const QString& subMode, QWidget* parent)
    : QDialog(parent), FMode(mode), FSubMode(subMode)
{
    setObjectName(QStringLiteral("EditModeSubModeForm"));
    setWindowTitle(QStringLiteral("Edit Mode/SubMode"));
    auto* grid = new QGridLayout;
    // Takes the member pointer by reference in order to set it. Each box uses two grid rows,
    // caption above box, which is why the second pair starts at row 2.
    auto combo = [&](QComboBox*& box, const char* name, const char* caption, int row, int column) {
        box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(box);
        grid->addWidget(label, row, column);
        grid->addWidget(box, row + 1, column);
    };
    combo(OldModeComboBox, "OldModeComboBox", "Old Mode", 0, 0);
    combo(OldSubModeComboBox, "OldSubModeComboBox", "Old SubMode", 0, 1);
    combo(NewModeComboBox, "NewModeComboBox", "New Mode", 2, 0);
    combo(NewSubModeComboBox, "NewSubModeComboBox", "New SubMode", 2, 1);
    // Only the submode lists depend on another box, so only they are filled on demand; FormShow
    // fills the modes.
    for (QComboBox* box : {OldSubModeComboBox, NewSubModeComboBox})
        box->installEventFilter(this);
    QHBoxLayout* buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }, .Cancel = [this] { CancelButtonClick(); }}).Row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TEditModeSubModeForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Runs at each show and puts the texts given to the constructor back into both pairs, so old and
// new start equal. The text is set after the items, since clearing and refilling a box changes its
// current text.
void TEditModeSubModeForm::FormShow()
{
    QStringList modes;
    FillModeList(modes, true);
    for (QComboBox* box : {OldModeComboBox, NewModeComboBox}) {
        box->clear();
        box->addItems(modes);
        box->setCurrentText(FMode);
    }
    for (QComboBox* box : {OldSubModeComboBox, NewSubModeComboBox})
        box->setCurrentText(FSubMode);
}

// Offers the submodes of the mode now in the box of the same pair, old with old and new with new.
// Without DataBaseModule only the blank entry is offered.
void TEditModeSubModeForm::SubModeDropDown(QComboBox* subModeBox)
{
    const QComboBox* modeBox = subModeBox == OldSubModeComboBox ? OldModeComboBox : NewModeComboBox;
    QStringList subModes;
    if (DataBaseModule)
        DataBaseModule->GetSubModesFromMode(modeBox->currentText(), subModes, true);
    // Kept across the refill, because clear() also empties what the user has typed.
    const QString text = subModeBox->currentText();
    subModeBox->clear();
    // The blank entry makes it possible to choose no submode.
    subModeBox->addItem(QString());
    subModeBox->addItems(subModes);
    subModeBox->setCurrentText(text);
}

bool TEditModeSubModeForm::eventFilter(QObject* watched, QEvent* event)
{
    // The list is filled as it opens (a click or Alt+Down on the box).
    if ((watched == OldSubModeComboBox || watched == NewSubModeComboBox)
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        SubModeDropDown(static_cast<QComboBox*>(watched));
    // The event is passed on after the refill, so the box still opens or takes the key. Any key
    // press refills the list, not just the one that opens it.
    return QDialog::eventFilter(watched, event);
}

// --- Correction dialog -------------------------------------------------------------------

const QStringList& TCorrectLogDataForm::ActionItems() { return Items(); }

TCorrectLogDataForm::TCorrectLogDataForm(TLogDataModule& module, QWidget* parent) : QDialog(parent), FModule(module)
{
    setObjectName(QStringLiteral("CorrectLogDataForm"));
    setWindowTitle(QStringLiteral("Correct log data"));
    setWindowFlag(Qt::Tool);
    auto* group = new QGroupBox(QStringLiteral("Select action"), this);
    group->setObjectName(QStringLiteral("ActionRadioGroup"));
    ActionRadioGroup = new QButtonGroup(this);
    auto* items = new QVBoxLayout(group);
    // The index becomes the button id, so SelectedAction returns a position in ActionItems().
    for (int i = 0; i < ActionItems().size(); ++i) {
        auto* b = new QRadioButton(ActionItems()[i], group);
        ActionRadioGroup->addButton(b, i);
        items->addWidget(b);
    }
    ActionRadioGroup->button(0)->setChecked(true);
    QHBoxLayout* buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }, .Cancel = [this] { CancelButtonClick(); }}).Row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

// An index without a button is ignored and the current choice stays.
void TCorrectLogDataForm::SelectAction(int index)
{
    if (QAbstractButton* b = ActionRadioGroup->button(index))
        b->setChecked(true);
}

int TCorrectLogDataForm::SelectedAction() const { return ActionRadioGroup->checkedId(); }

// Cancelling the mode dialog or the question returns without accept(), so this dialog stays open
// and nothing has been changed.
void TCorrectLogDataForm::OKButtonClick()
{
    const int item = SelectedAction();
    // Ordered like the first six entries of ActionItems(); the numbers in the command names follow
    // a different order. Item 2, for example, runs RunLogCommand25.
    void (*const commands[])() = {RunLogCommand11, RunLogCommand26, RunLogCommand25, RunLogCommand27, RunLogCommand16, RunLogCommand19};
    if (item >= 0 && item < 6) {
        commands[item]();
        accept();
        return;
    }
    QString oldMode, oldSubMode, newMode, newSubMode;
    if (item == 8) {
        TZrDataSet* ds = FModule.LogDataSet.get();
        // The current record only supplies the starting texts. Without an active data set or past
        // its end they are empty.
        const bool onRecord = ds && ds->Active() && !ds->Eof();
        TEditModeSubModeForm modes(onRecord ? ds->Value(QStringLiteral("Mode")).toString() : QString(),
                                   onRecord ? ds->Value(QStringLiteral("SubMode")).toString() : QString(), this);
        if (modes.exec() != QDialog::Accepted)
            return;
        oldMode = modes.OldModeComboBox->currentText();
        oldSubMode = modes.OldSubModeComboBox->currentText();
        newMode = modes.NewModeComboBox->currentText();
        newSubMode = modes.NewSubModeComboBox->currentText();
    }
    // Yes limits the run to selected QSO, No takes the whole log, and any other answer stops here.
    const int answer = MSG(QStringLiteral("Only selected QSO?"), ActionItems()[item], MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer != IDYES && answer != IDNO)
        return;
    const bool onlySelected = answer == IDYES;
    switch (item) {
    case 6: FillLocators(FModule, onlySelected); break;
    case 7: DecodeHtmlInLog(FModule, onlySelected); break;
    case 8: ReplaceModeInLog(FModule, onlySelected, oldMode, oldSubMode, newMode, newSubMode); break;
    case 9: DecodeContestNrInLog(FModule, onlySelected); break;
    default: break;
    }
    accept();
}

// Registers callbacks only; no window is made here. Each callback asks LogModule() when it runs,
// because the log may be opened, changed or closed after this call.
void InstallLogTools(const TZrIniFile* mainIni)
{
    RegisterMainMenuCommand(QStringLiteral("CorrectLogDataMenu"), [](QAction*) {
        TLogDataModule* m = LogModule();
        // Without an open log the command does nothing. The form keeps a reference to the module,
        // so the module must last until exec() returns.
        if (!m || !m->LogDataSet || m->LogName().isEmpty())
            return;
        try {
            TCorrectLogDataForm form(*m);
            form.exec();
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    });
    InstallLogToolWindows(mainIni);
    RegisterFormClass(QStringLiteral("TSynhForm"), [](QWidget* owner) -> QWidget* {
        TLogDataModule* m = LogModule();
        // Null tells the caller that there is no window to show, as no log is open.
        if (!m || m->LogName().isEmpty())
            return nullptr;
        auto* form = new TSynhForm(m->LogConnection(), m->LogName(), owner);
        form->setAttribute(Qt::WA_DeleteOnClose);  // closing frees it: the next one takes the log open then
        // Asks for the module again instead of capturing m, which may no longer be valid when the
        // run ends. The grid and the two statistics are then brought up to date with the log.
        form->AfterRun = [] {
            if (TLogDataModule* log = LogModule()) {
                log->RefreshGridForm(true);
                RebuildCountryStatistic();
                RebuildStatisticByName(QStringLiteral("DupeQSO"));
            }
        };
        return form;
    });
}
