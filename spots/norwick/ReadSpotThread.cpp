/*
 * Drains the spot files, rates the records and passes them to the stores, the alarm sound, the
 * skimmer reply and the outward broadcasts. Execute alternates between signalled events and timed
 * passes: a pass holds the spot-file mutex, decodes one record after another into the shared FSpot
 * and sets events, and later rounds of the loop turn those events into main-thread refreshes
 * through Synchronize. TInsertToSpotThread appends under the same mutex, so the two never touch
 * the spot file at once. The reader works on its owner's lists, stores and events, so the owner
 * must outlive it.
 */
#include "ReadSpotThread.h"
#include "NorwickForm.h"
#include "SpotDatagram.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStatus.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/net/UDPServer.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "radio/TrxData.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace {

// TInsertToSpotThread::Execute spells out the same path for its append; the two must stay equal or
// local spots never reach the reader.
QString SpotFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("Temp/SpotsDataList.zr");
}

QString MyCallSpotFilePath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("Temp/MyCallSpotsDataList.zr");
}

// The settings the reader reads, with their defaults while there are none.
struct TReaderSettings {
    bool HideBeacons = false, HideDupeAlarm = false, HideDupeGeneral = false, OnlyAlarmedOut = false;
    static TReaderSettings Read()
    {
        // Without the global settings object all four stay false: nothing is hidden and the way
        // out is not limited to alarmed spots.
        TReaderSettings s;
        if (TGlobalThreadSaveVariable* g = GlobalThreadSaveVariable()) {
            s.HideBeacons = g->HideBeaconSpots();
            s.HideDupeAlarm = g->HideDupeAlarmSpots();
            s.HideDupeGeneral = g->HideDupeGeneralSpots();
            s.OnlyAlarmedOut = g->ExtProgShowOnlyAlarmedSpots();
        }
        return s;
    }
};

QString ClassNameOf(const std::exception& e)
{
    int status = 0;
    // The demangler allocates the text with malloc, hence std::free below, which also accepts the
    // null of a failed call. "St13runtime_error" becomes "std::runtime_error"; on failure the raw
    // name is shown.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return text;
}

bool ActiveRadioTransmits()
{
    if (NorwickHooks().ActiveTxOn)
        return NorwickHooks().ActiveTxOn();
    // Without a radio pair the answer is false, so the reader is not held up.
    return Trx() && Trx()->Active().TxOn();
}

// The records of a mapped spot file, one at a time; the mapping goes with
// the object, also when a record's processing throws.
class TSpotFileReader {
public:
    explicit TSpotFileReader(const QString& path) { FMapped.MapFile(path); }
    // Whole records only: the division drops a remainder, so a file of two and a half records
    // counts as 2.
    int Count() const { return int(FMapped.Size() / TSpot::RecordSize); }
    // The index is widened before the multiplication, so the byte offset is computed in 64 bits.
    void Read(int index, TSpot& spot) const { spot.DecodeFrom(FMapped.Content() + int64_t(index) * TSpot::RecordSize); }

private:
    TMappedFile FMapped;
};

}  // namespace

TSpotStoreDecision DecideSpotStores(bool alarmed, bool colored, bool dupe, uint8_t source, TGetSpotType spotType,
                                    bool hideDupeAlarmSpots, bool hideDupeGeneralSpots)
{
    TSpotStoreDecision d;
    // The two stores are decided independently. An alarmed dupe from source 1 with type
    // gstAlarmed, dupes hidden in the alarm store only, gives Alarm false and General true.
    d.Alarm = alarmed && (!dupe || !hideDupeAlarmSpots);
    // Tested before the dupe setting and the spot type, so neither can keep a local spot out of
    // the general store.
    if (source == 5)
        d.General = true;
    else if (!dupe || !hideDupeGeneralSpots) {
        switch (spotType) {
        case gstAll: d.General = true; break;
        case gstAlarmed: d.General = alarmed; break;
        case gstAlarmedColored: d.General = alarmed || colored; break;
        default: d.General = false;
        }
    }
    return d;
}

