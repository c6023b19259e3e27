/*
 * Links the logger to a program of the WSJT-X family over UDP. BeforeRunExtProg opens the server,
 * which packs each datagram with its sender into a queue; the queue's handler unpacks it and
 * HandleDatagram dispatches on the message type. A Status sets frequency, mode and calls, a Decode
 * feeds the decodes window, and QSO Logged is stored in the log. Messages build on each other: a
 * Decode is parsed with the own call from the last Status, and a logged QSO lacking frequency or
 * mode takes them from the link. Replies go to the peer that supplied the current Id.
 */
#include "WSJTExtProg.h"
#include "JTActiveCalls.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/save/QSOEntrySave.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/UDPServer.h"
#include "Utils/net/Utils_QtDataStream.h"
#include "Utils/settings/ZrIniFile.h"
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

namespace {
// Replaceable clock for the decode pass timing; while it is empty, nowTick uses its own timer.
std::function<uint32_t()>& tickSource()
{
    static std::function<uint32_t()> tick;
    return tick;
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Callers must compare by unsigned
// subtraction: from 4294967000 to 500 it still gives 796.
uint32_t nowTick()
{
    if (tickSource())
        return tickSource()();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return static_cast<uint32_t>(clock.elapsed());
}

// A datagram and its sender travel through the hand-off queue together.
QByteArray envelope(const QByteArray& datagram, const QHostAddress& from, uint16_t port)
{
    // The datagram comes last and without a length of its own, as it simply fills the rest.
    // openEnvelope reads the parts in this same order.
    QByteArray e;
    WriteQtByteArray(e, from.toString().toLatin1());
    WriteQtUInt32(e, port);
    e.append(datagram);
    return e;
}

void openEnvelope(const QByteArray& e, QByteArray& datagram, QHostAddress& from, uint16_t& port)
{
    QByteArray address;
    uint32_t p = 0;
    // Each read returns the position where the next part starts; a position beyond the end yields
    // an empty datagram.
    qsizetype pos = ReadQtByteArray(e, 0, address);
    pos = ReadQtUInt32(e, pos, p);
    from = QHostAddress(QString::fromLatin1(address));
    port = static_cast<uint16_t>(p);
    datagram = pos <= e.size() ? e.mid(pos) : QByteArray();
}
}  // namespace

// Kept outside the link object, so the pass count and the last decoding state carry over from one
// link to the next.
TWSJTDecodePasses& WSJTDecodePasses()
{
    static TWSJTDecodePasses passes;
    return passes;
}

void SetWSJTTickSource(std::function<uint32_t()> tick) { tickSource() = std::move(tick); }

// The cast is unchecked and rests on every kind that IsWSJTFamily accepts being created as this
// class.
TWSJT_ExtProg* ActiveWSJTLink()
{
    TExtProgData* link = ActiveExtProg();
    return link && IsWSJTFamily(link->ExtProgram()) ? static_cast<TWSJT_ExtProg*>(link) : nullptr;
}

TWSJT_ExtProg::TWSJT_ExtProg(uint8_t kind) : TExtProgData(kind), FSection(ExtProgSectionName(kind))
{
    OnRecvBufferSynch = std::make_unique<TOnRecvBufferSynch>();
    OnRecvBufferSynch->OnProcessMessages = [this](const QByteArray& e) {
        QByteArray datagram;
        QHostAddress from;
        uint16_t port = 0;
        openEnvelope(e, datagram, from, port);
        HandleDatagram(datagram, from, port);
    };
}

TWSJT_ExtProg::~TWSJT_ExtProg()
{
    if (WorkTimer)
        WorkTimer->stop();
    // The server goes before the queue, because its receive callback holds a plain pointer to the
    // queue.
    UDPServer.reset();
    OnRecvBufferSynch.reset();
}

void TWSJT_ExtProg::BeforeRunExtProg()
{
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), FSection);
    RebroadcastUDP = s.RebroadcastUDP;
    RebroadcastUDPIP = s.RebroadcastUDPIP;
    RebroadcastUDPPort = s.RebroadcastUDPPort;
    // 0 listens on any interface and 2 on Ethernet; every other value falls back to localhost.
    const TListenInterface listen = s.Interface == 0 ? liAny : s.Interface == 2 ? liEthernet : liLocalhost;
    UDPServer = std::make_unique<TUDPServer>(QString::number(s.Port), listen, s.MulticastUDP, s.MulticastUDPIP);
    TOnRecvBufferSynch* queue = OnRecvBufferSynch.get();
    // Only the queue is captured: the callback touches no link state, and the message is handled
    // when the queue delivers it.
    UDPServer->OnRecvDatagram = [queue](TUDPServer* sender, const QByteArray& datagram, const QHostAddress& from,
                                        uint16_t port) {
        if (!datagram.isEmpty())
            queue->OnRecvBuffer(sender, envelope(datagram, from, port));
    };
    UDPServer->OnError = [](TUDPServer*, int errorId, const QString& errorMsg) {
        MSG(QStringLiteral("UDP Error connect to WSJT-X/JTDX/MSHV (%1): ").arg(errorId) + errorMsg,
            QStringLiteral("UDP Error!"), MB_OK | MB_ICONERROR, true);
    };
    // Started only once both callbacks are set, so an early error or datagram finds its handler.
    UDPServer->start();
}

