/*
 * Runs digital modes through a separate program on the same machine, exchanging short text records
 * over TCP. A timer creates the client; the client's thread cuts incoming blocks into records and
 * acts on each one. Received text goes straight to the host's string, while status, radio and
 * transmit work is passed to the main thread. FLock guards the mode, submode and offset shared by
 * both sides. Each connection has a generation number, so calls queued by an ended one are
 * dropped, and the end of a connection starts the timer again.
 */
#include "SDCEngine.h"
#include "Utils/core/ThreadsafeString.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/TCPClient.h"
#include "Utils/settings/ZrIniFile.h"
#include <QMutexLocker>
#include <QObject>
#include <QTimer>

namespace {
const QString kSDCNotConnected = QStringLiteral("SDC: not connected");

bool isSDCRecordEnd(char c) { return c == ';' || c == '\r' || c == '\n'; }
}  // namespace

// A TCP block can end anywhere, so the unfinished tail waits in FRest. "RX_CHAR:6" returns
// nothing; a following "5;AFC" returns RX_CHAR with 65 and keeps "AFC".
QList<TSDCRecord> TSDCRecordReader::Feed(const QByteArray& block)
{
    QList<TSDCRecord> records;
    FRest += block;
    qsizetype start = 0;
    for (qsizetype i = 0; i < FRest.size(); ++i) {
        if (!isSDCRecordEnd(FRest.at(i)))
            continue;
        const QByteArray record = FRest.mid(start, i - start);
        start = i + 1;
        // Skips the empty piece between two end marks, as in "\r\n" or ";\r".
        if (record.trimmed().isEmpty())
            continue;
        const qsizetype colon = record.indexOf(':');
        TSDCRecord r;
        r.Key = (colon < 0 ? record : record.left(colon)).trimmed().toUpper();
        // Only the first colon splits, and the argument stops at the first comma: "OFFSET:1500,2"
        // gives 1500. A record without a colon has an empty argument.
        if (colon >= 0)
            r.Arg = AnsiToString(record.mid(colon + 1)).section(QLatin1Char(','), 0, 0);
        records << r;
    }
    // Removed once, after the loop, because start and i are positions in the uncut buffer.
    FRest.remove(0, start);
    // Limits the memory held when no end mark arrives. The complete records of this block are
    // already in the result.
    if (FRest.size() > MaxRecord)
        FRest.clear();
    return records;
}

// An empty value leaves out the colon: "TX_STOP;" against "TERMINAL:1;".
QByteArray SDCRecordBytes(const QString& key, const QString& value)
{
    return StringToAnsi(value.isEmpty() ? key + QLatin1Char(';') : key + QLatin1Char(':') + value + QLatin1Char(';'));
}

// FContext is the receiver of the queued calls, so they run in the thread that created the engine
// and are discarded once it is destroyed.
TSDCEngine::TSDCEngine(TDigitalEngineHost& host) : FHost(host), FContext(std::make_unique<QObject>()) {}

TSDCEngine::~TSDCEngine() { Stop(); }

// Does not wait for a connection and always succeeds: the first attempt comes when the timer
// fires, after ReconnectMs.
bool TSDCEngine::Start(QString& why)
{
    (void)why;
    Stop();
    {
        QMutexLocker l(&FLock);
        FMode.clear();
        FSubMode.clear();
        FOffset = 0;
    }
    const auto readPort = [](const TZrIniFile& ini) {
        return ini.ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("SDCPort"), DefaultPort);
    };
    FPort = FHost.ViewIni() ? readPort(*FHost.ViewIni()) : readPort(TZrIniFile(FHost.ViewFileName()));
    FReconnectTimer = std::make_unique<QTimer>();
    FReconnectTimer->setInterval(ReconnectMs);
    QObject::connect(FReconnectTimer.get(), &QTimer::timeout, FContext.get(), [this] { ReconnectTimerTimer(); });
    FReconnectTimer->start();
    FHost.SetStatusText(1, kSDCNotConnected);
    return true;
}

// The number goes up before the client is freed, so a thread-end call queued during the freeing no
// longer matches.
void TSDCEngine::Stop()
{
    ++FGeneration;  // what the old client still hands over is dropped
    FReconnectTimer.reset();
    FClient.reset();
}

// The generation is compared when the call runs, not when it is queued, since a stop or a new
// connection may come in between.
void TSDCEngine::OnMainThread(int generation, std::function<void()> proc)
{
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, generation, proc = std::move(proc)] {
            if (generation == FGeneration)
                proc();
        },
        Qt::QueuedConnection);
}

// Keeps to one client at a time. While the old one is connected the timer stays off, and its
// OnTerminate starts it again.
void TSDCEngine::ReconnectTimerTimer()
{
    FReconnectTimer->stop();
    if (!FreeFinishedThread(FClient)) {
        // Still connecting, or ending after its thread-end hook: look again.
        if (!FClient->Connected())
            FReconnectTimer->start();
        return;
    }
    const int generation = ++FGeneration;
    FReader.Clear();  // the ended connection's unfinished record
    FClient = std::make_unique<TTCPClient>(QStringLiteral("127.0.0.1"), QString::number(FPort));
    FClient->OnRecvBuffer = [this](TTCPClient*, const QByteArray& block) { SDCSocketData(block); };
    // Both run on the client thread: the timer is switched on the main thread.
    FClient->OnAfterConnect = [this, generation](TTCPClient*) {
        OnMainThread(generation, [this] {
            if (FReconnectTimer)
                FReconnectTimer->stop();
            // The submode is copied and the lock released before the host is called, so the host
            // may ask the engine for its mode.
            QMutexLocker l(&FLock);
            const QString subMode = FSubMode;
            l.unlock();
            FHost.SetStatusText(1, subMode);
        });
    };
    FClient->OnTerminate = [this, generation](TTCPClient*) {
        OnMainThread(generation, [this] {
            FHost.SetStatusText(1, kSDCNotConnected);
            if (FReconnectTimer)
                FReconnectTimer->start();
        });
    };
    // Started last, since the thread may call the hooks at once.
    FClient->start();
}