void FillSpotUserMarks(TSpot& spot)
{
    if (!DataBaseModule)
        return;
    DataBaseModule->IsUserOf(spot.GetDXCall(), spot.LoTWUser, spot.eQSLUser, spot.HamlogUser);
}

// --- TReadSpotThread ---------------------------------------------------------------

TReadSpotThread::TReadSpotThread(TNorwickForm& owner)
    : FOwner(owner),
      FClusterText(TClusterTextLists{{&owner.TelnetText, &owner.Telnet2Text, &owner.Telnet3Text},
                                     &owner.AnnounceText,
                                     &owner.MessagesText},
                   TClusterTextHooks{
                       [this](int n) {
                           // These hooks are called while the reader thread parses cluster text;
                           // Synchronize moves the work to the main thread, where the listeners
                           // must run.
                           Synchronize([this, n] {
                               // The connection Norwick reported is the source's, for the captions.
                               TSpotSourceData& source = FOwner.SpotSourceData[size_t(n)];
                               source.Host = FClusterText.Host(n);
                               source.Port = FClusterText.Port(n);
                               FOwner.ForEachListener([n](const TNorwickListener& l) {
                                   if (l.RefreshCaption)
                                       l.RefreshCaption(n);
                               });
                           });
                       },
                       [this](int sfi, int a, double k, const QString& sourceText) {
                           Synchronize([=] {
                               if (NorwickHooks().SetSolarIndex)
                                   NorwickHooks().SetSolarIndex(sfi, a, k, sourceText);
                           });
                       },
                       [this](int n) {
                           Synchronize([this, n] {
                               FOwner.ForEachListener([n](const TNorwickListener& l) {
                                   if (l.RefreshTelnetText)
                                       l.RefreshTelnetText(n);
                               });
                           });
                       },
                   })
{
    FSpot.ClearData();
    FClusterText.ResetUnfinished();
    // The wakers are in place before start(), so the thread never waits without them. They only
    // set FWoken and wake the wait; WaitForEvents finds out itself which event is set. The tokens
    // are kept for the removal in the destructor.
    for (int i = 0; i < 3; ++i)
        FWakerTokens[size_t(i)] = FOwner.Event(TDoEvent(i)).AddWaker([this] {
            QMutexLocker lock(&FWakeLock);
            FWoken = true;
            FWake.wakeAll();
        });
    start();
}

TReadSpotThread::~TReadSpotThread()
{
    // The order matters. Stop ends a wait at once, WaitForHandle lets Synchronize calls still
    // under way finish, and wait() sees the thread itself end. The wakers capture this object, so
    // they must be gone before its members are destroyed.
    Stop();
    WaitForHandle(this, INFINITE_WAIT);
    wait();
    for (int i = 0; i < 3; ++i)
        FOwner.Event(TDoEvent(i)).RemoveWaker(FWakerTokens[size_t(i)]);
}

void TReadSpotThread::Stop()
{
    // The end request comes before the wake-up, so the woken WaitForEvents already finds
    // Terminated() true.
    Terminate();
    QMutexLocker lock(&FWakeLock);
    FWoken = true;
    FWake.wakeAll();
}

bool TReadSpotThread::PauseGetSpots()
{
    FPaused = true;
    // Nothing here wakes the reader: idle in its wait, it may take up to 1000 ms to see FPaused,
    // and a running pass is completed first. A finished thread also ends the wait, as it would
    // never report the pause.
    return WaitForCondition(10000, [this] { return FIsPaused.load() || isFinished(); });
}

