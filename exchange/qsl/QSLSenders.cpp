/*
 * Sends single QSOs to four web services, with the posts made on worker threads. SendQSOToService
 * builds the whole post on the calling thread and puts it in the slot of its service; startNext
 * moves the front job into a TSendToThread, and finishSend, back on the application's thread,
 * collects the result, marks the log, reports and calls startNext again. The four slots are shared
 * without a lock, so they must be touched from the main thread only. The services run side by
 * side, while within one service a single post is under way at a time.
 */
#include "QSLSenders.h"
#include "exchange/adif/ADIFWriter.h"
#include "QSLServices.h"
#include "log/LogDataModule.h"
#include "log/QSORecordOps.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QCoreApplication>
#include <array>
#include <deque>

namespace {

struct TSendJob {
    int64_t Key = 0;
    uint64_t Service = 0;
    QByteArray Info;  // the post's body
};

// Carries one post to its service on its own thread. Execute leaves its outcome in SendResult and
// RcvResult and does not touch the slots, so the owner may read the two only after wait() has
// returned.
class TSendToThread : public TZrThread {
public:
    explicit TSendToThread(TSendJob job, bool showError) : Job(std::move(job)), FShowError(showError) {}
    TSendJob Job;
    bool SendResult = false;
    QByteArray RcvResult;

protected:
    void Execute() override
    {
        const QString form = QStringLiteral("application/x-www-form-urlencoded");
        TServiceAnswer a;
        TQSLService s = TQSLService::eQSL;
        switch (Job.Service) {
        case ADIFDesteQSL:
            a = ServicePost(QSLServiceBaseURL(s) + QStringLiteral("/qslcard/ImportADIF.cfm"), form, Job.Info, FShowError);
            break;
        case ADIFDestClublog:
            s = TQSLService::ClubLog;
            a = ServicePost(QSLServiceBaseURL(s) + QStringLiteral("/realtime.php"),
                            QStringLiteral("multipart/form-data; boundary=") + QLatin1String(ClubLogBoundary), Job.Info,
                            FShowError);
            break;
        case ADIFDestQRZCOM:
            s = TQSLService::QRZCOM;
            a = ServicePost(QSLServiceBaseURL(s) + QStringLiteral("/api"), form, Job.Info, FShowError);
            break;
        // Stands for HRDlog: SendQSOToService turns away a service without a slot, so no other
        // value reaches this switch.
        default:
            s = TQSLService::HRDlog;
            a = ServicePost(QSLServiceBaseURL(s) + QStringLiteral("/NewEntry.aspx"), form, Job.Info, FShowError);
            break;
        }
        SendResult = ServiceAnswerAccepted(s, a);
        RcvResult = a.Body;
    }

private:
    bool FShowError;
};

// Running stays set from startNext until finishSend has joined the thread, so a non-null pointer
// can also mean that a result is still waiting to be collected. The slot owns the thread object.
struct TSendSlot {
    TSendToThread* Running = nullptr;
    std::deque<TSendJob> Queue;
};

std::array<TSendSlot, 4>& sendSlots()
{
    static std::array<TSendSlot, 4> sendSlotArray;
    return sendSlotArray;
}

// Gives the slot index, 0 to 3, which has to stay below the size of the array in sendSlots. The -1
// for an unlisted service tells the callers to do nothing, and must be tested before the index is
// cast to size_t.
int slotOf(uint64_t service)
{
    switch (service) {
    case ADIFDesteQSL:
        return 0;
    case ADIFDestClublog:
        return 1;
    case ADIFDestQRZCOM:
        return 2;
    case ADIFDestHRDlog:
        return 3;
    default:
        return -1;
    }
}

QString infoSection(uint64_t service)
{
    switch (service) {
    case ADIFDesteQSL:
        return QStringLiteral("eQSL");
    case ADIFDestClublog:
        return QStringLiteral("ClubLog");
    case ADIFDestQRZCOM:
        return QStringLiteral("QRZCOM");
    default:
        return QStringLiteral("HRDlog");
    }
}

bool showErrorInternet()
{
    TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    return ini && ini->ReadBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorInternet"), false);
}

void startNext(int slot);

void finishSend(int slot)
{
    TSendSlot& s = sendSlots()[size_t(slot)];
    TSendToThread* t = s.Running;
    if (!t)
        return;
    // QThread emits finished() while the thread is still winding down; deleting the object before
    // wait() returns could destroy a running QThread.
    t->wait();
    // Cleared here because startNext starts nothing while Running is set.
    s.Running = nullptr;
    const TSendJob job = t->Job;
    const bool ok = t->SendResult;
    const QString answer = AnsiToString(t->RcvResult);
    delete t;
    const QString section = infoSection(job.Service);
    const bool showInfo = ReadQSLBool(section, QStringLiteral("ShowInfo"), true);
    // Only these two services have their sent field set here; for QRZCOM and HRDlog the answer
    // just feeds the message lines below.
    if (ok && (job.Service == ADIFDesteQSL || job.Service == ADIFDestClublog)) {
        TLogDataModule* m = LogModule();
        if (m && !m->LogName().isEmpty()) {
            // An error while marking becomes a message line, so it can't keep startNext from being
            // reached and the rest of the queue from going out.
            try {
                SetFieldForKeyField(m->LogConnection(), m->LogName(), job.Key, GetServiceSentFieldName(job.Service), true);
            } catch (const std::exception& e) {
                AddMessageLine(section + QStringLiteral(": ") + QString::fromUtf8(e.what()), false);
            }
        }
    }
    if (showInfo) {
        if (job.Service == ADIFDestHRDlog) {
            if (answer.contains(QStringLiteral("<insert>1</insert>")))
                AddMessageLine(QStringLiteral("HRDlog: QSO added"), false);
            else if (answer.contains(QStringLiteral("Unknown user")))
                AddMessageLine(QStringLiteral("HRDlog: QSO not added, the service does not know the user"), false);
            else
                AddMessageLine(QStringLiteral("HRDlog: QSO not added\r\n") + answer, false);
        } else {
            const QString shown = job.Service == ADIFDesteQSL ? AnswerBodyText(answer) : answer;
            AddMessageLine(section + QStringLiteral(": ") + (ok ? QString() : QStringLiteral("not accepted: ")) + shown,
                           false);
        }
    }
    startNext(slot);
}

void startNext(int slot)
{
    TSendSlot& s = sendSlots()[size_t(slot)];
    if (s.Running || s.Queue.empty())
        return;
    // The error setting is read as each job starts, so a change also applies to jobs that are
    // still queued.
    auto* t = new TSendToThread(std::move(s.Queue.front()), showErrorInternet());
    s.Queue.pop_front();
    s.Running = t;
    // With the application object as context and a queued connection, finishSend runs in the main
    // thread's event loop, not in the worker. Connecting before start() makes sure that a very
    // short run can't finish unnoticed. Three QSOs sent at once to one service give one running
    // and two queued; each finishSend then starts one more until the queue is empty.
    QObject::connect(t, &QThread::finished, QCoreApplication::instance(), [slot] { finishSend(slot); },
                     Qt::QueuedConnection);
    t->start();
}

// The body of the post, made on the main thread; empty: nothing to send.
QByteArray prepareSendInfo(TLogDataModule& module, int64_t key, uint64_t service, bool showError)
{
    // An empty record ends the send without a message; the boxes below are for missing account
    // values.
    const QString record = GetQSOAsADIF(module.LogConnection(), module.LogName(), key, service);
    if (record.isEmpty())
        return {};
    const QString section = infoSection(service);
    const bool showInfo = ReadQSLBool(section, QStringLiteral("ShowInfo"), true);
    auto fail = [&](const QString& text, const QString& caption) {
        if (showError)
            MSG(text, caption, MB_ICONERROR, false);
        return QByteArray();
    };
    QByteArray info;
    switch (service) {
    case ADIFDesteQSL: {
        const QString login = ReadQSLString(QStringLiteral("eQSL"), QStringLiteral("Login"));
        const QString password = ReadQSLSecret(QStringLiteral("eQSL"), QStringLiteral("Password"));
        if (login.isEmpty())
            return fail(QStringLiteral("eQSLLogin is empty!"), QStringLiteral("Error eQSLUpload!"));
        if (password.isEmpty())
            return fail(QStringLiteral("eQSLPassword is empty!"), QStringLiteral("Error eQSLUpload!"));
        info = StringToAnsi(EQSLRealTimeBody(login, password, ReadQSLString(QStringLiteral("eQSL"), QStringLiteral("QTHNickname")),
                                             record));
        break;
    }
    case ADIFDestClublog: {
        const QString call = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("Call"));
        const QString password = ReadQSLSecret(QStringLiteral("ClubLog"), QStringLiteral("Password"));
        const QString email = ReadQSLString(QStringLiteral("ClubLog"), QStringLiteral("EMail"));
        const QString apiKey = ClubLogApplicationKey();
        const QString caption = QStringLiteral("Error ClubLogUpload!");
        if (call.isEmpty())
            return fail(QStringLiteral("ClubLogCall is empty!"), caption);
        if (password.isEmpty())
            return fail(QStringLiteral("ClubLogPassword is empty!"), caption);
        if (email.isEmpty())
            return fail(QStringLiteral("ClubLogEMail is empty!"), caption);
        if (apiKey.isEmpty())
            return fail(ClubLogKeyMissingText(), caption);
        // The empty file name makes ClubLogMultipart write the record as the "adif" part instead
        // of a file part.
        info = ClubLogMultipart(email, password, call, apiKey, QString(), QByteArray(), record);
        break;
    }
    case ADIFDestQRZCOM: {
        const QString key = ReadQSLSecret(QStringLiteral("QRZCOM"), QStringLiteral("KEY"));
        if (key.isEmpty())
            return fail(QStringLiteral("QRZCOMKEY is empty!"), QStringLiteral("Error QRZCOMUpload!"));
        info = StringToAnsi(QRZCOMBody(key, record));
        break;
    }
    default: {
        const QString login = ReadQSLString(QStringLiteral("HRDlog"), QStringLiteral("Login"));
        const QString code = ReadQSLSecret(QStringLiteral("HRDlog"), QStringLiteral("Password"));
        if (login.isEmpty())
            return fail(QStringLiteral("HRDlogLogin is empty!"), QStringLiteral("Error HRDlogUpload!"));
        if (code.isEmpty())
            return fail(QStringLiteral("HRDlogPassword is empty!"), QStringLiteral("Error HRDlogUpload!"));
        info = StringToAnsi(HRDlogBody(login, code, record));
        break;
    }
    }
    if (showInfo)  // the record alone, never an account value
        AddMessageLine((service == ADIFDestHRDlog ? QStringLiteral("HRDlog") : section) + QStringLiteral(" QSO: \r\n") +
                           record,
                       false);
    return info;
}

}  // namespace

