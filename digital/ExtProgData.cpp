/*
 * Runs the link between the log program and one outside program: it starts or adopts the process,
 * watches it, and passes QSO fields, mode and frequency between the two. Start prepares the radio,
 * the view and the hidden message window, and the destructor undoes this. Values from the program
 * enter through the _QSOEntry setters, values from the QSO entry through SetExtProgQSOField;
 * remembered values on both paths stop a field from echoing back and forth. One static pointer
 * owns the active link, and a running link ends by posting itself a message, so it is not
 * destroyed inside its own timer handler.
 */
#include "ExtProgData.h"
#include "controls/ShowMessagesForm.h"
#include "log/LogFields.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>

namespace {
// Owner of the active link, created at the first use. It is empty while no link is in use.
std::unique_ptr<TExtProgData>& activeLink()
{
    static std::unique_ptr<TExtProgData> link;
    return link;
}

// Null when there is no QSO entry owner or when its window is of another type, so callers test the
// result before each use.
TQSOEntryForm* qsoEntryForm()
{
    TActiveCallOwner* owner = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry);
    return owner ? dynamic_cast<TQSOEntryForm*>(owner->OwnerWindow()) : nullptr;
}

TTrxData* activeTrx() { return Trx() ? &Trx()->Active() : nullptr; }

void sendCustomCAT(const QString& command)
{
    if (TTrxData* trx = activeTrx(); trx && !command.isEmpty())
        trx->SendCustomCommand(command.toLatin1(), QByteArrayLiteral("|"));
}

void reGetFromCAT()
{
    if (TTrxData* trx = activeTrx())
        trx->ReGetDataFromCAT();
}
}  // namespace

// The names stand in the order of TExtProgKind, since the kind is the index. A new kind needs its
// name at the same place and a higher limit than 9.
QString ExtProgSectionName(uint8_t kind)
{
    static const char* const names[] = {"WSJT", "JTDX", "MSHV", "TrueTTY", "CWType", "CWGet", "Fldigi", "DM780", "MixW"};
    return kind < 9 ? QString::fromLatin1(names[kind]) : QString();
}

// Relies on the enum order: WSJT, JTDX and MSHV are 0, 1 and 2, so a kind inserted before epMSHV
// would count as family too.
bool IsWSJTFamily(uint8_t kind) { return kind <= epMSHV; }

// The names must match exactly, including case. The default setting "Not change" is not in the
// table and so gives 1, which Start takes as leaving the radio's mode alone.
uint32_t ExtProgRadioModeCode(const QString& name)
{
    static const std::pair<const char*, uint32_t> codes[] = {
        {"CW", 0x00800000u},     {"USB", 0x02000000u},    {"LSB", 0x04000000u},     {"DIGI_U", 0x08000000u},
        {"DIGI_L", 0x10000000u}, {"CUSTOM", 0x80000000u}, {"BANDMAP", 0x90000000u},
    };
    for (const auto& [n, code] : codes)
        if (name == QLatin1String(n))
            return code;
    return 1;
}

TExtProgHooks& ExtProgHooks()
{
    static TExtProgHooks hooks;
    return hooks;
}

const TZrIniFile* ExtProgMainIni()
{
    const auto& mainIni = StationHooks().MainIni;
    return mainIni ? mainIni() : nullptr;
}

