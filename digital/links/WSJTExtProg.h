#pragma once
// The link to WSJT-X, JTDX and MSHV over the WSJT-X UDP protocol.
#include "digital/ExtProgData.h"
#include "WSJTMessages.h"
#include <QHostAddress>
#include <memory>

class TUDPServer;
class TOnRecvBufferSynch;

class TWSJT_ExtProg : public TExtProgData {
public:
    explicit TWSJT_ExtProg(uint8_t kind);
    ~TWSJT_ExtProg() override;

    // Opens the UDP receiver with the section's settings.
    void BeforeRunExtProg() override;
    void Start();
    void HaltTx();
    // Sends a datagram to the peer whose Id is current.
    void SendToPeer(const QByteArray& datagram);
    // One received datagram (main thread), with its sender.
    void HandleDatagram(const QByteArray& datagram, const QHostAddress& from = QHostAddress(), uint16_t fromPort = 0);

    bool Activated() const { return FActivated; }
    void SetActivated(bool value);
    uint16_t BoundPort() const;

    bool RebroadcastUDP = false;
    QString RebroadcastUDPIP;
    int RebroadcastUDPPort = 2238;
    int32_t Rx_DeltaFreq = 0, Tx_DeltaFreq = 0;
    QByteArray Id;
    QString MyCall, SelectedDXCall;
    // The peer that sent the current Id.
    QHostAddress PeerAddress;
    uint16_t PeerPort = 0;
    // How a failure while handling a datagram is shown; default an error box
    // "DataFromWSJT error!".
    std::function<void(const QString& text)> OnHandlingError;

private:
    void HandleStatus(const QByteArray& datagram);
    void HandleDecode(const QByteArray& datagram);
    void HandleQSOLogged(const QByteArray& datagram);
    void TakeId(const QByteArray& id, const QHostAddress& from, uint16_t fromPort);
    QString FSection;
    bool FActivated = false;
    QHostAddress FFrom;
    uint16_t FFromPort = 0;
    std::unique_ptr<TOnRecvBufferSynch> OnRecvBufferSynch;
    std::unique_ptr<TUDPServer> UDPServer;
};

// Decode passes shared by the WSJT-X family links.
struct TWSJTDecodePasses {
    bool WasDecoding = false;
    int DecodePassCount = 1;
    uint32_t LastDecodeStartTick = 0;
};
TWSJTDecodePasses& WSJTDecodePasses();
// The millisecond tick the passes use; tests give their own.
// Seam. Empty: a monotonic clock.
void SetWSJTTickSource(std::function<uint32_t()> tick);

// The active link when it is a WSJT-X family link; null otherwise.
TWSJT_ExtProg* ActiveWSJTLink();
