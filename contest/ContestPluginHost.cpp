/*
 * Joins the program and a loaded contest plug-in in both directions. The plug-in gets a table of
 * host functions, which reach the entry form, the log and the station data through hooks and
 * services and keep exceptions raised in that work from reaching it. The program calls the plug-in
 * through TContestPluginHost, whose wrappers pass texts in self-freeing holders and send each call
 * through callExport, which handles locking, missing exports and error reports. The contest
 * monitor keeps loading and unloading apart from calls made under it, while the notification list
 * and the reported errors have their own locks. InstallContestPluginHost must run before the field
 * and save functions have any effect.
 */
#include "ContestPluginHost.h"
#include "Utils/station/ProgramServices.h"
#include "ContestMonitor.h"
#include "log/CallStatus.h"
#include "log/LogFields.h"
#include "log/LogListener.h"
#include "contest_plugins/ContestPluginLibrary.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <QCoreApplication>
#include <QDate>
#include <QMutex>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QThread>
#include <exception>
#include <optional>
#include <vector>

// The hooks start out empty, so the host functions test each one before calling it.
TContestHostHooks& ContestHostHooks()
{
    static TContestHostHooks hooks;
    return hooks;
}

namespace {

const QString kExportErrorCaption = QStringLiteral("Error ContestMainWindow");

// --- The notification list ---------------------------------------------------
QMutex gNotifyLock;
// A local static, so that the host's constructor can force it into being first. Code that reads or
// changes the list holds gNotifyLock.
std::vector<TKavroNotifyProc>& notifyProcs()
{
    static std::vector<TKavroNotifyProc> procs;
    return procs;
}

// An input text for one call, freed when it goes out of scope.
struct TInText {
    // The text lives only as long as this object, so a plug-in that needs it after the call must
    // make its own copy.
    explicit TInText(const QString& text) : S(NewKavroStr(text)) {}
    ~TInText() { KavroFreeString(S); }
    // A copy would free the same string a second time.
    TInText(const TInText&) = delete;
    TInText& operator=(const TInText&) = delete;
    KavroBStr S;
};

// An out text: null before the call, freed on every path.
struct TOutText {
    TOutText() = default;
    ~TOutText() { KavroFreeString(S); }
    TOutText(const TOutText&) = delete;
    TOutText& operator=(const TOutText&) = delete;
    QString Take() { return TakeKavroStr(S); }
    // Null at the start, so an export that frees the old value before storing a new one, as setOut
    // does, finds nothing to free.
    KavroBStr S = nullptr;
};

QString in(const char16_t* text) { return KavroStrToQString(text); }

// Nothing may be thrown back into a plug-in: each entry catches everything.
template <typename Fn>
void hostEntry(Fn&& fn) noexcept
{
    // Values assigned before the throw stay as they are. Callers therefore set a default first and
    // hand over the result after this returns, so a failure gives empty text or 0.
    try {
        fn();
    } catch (...) {
    }
}

// Frees the text the slot already holds, so the plug-in must pass a slot that is null or holds a
// valid string; an uninitialised one would be freed as garbage. A null slot is simply returned.
KavroBStr* setOut(KavroBStr* result, const QString& text)
{
    if (result) {
        KavroFreeString(*result);
        *result = NewKavroStr(text);
    }
    return result;
}

// --- The host functions --------------------------------------------------------
void hostRegisterNotifyProc(TKavroNotifyProc proc)
{
    // A null procedure is dropped here, as NotifyPluginEvent calls its entries untested.
    // Duplicates are kept, so a procedure registered twice is called twice per event.
    if (!proc)
        return;
    QMutexLocker l(&gNotifyLock);
    notifyProcs().push_back(proc);
}

KavroBStr* hostGetProgramPath(KavroBStr* result)
{
    QString folder;
    hostEntry([&] {
        folder = StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
        // Lets the plug-in append a file name directly: "data" becomes "data/" and "data/" stays.
        // An empty folder stays empty, since a lone slash would mean the root.
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    });
    return setOut(result, folder);
}

TCountryData_* hostGetCountryData(TCountryData_* result, const char16_t* call, int32_t)
{
    // The record is filled in a local first, so if the lookup throws, the plug-in's record keeps
    // its former content.
    if (!result)
        return result;
    hostEntry([&] {
        // Today's date, whatever the plug-in passed.
        TCountryData data;
        GetCountryDataForCall(in(call), static_cast<int32_t>(QDateToDateTime(QDate::currentDate())), data);
        CopyCountryDataToPlugin(data, result);
    });
    return result;
}

KavroBStr* hostGetQSOEntryCall(KavroBStr* result)
{
    QString call;
    hostEntry([&] {
        if (ActiveCall())
            call = ActiveCall()->GetQSOEntryCall();
    });
    return setOut(result, call);
}

void hostSetQSOEntryCall(const char16_t* call)
{
    hostEntry([&] {
        if (ActiveCall())
            ActiveCall()->SetQSOEntryCall(in(call));
    });
}

KavroBStr* hostGetFieldText(KavroBStr* result, const char16_t* fieldName)
{
    QString text;
    hostEntry([&] {
        // An unknown field name gives a negative index and so an empty text, which the plug-in
        // cannot tell from an empty field.
        const int ident = IndexOfLogField(in(fieldName));
        if (ident >= 0 && ContestHostHooks().GetFieldText)
            text = ContestHostHooks().GetFieldText(ident);
    });
    return setOut(result, text);
}

void hostSetFieldText(const char16_t* fieldName, const char16_t* text, int32_t onlyIfEmpty, int32_t silent)
{
    hostEntry([&] {
        const int ident = IndexOfLogField(in(fieldName));
        // Only the low byte of a flag counts: 256 (0x100) reads as false and 257 (0x101) as true,
        // so whatever stands in the upper bytes has no effect.
        if (ident >= 0 && ContestHostHooks().SetFieldText)
            ContestHostHooks().SetFieldText(ident, in(text), (onlyIfEmpty & 0xFF) != 0, (silent & 0xFF) != 0);
    });
}

void hostSaveQSO()
{
    hostEntry([] {
        if (ContestHostHooks().SaveQSO)
            ContestHostHooks().SaveQSO();
    });
}

KavroBStr* hostGetActiveCall(KavroBStr* result)
{
    QString call;
    hostEntry([&] {
        if (ActiveCall())
            call = ActiveCall()->Call();
    });
    return setOut(result, call);
}

int32_t hostGetCallStatus(const char16_t* call, const char16_t* band, const char16_t* mode)
{
    // Also the answer when the lookup throws.
    int32_t status = 0;
    hostEntry([&] { status = static_cast<int32_t>(GetCallCountryStatus(in(call), in(band), in(mode))); });
    return status;
}

void hostInsertSpot(const char16_t* call, const char16_t* info, uint64_t frequencyHz, const char16_t* mode,
                    int32_t goToFrequency)
{
    hostEntry([&] {
        if (ProgramServices().InsertSpot)
            ProgramServices().InsertSpot(in(call), in(info), frequencyHz, in(mode), (goToFrequency & 0xFF) != 0);
    });
}

int32_t hostIsValidLocator(const char16_t* locator)
{
    bool valid = false;
    hostEntry([&] { valid = IsValidLocator(in(locator)); });
    return valid ? 1 : 0;
}

// The coordinates are written even for an invalid locator, as 0 and 0. That is also a real
// position, so the plug-in must go by the return value. Either pointer may be null.
int32_t hostLocatorToLatLon(const char16_t* locator, double* lat, double* lon, int32_t centre)
{
    double la = 0, lo = 0;
    bool valid = false;
    hostEntry([&] { valid = LocatorToCoordinates(in(locator), la, lo, (centre & 0xFF) != 0); });
    // Discards anything the conversion stored before it failed.
    if (!valid)
        la = lo = 0;
    if (lat)
        *lat = la;
    if (lon)
        *lon = lo;
    return valid ? 1 : 0;
}

KavroBStr* hostLatLonToLocator(KavroBStr* result, double lat, double lon, int32_t chars)
{
    QString locator;
    hostEntry([&] { CoordinatesToLocator(chars, locator, lat, lon); });
    return setOut(result, locator);
}

double hostDistance(double lat1, double lon1, double lat2, double lon2)
{
    double d = 0;
    hostEntry([&] { d = GetDistanceKm(lat1, lon1, lat2, lon2); });
    return d;
}

// --- Calling an export ---------------------------------------------------------
// Runs one export call: under the monitor when `lock` is set; a missing
// export (`present` false) or anything thrown fails the call, and the
// report is shown after the monitor is left. True when the export ran.
template <typename Fn>
bool callExport(TContestPluginHost& host, const char* exportName, const char* nilMessage, bool lock,
                const std::function<bool()>& present, Fn&& fn)
{
    QString key, text;
    bool ran = false;
    {
        // Engaged only when `lock` is set, and released at the end of this block. The monitor is
        // recursive, so a caller that already holds it may still pass true.
        std::optional<QMutexLocker<QRecursiveMutex>> guard;
        if (lock)
            guard.emplace(&ContestMonitor());
        // Tested after the monitor is taken, so that an Unload on another thread cannot remove the
        // export between the test and the call.
        if (!present()) {
            // Without a message the key stays empty, so the missing export fails the call without
            // a report.
            if (nilMessage) {
                key = text = QString::fromLatin1(nilMessage);
            }
        } else {
            try {
                fn();
                ran = true;
            } catch (const std::exception& e) {
                // The key is the export's name alone, so later exceptions from the same export
                // stay quiet even when their text differs. A missing export has its own key, such
                // as "PCheckNr = nil".
                key = QString::fromLatin1(exportName);
                text = key + QStringLiteral(": ") + QString::fromUtf8(e.what());
            } catch (...) {
                key = QString::fromLatin1(exportName);
                text = key + QStringLiteral(": unknown error");
            }
        }
    }
    if (!key.isEmpty())
        host.ReportOnce(key, text);
    return ran;
}

// Guards FReportedKeys. It is separate from the monitor because ReportOnce runs after callExport
// has left it.
QMutex gReportLock;

}  // namespace

