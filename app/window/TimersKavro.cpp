#include "TimersKavro.h"
#include "callbooks/SearchInInternet.h"
#include "controls/ZagrForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>

namespace {
int64_t monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void oneShot(QTimer& t, int ms, bool single)
{
    t.setInterval(ms);
    t.setSingleShot(single);
    t.stop();
}
}  // namespace

TTimersKavro::TTimersKavro() : FClock(monotonicMs)
{
    oneShot(SearchInInternetBaseTimer, 3000, true);
    oneShot(SearchInLocalBaseTimer, 100, true);
    oneShot(LastActivityTimer, 60000, false);
    oneShot(TimeSynchTimer, 1000, false);
    oneShot(GrabFocusOnChangeFreqTimer, 100, true);
    oneShot(ShiftStateTimer, 100, false);
    oneShot(TrxControlTimer, 300, false);
    oneShot(GetSolarIndexTimer, 10800000, false);
    oneShot(BackupTimer, 1000, false);
    const auto bind = [](QTimer& t, std::function<void()>* handler) {
        QObject::connect(&t, &QTimer::timeout, [handler] {
            if (IsProgramWorking() && *handler)
                (*handler)();
        });
    };
    bind(TimeSynchTimer, &OnTimeSynch);
    bind(GetSolarIndexTimer, &OnSolarIndex);
    bind(SearchInLocalBaseTimer, &OnLocalSearch);
    bind(SearchInInternetBaseTimer, &OnInternetSearch);
    bind(GrabFocusOnChangeFreqTimer, &OnGrabFocus);
    OnShiftState = [this] { ShiftStateTimerTimer(); };
    bind(ShiftStateTimer, &OnShiftState);
    bind(BackupTimer, &OnBackupTimer);
    QObject::connect(&TrxControlTimer, &QTimer::timeout, [this] { TrxControlTimerTimer(); });
    QObject::connect(&LastActivityTimer, &QTimer::timeout, [this] { LastActivityTimerTimer(); });
}

void TTimersKavro::StartTimers(const TZrIniFile& mainIni, const TZrIniFile& viewIni)
{
    const QString time = QStringLiteral("Time"), backup = QStringLiteral("BackupSetup"), main = QStringLiteral("MainForm");
    TimeSynchTimer.setInterval(mainIni.ReadInteger(time, QStringLiteral("Interval"), 15) * 60000);
    if (mainIni.ReadBool(time, QStringLiteral("Synch"), false)) {
        TimeSynchTimer.start();
        if (IsProgramWorking() && OnTimeSynch)
            OnTimeSynch();
    }
    ShiftStateTimer.start();
    TrxControlStep = viewIni.ReadInteger(main, QStringLiteral("TrxControlTimer_Tag"), 1000);
    if (viewIni.ReadBool(main, QStringLiteral("TrxControlTimer_Enabled"), false))
        TrxControlTimer.start();
    GetSolarIndexTimer.start();
    BackupTimer.setInterval(mainIni.ReadInteger(backup, QStringLiteral("BackupInterval"), 10) * 60000);
    if (mainIni.ReadBool(backup, QStringLiteral("UseBackupInterval"), false))
        BackupTimer.start();
}

void TTimersKavro::StopTimers(TZrIniFile* viewIni)
{
    SearchInInternetBaseTimer.stop();
    SearchInLocalBaseTimer.stop();
    FreeSearchInetThreadsList();
    TimeSynchTimer.stop();
    GrabFocusOnChangeFreqTimer.stop();
    ShiftStateTimer.stop();
    if (viewIni) {
        viewIni->WriteBool(QStringLiteral("MainForm"), QStringLiteral("TrxControlTimer_Enabled"), TrxControlTimer.isActive());
        viewIni->WriteInteger(QStringLiteral("MainForm"), QStringLiteral("TrxControlTimer_Tag"), TrxControlStep);
    }
    TrxControlTimer.stop();
    GetSolarIndexTimer.stop();
    BackupTimer.stop();
}

void TTimersKavro::FreeSearchInetThreadsList()
{
    SearchInInternetBaseTimer.stop();
    AddLoadingInfo(QStringLiteral("Free queue internet search"));
    FreeLookupQueue();
}

void TTimersKavro::LastActivityTimerTimer()
{
    if (!IsProgramWorking())
        return;
    if (IsLogOwner && IsLogOwner()) {
        if (FClock() - FLastActivity > 60000) {
            LastActivityTimer.stop();
            SetLastActivityNow();
            if (MakeIdleCopy)
                MakeIdleCopy();
        }
        return;
    }
    if (!TryTakeLogOwnership || !TryTakeLogOwnership())
        LastActivityTimer.stop();
}

void TTimersKavro::ShiftStateTimerTimer()
{
    ShiftStateTimer.stop();
    const uint16_t held = ReadShiftState ? ReadShiftState() : GetModifierKeysState(false);
    if (held != FLastShiftState) {
        FLastShiftState = held;
        if (OnShiftStateChanged)
            OnShiftStateChanged(held);
    }
    ShiftStateTimer.start();
}

void TTimersKavro::KeyEvent(uint32_t nativeScanCode, bool pressed)
{
    if (nativeScanCode == 64)
        FLeftAlt = pressed;
    else if (nativeScanCode == 108)
        FRightAlt = pressed;
}

void TTimersKavro::TrxControlTimerTimer()
{
    const int64_t delta = FLeftAlt ? -int64_t(TrxControlStep) : FRightAlt ? int64_t(TrxControlStep) : 0;
    if (delta != 0 && OnTuneTx)
        OnTuneTx(delta);
}