uint16_t TWSJT_ExtProg::BoundPort() const { return UDPServer ? UDPServer->BoundPort() : 0; }

void TWSJT_ExtProg::Start()
{
    const TExtProgSettings s = ReadExtProgSettings(ExtProgMainIni(), FSection);
    TExtProgData::Start(s.UseMode, s.RadioMode, s.CustomCATCommand, s.BeforeOpenCATCommand, s.AfterCloseCATCommand,
                        s.UseFreq, s.ViewName);
    // Audio offsets of an earlier run must not count towards a QSO logged before the first Status.
    Rx_DeltaFreq = 0;
    Tx_DeltaFreq = 0;
    // The 100 ms tick only watches the process; datagrams do not wait for it.
    RunWorkTimer(100, [this] { return CheckPID(); });
}

void TWSJT_ExtProg::SetActivated(bool value)
{
    FActivated = value;
    if (TJTActiveCallsForm* form = JTActiveCallsForm())
        form->setWindowTitle(QStringLiteral("Activated!"));
}

void TWSJT_ExtProg::SendToPeer(const QByteArray& datagram)
{
    if (!UDPServer)
        return;
    // Replies go to the peer that sent the current Id, not to whoever sent last.
    if (!PeerAddress.isNull() && PeerPort != 0)
        UDPServer->SendTo(PeerAddress, PeerPort, datagram);
}

void TWSJT_ExtProg::HaltTx()
{
    if (UDPServer)
        SendToPeer(BuildWSJTHaltTx(Id));
}

// Id and address change together, so a reply carries the Id that its receiver used itself.
void TWSJT_ExtProg::TakeId(const QByteArray& id, const QHostAddress& from, uint16_t fromPort)
{
    Id = id;
    PeerAddress = from;
    PeerPort = fromPort;
}

void TWSJT_ExtProg::HandleDatagram(const QByteArray& datagram, const QHostAddress& from, uint16_t fromPort)
{
    // A negative type drops the datagram before it is passed on or its sender noted.
    const int64_t type = WSJTMessageType(datagram);
    if (type < 0)
        return;
    // Only noted here. The handlers make this sender the peer once they have read an Id from its
    // message.
    FFrom = from;
    FFromPort = fromPort;
    // Passed on unchanged and before handling, so an error in a handler does not hold it back.
    // Heartbeats are left out.
    if (type != wsjtHeartbeat && RebroadcastUDP) {
        try {
            SendUDPString(RebroadcastUDPIP, static_cast<uint16_t>(RebroadcastUDPPort), datagram);
        } catch (const std::exception&) {
            // A pass-on that fails does not keep the datagram from being handled.
        }
    }
    try {
        switch (type) {
        case wsjtHeartbeat:
            // A heartbeat supplies no Id itself: until a Status, Decode or QSO Logged message has,
            // it goes unanswered.
            if (!Id.isEmpty())
                SendToPeer(BuildWSJTHeartbeat(Id));
            SetActivated(true);
            break;
        case wsjtStatus:
            HandleStatus(datagram);
            break;
        case wsjtDecode:
            HandleDecode(datagram);
            break;
        case wsjtClear:
            if (TJTActiveCallsForm* form = JTActiveCallsForm())
                form->ClearTable();
            break;
        case wsjtQSOLogged:
            HandleQSOLogged(datagram);
            break;
        default:
            // Logged ADIF (12) repeats the QSO Logged message of the same QSO: stored once, from 5.
            break;
        }
    } catch (const std::exception& e) {
        // Errors from the handlers, such as the one for no open log, end here and do not reach the
        // queue. With OnHandlingError set, the text goes there instead of into a message box.
        const QString text = QString::fromUtf8(e.what());
        if (OnHandlingError)
            OnHandlingError(text);
        else
            MSG(text, QStringLiteral("DataFromWSJT error!"), MB_OK | MB_ICONERROR);
    }
}

