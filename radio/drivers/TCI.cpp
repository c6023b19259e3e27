/*
 * Drives a radio through a TCI server over a WebSocket. Incoming text passes through Received into
 * ParseTciMessage, which updates FData under FDataLock and returns flags; these decide whether a
 * snapshot is published, a hook is queued or START is sent. The driver commands meet in
 * AddCommandToTCI, which formats the text, asks the pacer for a delay and hands both to the
 * client. Connect builds a new client for each attempt, and that client's termination handler
 * starts the timer that calls Connect again. The destructor sets FDestroying first, so late
 * messages are ignored and no new attempt is scheduled.
 */
#include "TCI.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/WebSocketClient.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

namespace {

const QString kNoSection;

bool readU64(const QString& text, uint64_t& value)
{
    bool ok = false;
    value = text.trimmed().toULongLong(&ok);
    return ok;
}

// A frequency in Hz that some radio may be on; anything else is not read.
bool readHz(const QString& text, uint64_t& value)
{
    // The number is already stored when the range check fails, so callers may use it only after a
    // true result.
    return readU64(text, value) && IsRadioFrequencyHz(double(value));
}

bool readI32(const QString& text, int32_t& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

// "a.b" gives a and b from their digits; without a point b is 0.
void readVersion(const QString& version, int& major, int& minor)
{
    // Characters other than digits are skipped. The bound is tested before the multiplication, so
    // the result stops at 999999 and cannot overflow an int.
    auto digits = [](const QString& s) {
        int n = 0;
        for (QChar c : s)
            if (c.isDigit() && n < 100000)
                n = n * 10 + c.digitValue();
        return n;
    };
    const int dot = version.indexOf('.');
    major = digits(dot < 0 ? version : version.left(dot));
    minor = dot < 0 ? 0 : digits(version.mid(dot + 1));
}

bool isFreqCommand(const QString& name)
{
    // The comparison ignores case because SetFrequency sends both "vfo" and "VFO". The whole name
    // is compared, so a command that carries its arguments in the name does not match.
    return name.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DDS"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("VFO"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("MODULATION"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString TciCommandText(const QString& command, const QString& radioNumber, const QString& args)
{
    // Without arguments the receiver index is left out too, which is why callers with index-free
    // commands pass the value inside the command: "CW_MACROS_SPEED:30" becomes
    // "CW_MACROS_SPEED:30;". With arguments, "VFO", "0" and "0,14025000" give "VFO:0,0,14025000;".
    if (args.isEmpty())
        return command.endsWith(';') ? command : command + ';';
    const QString a = command.compare(QLatin1String("CW_MACROS"), Qt::CaseInsensitive) == 0 ? args.toLower() : args;
    return command + ':' + radioNumber + ',' + a + ';';
}

QString TciIntToMode(uint32_t bit)
{
    switch (bit) {
    case pmCW_U: return QStringLiteral("CW");
    case pmSSB_U: return QStringLiteral("USB");
    case pmSSB_L: return QStringLiteral("LSB");
    case pmDIG_U: return QStringLiteral("DIGU");
    case pmDIG_L: return QStringLiteral("DIGL");
    case pmAM: return QStringLiteral("AM");
    case pmFM: return QStringLiteral("NFM");
    default: return QStringLiteral("???");
    }
}

uint32_t TciModeToInt(const QString& name)
{
    static const struct { const char* name; uint32_t bit; } table[] = {
        {"CW", pmCW_U}, {"USB", pmSSB_U}, {"LSB", pmSSB_L}, {"DIGU", pmDIG_U},
        {"DIGL", pmDIG_L}, {"AM", pmAM}, {"NFM", pmFM},
    };
    for (const auto& e : table)
        if (name == QLatin1String(e.name))
            return e.bit;
    return pmNone;
}

// Takes no lock itself: the caller must hold the one that guards `data`. Each branch checks its
// arguments before it writes, so a rejected message leaves the earlier values in place.
TTciEffects ParseTciMessage(const QString& message, const QString& radioNumber, TTCIData& data)
{
    TTciEffects fx;
    if (message.size() > MaxTciMessageLength) {
        fx.Oversized = true;
        return fx;
    }
    QString text = message.trimmed();
    if (text.endsWith(';'))
        text.chop(1);
    QString name;
    QStringList args;
    const int colon = text.indexOf(':');
    if (colon >= 0) {
        // Counted before the split, which would make one string per comma.
        if (text.count(QLatin1Char(','), Qt::CaseSensitive) >= MaxTciArguments) {
            // 63 commas make the permitted 64 arguments; a 64th comma would make 65.
            fx.Oversized = true;
            return fx;
        }
        // Upper-casing here lets the branches below compare with upper-case literals, so "true"
        // and "TRUE" are the same. A message without a colon keeps args empty, and the branches
        // that need arguments then reject it.
        name = text.left(colon).trimmed().toUpper();
        args = text.mid(colon + 1).toUpper().split(',');
    } else {
        name = text.trimmed().toUpper();
    }
    const qsizetype n = args.size();
    // Messages that carry the receiver index as their first argument.
    auto ours = [&](qsizetype count, bool exact) {
        // The count is tested before args[0] is read, and the branches rely on it when they index
        // further arguments.
        if (exact ? n != count : n < count)
            return false;
        return args[0].trimmed() == radioNumber;
    };
    auto onOff = [&](uint32_t& field, uint32_t on, uint32_t off) {
        if (!ours(2, false))
            return;
        // Any word other than TRUE counts as off.
        field = args[1].trimmed() == QLatin1String("TRUE") ? on : off;
        fx.Taken = fx.Notify = true;
    };
    auto number = [&](int32_t& field) {
        // Read into a local first, so that an unreadable number leaves the field as it was.
        int32_t v;
        if (!ours(2, false) || !readI32(args[1], v))
            return;
        field = v;
        fx.Taken = fx.Notify = true;
    };

    if (name == QLatin1String("READY")) {
        fx.Taken = fx.Ready = true;
    } else if (name == QLatin1String("PROTOCOL")) {
        if (n >= 2) {
            // The version is the second argument. Nothing is published, as the snapshot has no
            // version; Align and SetTuneCarrier read it from FData.
            readVersion(args[1].trimmed(), data.MajorVersion, data.MinorVersion);
            fx.Taken = true;
        }
    } else if (name == QLatin1String("IF_LIMITS")) {
        int32_t lo, hi;
        if (n == 2 && readI32(args[0], lo) && readI32(args[1], hi)) {
            data.IFLimit_Low = lo;
            data.IFLimit_Up = hi;
            fx.Taken = fx.Notify = true;
        }
    } else if (name == QLatin1String("CW_MACROS_DELAY")) {
        int32_t v;
        if (n == 1 && readI32(args[0], v)) {
            data.CWMacrosDelay = v;
            fx.Taken = true;
        }
    } else if (name == QLatin1String("CW_MACROS_SPEED")) {
        int32_t v;
        // The range also bounds the later conversion in Received: 160 words per minute times 5 is
        // 800 letters.
        if (n == 1 && readI32(args[0], v) && v >= 1 && v <= MaxTciCWSpeed) {
            data.CWMacrosSpeed = v;
            fx.Taken = fx.CWSpeed = fx.Notify = true;
        }
    } else if (name == QLatin1String("VFO")) {
        uint64_t hz;
        // The arguments are receiver, channel and frequency: for receiver "0", "VFO:0,1,14025000;"
        // stores 14025000 in Vfo2.
        if (ours(3, true) && readHz(args[2], hz)) {
            const QString channel = args[1].trimmed();
            if (channel == QLatin1String("0"))
                data.Vfo1 = hz;
            else if (channel == QLatin1String("1"))
                data.Vfo2 = hz;
            fx.Taken = fx.FreqChange = fx.Notify = true;
        }
    } else if (name == QLatin1String("DDS")) {
        uint64_t hz;
        if (ours(2, false) && readHz(args[1], hz)) {
            data.DDS = hz;
            fx.Taken = fx.FreqChange = fx.Notify = true;
        }
    } else if (name == QLatin1String("IF")) {
        int32_t hz;
        // An offset may be negative, so it is read as a signed number and not put through the
        // radio frequency check.
        if (ours(3, true) && readI32(args[2], hz)) {
            const QString channel = args[1].trimmed();
            if (channel == QLatin1String("0"))
                data.IFOffset0 = hz;
            else if (channel == QLatin1String("1"))
                data.IFOffset1 = hz;
            fx.Taken = fx.FreqChange = fx.Notify = true;
        }
    } else if (name == QLatin1String("MODULATION")) {
        if (ours(2, false)) {
            data.Mode = args[1].trimmed();
            // A mode missing from the table is still kept as text in Mode, while ModeInt becomes
            // pmNone.
            data.ModeInt = TciModeToInt(data.Mode);
            fx.Taken = fx.FreqChange = fx.Notify = true;
        }
    } else if (name == QLatin1String("TRX")) {
        onOff(data.Tx, pmTx, pmRx);
    } else if (name == QLatin1String("SPLIT_ENABLE")) {
        if (ours(2, false)) {
            const bool on = args[1].trimmed() == QLatin1String("TRUE");
            data.Split = on ? pmSplitOn : pmSplitOff;
            // The VFO pair is not announced separately here; it follows from split, pmVfoAB when
            // on and pmVfoAA when off.
            data.Vfo = on ? pmVfoAB : pmVfoAA;
            fx.Taken = fx.Notify = true;
        }
    } else if (name == QLatin1String("RIT_ENABLE")) {
        onOff(data.Rit, pmRitOn, pmRitOff);
    } else if (name == QLatin1String("RIT_OFFSET")) {
        number(data.RitOffset);
    } else if (name == QLatin1String("XIT_ENABLE")) {
        onOff(data.Xit, pmXitOn, pmXitOff);
    } else if (name == QLatin1String("XIT_OFFSET")) {
        number(data.XitOffset);
    } else if (name == QLatin1String("CLICKED_ON_SPOT")) {
        uint64_t hz;
        // This form has no receiver index, so it is taken whatever radioNumber is; the RX_ form
        // below must match it.
        if (n == 2 && readHz(args[1], hz)) {
            fx.SpotCall = args[0].trimmed();
            fx.SpotHz = hz;
            fx.Taken = fx.SpotClicked = true;
        }
    } else if (name == QLatin1String("RX_CLICKED_ON_SPOT")) {
        uint64_t hz;
        if (ours(4, true) && readHz(args[3], hz)) {
            fx.SpotCall = args[2].trimmed();
            fx.SpotHz = hz;
            fx.Taken = fx.SpotClicked = true;
        }
    }
    return fx;
}

// --- Pacing -------------------------------------------------------------------

TTciPacer::TTciPacer(TTick tick) : FTick(std::move(tick)) {}

int64_t TTciPacer::Now() const
{
    if (FTick)
        return FTick();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t TTciPacer::DelayFor(const QString& commandName)
{
    const int64_t now = Now();
    uint32_t delay = 0;
    const int64_t last = FLastFreqChange.load();
    // With the last change at 1000 and now at 1100, the delay is 150 ms. The client thread can set
    // a mark after `now` was read; the difference is then negative, and the max keeps the delay at
    // 250.
    if (last != 0 && now - last <= 250) {
        delay = uint32_t(250 - std::max<int64_t>(now - last, 0));
        // The mark is used up by the first command after it; later ones go without delay unless a
        // new change is marked.
        FLastFreqChange = 0;
    }
    if (isFreqCommand(commandName))
        FLastFreqChange = now;
    return delay;
}

// --- Hooks --------------------------------------------------------------------

TTCIHooks& TCIHooks()
{
    // One set of hooks serves every TTCI object, so those that act on a radio are given its
    // number.
    static TTCIHooks hooks;
    return hooks;
}

// --- The back end -------------------------------------------------------------

TTCI::TTCI(TZrIniFile& catSetupFile, int trxNumber, QObject* target, TZrIniFile* mainIni, TTciPacer::TTick tick)
    : TRadioDriver(target, 0x0400 + 503, trxNumber), FCATSetupFile(catSetupFile), FMainIni(mainIni),
      FPacer(std::move(tick))
{
    // Until the server announces a DDS value, the one saved by the destructor in an earlier run
    // stands in for it.
    FData.DDS = mainIni ? mainIni->ReadUInt64(QStringLiteral("MainSetup"), QStringLiteral("SavedDDS"), 14000000, false)
                        : 14000000;
    FAddress = catSetupFile.ReadString(kNoSection, QStringLiteral("Address"), QStringLiteral("localhost"));
    FPort = QString::number(catSetupFile.ReadInteger(kNoSection, QStringLiteral("Port"), 40001, false));
    // The setting counts receivers from 1 and the protocol text from 0: radio 1 without a stored
    // number becomes "0".
    FTCIRadioNumber =
        QString::number(catSetupFile.ReadInteger(kNoSection, QStringLiteral("RadioNumber"), trxNumber, false) - 1);
    AutoStart = catSetupFile.ReadBool(kNoSection, QStringLiteral("AutoStart"), false);
    AutoStop = catSetupFile.ReadBool(kNoSection, QStringLiteral("AutoStop"), false);
    ShowSpots = catSetupFile.ReadBool(kNoSection, QStringLiteral("ShowSpots"), true);
    SetCenterPanorama = catSetupFile.ReadBool(kNoSection, QStringLiteral("SetCenterPanorama"), false);
    // Stored in the system's colour encoding (red in the low byte).
    auto colour = [&](const char* key, int def) {
        return uint32_t(ColorToRGBValue(catSetupFile.ReadInteger(QStringLiteral("SpotColors"), QLatin1String(key), def, false)));
    };
    // With red in the low byte, 255 is pure red and 0xFF0000 pure blue.
    SpotColours.NewCountry = colour("NewCountry", 255);
    SpotColours.NewBand = colour("NewBand", 0xFF0000);
    SpotColours.NotCfmBand = colour("NotCfmBand", 0x8000);
    SpotColours.NotNeed = colour("NotNeed", 0xFFFFFF);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FSnapshot = TRadioSnapshot{};
        // The struct's own defaults would claim receive, with RIT, XIT and split off. pmNone
        // matches a fresh TTCIData, in which nothing has been announced yet.
        FSnapshot.TxOn = FSnapshot.RitOn = FSnapshot.XitOn = FSnapshot.SplitOn = pmNone;
    }
    // The timer must exist before the first Connect, which hands its raw pointer to the
    // termination handler.
    FReconnectTimer = std::make_unique<QTimer>();
    FReconnectTimer->setInterval(500);
    FReconnectTimer->setSingleShot(true);
    QObject::connect(FReconnectTimer.get(), &QTimer::timeout, [this] { Connect(); });
    Connect();
}

TTCI::~TTCI()
{
    // STOP is sent only when the whole program closes, not when just this object is replaced. It
    // has to go out before the close frame below.
    if (AutoStop && ProgramState() == psClosing && FConnected)
        FClient->SendText(QStringLiteral("STOP;"));
    // The handlers stay (the client thread may be in one); they see the
    // flag and do nothing more.
    FDestroying = true;
    FConnected = false;
    FReconnectTimer->stop();
    if (FClient && !FClient->isFinished()) {
        // One close frame; the server's answer ends the connection.
        if (FClient->Connected() && FClient->SendClose(1000))
            WaitForHandle(FClient.get(), 1000);
    }
    // The client goes before the timer, because its termination handler uses the raw timer
    // pointer.
    FClient.reset();
    FReconnectTimer.reset();
    if (FMainIni)
        FMainIni->WriteUInt64(QStringLiteral("MainSetup"), QStringLiteral("SavedDDS"), Data().DDS);
}

void TTCI::Connect()
{
    if (FReconnectTimer)
        FReconnectTimer->stop();
    // A client that is still running is not replaced; the timer comes back in 500 ms to look
    // again.
    if (FClient && !FClient->isFinished()) {
        if (FReconnectTimer)
            FReconnectTimer->start(500);
        return;
    }
    FClient.reset();
    {
        std::lock_guard<std::mutex> lock(FDataLock);
        // The next server may speak an older protocol, so 1.0 holds until its PROTOCOL message
        // arrives. The other fields keep their last values.
        FData.MajorVersion = 1;
        FData.MinorVersion = 0;
    }
    // Both flags describe one connection and must be cleared before the new client starts, or the
    // wait after its end would be chosen from the previous one.
    FMadeConnection = false;
    FAnsweredWell = false;
    FClient = std::make_unique<TWebSocketClient>(FAddress, FPort);
    FClient->ConnectTimeout = 2000;
    FClient->OnRecvText = [this](TWebSocketClient*, const QString& text) {
        if (!FDestroying)
            Received(text);
    };
    FClient->OnRecvBinary = [](TWebSocketClient*, const QByteArray&) {};
    // An oversized announcement is passed over as it arrives, never held.
    FClient->MaxTextMessageSize = uint64_t(MaxTciMessageLength);
    FClient->OnSkippedText = [this](TWebSocketClient*) { ++FSkipped; };
    FClient->OnAfterConnect = [this](TTCPClient* sender) {
        if (FDestroying || !sender->Socket() || sender->Socket()->state() != QAbstractSocket::ConnectedState)
            return;
        // The queued call captures the number and not `this`, since it may run after this object
        // is gone.
        const int trx = TrxNumber();
        QueueAsyncCall([trx](const QVariantList&) {
            if (TCIHooks().ConnectedMenuTick)
                TCIHooks().ConnectedMenuTick(trx);
        }, {});
        FMadeConnection = true;
        FConnected = true;
    };
    QTimer* timer = FReconnectTimer.get();
    FClient->OnTerminate = [this, timer](TTCPClient*) {
        FConnected = false;
        // Refused: the plain 500 ms. Made, then ended before anything was
        // taken (a faulty peer, or one that drops at once): the back-off.
        int wait = 500;
        // An answered connection clears the back-off and waits the plain 500 ms, so only an
        // unbroken run of unanswered ones lengthens the wait.
        if (FAnsweredWell)
            FBackOff.Reset();
        else if (FMadeConnection)
            wait = FBackOff.Next();
        // A QTimer must be started in its own thread, so the call is queued there. With the timer
        // as its context, Qt drops the call if the timer is destroyed first.
        if (!FDestroying)
            QMetaObject::invokeMethod(timer, [timer, wait] { timer->start(wait); }, Qt::QueuedConnection);
    };
    // Started last, so that the thread finds every handler and limit in place.
    FClient->start();
}

TTCIData TTCI::Data() const
{
    std::lock_guard<std::mutex> lock(FDataLock);
    return FData;
}

void TTCI::Received(const QString& text)
{
    TTciEffects fx;
    {
        // The lock covers the parsing alone. Data() below takes the same non-recursive mutex, so
        // calling it inside this block would deadlock.
        std::lock_guard<std::mutex> lock(FDataLock);
        fx = ParseTciMessage(text, FTCIRadioNumber, FData);
    }
    if (fx.Oversized)
        ++FSkipped;
    if (!fx.Taken)
        return;
    // One readable announcement for this receiver is enough to count the connection as good.
    FAnsweredWell = true;
    // A change made at the radio paces commands as well: the next one waits out the rest of the
    // 250 ms.
    if (fx.FreqChange)
        FPacer.MarkFreqChange();
    if (fx.Ready && AutoStart)
        AddCommandToTCI(QStringLiteral("START"), QString());
    const int trx = TrxNumber();
    if (fx.CWSpeed) {
        // Words per minute become letters per minute, five to a word: 30 gives 150. CWSpeed does
        // the reverse.
        const int speed = Data().CWMacrosSpeed * 5;
        QueueAsyncCall([trx, speed](const QVariantList&) {
            if (TCIHooks().SetCWSpeedBox)
                TCIHooks().SetCWSpeedBox(trx, speed);
        }, {});
    }
    if (fx.SpotClicked) {
        const QString call = fx.SpotCall;
        const uint64_t hz = fx.SpotHz;
        QueueAsyncCall([trx, call, hz](const QVariantList&) {
            if (TCIHooks().SpotClicked)
                TCIHooks().SpotClicked(trx, call, hz);
        }, {});
    }
    if (fx.Notify)
        PublishData();
}

void TTCI::PublishData()
{
    // Working on a copy keeps FDataLock free while Publish runs.
    const TTCIData d = Data();
    Publish([&d](TRadioSnapshot& s) {
        s.Freq = s.FreqA = d.Vfo1;
        s.FreqB = d.Vfo2;
        s.ModeTrx = d.ModeInt;
        s.TxOn = d.Tx;
        s.SplitOn = d.Split;
        s.Vfo = d.Vfo;
        s.RitOn = d.Rit;
        s.XitOn = d.Xit;
        s.RitOffset = d.RitOffset;
        s.XitOffset = d.XitOffset;
    });
}

bool TTCI::AddCommandToTCI(const QString& command, const QString& args)
{
    if (!FConnected || !FClient)
        return false;
    const QString text = TciCommandText(command, FTCIRadioNumber, args);
    // DelayFor changes the pacer's mark, so it must be called exactly once for each command handed
    // over.
    const uint32_t delay = FPacer.DelayFor(command);
    if (OnHandOver)
        OnHandOver(text, delay);
    return FClient->SendText(text, delay);
}

void TTCI::CWSpeed(int lettersPerMinute)
{
    // Rounds to the nearest word: 152 letters give 30, 153 give 31.
    AddCommandToTCI(QStringLiteral("CW_MACROS_SPEED:") + QString::number(qRound(lettersPerMinute / 5.0)), QString());
}

bool TTCI::SendSpot(const QString& spot)
{
    for (QChar c : spot) {
        // A ";" ends a TCI command, so one inside the spot would turn the rest of the text into a
        // command of its own.
        if (c == ';' || c.category() == QChar::Other_Control) {
            if (OnRefusedSpot)
                OnRefusedSpot(spot);
            else
                ReportFailure(TFailureKind::Refused, QStringLiteral("TCI spot refused (command characters): ") + TciSpotField(spot));
            return false;
        }
    }
    return AddCommandToTCI(QStringLiteral("SPOT:") + spot, QString());
}

void TTCI::Align(uint64_t hz)
{
    const TTCIData d = Data();
    // Protocol 1.4 itself takes the second branch; 1.5 is the first to take this one. In both, DDS
    // directly follows IF, itself a frequency command, so the pacer holds DDS back.
    if (TciProtocolAbove(d, 1, 4)) {
        AddCommandToTCI(QStringLiteral("IF"), QStringLiteral("0,0"));
        AddCommandToTCI(QStringLiteral("DDS"), QString::number(hz));
    } else {
        AddCommandToTCI(QStringLiteral("IF"), QStringLiteral("0,1"));
        AddCommandToTCI(QStringLiteral("DDS"), QString::number(int64_t(hz) - d.IFOffset0));
    }
}

void TTCI::SetFrequency(uint32_t param, uint64_t hz)
{
    // Only pmFreqB addresses channel 1; every other parameter sets channel 0. The setters leave
    // FData alone, and the snapshot changes when the server announces the new value.
    if (param == pmFreqB) {
        AddCommandToTCI(QStringLiteral("vfo"), QStringLiteral("1,") + QString::number(hz));
        return;
    }
    if (SetCenterPanorama && TCIHooks().InsertingSpot && TCIHooks().InsertingSpot()) {
        Align(hz);
        return;
    }
    AddCommandToTCI(QStringLiteral("VFO"), QStringLiteral("0,") + QString::number(hz));
}

void TTCI::SetMode(uint32_t modeBit)
{
    // MODULATION counts as a frequency command, so a frequency set straight after the mode is
    // delayed by up to 250 ms.
    AddCommandToTCI(QStringLiteral("MODULATION"), TciIntToMode(modeBit));
}

void TTCI::SetTx(bool on)
{
    AddCommandToTCI(QStringLiteral("trx"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TTCI::SetSplit(bool on)
{
    AddCommandToTCI(QStringLiteral("SPLIT_ENABLE"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TTCI::SetRit(bool on)
{
    AddCommandToTCI(QStringLiteral("RIT_ENABLE"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TTCI::SetXit(bool on)
{
    AddCommandToTCI(QStringLiteral("XIT_ENABLE"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

bool TTCI::SetSplitFreq(int64_t offset)
{
    const TTCIData d = Data();
    AddCommandToTCI(QStringLiteral("IF"), QStringLiteral("1,") + QString::number(offset + d.IFOffset0 + int64_t(d.DDS)));
    return true;
}

void TTCI::SendCustomCommand(const QByteArray& command)
{
    // An empty command would go out as a bare ";". Other text is sent without a receiver index, so
    // the caller must include one where the command needs it.
    if (!command.isEmpty())
        AddCommandToTCI(QString::fromLatin1(command), QString());
}

bool TTCI::SetTuneCarrier(bool on)
{
    // Needs at least 1.8. A new connection counts as 1.0 until PROTOCOL arrives, so the result is
    // false until then.
    if (!TciProtocolAbove(Data(), 1, 7))
        return false;
    AddCommandToTCI(QStringLiteral("TUNE"), on ? QStringLiteral("true") : QStringLiteral("false"));
    return true;
}
