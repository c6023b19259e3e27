#pragma once
// The link to DM780: the QSOs it logs arrive as ADIF records in UDP
// datagrams and are stored in the active log. Its log-entry pane is
// another program's windows and cannot be read from here.
#include "digital/ExtProgData.h"
#include <memory>

class TUDPServer;
class TOnRecvBufferSynch;

class TDM780_ExtProg : public TExtProgData {
public:
    TDM780_ExtProg();
    ~TDM780_ExtProg() override;

    // Reads section "DM780", starts the base link and the UDP receiver
    // (Port, default 13002; Interface, default 1, loopback).
    void Start();
    // One received datagram (main thread): its records stored as new QSOs,
    // each once (a QSO the log already holds is not stored again); when any
    // was stored the log view is reopened and the log network told to
    // refresh, once per datagram. The QSOs stored.
    int ProcessDM780Messages(const QByteArray& rawStr);
    // "UDP Error connect to DM780 (<id>): <text>", queued without waiting.
    static void ErrorDataFromDM780(int errorId, const QString& errorMsg);

    uint16_t BoundPort() const;

private:
    std::unique_ptr<TOnRecvBufferSynch> OnRecvBufferSynch;
    std::unique_ptr<TUDPServer> UDPServer;
};

// The note on DM780's entry pane, once per program run: true when it is
// added now to the messages window.
bool NoteDM780EntryPaneOnce();