void TWSJT_ExtProg::HandleStatus(const QByteArray& datagram)
{
    TWSJTData_Status s;
    const TWSJTReadResult r = ReadWSJTStatus(datagram, s);
    // A Status cut short still identifies its sender as long as the first field was read.
    if (r.Fields >= 1)
        TakeId(s.Id, FFrom, FFromPort);
    TJTActiveCallsForm* form = JTActiveCallsForm();
    // Seven fields are enough for the transmit flags, so the window follows them even when the
    // rest of the message is missing and nothing else is taken.
    if (form && r.Fields >= 7) {
        form->Transmitting = s.Transmitting;
        form->SetTxEnabled(s.Tx_Enabled);
    }
    if (!r.Complete)
        return;
    SetFreq(s.Dial_Frequency);
    Rx_DeltaFreq = s.Rx_DF;
    Tx_DeltaFreq = s.Tx_DF;
    SetMode(WSJTText(s.Tx_Mode));
    MyCall = WSJTText(s.DE_call);
    SelectedDXCall = WSJTText(s.DX_call);
    // QSO entry gets call, report and locator; another window holding the current call gets the
    // call alone.
    if (ActiveCallOwner(TActiveCallOwnerKind::QSOEntry)) {
        SetCall_QSOEntry(SelectedDXCall, false);
        SetRSTS_QSOEntry(FormatReport(WSJTText(s.Report)));
        SetLocator_QSOEntry(WSJTText(s.DX_grid));
    } else if (ActiveCall()) {
        ActiveCall()->SetQSOEntryCall(TakenCall(SelectedDXCall));
    }
    if (!form)
        return;
    if (s.Transmitting) {
        // The order decides the text: no DX call means CQ, and an auto call outranks auto answer.
        if (SelectedDXCall.isEmpty())
            form->SetStatusText(QStringLiteral("Calling CQ"));
        else if (!form->DoAutoCall().isEmpty())
            form->SetStatusText(QStringLiteral("Auto call ") + SelectedDXCall);
        else if (form->DoAutoAnswer)
            form->SetStatusText(QStringLiteral("Auto answer ") + SelectedDXCall);
        else
            form->SetStatusText(QStringLiteral("Calling ") + SelectedDXCall);
    }
    TWSJTDecodePasses& passes = WSJTDecodePasses();
    // Decoding has just begun. The table is cleared for a new series, or when the last start is
    // over 10 s back because a series ended short. With three passes expected and starts at 0 and
    // 2000 ms only, the count stands at 3; a start at 15000 ms is 13000 ms later, so it clears and
    // counts from 1 again.
    if (!s.Transmitting && s.Decoding && !passes.WasDecoding) {
        const uint32_t now = nowTick();
        if (passes.DecodePassCount == 1 || now - passes.LastDecodeStartTick > 10000) {
            form->ClearTable();
            passes.DecodePassCount = 1;
        }
        passes.LastDecodeStartTick = now;
    }
    // Decoding has just ended. Only epWSJT counts passes up to CountDecodes; the other programs
    // finish at the first end. Going back to 1 makes the next start clear the table.
    if (passes.WasDecoding && !s.Decoding) {
        if (FExtProgram != epWSJT || passes.DecodePassCount == form->CountDecodes) {
            form->EndDecode();
            passes.DecodePassCount = 1;
        } else {
            ++passes.DecodePassCount;
        }
    }
    // Stored last, because both tests above compare with the state of the previous Status.
    passes.WasDecoding = s.Decoding;
}