TExtProgSettings ReadExtProgSettings(const TZrIniFile* ini, const QString& section)
{
    // The struct's initial values are also the fallbacks of the reads below, so a missing key and
    // a missing file give the same default.
    TExtProgSettings s;
    if (!ini)
        return s;
    s.ExePath = ini->ReadString(section, QStringLiteral("ExePath"), s.ExePath);
    s.ExeParam = ini->ReadString(section, QStringLiteral("ExeParam"), s.ExeParam);
    s.CheckAlreadyRun = ini->ReadBool(section, QStringLiteral("CheckAlreadyRun"), s.CheckAlreadyRun);
    s.StayOnTop = ini->ReadBool(section, QStringLiteral("StayOnTop"), s.StayOnTop);
    s.AutoClose = ini->ReadBool(section, QStringLiteral("AutoClose"), s.AutoClose);
    s.UseMode = ini->ReadBool(section, QStringLiteral("UseMode"), s.UseMode);
    s.UseFreq = ini->ReadBool(section, QStringLiteral("UseFreq"), s.UseFreq);
    s.RadioMode = ini->ReadString(section, QStringLiteral("RadioMode"), s.RadioMode);
    s.CustomCATCommand = ini->ReadString(section, QStringLiteral("CustomCATCommand"), s.CustomCATCommand);
    s.BeforeOpenCATCommand = ini->ReadString(section, QStringLiteral("BeforeOpenCATCommand"), s.BeforeOpenCATCommand);
    s.AfterCloseCATCommand = ini->ReadString(section, QStringLiteral("AfterCloseCATCommand"), s.AfterCloseCATCommand);
    s.ViewName = ini->ReadString(section, QStringLiteral("ViewName"), s.ViewName);
    s.Port = ini->ReadInteger(section, QStringLiteral("Port"), s.Port, false);
    s.Interface = ini->ReadInteger(section, QStringLiteral("Interface"), s.Interface, false);
    s.MulticastUDP = ini->ReadBool(section, QStringLiteral("MulticastUDP"), s.MulticastUDP);
    s.MulticastUDPIP = ini->ReadString(section, QStringLiteral("MulticastUDPIP"), s.MulticastUDPIP);
    s.RebroadcastUDP = ini->ReadBool(section, QStringLiteral("RebroadcastUDP"), s.RebroadcastUDP);
    s.RebroadcastUDPIP = ini->ReadString(section, QStringLiteral("RebroadcastUDPIP"), s.RebroadcastUDPIP);
    s.RebroadcastUDPPort = ini->ReadInteger(section, QStringLiteral("RebroadcastUDPPort"), s.RebroadcastUDPPort, false);
    return s;
}

QStringList ExtProgArguments(const QString& exeParam, const QString& myCall, const QString& myQTH,
                             const QString& myLocator, const QString& logName)
{
    // With "-q [MYQTH]" and a QTH of "New York" the split gives two arguments, and after the
    // replacement there are still two: "-q" and "New York".
    QStringList args = QProcess::splitCommand(exeParam);
    for (QString& a : args) {
        a.replace(QStringLiteral("[MYCALL]"), myCall);
        a.replace(QStringLiteral("[MYQTH]"), myQTH);
        a.replace(QStringLiteral("[MYLOC]"), myLocator);
        a.replace(QStringLiteral("[LOGNAME]"), logName);
    }
    return args;
}

bool ProcessAlive(int64_t pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The stat text is the pid, the name in parentheses and then the state letter. The name may
    // itself contain ')', so the last one counts. In "42 (wsjtx) S 1" it is at index 9 and the
    // state at index 11; Z is a zombie and X a dead process.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// --- TExtProgData ----------------------------------------------------------

TExtProgData::TExtProgData(uint8_t kind) : FExtProgram(kind)
{
    // FPID is read at each call, not now, so the watch follows the process that RunExtProg finds
    // or starts later.
    ProgramRunning = [this] { return ProcessAlive(FPID); };
}

// Undoes Start in a fixed order. The timer goes first, so no tick can run on a link that is half
// gone. A link that was never started stops after that and leaves the radio, the view and the
// menus as they are.
TExtProgData::~TExtProgData()
{
    if (WorkTimer) {
        WorkTimer->stop();
        delete WorkTimer;
        WorkTimer = nullptr;
    }
    if (!FStarted)
        return;
    if (TTrxData* trx = activeTrx())
        trx->SetCarrierFreq(0);
    // The section is read again here, so a change of AutoClose made while the link was running
    // counts. The command sent after closing is the one passed to Start.
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), Section());
    if (s.AutoClose && FPID != 0)
        CloseProcessWindows(FPID, 5000);
    FHandle.reset();
    sendCustomCAT(FAfterCloseCommand);
    // ViewName is filled only when Start accepted the view, so a link without one does not switch
    // the main window.
    if (!ViewName.isEmpty() && ExtProgHooks().ChangeView)
        ExtProgHooks().ChangeView(true);
    reGetFromCAT();
    if (ExtProgHooks().LinkEnded)
        ExtProgHooks().LinkEnded();
}

