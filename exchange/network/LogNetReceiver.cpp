/*
 * Takes log network datagrams from a UDP server thread and acts on them through the receiver's
 * hooks. The server drops senders the allow list does not name, and the rest pass through the
 * synch object to ProcessLogNetworkMessages. That parses the datagram, skips a recently handled
 * QSO, asks whether the record is already logged, stores it if not and refreshes the view. The
 * hooks should be set before Start(), since an empty one just leaves its step out.
 */
#include "LogNetReceiver.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/net/Utils_QtDataStream.h"
#include <QCryptographicHash>
#include <QHostAddress>

namespace {
const QByteArray& logNetTag()
{
    static const QByteArray tag("Kavro");
    return tag;
}

QByteArray digestOf(const QByteArray& datagram)
{
    return QCryptographicHash::hash(datagram, QCryptographicHash::Sha256);
}
}

// --- The datagram ----------------------------------------------------------------

TLogNetMessage ReadLogNetMessage(const QByteArray& datagram)
{
    TLogNetMessage m;
    const qsizetype size = datagram.size();
    QByteArray tag;
    // A position beyond the datagram's size is the sign of a field that did not fit. The two
    // numbers below can therefore be read in a row and tested once.
    qsizetype pos = ReadQtByteArray(datagram, 0, tag);
    if (pos > size || tag != logNetTag())
        return m;  // lnrForeign
    // Set before the fields are read, so each early return below reports a truncated datagram.
    m.Result = TLogNetReadResult::lnrTruncated;
    pos = ReadQtInt32(datagram, pos, m.CommonBase);
    pos = ReadQtInt32(datagram, pos, m.MessageType);
    if (pos > size)
        return m;
    if (m.MessageType == lnmNewQSO) {
        pos = ReadQtByteArray(datagram, pos, m.Record);
        if (pos > size)
            return m;
    }
    m.Result = TLogNetReadResult::lnrOk;
    return m;
}

// --- Repeated datagrams ----------------------------------------------------------

void TRecentDatagrams::Expire(int64_t nowMs)
{
    // Entries are added in time order, so the oldest is at the front and the loop can stop at the
    // first one to keep. With a window of 60000 ms, one seen at 1000 goes at 61000.
    while (!FSeen.empty() && (nowMs - FSeen.front().AtMs >= FWindowMs || int(FSeen.size()) > FMaxCount))
        FSeen.pop_front();
}

bool TRecentDatagrams::IsRecent(const QByteArray& datagram, int64_t nowMs)
{
    Expire(nowMs);
    const QByteArray digest = digestOf(datagram);
    for (const TSeen& s : FSeen)
        if (s.Digest == digest)
            return true;
    return false;
}

void TRecentDatagrams::Add(const QByteArray& datagram, int64_t nowMs)
{
    // Without a window nothing is remembered, so IsRecent finds no repeat.
    if (FWindowMs <= 0)
        return;
    FSeen.push_back({nowMs, digestOf(datagram)});
    Expire(nowMs);
}

// --- The receiver ----------------------------------------------------------------

TLogNetReceiver::TLogNetReceiver(uint16_t port, TListenInterface listenInterface, const QStringList& stationAddresses)
{
    QStringList heard = stationAddresses;
    // Loopback is heard even when the station list is empty.
    heard << QStringLiteral("127.0.0.0/8") << QStringLiteral("::1");
    FAllowList = std::make_shared<const TBroadcastAllowList>(heard);
    FClock.start();
    FSynch = std::make_unique<TOnRecvBufferSynch>();
    FSynch->OnProcessMessages = [this](const QByteArray& raw) { ProcessLogNetworkMessages(raw); };
    FServer = std::make_unique<TUDPServer>(QString::number(port), listenInterface, false);
    FServer->OnRecvBuffer = FSynch->Receiver();
    // The lambda shares ownership of the list and does not touch the receiver. The list is const,
    // so the receive thread can read it without a lock.
    FServer->AcceptSender = [allow = FAllowList](const QHostAddress& sender) { return allow->Allows(sender); };
    FServer->OnError = &TLogNetReceiver::LogNetworkError;
}

TLogNetReceiver::~TLogNetReceiver()
{
    // Waiting for the threads runs the main thread's pending hand-offs:
    // nothing more may reach the hooks, whose owners may be going too.
    FSynch->OnProcessMessages = nullptr;
    FServer.reset();  // ends the receive thread before the queue it feeds
    FSynch.reset();
}

void TLogNetReceiver::Start()
{
    // A second call does nothing, and a server whose thread has ended is not started again.
    if (!FServer->isRunning() && !FServer->isFinished())
        FServer->start();
}

bool TLogNetReceiver::AcceptsSender(const QHostAddress& sender) const
{
    return FAllowList->Allows(sender);
}

void TLogNetReceiver::LogNetworkError(TUDPServer*, int errorId, const QString& errorMsg)
{
    MSG(QStringLiteral("UDP Error LogNetwork (%1): %2").arg(errorId).arg(errorMsg), QStringLiteral("UDP Error!"),
        MB_ICONERROR, false);
}

void TLogNetReceiver::ProcessLogNetworkMessages(const QByteArray& rawStr)
{
    const TLogNetMessage m = ReadLogNetMessage(rawStr);
    if (m.Result != TLogNetReadResult::lnrOk)
        return;
    if (m.MessageType == lnmRefresh) {
        // Another station's change of a shared file; our own file is not theirs.
        if (m.CommonBase == 1 && RefreshGridForm)
            RefreshGridForm();
        return;
    }
    if (m.MessageType != lnmNewQSO)
        return;
    // A common-base sender's QSO is already in the shared file.
    if (m.CommonBase != 1 && !m.Record.isEmpty()) {
        const int64_t now = FClock.elapsed();
        // A repeat ends here, before the hooks are asked and without another refresh.
        if (FRecent.IsRecent(rawStr, now))
            return;
        if (!(IsLoggedQSO && IsLoggedQSO(m.Record)) && StoreRecord)
            StoreRecord(m.Record);
        // Only once handled: a record whose storing failed may come again.
        FRecent.Add(rawStr, now);
    }
    // Also reached for a common-base sender or an empty record: nothing is stored here, but the
    // view is still refreshed.
    if (RefreshGridForm)
        RefreshGridForm();
}