// The body is finished before the job is queued, so a later change to the QSO or the account
// doesn't alter a waiting post. Without a network address the QSO is dropped, not kept for later.
void SendQSOToService(int64_t key, uint64_t service)
{
    const int slot = slotOf(service);
    if (slot < 0)
        return;
    const bool network = QSLServiceHooks().HasNetworkAddress ? QSLServiceHooks().HasNetworkAddress() : HasNetworkAddress();
    if (!network)
        return;
    TLogDataModule* m = LogModule();
    if (!m || m->LogName().isEmpty())
        return;
    TSendJob job;
    job.Key = key;
    job.Service = service;
    job.Info = prepareSendInfo(*m, key, service, true);
    if (job.Info.isEmpty())
        return;
    sendSlots()[size_t(slot)].Queue.push_back(std::move(job));
    startNext(slot);
}

int PendingSends(uint64_t service)
{
    const int slot = slotOf(service);
    if (slot < 0)
        return 0;
    const TSendSlot& s = sendSlots()[size_t(slot)];
    return int(s.Queue.size()) + (s.Running ? 1 : 0);
}

// The reference s sees the live slot, and the wait has to process events: finishSend is delivered
// through the event loop, and without it Running would not return to null.
void WaitForSendThreads()
{
    for (const TSendSlot& s : sendSlots())
        while (s.Running || !s.Queue.empty())
            WaitMilliseconds(50);
}
