/*
 * Turns the lines of the QSO entry window into a log row, new or edited, and keeps an SQLite
 * callbook of calls. A save runs the field checks, gathers the window's texts into a TQSOValues,
 * adds what the date and time dialog returned if it is in use, and writes through the log module.
 * The row's key travels back to the caller, with -1 for no row written. Edit mode uses the same
 * window: a save overwrites the data set's current row, so every move of the data set must be
 * followed by a reload of the window. Other code reaches this through hook tables.
 */
#include "QSOEntrySave.h"
#include "SetQSOEntryDateTimeForm.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/EntryFieldRules.h"
#include "qso/entry/QSOEntryForm.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "log/LogHost.h"
#include "Utils/db/SqliteStatement.h"
#include "exchange/ExchangeHooks.h"
#include "exchange/StateCountyAreas.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPalette>
#include <QRegularExpression>
#include <cmath>

namespace {

// Null while there is no Trx(); the two helpers below turn that into an empty mode name and 0 MHz.
TTrxData* ActiveRadio() { return Trx() ? &Trx()->Active() : nullptr; }

QString RadioModeName()
{
    TTrxData* radio = ActiveRadio();
    return radio ? radio->TrxModeName() : QString();
}

// TrxFreqTx counts in hertz and the log in megahertz: 14074000 becomes 14.074. 0 stands for no
// frequency, and FillMissingRadioValues tests for it.
double RadioTxMHz()
{
    TTrxData* radio = ActiveRadio();
    return radio ? double(radio->TrxFreqTx()) / 1e6 : 0;
}

// The ident indexes the field table unchecked, so the caller must keep it in range. A Size of 0 or
// less means no limit.
QString CutToField(const QString& text, int ident)
{
    const int size = LogFieldTable()[ident].Size;
    return size > 0 ? text.left(size) : text;
}

// The callers pass an edit's Tag as the ident, so an edit whose Tag names no log field is dropped
// here without an error.
void SetFieldText(TQSOValues& values, int ident, const QString& text)
{
    if (ident <= 0 || ident >= LogFieldCount())
        return;
    values.SetText(ident, CutToField(text, ident));
}

// The dialog, filled as its show handler does; null when it was cancelled.
std::unique_ptr<TSetQSOEntryDateTimeForm> AskDateTime(TQSOEntryForm& form, TLogDataModule& module)
{
    auto dialog = std::make_unique<TSetQSOEntryDateTimeForm>(&form);
    dialog->SetDateTimeFormat(module.LogEditDateFormat);
    TQSOEntryDateTimeSource source;
    TZrDataSet& ds = *module.LogDataSet;
    // The date and time come from the row the data set stands on; the set is not moved for them.
    if (ds.Active() && ds.RecordCount() > 0) {
        source.HasLastQSO = true;
        source.LastDateQSO = ds.Value(QStringLiteral("DateQSO")).toDouble();
        source.LastTimeQSO = ds.Value(QStringLiteral("TimeQSO")).toDouble();
    }
    if (TTrxData* radio = ActiveRadio()) {
        source.TxFreqHz = radio->TrxFreqTx();
        source.Band = radio->TrxBandTx();
    }
    // The host's mode and submode come first. Only when it has none does the radio's mode name
    // stand in, and the submode is then left unset.
    if (TNewQSORadioData r; LogHost().NewQSORadioData(r)) {
        source.Mode = r.Mode;
        source.SubMode = r.SubMode;
    } else {
        source.Mode = RadioModeName();
    }
    dialog->Fill(source);
    if (dialog->exec() != QDialog::Accepted)
        return nullptr;
    return dialog;
}

// The dialog's values; the submode only for a new row.
void AddDialogValues(TQSOValues& v, const TSetQSOEntryDateTimeForm& d, bool withSubMode)
{
    v.Set(lfDateQSO, d.BeginDate());
    v.Set(lfTimeQSO, d.BeginTime());
    v.Set(lfDateQSO_Off, d.EndDate());
    v.Set(lfTimeQSO_Off, d.EndTime());
    v.Set(lfBandADIF, CutToField(d.Band(), lfBandADIF));
    v.Set(lfFreq, d.Freq());
    v.Set(lfMode, CutToField(d.Mode(), lfMode));
    if (withSubMode)
        v.Set(lfSubMode, CutToField(d.SubMode(), lfSubMode));
}

// An edited row keeps its stored frequency, band and mode; the radio's
// values fill only what the row has none of.
void FillMissingRadioValues(TZrDataSet& ds)
{
    // freq ends as the row's own frequency or, failing that, the radio's, and the band is derived
    // from it. A row stored at 7.05 without a band thus gets the band of 7.05, wherever the radio
    // is tuned now.
    const double stored = ds.Value(QStringLiteral("Freq")).toDouble();
    double freq = stored;
    // A stored 0 or negative number counts as missing, just like NULL. If the radio gives nothing
    // either, freq is not above 0 and the band is left alone too.
    if (ds.IsNull(QStringLiteral("Freq")) || stored <= 0) {
        freq = RadioTxMHz();
        if (freq > 0)
            ds.SetValue(QStringLiteral("Freq"), freq);
    }
    if (ds.Value(QStringLiteral("BandADIF")).toString().isEmpty() && freq > 0)
        ds.SetValue(QStringLiteral("BandADIF"), GetADIFBandFromFreq(freq));
    if (ds.Value(QStringLiteral("Mode")).toString().isEmpty() && !RadioModeName().isEmpty())
        ds.SetValue(QStringLiteral("Mode"), CutToField(RadioModeName(), IndexOfLogField(QStringLiteral("Mode"))));
}

int KeyOf(const TZrDataSet& ds) { return ds.Value(QStringLiteral("KeyField")).toInt(); }

// Posts the pending row. A failure before the row was written cancels it
// and gives -1; a failure of the follow-up after the write keeps the key.
// Either is reported.
int PostRow(TZrDataSet& ds)
{
    try {
        ds.Post();
        return KeyOf(ds);
    } catch (const std::exception& e) {
        // The state tells the two failures apart. Back in dsBrowse, the row is written and only
        // later work failed; otherwise the edit is still pending and must be cancelled.
        const bool stored = ds.State() == TDataSetState::dsBrowse;
        if (!stored)
            ds.Cancel();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return stored ? KeyOf(ds) : -1;
    }
}

// A failure while the row was filled: the row is given up, the window keeps its lines.
int CancelAndReport(TZrDataSet& ds, const std::exception& e)
{
    // The failure may come from Edit() itself, before any row is pending, so the state is tested
    // before Cancel.
    if (ds.State() == TDataSetState::dsInsert || ds.State() == TDataSetState::dsEdit)
        ds.Cancel();
    MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    return -1;
}

// Everything is collected in a plain TQSOValues and the log is touched only by AppendQSO, so a
// cancelled dialog or a failure while collecting leaves nothing to undo.
int SaveNewRow(TQSOEntryForm& form, TLogDataModule& module)
{
    if (!QSOEntrySaveChecksPass(form))
        return -1;
    TQSOValues values;
    try {
        std::unique_ptr<TSetQSOEntryDateTimeForm> dialog;
        if (form.SetDateTimeQSOMenu->isChecked()) {
            dialog = AskDateTime(form, module);
            if (!dialog)
                return -1;
        }
        FromQSOEntryToGridForm(form, values, form.CallEdit->Text());
        if (dialog)
            AddDialogValues(values, *dialog, true);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return -1;
    }
    // A failure before the row was written leaves nothing (-1); a failure of
    // the follow-up after the write keeps the key. Either is reported.
    try {
        return int(module.AppendQSO(values));
    } catch (const ELogFollowUpError& e) {
        // The row exists, so its key goes back and the callers treat the save as done: the call is
        // cleared and, if asked for, the print mark is set.
        MSG(e.Message(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return int(e.Key);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return -1;
    }
}

int SaveEditedRow(TQSOEntryForm& form, TLogDataModule& module)
{
    if (!QSOEntrySaveChecksPass(form))
        return -1;
    TZrDataSet& ds = *module.LogDataSet;
    int result = -1;
    // Edit, filling and Post all run inside this call. The lambda's return leaves only the lambda,
    // so the key or -1 travels out through result.
    module.WithoutCallChange([&] {
        try {
            ds.Edit();
            TQSOValues lines;
            FromQSOEntryToGridForm(form, lines, form.CallEdit->Text());
            ApplyQSOValues(ds, lines);
            // An unticked menu and a cancelled dialog both give null here, and the save goes on
            // with the radio values; SaveNewRow stops on a cancel instead. The window's lines are
            // already in the row, so only what they left empty is filled.
            const auto dialog = form.SetDateTimeQSOMenu->isChecked() ? AskDateTime(form, module) : nullptr;
            if (dialog) {
                TQSOValues asked;
                AddDialogValues(asked, *dialog, false);
                ApplyQSOValues(ds, asked);
            } else {
                FillMissingRadioValues(ds);
            }
        } catch (const std::exception& e) {
            result = CancelAndReport(ds, e);
            return;
        }
        result = PostRow(ds);
    });
    return result;
}

QString LineText(TQSOEntryForm& form, int ident) { return form.GetTextFromEditForLogField(ident); }

QColor StoredInfoPanelColor(TQSOEntryForm& form)
{
    // The palette's button colour is the fallback without a settings file and the default handed
    // to ReadColor. The key contains the panel's object name, so renaming the widget loses the
    // stored colour.
    const QColor face = QApplication::palette().color(QPalette::Button);
    TZrIniFile* ini = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    return ini ? ini->ReadColor(QStringLiteral("QSOEntryForm"), form.InfoPanel()->objectName() + QStringLiteral("_Color"), face)
               : face;
}

void PaintInfoPanel(TQSOEntryForm& form, const QColor& color)
{
    QWidget* panel = form.InfoPanel();
    // A plain child widget does not fill its own background by default; without this the new
    // Window colour would not show.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, color);
    panel->setPalette(p);
}

// Tests module, data set and open state in one place, because the functions taking a
// TLogDataModule& use LogDataSet without a check.
TLogDataModule* OpenModule()
{
    TLogDataModule* m = LogModule();
    return m && m->LogDataSet && m->LogDataSet->Active() ? m : nullptr;
}

// Column sizes of the callbook's VARCHAR(n) columns, from the table's text.
QHash<QString, int> CallbookColumnSizes(TZrConnection& c)
{
    QHash<QString, int> sizes;
    // SQLite keeps the text of each CREATE TABLE in sqlite_master. If no text comes back the hash
    // stays empty, and values are then stored uncut.
    const QString sql =
        c.ExecuteScalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Calls'")).toString();
    // SQLite does not enforce a declared length, so the numbers are read for cutting by hand. The
    // pattern wants a name, bare or in quotes or brackets, then a text type with a number: "Call
    // VARCHAR(20)" gives call and 20, while "[Key] COUNTER" gives nothing.
    static const QRegularExpression column(QStringLiteral("[\"\\[]?(\\w+)[\"\\]]?\\s+(?:VARCHAR|TEXT|CHAR)\\s*\\(\\s*(\\d+)\\s*\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = column.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        // Lower case matches the names AddOrUpdate looks up, however the table spells its columns.
        sizes.insert(m.captured(1).toLower(), m.captured(2).toInt());
    }
    return sizes;
}

}  // namespace

bool QSOEntrySaveChecksPass(TQSOEntryForm& form)
{
    TCountryData data;
    // The country is looked up from the call, with the fraction of UTCNow dropped: 45000.75 asks
    // for 45000. Its MainPref then selects the areas that state and county are checked against.
    GetCountryDataForCall(form.CallEdit->Text(), int32_t(std::floor(UTCNow())), data);
    const QString state = LineText(form, lfState), county = LineText(form, lfCounty), iota = LineText(form, lfIOTA);
    if (form.CheckStateCountyMenu->isChecked()) {
        // The message appears only when the lookup fails, and any answer but Yes stops the save. A
        // Yes here still leaves the county to be checked, so one save can ask twice.
        if (!IsKnownPrimaryArea(data.MainPref, state) &&
            MSG(QStringLiteral("Warning!\r\nField \"State\" is not finding for this country!\r\nSave anyway?"),
                QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
        if (!IsKnownSecondaryArea(data.MainPref, state, county) &&
            MSG(QStringLiteral("Field \"County\" is not finding for this state!\r\nSave anyway?"), QStringLiteral("Warning!"),
                MB_YESNO | MB_ICONERROR | MB_TOPMOST) != IDYES)
            return false;
    }
    // Checked whatever the state and county menu says; an empty IOTA passes without a question.
    if (!iota.isEmpty() && !IsValidIOTA(iota) &&
        MSG(QStringLiteral("Field \"IOTA\" not valid!\r\nSave anyway?"), QStringLiteral("Error!"),
            MB_YESNO | MB_ICONERROR | MB_TOPMOST) != IDYES)
        return false;
    return true;
}

void FromQSOEntryToGridForm(TQSOEntryForm& form, TQSOValues& values, const QString& checkCall)
{
    // A caller naming a call gets values only while the window shows exactly that text, compared
    // with case; otherwise values stays untouched. An empty checkCall skips the test.
    if (!checkCall.isEmpty() && checkCall != form.CallEdit->Text())
        return;
    const auto& frames = form.LineEditFrames();
    for (size_t n = 0; n < frames.size(); ++n) {
        SetFieldText(values, frames[n]->Dop1Edit->Tag, frames[n]->Dop1Edit->Text());
        // The first frame gives only its first edit, and a hidden second edit gives nothing.
        // LoadQSOEntryRecord fills by the same rule, so the two must be changed together.
        if (n > 0 && frames[n]->Dop2Edit->Shown())
            SetFieldText(values, frames[n]->Dop2Edit->Tag, frames[n]->Dop2Edit->Text());
    }
}

int QSOEntrySaveQSO(TQSOEntryForm& form, TLogDataModule& module)
{
    int result = -1;
    const QString call = form.CallEdit->Text();
    try {
        if (!call.isEmpty()) {
            TActiveCall* active = ActiveCall();
            // A call that was itself taken from a spot is not put back as a local one. The hook is
            // optional and is tested before use; without an active call the frequency passed is 0.
            if (form.AutoInsertCallToSpotMenu->isChecked() && !(active && active->QSOEntryCallFromSpot()) &&
                QSOEntryHooks().InsertLocalSpot)
                QSOEntryHooks().InsertLocalSpot(call, RadioModeName(), active ? active->QSOEntryCallFreq() : 0);
            // This reports its own failures and returns normally, so a callbook error does not
            // keep the QSO from being saved.
            if (form.SaveToInternalCallbookWhenSaveMenu->isChecked())
                AddCallDataToInternalCallbookButtonClick(form);
            result = form.EditMode ? SaveEditedRow(form, module) : SaveNewRow(form, module);
        }
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        result = -1;
    }
    // Reached after a stored row, a refused save, a reported error and an empty call alike.
    form.SetAutoInsertData(true);
    // After -1 the call stays so that the operator can correct it and try again; in edit mode the
    // window goes on showing the edited row.
    if (result != -1 && !form.EditMode)
        form.EmptyCallEdit();
    return result;
}

int QSOEntrySaveButtonClick(TQSOEntryForm& form, TLogDataModule& module, bool toPrintQueue)
{
    const int key = QSOEntrySaveQSO(form, module);
    if (key == -1 || !toPrintQueue)
        return key;
    // A parameter can stand for a value but not for a table name, so the log name is built into
    // the text and the key is bound. A failure here is reported, yet the key is still returned
    // because the row is stored.
    try {
        // One statement by key: the data set, and the grid over it, stay where they are.
        module.LogConnection().Execute(QStringLiteral("UPDATE [") + module.LogName() +
                                           QStringLiteral("] SET PrintQueue = 'Q' WHERE KeyField = :Key"),
                                       {{QStringLiteral("Key"), key}});
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    return key;
}

void LoadQSOEntryRecord(TQSOEntryForm& form, TZrDataSet& dataSet)
{
    // Gives an empty text for a Tag outside the field table and for a field this data set lacks,
    // so the edit is blanked and does not keep the previous row's text.
    auto fieldText = [&dataSet](int ident) {
        if (ident <= 0 || ident >= LogFieldCount())
            return QString();
        const int field = dataSet.FieldIndex(LogFieldTable()[ident].FieldName);
        return field >= 0 ? dataSet.DisplayText(field) : QString();
    };
    const auto& frames = form.LineEditFrames();
    // The call first: its change resets the other lines, which the row then fills.
    if (!frames.empty())
        frames[0]->Dop1Edit->SetText(fieldText(frames[0]->Dop1Edit->Tag));
    for (size_t n = 1; n < frames.size(); ++n) {
        frames[n]->Dop1Edit->SetText(fieldText(frames[n]->Dop1Edit->Tag));
        if (frames[n]->Dop2Edit->Shown())
            frames[n]->Dop2Edit->SetText(fieldText(frames[n]->Dop2Edit->Tag));
    }
    form.CallEdit->setFocus();
    form.CallEdit->SetTextPosition(int(form.CallEdit->Text().size()));
}

void SetQSOEntryEditMode(TQSOEntryForm& form, TLogDataModule& module, bool on)
{
    form.EditMode = on;
    if (QSOEntryHooks().EditModeCaption)
        QSOEntryHooks().EditModeCaption(on);
    if (on) {
        PaintInfoPanel(form, QColor(0xA6, 0xCA, 0xF0));  // sky blue
        // Moving the data set is what chooses the row to edit, since SaveEditedRow works on the
        // current one. Editing therefore starts at the last row.
        module.LogDataSet->Last();
        LoadQSOEntryRecord(form, *module.LogDataSet);
    } else {
        // Leaving does not move the data set back: it stays on the row last shown.
        PaintInfoPanel(form, StoredInfoPanelColor(form));
        form.EmptyCallEdit();
    }
}

bool QSOEntryEditModeKey(TQSOEntryForm& form, TLogDataModule& module, int key, int modifiers)
{
    // Only the keypad bit is ignored; the other modifiers must match exactly, so Ctrl+Shift+Q is
    // not taken. True means the key is used up.
    const int m = modifiers & ~int(Qt::KeypadModifier);
    if (key == Qt::Key_Q && m == int(Qt::ControlModifier)) {
        // The first Ctrl+Q enters at the last row and later ones step back: in a log of 100 rows,
        // three presses show rows 100, 99 and 98.
        if (!form.EditMode) {
            SetQSOEntryEditMode(form, module, true);
        } else {
            module.LogDataSet->Prior();
            LoadQSOEntryRecord(form, *module.LogDataSet);
        }
        return true;
    }
    // Outside edit mode Ctrl+A and Escape are passed on and keep their usual meaning.
    if (!form.EditMode)
        return false;
    if (key == Qt::Key_A && m == int(Qt::ControlModifier)) {
        module.LogDataSet->Next();
        LoadQSOEntryRecord(form, *module.LogDataSet);
        return true;
    }
    if (key == Qt::Key_Escape && m == 0) {
        SetQSOEntryEditMode(form, module, false);
        return true;
    }
    return false;
}

// --- Internal callbook --------------------------------------------------------------

QString InternalCallbookFile()
{
    // Without the folder hook the path is relative and resolves against the working directory.
    const QString folder = StationHooks().DataFolder ? StationHooks().DataFolder() : QString();
    return QDir(folder).filePath(QStringLiteral("DATA/CallBook.mdb"));
}

void EnsureInternalCallbook(const QString& filePath)
{
    if (!QFileInfo::exists(filePath)) {
        QDir().mkpath(QFileInfo(filePath).path());
        QString error;
        // The failure comes back as text; throwing it lets callers handle it like the other
        // database errors.
        CreateAccessDatabase(filePath, error);
        if (!error.isEmpty())
            throw EZrException(error);
    }
    // A file can exist without the table, so the table is tested separately, also just after the
    // file was created.
    if (TableExistsInFile(filePath, QStringLiteral("Calls")))
        return;
    TZrConnection c;
    c.Open(filePath);
    // The lengths declared here are more than notes: CallbookColumnSizes reads them back as the
    // limits for stored text.
    c.Execute(QStringLiteral("CREATE TABLE Calls ([Key] COUNTER PRIMARY KEY, Call VARCHAR(20), Name VARCHAR(50), "
                             "QTH VARCHAR(100), Via VARCHAR(20), State VARCHAR(20), County VARCHAR(50), WWLoc VARCHAR(10))"));
    // Serves the lookup by call that comes before each write. It is not unique, so the table
    // itself does not refuse a second row for a call.
    c.Execute(QStringLiteral("CREATE INDEX Call_ind ON Calls (Call)"));
}

// The column sizes are read and the statements prepared once, for use over many calls. The Calls
// table must therefore exist already, and the connection must stay open as long as the writer
// lives.
TInternalCallbookWriter::TInternalCallbookWriter(TZrConnection& connection)
    : FConnection(connection), FSizes(CallbookColumnSizes(connection))
{
    FFind = std::make_unique<TSqliteStatement>(connection.Handle(), QStringLiteral("SELECT [Key] FROM Calls WHERE Call = ?1 LIMIT 1"));
    // ?1 is the call here but the row key in the update; ?2 to ?7 are the same columns in both,
    // which lets AddOrUpdate share one binding loop.
    FInsert = std::make_unique<TSqliteStatement>(
        connection.Handle(), QStringLiteral("INSERT INTO Calls (Call,Name,QTH,Via,State,County,WWLoc) VALUES (?1,?2,?3,?4,?5,?6,?7)"));
    // An empty value never blanks a stored one.
    FUpdate = std::make_unique<TSqliteStatement>(
        connection.Handle(), QStringLiteral("UPDATE Calls SET Name = COALESCE(NULLIF(?2, ''), Name), QTH = COALESCE(NULLIF(?3, ''), QTH), "
                                            "Via = COALESCE(NULLIF(?4, ''), Via), State = COALESCE(NULLIF(?5, ''), State), "
                                            "County = COALESCE(NULLIF(?6, ''), County), WWLoc = COALESCE(NULLIF(?7, ''), WWLoc) "
                                            "WHERE [Key] = ?1"));
}

// Defined here because deleting the owned statements needs the complete TSqliteStatement type.
TInternalCallbookWriter::~TInternalCallbookWriter() = default;

TInternalCallbookWriter::TResult TInternalCallbookWriter::AddOrUpdate(const QString& call, const QString& name, const QString& qth,
                                                                      const QString& via, const QString& state,
                                                                      const QString& county, const QString& wwloc)
{
    if (call.isEmpty())
        return icNone;
    // Both arrays run in the order of the statements' parameters. A new column has to be added at
    // the same place in both, in the two statements and in the count of 7.
    static const char* const columns[] = {"call", "name", "qth", "via", "state", "county", "wwloc"};
    const QString* const values[] = {&call, &name, &qth, &via, &state, &county, &wwloc};
    QString cut[7];
    for (int i = 0; i < 7; ++i) {
        // 0 means the table text gave no length, and the value is kept whole. With VARCHAR(20), a
        // 25-character via keeps its first 20.
        const int size = FSizes.value(QLatin1String(columns[i]), 0);
        cut[i] = size > 0 ? values[i]->left(size) : *values[i];
        if (cut[i].isNull())
            cut[i] = QStringLiteral("");  // stored empty, not NULL
    }
    FFind->Reset();
    // The search uses the cut call, the same text an insert stores. With the full text, an
    // over-long call would miss its own row and be added again each time.
    FFind->BindAt(1, cut[0]);
    const bool exists = FFind->Step();
    const QVariant key = exists ? FFind->Value(0) : QVariant();
    // The key was copied out first, because a result row is gone once its statement is reset.
    FFind->Reset();
    TSqliteStatement& write = exists ? *FUpdate : *FInsert;
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    write.Reset();
    if (exists)
        write.BindAt(1, key);
    // An update starts at i = 1, so the name goes to ?2 and the key in ?1 survives; an insert
    // starts at 0 with the call in ?1.
    for (int i = exists ? 1 : 0; i < 7; ++i)
        write.BindAt(i + 1, cut[i]);
    write.Step();
    write.Reset();
    return exists ? icEdited : icAdded;
}

void AddCallToInternalCallbook(const QString& filePath, const QString& call, const QString& name, const QString& qth,
                               const QString& via, const QString& state, const QString& county, const QString& wwloc)
{
    if (call.isEmpty())
        return;
    EnsureInternalCallbook(filePath);
    TZrConnection c;
    c.Open(filePath);
    // The writer is a temporary that ends with this statement, so its prepared statements are
    // released before c goes.
    TInternalCallbookWriter(c).AddOrUpdate(call, name, qth, via, state, county, wwloc);
}

void AddCallDataToInternalCallbookButtonClick(TQSOEntryForm& form)
{
    try {
        AddCallToInternalCallbook(InternalCallbookFile(), form.CallEdit->Text(), LineText(form, lfName), LineText(form, lfQTH),
                                  LineText(form, lfVia), LineText(form, lfState), LineText(form, lfCounty),
                                  LineText(form, lfWWLoc));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // A failed write has returned above. An empty call also gets here, though nothing was written
    // for it.
    if (QSOEntryHooks().RefreshInternalCallbook)
        QSOEntryHooks().RefreshInternalCallbook();
}

void SaveAndPrintQueueOfQSOEntry()
{
    TQSOEntryForm* form = QSOEntryForm();
    // Without both the window and an open log nothing happens. The key is not needed, as failures
    // have been shown by then.
    if (TLogDataModule* m = OpenModule(); form && m)
        QSOEntrySaveButtonClick(*form, *m, true);
}

void AddQSOEntryToInternalCallbook()
{
    if (TQSOEntryForm* form = QSOEntryForm())
        AddCallDataToInternalCallbookButtonClick(*form);
}

bool QSOEntryEditModeKeyOfOpenLog(int key, Qt::KeyboardModifiers modifiers)
{
    TQSOEntryForm* form = QSOEntryForm();
    TLogDataModule* m = OpenModule();
    // False hands the key back for its ordinary use.
    if (!form || !m)
        return false;
    try {
        return QSOEntryEditModeKey(*form, *m, key, int(modifiers));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // An error still counts as handled: it arose while the key was being carried out, so the
        // key goes no further.
        return true;
    }
}

// Clears the four hooks that InstallQSOEntrySave sets; a hook added there has to be cleared here
// as well.
void UninstallQSOEntrySave()
{
    TQSOEntryHooks& h = QSOEntryHooks();
    h.SaveQSO = nullptr;
    TExchangeHooks& x = ExchangeHooks();
    x.QSOEntryExists = nullptr;
    x.FromQSOEntryToGridForm = nullptr;
    x.ClearQSOEntryCall = nullptr;
}

void InstallQSOEntrySave()
{
    TQSOEntryHooks& h = QSOEntryHooks();
    // Window and log are looked up at each call and not captured, so the hook may be installed
    // before either exists and holds no stale pointer after one closes.
    h.SaveQSO = [] {
        TQSOEntryForm* form = QSOEntryForm();
        TLogDataModule* m = OpenModule();
        return form && m ? QSOEntrySaveButtonClick(*form, *m, false) : -1;
    };
    // What the outside-program links store through the window.
    TExchangeHooks& x = ExchangeHooks();
    x.QSOEntryExists = [] { return QSOEntryForm() != nullptr; };
    // values stays as it came when there is no window or it shows another call.
    x.FromQSOEntryToGridForm = [](const QString& call, TQSOValues& values) {
        if (TQSOEntryForm* form = QSOEntryForm())
            FromQSOEntryToGridForm(*form, values, call);
    };
    // The call is emptied through the active call, with frequency 0, and not by writing to the
    // window's edit.
    x.ClearQSOEntryCall = [] {
        if (TActiveCall* active = ActiveCall())
            active->SetQSOEntryCallData(QString(), 0, false, false);
    };
}