bool TExtProgData::RunProgramFile(const QString& exePath, const QString& exeParam, bool checkAlreadyRun, bool stayOnTop)
{
    (void)stayOnTop;  // another program's windows cannot be raised from here
    // No path means a link without a program of its own: this is a success, and CheckPID then has
    // nothing to watch.
    if (exePath.isEmpty()) {
        FCheckExtProgram = false;
        return true;
    }
    FCheckExtProgram = true;
    // A bare name is looked up on PATH, as a shell would.
    QString program = exePath;
    if (!exePath.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(exePath);
        if (!found.isEmpty())
            program = found;
    }
    // A bare name that was not found on PATH is still unchanged here and is tested as a file
    // relative to the current directory.
    if (!QFileInfo(program).isFile()) {
        MSG(QStringLiteral("File not exists: \r\n") + exePath, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (ExtProgHooks().ShowProgress)
        ExtProgHooks().ShowProgress(QStringLiteral("Run ") + exePath);
    // A process that is already running is adopted by its id. With checkAlreadyRun false a further
    // copy is started even so, and its id replaces the one found.
    FPID = GetProcessIdByExeName(program, false);
    if (FPID == 0 || !checkAlreadyRun) {
        const TMyData& my = MyData();
        // The command line is split before the values go in, so a QTH with
        // blanks stays one argument without quotes of its own.
        const auto& logName = StationHooks().CurrentLogName;
        const QStringList args = ExtProgArguments(exeParam, my.GetCallsign(), my.GetQTH(), my.GetLocator(),
                                                  logName ? logName() : QString());
        qint64 pid = 0;
        // The program runs detached, with its own directory as working directory, so it can
        // outlive this one. A failed start leaves FPID at 0, which is the failure result below.
        FPID = QProcess::startDetached(program, args, QFileInfo(program).absolutePath(), &pid) ? pid : 0;
    }
    return FPID != 0;
}

// Finds out by kind how the program comes to run. The WSJT family gets its arguments and the
// setting about a running copy; TrueTTY, CWType and CWGet are not started and not watched; the
// remaining kinds start without arguments and always adopt a running copy.
bool TExtProgData::RunExtProg()
{
    FPID = 0;
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), Section());
    bool result;
    if (IsWSJTFamily(FExtProgram)) {
        result = RunProgramFile(s.ExePath, s.ExeParam, s.CheckAlreadyRun, s.StayOnTop);
    } else if (FExtProgram == epTrueTTY || FExtProgram == epCWType || FExtProgram == epCWGet) {
        FCheckExtProgram = false;
        result = true;
    } else {
        result = RunProgramFile(s.ExePath, QString(), true, s.StayOnTop);
    }
    if (!result)
        MSG(QStringLiteral("Can't run ") + Section(), QStringLiteral("Error run external program!"), MB_OK | MB_ICONERROR);
    return result;
}

void TExtProgData::Start(bool useModeFromExtProg, const QString& radioModeForExtProg, const QString& modeCustomCommand,
                         const QString& beforeOpenCommand, const QString& afterCloseCommand, bool useFreqFromExtProg,
                         const QString& openViewName)
{
    const TExtProgHooks& h = ExtProgHooks();
    if (h.ShowProgress)
        h.ShowProgress(QStringLiteral("Starting external program "));
    FHandle = std::make_unique<TZrMessageWindow>();
    // Only the active link reacts to the stop message. Freeing it destroys this object together
    // with the window, so no member may be touched after that call.
    FHandle->OnMessage = [this](uint32_t msg, intptr_t, intptr_t) -> intptr_t {
        // The link frees itself here, after the handler that posted has returned.
        if (msg == WM_EXTPROG_STOP && ActiveExtProg() == this)
            FreeActiveExtProg();
        return 0;
    };
    // A view that does not exist, or cannot be checked because the hook is empty, counts as no
    // view.
    ViewName = !openViewName.isEmpty() && h.ViewExists && h.ViewExists(openViewName) ? openViewName : QString();
    if (!ViewName.isEmpty() && h.ChangeView)
        h.ChangeView(false);
    IsCallSet = false;
    // With the last values empty, the first non-empty value the program sends counts as new, even
    // if it equals one from an earlier run.
    FLastCall.clear(); FLastName.clear(); FLastQTH.clear(); FLastLocator.clear(); FLastRSTS.clear();
    FLastRSTR.clear(); FLastInfo.clear(); FLastState.clear(); FLastCounty.clear(); FLastIOTA.clear();
    FLastVia.clear(); FLastMode.clear();
    FUseModeFromExtProg = useModeFromExtProg;
    FModeCustomCommand = modeCustomCommand;
    FUseFreqFromExtProg = useFreqFromExtProg;
    FBeforeOpenCommand = beforeOpenCommand;
    FAfterCloseCommand = afterCloseCommand;
    FModeTrx = ExtProgRadioModeCode(radioModeForExtProg);
    FSubMode.clear();
    ClearHandle();
    // The timer is only created here, not started. RunWorkTimer uses it without a test, so Start
    // has to come first.
    if (!WorkTimer) {
        WorkTimer = new QTimer();
        WorkTimer->setInterval(1000);
    }
    // From here on the destructor does the full clean-up.
    FStarted = true;
    SetMainFormData();
    // Three cases: the code of CUSTOM sends the operator's own command, 1 sends nothing, and any
    // other code drops that command and has the radio's data read again.
    if (FModeTrx == 0x80000000u) {
        sendCustomCAT(FModeCustomCommand);
    } else if (FModeTrx != 1) {
        FModeCustomCommand.clear();
        reGetFromCAT();
    }
    sendCustomCAT(FBeforeOpenCommand);
    if (h.LinkStarted)
        h.LinkStarted(Section());
}