// --- Table, list and start-up ----------------------------------------------------

const TKavroFunctions* KavroFunctions()
{
    // The entries are matched to the members of TKavroFunctions by position, so their order must
    // follow that structure; swapping two of the same type would still compile.
    static const TKavroFunctions table = {
        hostRegisterNotifyProc, hostGetProgramPath, hostGetCountryData, hostGetQSOEntryCall, hostSetQSOEntryCall,
        hostGetFieldText,       hostSetFieldText,   hostSaveQSO,        hostGetActiveCall,   hostGetCallStatus,
        hostInsertSpot,         hostIsValidLocator, hostLocatorToLatLon, hostLatLonToLocator, hostDistance,
    };
    return &table;
}

// Works on a copy so that no lock is held during the calls. gNotifyLock is not recursive, and a
// procedure that registered another one would otherwise block on it. A procedure added meanwhile
// is first called at the next event.
void NotifyPluginEvent(int code)
{
    std::vector<TKavroNotifyProc> procs;
    {
        QMutexLocker l(&gNotifyLock);
        procs = notifyProcs();
    }
    for (TKavroNotifyProc proc : procs)
        proc(code);
}

int NotifyProcCount()
{
    QMutexLocker l(&gNotifyLock);
    return int(notifyProcs().size());
}