int TReadSpotThread::WaitForEvents(uint32_t ms)
{
    // One deadline for the whole call: wake-ups that lead to no event go round the loop without
    // extending the time.
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&FWakeLock);
    for (;;) {
        // Tested from 0 upwards, so with events 0 and 2 both set, 0 is returned and 2 waits for
        // the next call.
        for (int i = 0; i < 3; ++i)
            if (FOwner.Event(TDoEvent(i)).IsSet())
                return i;
        if (Terminated())
            return -1;
        // Cleared under the lock after the events were tested. The wait gives up the lock, so a
        // later waker can set the flag again, and even a wait that timed out then goes back to
        // test the events.
        FWoken = false;
        // A waker that ran between the test and here set FWoken under the lock.
        if (!FWake.wait(&FWakeLock, deadline) && !FWoken)
            return -1;
    }
}

void TReadSpotThread::Execute()
{
    // The flags start cleared in the constructor: a pause asked for right
    // after the start must not be undone here.
    FClusterText.ResetUnfinished();
    while (!Terminated()) {
        const int event = WaitForEvents(1000);
        if (Terminated())
            break;
        if (FPaused || !IsProgramWorking()) {
            // The event has not been reset, so it is kept for after the pause. WaitForEvents then
            // returns at once each time, and this sleep keeps the loop from spinning.
            msleep(10);
            // Set only here, between two steps, so a true value means that no pass or event step
            // is running.
            FIsPaused = true;
            continue;
        }
        FIsPaused = false;
        // While transmitting, events stay set and passes are left out; both are made up for once
        // the transmission ends.
        if (FOwner.StopSpotsOnTX() && ActiveRadioTransmits()) {
            msleep(10);
            continue;
        }
        if (event >= 0) {
            // Reset before the step runs: an event set again during the step survives and causes
            // another refresh.
            FOwner.Event(TDoEvent(event)).Reset();
            RunEventStep(event);
        } else {
            Pass();
        }
    }
}

void TReadSpotThread::RunEventStep(int event)
{
    // Copied for the main-thread steps. Set events are served before the next pass, and only a
    // pass clears the flag, so the refreshes that follow a recolour still see it true.
    const bool reset = ResetStopScrollSpots;
    switch (event) {
    case devRefresh:
        Synchronize([this, reset] {
            // Stopped and started around the refresh, so the timer's interval counts anew from its
            // end.
            FOwner.RefreshSpotsTimer.stop();
            FOwner.ForEachListener([reset](const TNorwickListener& l) {
                if (l.RefreshSpots)
                    l.RefreshSpots(reset);
            });
            FOwner.RefreshSpotsTimer.start();
        });
        break;
    case devRefreshAlarmSpots:
        Synchronize([this, reset] {
            FOwner.ForEachListener([reset](const TNorwickListener& l) {
                if (l.RefreshAlarmSpots)
                    l.RefreshAlarmSpots(reset);
            });
        });
        break;
    case devMyCallSpots:
        Synchronize([this, reset] {
            FOwner.ForEachListener([reset](const TNorwickListener& l) {
                if (l.RefreshMyCallSpots)
                    l.RefreshMyCallSpots(reset);
            });
            // FSpot still holds the record decoded last. The my-call file is the last one a pass
            // reads, and the reader stands still in Synchronize meanwhile.
            const int source = FSpot.SpotSource;
            if (source >= 1 && source <= 4 && FOwner.SpotSourceData[size_t(source)].FShowSelfSpotOnMap)
                FOwner.ForEachListener([](const TNorwickListener& l) {
                    if (l.RepaintMaps)
                        l.RepaintMaps();
                });
        });
        break;
    default: break;
    }
}

void TReadSpotThread::RecolourStep()
{
    while (FOwner.RecalcColorForCountries.Count() > 0) {
        // Setting the events first does no harm: this same thread serves them, so the refreshes
        // come after the recolouring.
        FOwner.DoEvent(devRefresh);
        FOwner.DoEvent(devRefreshAlarmSpots);
        ResetStopScrollSpots = true;
        const QString country = FOwner.RecalcColorForCountries.GetStringAndDelete(0);
        // "*" stands for all countries and makes the other entries needless. With "DL", "*", "F"
        // queued, DL is recoloured alone, then F is dropped and one full recolour runs.
        const bool all = country == QLatin1String("*");
        if (all)
            FOwner.RecalcColorForCountries.Clear();
        // A failed recolour is reported; the reader goes on with its work.
        try {
            FOwner.SpotsData.RecalculateCountryStatus(all ? QString() : country);
            FOwner.AlarmSpotsData.RecalculateCountryStatus(all ? QString() : country);
        } catch (const std::exception& e) {
            ReportPassError(e);
        }
        // Entries added during the full recolour wait for the next pass.
        if (all)
            break;
    }
}

