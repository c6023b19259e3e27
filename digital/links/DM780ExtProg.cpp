/*
 * Receives DM780's logged QSOs over UDP and stores them in the open log. The constructor ties
 * OnRecvBufferSynch to ProcessDM780Messages, and Start gives its receiver to a new UDP server, so
 * each datagram travels from the server through that object to the log. A timer watches the
 * program's process meanwhile.
 */
#include "DM780ExtProg.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/imports/ImportRecord.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/net/UDPServer.h"
#include "Utils/settings/ZrIniFile.h"
#include <atomic>

namespace {
constexpr int kDM780DefaultPort = 13002;
}  // namespace

bool NoteDM780EntryPaneOnce()
{
    static std::atomic<bool> noted{false};
    // exchange sets the flag and returns its old value in one step, so just one caller sees false
    // even when two come at once.
    if (noted.exchange(true))
        return false;
    AddMessageLine(QStringLiteral("DM780: QSOs logged in DM780 are stored from its UDP messages; its \"Add Log Entry\" "
                                  "pane cannot be read on this system, so its fields do not reach QSO entry."),
                   false);
    return true;
}

TDM780_ExtProg::TDM780_ExtProg() : TExtProgData(epDM780)
{
    OnRecvBufferSynch = std::make_unique<TOnRecvBufferSynch>();
    OnRecvBufferSynch->OnProcessMessages = [this](const QByteArray& rawStr) { ProcessDM780Messages(rawStr); };
}

TDM780_ExtProg::~TDM780_ExtProg()
{
    // Taken down from the source inwards: the timer's callback uses this object, and the server
    // holds a receiver from OnRecvBufferSynch, so the server goes before it.
    if (WorkTimer)
        WorkTimer->stop();
    UDPServer.reset();
    OnRecvBufferSynch.reset();
}

void TDM780_ExtProg::ErrorDataFromDM780(int errorId, const QString& errorMsg)
{
    MSG(QStringLiteral("UDP Error connect to DM780 (%1): ").arg(errorId) + errorMsg, QStringLiteral("UDP Error!"),
        MB_OK | MB_ICONERROR, false);
}

void TDM780_ExtProg::Start()
{
    const TZrIniFile* ini = ExtProgMainIni();
    const TExtProgSettings s = ReadExtProgSettings(ini, Section());
    TExtProgData::Start(s.UseMode, s.RadioMode, s.CustomCATCommand, s.BeforeOpenCATCommand, s.AfterCloseCATCommand,
                        false, s.ViewName);
    const int port = ini ? ini->ReadInteger(Section(), QStringLiteral("Port"), kDM780DefaultPort, false) : kDM780DefaultPort;
    // 0 listens on every interface and 2 on Ethernet; 1 and any other value fall back to loopback.
    const TListenInterface listen = s.Interface == 0 ? liAny : s.Interface == 2 ? liEthernet : liLocalhost;
    UDPServer = std::make_unique<TUDPServer>(QString::number(port), listen);
    // Both handlers are set before start, so the first datagram already finds them.
    UDPServer->OnRecvBuffer = OnRecvBufferSynch->Receiver();
    UDPServer->OnError = [](TUDPServer*, int errorId, const QString& errorMsg) { ErrorDataFromDM780(errorId, errorMsg); };
    UDPServer->start();
    NoteDM780EntryPaneOnce();
    // Only the process watch is left of the window reading.
    RunWorkTimer(100, [this] { return CheckPID(); });
}

uint16_t TDM780_ExtProg::BoundPort() const { return UDPServer ? UDPServer->BoundPort() : 0; }

int TDM780_ExtProg::ProcessDM780Messages(const QByteArray& rawStr)
{
    TLogDataModule* module = LogModule();
    if (!module)
        return 0;
    // Dupes are left out and bad records told in the messages window.
    const int stored = StoreReceivedADIF(*module, rawStr);
    // A datagram that stored nothing, such as one with only dupes, causes no refresh.
    if (stored > 0 && module->LogDataSet && module->LogDataSet->Active())
        module->RefreshGridForm(true);
    return stored;
}
