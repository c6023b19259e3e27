#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TZrIniFile;
class TLogDataModule;
class TLogNetReceiver;
class TLogNetSendThread;
struct TLogNetSendFailures;

// One station the log network's messages go to.
struct TLogNetworkClient {
    QString Address;  // IP address or host name; empty: broadcast
    int32_t Port = 0;
    bool CommonBase = false;  // that station works on the same log database
    bool operator==(const TLogNetworkClient&) const = default;
};
using TLogNetworkClients = std::vector<TLogNetworkClient>;

// DATA/NetClients.txt under the data folder (which ends in "/").
QString NetClientsFileName(const QString& dataFolder);
// One station per line: address;port;flag ("True"/"False", "1"/"0"). A line
// without exactly three fields, or whose port or flag cannot be read, is
// skipped.
TLogNetworkClients ParseNetClients(const QString& text);
QString FormatNetClients(const TLogNetworkClients& clients);
TLogNetworkClients ReadNetClientsFile(const QString& fileName);  // none: empty
// Writes the list whole, or deletes the file when the list is empty; throws
// EZrException when the file cannot be written or deleted.
void WriteNetClientsFile(const QString& fileName, const TLogNetworkClients& clients);

// One datagram: the tag "Kavro", the common-base flag, the type and, when
// not empty, the text.
QByteArray BuildLogNetDatagram(int32_t commonBase, int32_t messageType, const QByteArray& text);

// The listener keys of section Network of the main settings file.
struct TLogNetListenSettings {
    bool GetMessages = false;
    uint16_t GetPort = 3700;
    int Interface = 1;  // this computer only unless the operator chose another
    QStringList AllowedHosts;  // beside the station list: addresses and subnets
};
TLogNetListenSettings ReadLogNetListenSettings(const TZrIniFile& mainIni);

// The station list and the listener, from LoadLogNetwork to FreeLogNetwork.
class TLogNetwork {
public:
    TLogNetwork();
    ~TLogNetwork();  // FreeLogNetwork

    // Frees what runs, reads the station list of `dataFolder` and, with
    // Network/GetMessages, starts the receiver; received QSOs are stored in
    // `module` and its log view refreshed (null: neither).
    void LoadLogNetwork(const TZrIniFile& mainIni, const QString& dataFolder, TLogDataModule* module);
    // Ends the receiver and the senders still running; empties the list.
    void FreeLogNetwork();
    // Sends in a worker thread of its own over a copy of the list; returns
    // at once. Type 2 goes only to the common-base stations.
    void SendLogNetworkMessage(uint8_t messageType, const QByteArray& messageStr);

    const TLogNetworkClients& Clients() const { return FClients; }
    TLogNetReceiver* Receiver() const { return FReceiver.get(); }
    // Waits (ms) for the senders under way; true when all have ended.
    bool WaitForSenders(int timeoutMs);

    // A station that could not be reached: shown once (without waiting)
    // until a send to it works again. Called on a sender thread.
    std::function<void(const QString& text)> OnSendError;

private:
    void PurgeFinishedSenders();
    TLogNetworkClients FClients;
    std::unique_ptr<TLogNetReceiver> FReceiver;
    std::shared_ptr<TLogNetSendFailures> FFailures;
    std::vector<std::unique_ptr<TLogNetSendThread>> FSenders;
};

// The program's one log network.
TLogNetwork& LogNetwork();

// Fills LogHooks().SendLogNetworkMessage and MainFormHooks().StartLogNetwork
// and CloseLogNetwork over LogNetwork() and the main window's settings, data
// folder and log data module. Called once by main().
void InstallLogNetworkLink();

struct TLogListener;
// The log network after a stored or deleted row, a step of the log's
// follow-up: a new QSO goes out as type 3 with its ADIF record (nothing
// when it has none), every other post as a refresh.
TLogListener LogNetworkFollowUp();