void InstallContestPluginHost()
{
    KavroFunctions();
    TContestHostHooks& h = ContestHostHooks();
    // These hooks look up the entry form at each call instead of keeping a pointer, so it may come
    // and go. Without a form, reading gives empty text, and writing and saving do nothing.
    h.GetFieldText = [](int ident) {
        const TQSOEntryForm* form = QSOEntryForm();
        return form ? form->GetTextFromEditForLogField(ident) : QString();
    };
    h.SetFieldText = [](int ident, const QString& text, bool onlyIfEmpty, bool silent) {
        if (TQSOEntryForm* form = QSOEntryForm())
            form->SetTextForEditForLogField(ident, text, onlyIfEmpty, silent);
    };
    h.SaveQSO = [] {
        if (QSOEntryForm() && QSOEntryHooks().SaveQSO)
            QSOEntryHooks().SaveQSO();
    };
    ActiveCallHooks().NotifyPluginEvent = [](int code) { NotifyPluginEvent(code); };
}

// Posting sends code 5, posted 4 and scrolled 3. The details of the last two are dropped: the
// plug-in gets the bare code.
TLogListener PluginLogEvents()
{
    TLogListener l;
    l.Posting = [] { NotifyPluginEvent(5); };
    l.Posted = [](const TLogPosted&) { NotifyPluginEvent(4); };
    l.Scrolled = [](const TLogScrolled&) { NotifyPluginEvent(3); };
    return l;
}

// --- The loaded plug-in ----------------------------------------------------------