void TWSJT_ExtProg::HandleDecode(const QByteArray& datagram)
{
    TWSJTData_Decode d;
    const TWSJTReadResult r = ReadWSJTDecode(datagram, d);
    // Decodes not marked new are skipped before the Id is taken, so they change nothing here.
    if (!r.Complete || !d.New)
        return;
    TakeId(d.Id, FFrom, FFromPort);
    TJTCallRow row;
    row.TimeMessage = d.Time;
    row.DB = d.snr;
    row.DeltaTime = d.Delta_time;
    row.DeltaFreq = d.Delta_frequency;
    row.TxMode = WSJTText(d.Mode);
    row.TxModeBytes = d.Mode;
    row.Message = WSJTText(d.Message);
    row.MessageBytes = d.Message;
    row.LowConfidence = d.Low_confidence;
    // A report for the station being worked goes to RST received, window or not.
    const TJTMessageParse p = ParseJTMessage(row.Message, MyCall);
    // Empty when no window holds the current call; the test below then fails, as it needs a call
    // that is not empty.
    const QString entryCall = ActiveCall() ? ActiveCall()->GetQSOEntryCall() : QString();
    if (p.IsMyCall && !p.Call.isEmpty() && p.Call == entryCall) {
        // The report is the last word, and a leading R is cut off: "R-12" becomes "-12".
        // IsJTReport then rejects words that are no report.
        QString last = row.Message.split(u' ', Qt::SkipEmptyParts).last();
        if (last.startsWith(u'R'))
            last.remove(0, 1);
        if (IsJTReport(last) && ActiveCallOwner(TActiveCallOwnerKind::QSOEntry))
            SetRSTR_QSOEntry(last);
    }
    if (TJTActiveCallsForm* form = JTActiveCallsForm())
        form->AddDecode(row, MyCall, SelectedDXCall, Mode(), Freq());
}

void TWSJT_ExtProg::HandleQSOLogged(const QByteArray& datagram)
{
    TWSJTData_QSOLogged q;
    const TWSJTReadResult r = ReadWSJTQSOLogged(datagram, q);
    if (!r.Complete)
        return;
    TakeId(q.Id, FFrom, FFromPort);
    TLogDataModule* module = LogModule();
    // Thrown rather than returned, so that HandleDatagram tells the operator the QSO was not
    // stored.
    if (!module)
        throw EZrException(QStringLiteral("No log is open."));
    const QString dxCall = WSJTText(q.DX_call);
    TQSOValues v;
    // Whole days are the date and the fraction is the time: 45000.75 splits into day 45000 and
    // 0.75, which is 18:00.
    v.Set(lfDateQSO, std::floor(q.Date_Time_On));
    v.Set(lfTimeQSO, q.Date_Time_On - std::floor(q.Date_Time_On));
    v.Set(lfDateQSO_Off, std::floor(q.Date_Time_Off));
    v.Set(lfTimeQSO_Off, q.Date_Time_Off - std::floor(q.Date_Time_Off));
    // The message's own Tx frequency and mode are the QSO's; the last Status
    // (maybe of another band, or none after a restart) only fills in what
    // the message lacks. The log gives both frequencies their bands.
    const TWSJTQSOFreqs f = WSJTQSOFreqs(q.Dial_frequency, Freq(), Tx_DeltaFreq, Rx_DeltaFreq);
    // Zero means no usable frequency, and both fields then stay unset. The log takes MHz: 14075500
    // Hz is stored as 14.0755.
    if (f.TxHz != 0) {
        v.Set(lfFreq, double(f.TxHz) / 1000000.0);
        v.Set(lfFreq_Rx, double(f.RxHz) / 1000000.0);
    }
    if (!dxCall.isEmpty())
        v.Set(lfCall, dxCall);
    if (!q.DX_grid.isEmpty())
        v.Set(lfWWLoc, WSJTText(q.DX_grid));
    SetQSOModeOfProgram(v, !q.Mode.isEmpty() ? WSJTText(q.Mode) : Mode());
    const std::pair<int, const QByteArray*> fields[] = {
        {lfRSTS, &q.Report_send},       {lfRSTR, &q.Report_received},           {lfMyPower, &q.Tx_power},
        {lfInfo, &q.Comments},          {lfContestNrSend, &q.Exchange_sent},    {lfContestNrReceive, &q.Exchange_received},
        {lfPropagationMode, &q.ADIF_Propagation_mode}, {lfName, &q.Name},
        {lfMyLocator, &q.My_grid},
    };
    // Fields the message left empty are not set at all, rather than set to blank.
    for (const auto& [field, value] : fields)
        if (!value->isEmpty())
            v.Set(field, WSJTText(*value));
    TAppendQSOSteps steps;
    steps.Received = true;
    // dxCall is captured by reference, so this step may run only while HandleQSOLogged has not
    // returned.
    steps.PauseSpots = true;
    // The QSO entry's lines first, when it is the window of the current call.
    steps.Fill = [&dxCall](TQSOValues& first) {
        if (TQSOEntryForm* form = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry) ? QSOEntryForm() : nullptr)
            FromQSOEntryToGridForm(*form, first, dxCall);
    };
    // Once the QSO is stored, an empty call is set in the window of the current call, which ends
    // work on that station.
    steps.Stored = [](int64_t) {
        if (ActiveCall())
            ActiveCall()->SetQSOEntryCallData(QString(), 0, false, false);
    };
    module->AppendQSO(v, steps);
}