// Meant for each tick of the watch: false tells the caller to stop, as the stop message is already
// on its way. Without a program to watch it is true at once and the marks in the main window are
// not refreshed.
bool TExtProgData::CheckPID()
{
    if (!FCheckExtProgram)
        return true;
    if (!ProgramRunning || !ProgramRunning()) {
        if (WorkTimer)
            WorkTimer->stop();
        // Cleared so that the destructor does not close windows of a process the system may have
        // given the same id.
        FPID = 0;
        PostStop();
        return false;
    }
    SetMainFormData();
    return true;
}

void TExtProgData::RunWorkTimer(int intervalMs, std::function<bool()> tick)
{
    WorkTimer->setInterval(intervalMs);
    // Each call adds a connection, so a link calls this once; a second call would run both ticks.
    // A tick ends the link through PostStop and not by freeing it, because the timer whose handler
    // is running is deleted with the link.
    QObject::connect(WorkTimer, &QTimer::timeout, WorkTimer, [this, tick = std::move(tick)] {
        // A tick that runs longer than the interval, or opens a dialog with its own event loop, is
        // not entered a second time.
        WorkTimer->stop();
        if (tick())
            WorkTimer->start();
    });
    WorkTimer->start();
}

void TExtProgData::PostStop()
{
    // Before Start there is no window, and the request is dropped.
    if (FHandle)
        PostMessageZr(FHandle.get(), WM_EXTPROG_STOP);
}

// Empties current values but keeps the last ones, so a value the program merely repeats is still
// skipped by the setters. FFreq at 0 makes the next non-zero frequency count as new.
void TExtProgData::ClearHandle()
{
    CallWinHandle = ExtProgHandleUnknown;
    FCall.clear(); FName.clear(); FQTH.clear(); FLocator.clear(); FRSTS.clear(); FRSTR.clear(); FInfo.clear();
    FMode.clear();
    FFreq = 0;
}

void TExtProgData::SetMainFormData()
{
    if (ExtProgHooks().SetMainFormData)
        ExtProgHooks().SetMainFormData();
}

// --- Program to QSO entry ----------------------------------------------------

// What the program hands over passes the rules of a received value first:
// a QSO entry saved from it stores what the log would take from the
// program itself.
void TExtProgData::SetField_QSOEntry(const QString& value, QString& field, QString& last, int logField)
{
    // Compares with what the program sent last, not with what the entry shows: a program repeating
    // its value at every tick does not overwrite what the operator has typed since.
    if (value == last)
        return;
    const QString text = ReceivedFieldText(logField, value);
    // The field may already hold this text because the QSO entry wrote it through WriteField; then
    // the form is left alone.
    if (text != field) {
        field = text;
        if (TQSOEntryForm* form = qsoEntryForm())
            form->SetTextForEditForLogField(logField, text, false, false);
    }
    // Keeps the raw value. If the cleaned text were kept, a value changed by the cleaning would
    // look new every time.
    last = value;
}

QString TExtProgData::TakenCall(const QString& call)
{
    const QString fault = ReceivedCallFault(call);
    if (fault.isEmpty())
        return call;
    // Only the latest refused call is remembered: A, A gives one line in the messages window,
    // while A, B, A gives three.
    if (call != FLastRefusedCall)
        AddMessageLine(QStringLiteral("The call from %1 is not taken: %2").arg(Section(), fault), true);
    FLastRefusedCall = call;
    return {};
}