void TReadSpotThread::Pass()
{
    ResetStopScrollSpots = false;
    // Done before the mutex is taken, so a long recolour does not hold up those appending to the
    // files.
    RecolourStep();
    TZrNamedMutex* mutex = FOwner.SpotMutex();
    // Without the mutex within a second the files stay as they are, and the next pass tries again.
    // Such a pass is not counted in FPassCount.
    if (!mutex || !mutex->Acquire(1000))
        return;
    QElapsedTimer held;
    held.start();
    // Shared by the normal end and the error path, each of which calls it once. Nanoseconds
    // divided by 1000 give the microseconds reported.
    auto release = [&] {
        mutex->Release();
        FMutexHoldUs = held.nsecsElapsed() / 1000;
        ++FPassCount;
    };
    try {
        ReadSpotFile();
        for (int n = 1; n <= 3; ++n)
            FClusterText.ReadTelnetText(n, FOwner.DataFolder());
        ReadMyCallFile();
    } catch (const std::exception& e) {
        // Released before the report, so the message is put up without the mutex held.
        release();
        ReportPassError(e);
        return;
    }
    release();
}

void TReadSpotThread::ReportPassError(const std::exception& e)
{
    // A worker's box never waits: the reader goes on at once.
    MSG(QStringLiteral("ClassName = ") + ClassNameOf(e) + QStringLiteral("\r\n") +
            ExceptionMessage(e),
        QStringLiteral("Error in TReadSpotThread!"), MB_OK | MB_ICONERROR, false);
}

bool TReadSpotThread::DrainRecordFile(const QString& path, const std::function<void()>& perRecord)
{
    if (!QFile::exists(path))
        return false;
    {
        // The inner block ends the mapping before the file is removed, since Windows does not
        // delete a file that is still mapped. An exception from perRecord skips the removal, and
        // the file stays.
        const TSpotFileReader file(path);
        for (int i = 0; i < file.Count(); ++i) {
            file.Read(i, FSpot);
            perRecord();
        }
    }
    QFile::remove(path);
    return true;
}

void TReadSpotThread::ReadSpotFile()
{
    DrainRecordFile(SpotFilePath(FOwner.DataFolder()), [this] { ProcessSpot(); });
}