bool TSDCEngine::Connected() const { return FClient && FClient->Connected(); }

// Without a client the record is dropped silently.
void TSDCEngine::SendSDCRecord(const QString& key, const QString& value)
{
    if (FClient)
        FClient->SendStr(SDCRecordBytes(key, value));
}

void TSDCEngine::SDCSocketData(const QByteArray& block)
{
    for (const TSDCRecord& r : FReader.Feed(block))
        ProcessRecord(r);
}

void TSDCEngine::ProcessRecord(const TSDCRecord& record)
{
    const QByteArray& key = record.Key;
    const QString& arg = record.Arg;
    QThread* const self = QThread::currentThread();
    const auto onMain = [self](const TThreadProcedure& proc) { TThreadHelper::SynchronizeIfWorking(self, proc); };

    if (key == "RX_CHAR" || key == "TX_CHAR") {
        if (arg == QLatin1String("13")) {
            FHost.ReceivedStr().Add(QStringLiteral("\n"));
        } else {
            // Characters arrive as decimal codes, and only the low byte counts: 65 and 321 both
            // give "A". Code 0 adds nothing.
            const int code = StrToIntDigitsOnly(arg) & 0xFF;
            if (code != 0)
                FHost.ReceivedStr().Add(AnsiToString(QByteArray(1, char(code))));
        }
    } else if (key == "DX_TX") {
        if (arg == QLatin1String("1"))
            FHost.ReceivedStr().Add(QStringLiteral("\n"));
    } else if (key == "TX_EMPTY") {
        // Each request is answered with one character. A null character means the text is used up,
        // and TERMINAL 0 is sent instead.
        onMain([this] {
            const QChar c = FHost.GetNextTxChar();
            if (c != QChar(0))
                SendSDCRecord(QStringLiteral("DIGI_MSG"), QString(c));
            else
                SendSDCRecord(QStringLiteral("TERMINAL"), QStringLiteral("0"));
        });
    } else if (key == "DIGI_MODE") {
        {
            // Every mode not starting with RTTY counts as PSK: "BPSK31" gives PSK with submode
            // BPSK31. The lock ends before the host is called, as the host may read these fields.
            QMutexLocker l(&FLock);
            FMode = arg.startsWith(QLatin1String("RTTY")) ? QStringLiteral("RTTY") : QStringLiteral("PSK");
            FSubMode = arg;
        }
        onMain([this] { FHost.SetTrxDigitalMode(); });
    } else if (key == "TX_STATUS") {
        FHost.ReceivedStr().Add(QStringLiteral("\n"));
        // Only "0" means receive; any other argument, even an empty one, shows TX.
        const bool rx = arg == QLatin1String("0");
        onMain([this, rx] {
            FHost.SetStatusText(6, rx ? QStringLiteral("RX") : QStringLiteral("TX"));
            if (rx)
                FHost.DoAfterRX();
        });
    } else if (key == "AFC" || key == "NET") {
        const int panel = key == "AFC" ? 7 : 8;
        const QString text = (arg == QLatin1String("1") ? QStringLiteral("*") : QString()) + QString::fromLatin1(key);
        onMain([this, panel, text] { FHost.SetStatusText(panel, text); });
    } else if (key == "OFFSET") {
        int32_t offset = 0;
        // An argument that is not a number counts as offset 0, which is also passed to the radio.
        if (!TryStrToInt(arg, offset))
            offset = 0;
        {
            QMutexLocker l(&FLock);
            FOffset = offset;
        }
        // The radio follows SDC's carrier at once, not only at the next activation.
        onMain([this, offset] { FHost.SetRadioCarrierFreq(offset); });
    }
    // "RX_SN" and every other key: nothing.
}

int TSDCEngine::Carrier()
{
    QMutexLocker l(&FLock);
    return FOffset;
}

// Both texts are copied under one lock, so they belong to the same DIGI_MODE record. They are
// empty from Start until the first one arrives.
void TSDCEngine::ModeSubMode(QString& mode, QString& subMode) const
{
    QMutexLocker l(&FLock);
    mode = FMode;
    subMode = FSubMode;
}

// The delay goes first so that it is known before transmission is switched on.
void TSDCEngine::TX()
{
    SendSDCRecord(QStringLiteral("SET_TXDELAY"), QString::number(FHost.TxDelayMs()));
    SendSDCRecord(QStringLiteral("TERMINAL"), QStringLiteral("1"));
}

void TSDCEngine::RX() { SendSDCRecord(QStringLiteral("TX_STATUS"), QStringLiteral("0")); }

// Clears the host's transmit flag at once, whereas RX only sends its request. DoAfterRX follows in
// both cases only when a TX_STATUS 0 record comes in.
void TSDCEngine::RX_Now()
{
    SendSDCRecord(QStringLiteral("TX_STOP"), QString());
    FHost.SetTxOn(false);
}