TContestPluginHost::TContestPluginHost() : FLib(std::make_unique<TContestPluginLibrary>())
{
    // Made before the host, so they outlive a program-wide host's destructor.
    ContestMonitor();
    notifyProcs();
}

// Unload still needs the monitor and the notification list here. Statics are destroyed in reverse
// order of construction, which is why the constructor touches both first.
TContestPluginHost::~TContestPluginHost() { Unload(); }

TContestPluginHost& ContestPlugin()
{
    static TContestPluginHost host;
    return host;
}

// The old plug-in goes first, so after a failed load none is left. Clearing the reported keys lets
// the new plug-in's errors be shown even if the old one had the same.
bool TContestPluginHost::Load(const QString& programFolder, const QString& name)
{
    Unload();
    QMutexLocker guard(&ContestMonitor());
    {
        QMutexLocker l(&gReportLock);
        FReportedKeys.clear();
    }
    if (FLib->Load(programFolder, name, KavroFunctions()))
        return true;
    const QString message = FLib->ErrorText();
    // The message text is copied before this, and the monitor is released so that other threads do
    // not wait for as long as the box stays open.
    guard.unlock();
    MSG(message, QStringLiteral("Error"), MB_OK | MB_ICONERROR, true);
    return false;
}

void TContestPluginHost::Unload()
{
    // Under the monitor: a status read on another thread finishes its call
    // before the library goes.
    QMutexLocker guard(&ContestMonitor());
    // Must come before the library is unloaded, or the next event would jump into code that is
    // gone. The list lock is released again before FLib->Unload, and it is taken inside the
    // monitor, the same order as when a plug-in registers during a locked call.
    if (FLib->IsLoaded()) {
        // The procedures a plug-in registered are code of its library.
        QMutexLocker l(&gNotifyLock);
        notifyProcs().clear();
    }
    FLib->Unload();
}

bool TContestPluginHost::IsLoaded() const { return FLib->IsLoaded(); }

QString TContestPluginHost::FileName() const { return FLib->FileName(); }

// The test and the entry share one lock, so two threads failing on the same key produce a single
// report. The key stays until the next Load. The lock is left before the message is shown.
void TContestPluginHost::ReportOnce(const QString& key, const QString& text)
{
    {
        QMutexLocker l(&gReportLock);
        if (FReportedKeys.contains(key))
            return;
        FReportedKeys.append(key);
    }
    // A worker thread (the spot reader) never waits for the box.
    const bool mainThread = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    MSG(text, kExportErrorCaption, MB_OK | MB_ICONERROR, mainThread);
}

// Does not take the monitor itself. The result of callExport is dropped, so a failure shows only
// in the report.
void TContestPluginHost::SetContestData(const QString& baseDir, const QString& contestCfg, const QString& sendNumber)
{
    TInText b(baseDir), c(contestCfg), s(sendNumber);
    callExport(*this, "SetContestData", "PSetContestData = nil", false, [this] { return FLib->SetContestData != nullptr; },
               [&] { FLib->SetContestData(b.S, c.S, s.S); });
}

// If the export throws after storing a text, the holder frees it and the caller gets an empty
// name.
QString TContestPluginHost::ContestName()
{
    TOutText name;
    if (!callExport(*this, "ContestName", "PGetContestName = nil", true, [this] { return FLib->ContestName != nullptr; },
                    [&] { FLib->ContestName(&name.S); }))
        return {};
    return name.Take();
}

// A missing export gives an empty number with no report, unlike the other wrappers; an exception
// is still reported.
QString TContestPluginHost::GetSendNr(const QString& call, const QString& band, const QString& mode, bool lock)
{
    TOutText nr;
    TInText c(call), b(band), m(mode);
    if (!callExport(*this, "GetSendNr", nullptr, lock, [this] { return FLib->GetSendNr != nullptr; },
                    [&] { FLib->GetSendNr(&nr.S, c.S, b.S, m.S); }))
        return {};
    return nr.Take();
}

int TContestPluginHost::GetFrom_Call(const QString& call, const QString& band, const QString& mode, QString& nr,
                                     QString& mults, bool lock)
{
    // Cleared first so that a failed call cannot leave old values behind. The inputs are copied
    // after this, so neither output may be the same string object as an input.
    nr.clear();
    mults.clear();
    TInText c(call), b(band), m(mode);
    TOutText outNr, outMults;
    int points = 0;
    if (!callExport(*this, "GetFrom_Call", "PGetFrom_Call = nil", lock, [this] { return FLib->GetFrom_Call != nullptr; },
                    [&] { points = FLib->GetFrom_Call(c.S, b.S, m.S, &outNr.S, &outMults.S); }))
        return 0;
    nr = outNr.Take();
    mults = outMults.Take();
    return points;
}