void TReadSpotThread::ProcessSpot()
{
    // Read anew for each spot, so a changed setting takes effect from the next record on.
    const TReaderSettings settings = TReaderSettings::Read();
    const QString call = FSpot.GetDXCall();
    // A hidden beacon leaves before the rating: no store, no sound and no skimmer reply.
    if (settings.HideBeacons && IsBeaconSpot(call, FSpot.Freq))
        return;
    const uint32_t status = GetSpotCountryStatus(FSpot);
    // Kept in the record before it is appended, so the stores and SendSpotOut get the same status.
    FSpot.CountryStatus = status;
    if (FSpot.Skimmer) {
        const QString command = SkimmerStatusCommand(call, FSpot.Freq, status);
        // Queued, not waited for: the reply needs no answer, and the pass
        // holds the spot-file mutex that Norwick's appends wait for.
        QPointer<TNorwickForm> owner(&FOwner);
        QueueAsyncCall(
            [owner](const QVariantList& args) {
                if (owner)
                    owner->SendCommandToTelnet(args[0].toString(), args[1].toInt());
            },
            {command, int(FSpot.SpotSource)});
    }
    const bool alarmed = IsSpotAlarmed(status);
    const bool colored = IsSpotColored(status);
    const bool dupe = IsSpotDupe(status);
    const uint8_t source = FSpot.SpotSource;
    // The range check guards the table access; a local spot, source 5, takes gstAll.
    const TGetSpotType type = source >= 1 && source <= 4 ? FOwner.SpotSourceData[source].FGetSpotType : gstAll;
    const TSpotStoreDecision d =
        DecideSpotStores(alarmed, colored, dupe, source, type, settings.HideDupeAlarm, settings.HideDupeGeneral);
    // The database look-up is spared for spots that no store takes.
    if (d.Alarm || d.General)
        FillSpotUserMarks(FSpot);
    if (d.Alarm) {
        // Append's result decides about the sound, while the refresh event is set either way.
        if (FOwner.AlarmSpotsData.Append(FSpot, false))
            PlayAlarmSoundForStatus(status, 0);
        FOwner.DoEvent(devRefreshAlarmSpots);
    }
    if (d.General) {
        // The limit goes by d.Alarm, not by the alarmed status: an alarmed dupe hidden from the
        // alarm store is not sent out when only alarmed spots may go.
        if (FOwner.SpotsData.Append(FSpot, false) && (!settings.OnlyAlarmedOut || d.Alarm))
            SendSpotOut(d.Alarm);
        FOwner.DoEvent(devRefresh);
    }
}

void TReadSpotThread::SendSpotOut(bool)
{
    const TBroadcastDataSetup broadcast = BroadcastDataSetup();
    if (broadcast.Spot_Send_N1MM)
        SendUDPString(broadcast.SpotAddress_Send_N1MM, uint16_t(broadcast.SpotPort_Send_N1MM),
                      SpotDatagram(FSpot, GetLocalHostName(), SpotStatusXmlBlock(FSpot.CountryStatus)));
    // The panoramas on the main thread, not waited for: the radios' back
    // ends live there and may close at any time, and the pass holds the
    // spot-file mutex.
    QueueAsyncCall(
        [](const QVariantList& args) {
            // The arguments are copies in the order of the list below, because FSpot may hold
            // another record by the time this runs.
            SendSpotToTCI(args[0].toString(), args[1].toString(), args[2].toULongLong(), args[3].toUInt(),
                          args[4].toString());
        },
        {FSpot.GetDXCall(), FSpot.GetMode(), QVariant::fromValue<qulonglong>(FSpot.Freq),
         QVariant::fromValue<uint>(FSpot.CountryStatus), FSpot.GetInfo()});
}

void SendSpotToTCI(const QString& call, const QString& mode, uint64_t hertz, uint32_t status, const QString& comment)
{
    const TNorwickHooks& hooks = NorwickHooks();
    if (!hooks.TciShowsSpots || !hooks.TciSendSpot)
        return;
    for (int radio = 1; radio <= 2; ++radio) {
        // Made afresh for each radio, so the second never inherits the colours of the first.
        TTciSpotColours colours;
        if (!hooks.TciShowsSpots(radio, colours))
            continue;
        hooks.TciSendSpot(radio, TciSpotArgument(call, mode, hertz, TciSpotColour(status, colours), comment));
    }
}

void TReadSpotThread::ReadMyCallFile()
{
    const bool read = DrainRecordFile(MyCallSpotFilePath(FOwner.DataFolder()), [this] {
        FOwner.MyCallSpotsData.Append(FSpot, true);
        const int source = FSpot.SpotSource;
        if (source >= 1 && source <= 4 && FOwner.SpotSourceData[size_t(source)].FShowSelfSpotOnMap) {
            // Copied out of the record, so the main-thread step works on its own string.
            const QString spotter = FSpot.GetSpotterCall();
            Synchronize([this, spotter] {
                FOwner.ForEachListener([&spotter](const TNorwickListener& l) {
                    if (l.AddWhoSpotMy)
                        l.AddWhoSpotMy(spotter);
                });
            });
        }
    });
    // One event for the whole file, however many spots it held; without a file there is none.
    if (read)
        FOwner.DoEvent(devMyCallSpots);
}