void TExtProgData::SetCall_QSOEntry(const QString& value, bool setAnyway)
{
    // While SetCall is writing the call into the program, a call coming back from it is only an
    // echo.
    if (IsCallSet)
        return;
    const QString call = value.toUpper();
    if (call == FLastCall && !setAnyway)
        return;
    // A refused call is handed over as none: the QSO entry keeps no call of
    // the program's former QSO, and the program keeps its own fields.
    const QString taken = TakenCall(call);
    // A refused call makes taken empty. If FCall is empty too, there is nothing to remove from the
    // QSO entry and the hand-over is skipped, unless setAnyway asks for it.
    if (setAnyway || taken != FCall) {
        FCall = taken;
        if (ActiveCall()) {
            TTrxData* trx = activeTrx();
            const bool keep = FKeepProgramFields;
            // Setting the current call can lead back into WriteField through SetExtProgQSOField.
            // With this flag up, the empty call does not erase what stands in the program. The
            // former value is put back afterwards, so nested calls work.
            FKeepProgramFields = taken != call;
            ActiveCall()->SetQSOEntryCallData(taken, trx ? trx->TrxFreqRx() : 0, false, true);
            FKeepProgramFields = keep;
        }
    }
    // Stored for a refused call as well, so it is not examined again until the program sends
    // another one.
    FLastCall = call;
}

void TExtProgData::SetName_QSOEntry(const QString& v) { SetField_QSOEntry(v, FName, FLastName, IndexOfLogField(QStringLiteral("Name"))); }
void TExtProgData::SetQTH_QSOEntry(const QString& v) { SetField_QSOEntry(v, FQTH, FLastQTH, IndexOfLogField(QStringLiteral("QTH"))); }
// The log calls this field "WWLoc", while the program side and SetExtProgQSOField call it
// "Locator".
void TExtProgData::SetLocator_QSOEntry(const QString& v) { SetField_QSOEntry(v, FLocator, FLastLocator, IndexOfLogField(QStringLiteral("WWLoc"))); }
void TExtProgData::SetRSTS_QSOEntry(const QString& v) { SetField_QSOEntry(v, FRSTS, FLastRSTS, IndexOfLogField(QStringLiteral("RSTS"))); }
void TExtProgData::SetRSTR_QSOEntry(const QString& v) { SetField_QSOEntry(v, FRSTR, FLastRSTR, IndexOfLogField(QStringLiteral("RSTR"))); }
void TExtProgData::SetInfo_QSOEntry(const QString& v) { SetField_QSOEntry(v, FInfo, FLastInfo, IndexOfLogField(QStringLiteral("Info"))); }
void TExtProgData::SetState_QSOEntry(const QString& v) { SetField_QSOEntry(v, FState, FLastState, IndexOfLogField(QStringLiteral("State"))); }
void TExtProgData::SetCounty_QSOEntry(const QString& v) { SetField_QSOEntry(v, FCounty, FLastCounty, IndexOfLogField(QStringLiteral("County"))); }
void TExtProgData::SetIOTA_QSOEntry(const QString& v) { SetField_QSOEntry(v, FIOTA, FLastIOTA, IndexOfLogField(QStringLiteral("IOTA"))); }
void TExtProgData::SetVia_QSOEntry(const QString& v) { SetField_QSOEntry(v, FVia, FLastVia, IndexOfLogField(QStringLiteral("Via"))); }

// --- QSO entry to program ----------------------------------------------------

void TExtProgData::WriteField(const QString& fieldName, QString& field, const QString& value)
{
    // Stored even when nothing is written to the program, so that the same text coming back is
    // recognised in SetField_QSOEntry. The program's field is read first and written only when it
    // differs.
    field = value;
    // The program's own fields (fldigi); a window hand-over has no handle here.
    if (!FKeepProgramFields && ReadProgramField && WriteProgramField && ReadProgramField(fieldName) != value)
        WriteProgramField(fieldName, value);
}

void TExtProgData::SetCall(const QString& value)
{
    // Must be up before the write and down after it; SetCall_QSOEntry ignores every call while it
    // is set.
    IsCallSet = true;
    WriteField(QStringLiteral("Call"), FCall, value);
    IsCallSet = false;
}
void TExtProgData::SetName(const QString& v) { WriteField(QStringLiteral("Name"), FName, v); }
void TExtProgData::SetQTH(const QString& v) { WriteField(QStringLiteral("QTH"), FQTH, v); }
void TExtProgData::SetLocator(const QString& v) { WriteField(QStringLiteral("Locator"), FLocator, v); }
void TExtProgData::SetRSTS(const QString& v) { WriteField(QStringLiteral("RSTS"), FRSTS, v); }
void TExtProgData::SetRSTR(const QString& v) { WriteField(QStringLiteral("RSTR"), FRSTR, v); }
void TExtProgData::SetInfo(const QString& v) { WriteField(QStringLiteral("Info"), FInfo, v); }
// These four go only to another program's windows, whose handles are never known here.
void TExtProgData::SetState(const QString&) {}
void TExtProgData::SetCounty(const QString&) {}
void TExtProgData::SetIOTA(const QString&) {}
void TExtProgData::SetVia(const QString&) {}

