#pragma once
// Engine 3: SDC, an outside modem program with a TCP record interface on
// this computer (127.0.0.1, [DigitalSetup] SDCPort of the view file,
// default 40100). A record is a key, optionally ":" and arguments
// separated by ",", ended by ";" (8-bit text, keys without regard to case).
// Whatever serves these records works (SDC under Wine, for one). The engine
// reconnects every 500 ms while it is on; SDC keys the radio itself.
#include "digital/window/DigitalEngine.h"
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QTimer;
class TTCPClient;

// One record: its key in upper case and its first argument as sent.
struct TSDCRecord {
    QByteArray Key;
    QString Arg;
    bool operator==(const TSDCRecord&) const = default;
};

// SDC's records from a byte stream: a record ends at ";" (or a line end)
// and may come in pieces; the rest waits for the next block. A rest longer
// than MaxRecord without its end is no record and is dropped.
class TSDCRecordReader {
public:
    static constexpr qsizetype MaxRecord = 4096;
    QList<TSDCRecord> Feed(const QByteArray& block);
    void Clear() { FRest.clear(); }

private:
    QByteArray FRest;
};

// "key:value;", or "key;" for an empty value, as 8-bit text.
QByteArray SDCRecordBytes(const QString& key, const QString& value);

class TSDCEngine : public TDigitalEngine {
public:
    static constexpr int DefaultPort = 40100;
    static constexpr int ReconnectMs = 500;

    explicit TSDCEngine(TDigitalEngineHost& host);
    ~TSDCEngine() override;

    TEngineType Type() const override { return etSDC; }
    bool Start(QString& why) override;
    void Stop() override;
    void TX() override;
    void RX() override;
    void RX_Now() override;
    void TX_Tone(int timeMs) override { (void)timeMs; }
    // The last "OFFSET" SDC sent (0 after the start).
    int Carrier() override;
    void ModeSubMode(QString& mode, QString& subMode) const override;
    bool UsesMixers() const override { return false; }

    // Sends "key:value;" ("key;" for an empty value); nothing without a client.
    void SendSDCRecord(const QString& key, const QString& value);
    // The client's receive handler (its thread): a block of bytes. A record
    // split across blocks is joined with its rest.
    void SDCSocketData(const QByteArray& block);
    bool Connected() const;

private:
    void ReconnectTimerTimer();
    void ProcessRecord(const TSDCRecord& record);
    // Runs on the main thread later, unless another client came meanwhile.
    void OnMainThread(int generation, std::function<void()> proc);

    TDigitalEngineHost& FHost;
    std::unique_ptr<QObject> FContext;   // main-thread target of the client's hand-offs
    std::unique_ptr<QTimer> FReconnectTimer;
    std::unique_ptr<TTCPClient> FClient;
    int FPort = DefaultPort;             // read at the start
    std::atomic<int> FGeneration{0};     // the client the hand-offs belong to
    TSDCRecordReader FReader;            // the client thread's
    mutable QMutex FLock;                // guards the three below
    QString FMode, FSubMode;
    int FOffset = 0;
};