// Here `nr` is an input and only `mults` is filled. As in GetFrom_Call, 0 points can be the
// plug-in's answer or a failed call.
int TContestPluginHost::GetFrom_Call_Nr(const QString& call, const QString& nr, const QString& band,
                                        const QString& mode, QString& mults, bool lock)
{
    mults.clear();
    TInText c(call), n(nr), b(band), m(mode);
    TOutText outMults;
    int points = 0;
    if (!callExport(*this, "GetFrom_Call_Nr", "PGetFrom_Call_Nr = nil", lock,
                    [this] { return FLib->GetFrom_Call_Nr != nullptr; },
                    [&] { points = FLib->GetFrom_Call_Nr(c.S, n.S, b.S, m.S, &outMults.S); }))
        return 0;
    mults = outMults.Take();
    return points;
}

// A count of 0 means no multipliers or a failed call, so a loop up to it simply does nothing in
// either case.
int TContestPluginHost::GetMultsCount(bool lock)
{
    int count = 0;
    if (!callExport(*this, "GetMultsCount", "PGetMultsCount = nil", lock, [this] { return FLib->GetMultsCount != nullptr; },
                    [&] { count = FLib->GetMultsCount(); }))
        return 0;
    return count;
}

// The plug-in gives the name through the out text and the kind as its return value. On failure the
// name is empty and the kind 0.
int TContestPluginHost::GetMultsName(int index, QString& name, bool lock)
{
    name.clear();
    TOutText out;
    int kind = 0;
    if (!callExport(*this, "GetMultsName", "PGetMultsName = nil", lock, [this] { return FLib->GetMultsName != nullptr; },
                    [&] { kind = FLib->GetMultsName(index, &out.S); }))
        return 0;
    name = out.Take();
    return kind;
}

QString TContestPluginHost::GetMultsList(int index, bool lock)
{
    TOutText out;
    if (!callExport(*this, "GetMultsList", "PGetMultsList = nil", lock, [this] { return FLib->GetMultsList != nullptr; },
                    [&] { FLib->GetMultsList(&out.S, index); }))
        return {};
    return out.Take();
}

QString TContestPluginHost::GetBandsName(bool lock)
{
    TOutText out;
    if (!callExport(*this, "GetBandsName", "PGetBandsName = nil", lock, [this] { return FLib->GetBandsName != nullptr; },
                    [&] { FLib->GetBandsName(&out.S); }))
        return {};
    return out.Take();
}

QString TContestPluginHost::GetModesName(bool lock)
{
    TOutText out;
    if (!callExport(*this, "GetModesName", "PGetModesName = nil", lock, [this] { return FLib->GetModesName != nullptr; },
                    [&] { FLib->GetModesName(&out.S); }))
        return {};
    return out.Take();
}

// All or nothing: the captions are handed over after the export has finished, so one that throws
// after setting the first leaves all three empty.
void TContestPluginHost::GetLabelsCaption(QString& sentCaption, QString& rcv1Caption, QString& rcv2Caption, bool lock)
{
    sentCaption.clear();
    rcv1Caption.clear();
    rcv2Caption.clear();
    TOutText s, r1, r2;
    if (!callExport(*this, "GetLabelsCaption", "PGetLabelsCaption = nil", lock,
                    [this] { return FLib->GetLabelsCaption != nullptr; },
                    [&] { FLib->GetLabelsCaption(&s.S, &r1.S, &r2.S); }))
        return;
    sentCaption = s.Take();
    rcv1Caption = r1.Take();
    rcv2Caption = r2.Take();
}

// Returns the plug-in's mask unchanged; 0 also stands for a missing export or an exception.
int TContestPluginHost::CheckNr(const QString& call, const QString& rcv1, const QString& rcv2, bool lock)
{
    TInText c(call), r1(rcv1), r2(rcv2);
    int mask = 0;
    if (!callExport(*this, "CheckNr", "PCheckNr = nil", lock, [this] { return FLib->CheckNr != nullptr; },
                    [&] { mask = FLib->CheckNr(c.S, r1.S, r2.S); }))
        return 0;
    return mask;
}