void TExtProgData::SetMode(const QString& value)
{
    if (value == FLastMode)
        return;
    if (FUseModeFromExtProg) {
        QString mode, subMode;
        // A mode the conversion does not know is kept as the program named it, without a submode.
        if (ProgramModeToLogMode(value, mode, subMode)) {
            FMode = mode;
            FSubMode = subMode;
        } else {
            FMode = value;
            FSubMode.clear();
        }
        // Comes after FMode is set, because the LinkedProgramMode hook hands out that value.
        reGetFromCAT();
    } else {
        // The program's mode is used only as a sign of change here: the radio's mode at this
        // moment is stored, or none without a radio.
        TTrxData* trx = activeTrx();
        FMode = trx ? trx->TrxModeName() : QString();
        FSubMode.clear();
    }
    FLastMode = value;
}

void TExtProgData::SetFreq(uint64_t value)
{
    if (value == FFreq)
        return;
    // Kept even when the radio is not to follow, so Freq() still tells the program's frequency.
    FFreq = value;
    if (!FUseFreqFromExtProg)
        return;
    if (TTrxData* trx = activeTrx())
        trx->SetTrxFreqRx(trx->LSB() ? FFreq - FCarrierFreq : FFreq + FCarrierFreq);
}

void TExtProgData::SetCarrierFreq(uint32_t value)
{
    // Does not tune the radio again by itself; the new offset enters the receive frequency at the
    // next changed value in SetFreq.
    FCarrierFreq = value;
    if (TTrxData* trx = activeTrx())
        trx->SetCarrierFreq(value);
}

// --- The active link -----------------------------------------------------------

TExtProgData* ActiveExtProg() { return activeLink().get(); }

void SetActiveExtProg(std::unique_ptr<TExtProgData> link)
{
    // The former link finishes its whole clean-up, including its radio command and view change,
    // before the new one becomes active.
    FreeActiveExtProg();
    activeLink() = std::move(link);
}

void FreeActiveExtProg()
{
    // Moving the pointer out empties the static one before the destructor runs. Hooks called from
    // there find no active link, and a nested call of this function does nothing.
    std::unique_ptr<TExtProgData> link = std::move(activeLink());
    link.reset();
}

void SetExtProgQSOField(const QString& fieldName, const QString& value)
{
    TExtProgData* link = ActiveExtProg();
    if (!link)
        return;
    // Called for every field name, also for one the table below does not have, and before the
    // value is stored in the link.
    link->QSOEntryFieldChanging();
    using TWriter = void (TExtProgData::*)(const QString&);
    // The names are matched exactly, and the first match ends the search. State, County, IOTA and
    // Via are accepted but their writers do nothing.
    static const std::pair<const char*, TWriter> writers[] = {
        {"Call", &TExtProgData::SetCall},     {"Name", &TExtProgData::SetName},   {"QTH", &TExtProgData::SetQTH},
        {"Locator", &TExtProgData::SetLocator}, {"RSTS", &TExtProgData::SetRSTS}, {"RSTR", &TExtProgData::SetRSTR},
        {"Info", &TExtProgData::SetInfo},     {"State", &TExtProgData::SetState}, {"County", &TExtProgData::SetCounty},
        {"IOTA", &TExtProgData::SetIOTA},     {"Via", &TExtProgData::SetVia},     {"Mode", &TExtProgData::SetMode},
    };
    for (const auto& [name, writer] : writers)
        if (fieldName == QLatin1String(name)) {
            (link->*writer)(value);
            return;
        }
}

void InstallExtProgRadioAndEntryHooks()
{
    // The link is looked up at each call, so the hook stays valid when links come and go. Without
    // one it returns false and leaves out unchanged.
    RadioHooks().LinkedProgramMode = [](TLinkedProgramMode& out) {
        TExtProgData* link = ActiveExtProg();
        if (!link)
            return false;
        out.SuppliesMode = link->UseModeFromExtProg();
        out.ModeName = link->Mode();
        out.RigMode = link->ModeTrx();
        return true;
    };
    QSOEntryHooks().SetExtProgQSOField = SetExtProgQSOField;
    ActiveCallHooks().SetExtProgQSOField = SetExtProgQSOField;
}