// --- TInsertToSpotThread ---------------------------------------------------------

TInsertToSpotThread::TInsertToSpotThread(TZrNamedMutex* spotMutex, const QString& dataFolder, const QString& call,
                                         uint8_t spotSource, const QString& info, const QString& spotterCall,
                                         const QString& mode, uint64_t freqHz)
    : FSpotMutex(spotMutex), FDataFolder(dataFolder), Call(call), SpotMode(mode), SpotterCall(spotterCall),
      SpotInfo(info), SpotFreq(freqHz), SpotSource(spotSource)
{
    // The band plan is asked in megahertz: 14025000 Hz becomes 14.025.
    if (SpotMode.isEmpty()) {
        uint32_t trxMode = 0;
        GetModeDataFromFreq(SpotMode, trxMode, nullptr, double(freqHz) / 1e6);
    }
}

void TInsertToSpotThread::Run(TZrNamedMutex* spotMutex, const QString& dataFolder, const QString& call,
                              uint8_t spotSource, const QString& info, const QString& spotterCall, const QString& mode,
                              uint64_t freqHz)
{
    auto* thread = new TInsertToSpotThread(spotMutex, dataFolder, call, spotSource, info, spotterCall, mode, freqHz);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The thread object is moved to the main thread, where it is also deleted. The connection
        // is made before start(), so even a very short run cannot finish unnoticed.
        thread->moveToThread(app->thread());
        QObject::connect(thread, &QThread::finished, app, [thread] {
            // finished is emitted shortly before the thread has really ended, and a QThread must
            // not be destroyed while running; wait() closes that gap.
            thread->wait();
            delete thread;
        }, Qt::QueuedConnection);
    }
    thread->start();
}

TSpot TInsertToSpotThread::MakeRecord() const
{
    TSpot spot;
    spot.ClearData();
    spot.SetDXCall(Call);
    spot.SetSpotterCall(SpotterCall);
    spot.SetInfo(SpotInfo);
    // Read once, so the three times of the record are identical.
    const TDateTime now = NowUTCDateTime();
    spot.DateTimeSpot = now;
    spot.DateTimeOfGet = now;
    spot.InsertedInBase = now;
    spot.Freq = SpotFreq;
    const QString band = GetADIFBandFromFreq(double(SpotFreq) / 1e6);
    spot.SetBandADIF(band);
    // A frequency outside the known bands gives an empty band text and band 0.
    spot.BandName = band.isEmpty() ? 0 : GetBandFromADIFBand(band);
    spot.SetMode(SpotMode);
    TCountryData country;
    GetCountryDataForCall(Call, TodayDayNumber(), country);
    spot.SetCountry(country.MainPref);
    spot.SpotSource = SpotSource;
    // Left unrated here; ProcessSpot sets the status when the reader drains the record.
    spot.CountryStatus = 0;
    spot.Skimmer = false;
    return spot;
}

void TInsertToSpotThread::Execute()
{
    if (Call.isEmpty() || !FSpotMutex)
        return;
    // Record and user marks are completed before the mutex is asked for, which keeps the time it
    // is held short.
    TSpot spot = MakeRecord();
    FillSpotUserMarks(spot);
    if (!FSpotMutex->Acquire(1000))
        return;  // the spot is dropped
    QByteArray bytes;
    AppendSpotRecord(bytes, spot);
    QFile file(FDataFolder + QStringLiteral("Temp/SpotsDataList.zr"));
    // Append mode keeps the records already queued. A short write counts as a failure just like a
    // failed open.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
    // Closed while the mutex is still held, so buffered bytes reach the file before the reader can
    // map it.
    file.close();
    FSpotMutex->Release();
    // Thrown only after the release, so a failed write cannot leave the mutex locked.
    if (!written)
        throw EZrException(QStringLiteral("Can not write ") + file.fileName());
}
