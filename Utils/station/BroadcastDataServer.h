#pragma once
#include "Utils/db/QSOValues.h"
#include "Utils/net/UDPServer.h"
#include <QByteArray>
#include <QFlags>
#include <QHostAddress>  // held by value in the allow list
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TZrIniFile;

// The broadcast receiver: other programs drive the logbook with UDP
// datagrams of the contest-logger broadcast format ("RadioInfo",
// "contactinfo", "lookupinfo", "spot") and with ADIF records, bare or in a
// "<command:3>Log<parameters:" wrapper.

enum TBroadcastDataType {
    bstRadio_N1MM = 1,    // "RadioInfo"
    bstContact_N1MM = 2,  // "contactinfo" and "lookupinfo"
    bstSpots_N1MM = 4,    // "spot"
    bstContact_ADIF = 8,  // ADIF records
};
Q_DECLARE_FLAGS(TAcceptBroadcastData, TBroadcastDataType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAcceptBroadcastData)

// What the receiver drives: the active radio, the QSO entry window, the
// log data set, the spot machinery and the ADIF import. The program
// implements it over its own objects; all calls come on the main thread.
// Seam. Empty: null: datagrams are ignored.
class TBroadcastDataTargets {
public:
    virtual ~TBroadcastDataTargets() = default;
    // The active radio.
    virtual int64_t ActiveTrxTxFreq() = 0;  // Hz
    virtual void SetActiveTrxTxFreq(int64_t hz) = 0;
    virtual void SetActiveTrxMode(const QString& mode, int64_t atFreqHz) = 0;
    // The QSO entry window (a look-up needs it; a contact does not).
    virtual bool QSOEntryExists() = 0;
    virtual void SetQSOEntryCall(const QString& call) = 0;  // into CallEdit: the usual look-up follows
    // A new QSO with these values, stored through the log's one way in
    // (TLogDataModule::AppendQSO). A failure is an exception and leaves
    // nothing stored.
    virtual void AppendQSO(const TQSOValues& values) = 0;
    // The spot machinery's InsertToSpot.
    virtual void InsertToSpot(const QString& call, const QString& mode, uint64_t freqHz, const QString& spotterCall,
                              const QString& info, uint8_t source) = 0;
    // ParseADIFBuffer with ImportRecordToLog over the record's bytes as
    // received (exchange/imports/ImportRecord.h: ImportADIFBufferToLog); the QSOs
    // stored.
    virtual int ImportADIFBuffer(const QByteArray& buffer) = 0;
    virtual void RefreshGridForm() = 0;
};

// Senders a receiver takes datagrams from: addresses ("192.168.1.20",
// "::1") and subnets ("192.168.1.0/24"); no entries: every sender. An
// entry that is neither admits nobody, so a mistyped list never opens the
// receiver to everyone.
class TBroadcastAllowList {
public:
    TBroadcastAllowList() = default;
    explicit TBroadcastAllowList(const QStringList& entries);
    bool IsEmpty() const { return FSubnets.isEmpty() && FInvalid.isEmpty(); }
    bool Allows(const QHostAddress& sender) const;
    QStringList Invalid() const { return FInvalid; }  // entries that are neither

private:
    QList<QPair<QHostAddress, int>> FSubnets;
    QStringList FInvalid;
};

// The receive keys of section BroadcastData.
struct TBroadcastReceiveSettings {
    TAcceptBroadcastData Accept;
    uint16_t Port = 12060;
    TListenInterface ListenInterface = liLocalhost;
    QStringList AllowedHosts;
};
// Radio_Receive_N1MM, Contact_Receive_N1MM, Spot_Receive_N1MM,
// Contact_Receive_ADIF (off), Receive_Port (12060),
// Receive_ListenInterface (1: this computer only, unless the user chose
// another interface) and Receive_AllowedHosts (comma-separated; empty: any).
TBroadcastReceiveSettings ReadBroadcastReceiveSettings(const TZrIniFile& ini);

// Shows its own boxes for a UDP error of the receiver and for a contact
// it could not store.
class TBroadcastDataServer {
public:
    // Starts the receiver on the port (0: any free port, for tests).
    TBroadcastDataServer(TAcceptBroadcastData acceptBroadcastData, uint16_t port, TListenInterface listenInterface,
                         TBroadcastDataTargets* targets, const QStringList& allowedHosts = {});
    ~TBroadcastDataServer();
    TBroadcastDataServer(const TBroadcastDataServer&) = delete;
    TBroadcastDataServer& operator=(const TBroadcastDataServer&) = delete;

    // Handles one datagram (main thread).
    void ProcessBroadcastMessages(const QByteArray& rawStr);
    // The receiver has ended after a socket error.
    void SocketTerminate(TUDPServer* sender);
    bool IsReceiving() const { return FServer && !FServerEnded.load(); }
    uint16_t BoundPort() const { return FServer ? FServer->BoundPort() : 0; }
    TAcceptBroadcastData AcceptBroadcastData() const { return FAcceptBroadcastData; }

private:
    bool ProcessRadio(const QString& text);
    void ProcessContact(const QString& text);
    bool ProcessSpot(const QString& text);  // false: the datagram's handling ends
    void ProcessADIF(const QByteArray& raw);
    void StoreContact(const QString& contact);

    std::unique_ptr<TOnRecvBufferSynch> OnRecvBufferSynch;
    std::unique_ptr<TUDPServer> FServer;
    std::atomic<bool> FServerEnded{false};
    TAcceptBroadcastData FAcceptBroadcastData;
    TBroadcastDataTargets* FTargets;
    std::shared_ptr<const TBroadcastAllowList> FAllowList;
};
