/*
 * Fetches a web page on a worker thread, cuts it into lines and turns them into spots, driven by
 * one timer. Each tick stops the timer, then parses a page that has arrived, starts a fetch, or
 * counts one more poll while the fetch runs. FFetched is the hand-over point: the worker writes
 * it, the tick reads and clears it, and a non-empty value means that a page is ready. A finished
 * or failed cycle ends in ResetWWWCluster, which starts the timer again only for repeated use.
 */
#include "WebCluster.h"
#include "SpotServer.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Spot.h"
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

const QString kNoSection;

// Ties one integer key to the member it fills. Defaults, reader and writer walk the same table, so
// a new column needs a row here and no change in those three functions.
struct TWWWColumnKey {
    const char* Key;
    int TWWWClusterColumns::*Field;
    int Default;
};

// The column keys of a cluster file and the values used when one is missing.
const TWWWColumnKey kWWWColumnKeys[] = {
    {"SpotterBegin", &TWWWClusterColumns::SpotterBegin, 1}, {"SpotterEnd", &TWWWClusterColumns::SpotterEnd, 10},
    {"FreqBegin", &TWWWClusterColumns::FreqBegin, 12},      {"FreqEnd", &TWWWClusterColumns::FreqEnd, 22},
    {"DXCallBegin", &TWWWClusterColumns::DXCallBegin, 24},  {"DXCallEnd", &TWWWClusterColumns::DXCallEnd, 36},
    {"InfoBegin", &TWWWClusterColumns::InfoBegin, 37},      {"InfoEnd", &TWWWClusterColumns::InfoEnd, 70},
    {"HourBegin", &TWWWClusterColumns::HourBegin, 72},      {"MinBegin", &TWWWClusterColumns::MinBegin, 74},
};

}  // namespace

QString DefaultWWWClusterName() { return QStringLiteral("WebCluster"); }

QString SelectedWWWClusterName(const TZrIniFile& mainIni)
{
    return mainIni.ReadString(QStringLiteral("WWWClusterSetup"), QStringLiteral("ClusterName"), DefaultWWWClusterName());
}

TWWWClusterSetup DefaultWWWClusterSetup()
{
    TWWWClusterSetup s;
    s.ParseBegin = QStringLiteral("<pre><br>");
    s.ParseEnd = QStringLiteral("</pre>");
    for (const TWWWColumnKey& k : kWWWColumnKeys)
        s.Columns.*k.Field = k.Default;
    return s;
}

TWWWClusterSetup ReadWWWClusterSetup(const TZrIniFile& file)
{
    // Each key falls back by itself: a file that holds only Address still gets the default markers
    // and columns.
    const TWWWClusterSetup d = DefaultWWWClusterSetup();
    TWWWClusterSetup s;
    s.Address = file.ReadString(kNoSection, QStringLiteral("Address"), d.Address);
    s.ParseBegin = file.ReadString(kNoSection, QStringLiteral("ParseBegin"), d.ParseBegin);
    s.ParseEnd = file.ReadString(kNoSection, QStringLiteral("ParseEnd"), d.ParseEnd);
    for (const TWWWColumnKey& k : kWWWColumnKeys)
        s.Columns.*k.Field = file.ReadInteger(kNoSection, QLatin1String(k.Key), k.Default);
    return s;
}

void WriteWWWClusterSetup(TZrIniFile& file, const TWWWClusterSetup& setup)
{
    file.WriteString(kNoSection, QStringLiteral("Address"), setup.Address);
    file.WriteString(kNoSection, QStringLiteral("ParseBegin"), setup.ParseBegin);
    file.WriteString(kNoSection, QStringLiteral("ParseEnd"), setup.ParseEnd);
    for (const TWWWColumnKey& k : kWWWColumnKeys)
        file.WriteInteger(kNoSection, QLatin1String(k.Key), setup.Columns.*k.Field);
}

QString WWWClusterFolder(const QString& dataFolder) { return JoinPath(dataFolder, QStringLiteral("DATA/WWWClusterSetup/")); }

QString WWWClusterSetupPath(const QString& dataFolder, const QString& name)
{
    // Without this test an empty name would ask for a file called ".ini".
    if (name.trimmed().isEmpty())
        return QString();
    return ConfineToFolder(WWWClusterFolder(dataFolder), name + QStringLiteral(".ini"));
}

bool CutWWWClusterPage(const QString& page, const QString& parseBegin, const QString& parseEnd, QStringList& lines)
{
    lines.clear();
    const qsizetype begin = page.indexOf(parseBegin);
    // indexOf finds an empty marker at position 0, so an empty parseBegin needs its own test to
    // count as not found.
    if (parseBegin.isEmpty() || begin < 0)
        return false;
    const qsizetype from = begin + parseBegin.size();
    // For the page "ab[[xy]]" with the markers "[[" and "]]", begin is 2, from is 4 and end is 6,
    // so the body is "xy". An empty parseEnd is treated like a missing one.
    const qsizetype end = parseEnd.isEmpty() ? -1 : page.indexOf(parseEnd);
    if (end < from)
        return true;
    QString body = page.mid(from, end - from);
    // A tag left open at the end takes the rest with it.
    const qsizetype lastOpen = body.lastIndexOf(QLatin1Char('<'));
    if (lastOpen >= 0 && body.indexOf(QLatin1Char('>'), lastOpen) < 0)
        body.truncate(lastOpen);
    // The pair \r\n stands before the single \r so that it counts as one break; the other way
    // round each such line end would add an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    lines = StripHtmlTags(body).split(breaks);
    return true;
}

std::vector<TSpot> ParseWWWClusterLines(const QStringList& lines, const TWWWClusterColumns& columns,
                                        const TSpotModes& modes, const TSpotClock& clock)
{
    std::vector<TSpot> spots;
    TSpot spot;
    for (const QString& line : lines) {
        // A line of exactly 60 characters is still skipped; 61 is the first length that reaches
        // the parser.
        if (line.size() <= WWWClusterShortLineLength || !ParseWWWClusterLine(line, spot, columns, modes, clock))
            continue;
        spot.SpotSource = 4;
        spot.Skimmer = false;
        spots.push_back(spot);
    }
    return spots;
}

bool IsWebClusterAddress(const QString& address)
{
    // Strict mode makes malformed text invalid instead of letting QUrl repair it. The host test
    // refuses text that has a scheme but names no server.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// --- Fetch thread ----------------------------------------------------------------

TWWWThread::TWWWThread(const QString& address, TThreadsafeString& target, bool showError, uint32_t deadlineMs,
                       int64_t maxDownload)
    : FAddress(address), FTarget(target), FShowError(showError), FDeadlineMs(deadlineMs), FMaxDownload(maxDownload)
{
}

void TWWWThread::Execute()
{
    // A refused address ends the thread without touching FTarget, so the collector later finds a
    // finished worker and no page.
    if (!IsWebClusterAddress(FAddress))
        return;
    // The request gets the address of the break flag, so the main thread can end a receive in
    // progress by setting it.
    THTTPSendThread http(hpfNone, &DoBreakReceive);
    http.SetURL(FAddress.trimmed());
    http.Deadline = FDeadlineMs;
    http.MaxDownload = FMaxDownload;
    bool ok = false;
    const QByteArray body = RunHTTPRequest(http, QStringLiteral("HTTPGet Error!"), FShowError, &ok);
    // The flag is read again because a request may complete after the break was asked for; such a
    // page is dropped.
    if (ok && !DoBreakReceive.load())
        FTarget.SetStr(AnsiToString(body));
}

// --- Collector ---------------------------------------------------------------------

TWebClusterCollector::TWebClusterCollector(TSpotServer& server, TWebClusterIntervals intervals)
    : FServer(server), FIntervals(intervals), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(false);
    connect(FTimer, &QTimer::timeout, this, [this] { WWWClusterTimerTimer(); });
}

// The worker writes through a reference to FFetched, so it has to end before the members are
// destroyed.
TWebClusterCollector::~TWebClusterCollector() { StopWWWCluster(); }

bool TWebClusterCollector::TimerActive() const { return FTimer->isActive(); }
int TWebClusterCollector::TimerInterval() const { return FTimer->interval(); }

void TWebClusterCollector::Disconnect()
{
    StopWWWCluster();
    FPollCounter = 0;
    // Cleared after the worker has ended, since a running one could still store a page that the
    // next connect would take for its own.
    FFetched.Clear();
}

// Touches the timer only: a fetch in progress and its poll count stay, and the next tick carries
// on from them.
void TWebClusterCollector::RestartWWWClusterTimer()
{
    FTimer->stop();
    FTimer->setInterval(FIntervals.FirstPollMs);
    FTimer->start();
}

void TWebClusterCollector::StopWWWCluster()
{
    FTimer->stop();
    if (FThread) {
        // The flag goes up before the wait, which blocks the caller until Execute returns; without
        // it the wait could last until the request deadline.
        FThread->DoBreakReceive = true;
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
}

void TWebClusterCollector::ResetWWWCluster()
{
    StopWWWCluster();
    FPollCounter = 0;
    FFetched.Clear();
    // The setters only store their values, which take effect here at the end of a cycle.
    if (FUse && !FLoadOnce) {
        // The settings window offers 1 to 60; less would fetch without pause.
        const int64_t minutes = qMax(1, FTimeInterval);
        // Multiplied in 64 bits and then capped: with the default MinuteMs, 35791 minutes give
        // 2147460000 ms and fit an int, 35792 would not.
        FTimer->setInterval(int(qMin<int64_t>(minutes * FIntervals.MinuteMs, INT32_MAX)));
        FTimer->start();
    }
}

void TWebClusterCollector::Status(const QString& text, const QString& name)
{
    const QString line = QStringLiteral("WWWSpotCount:") + text + QStringLiteral(" [") + name + QStringLiteral("]");
    if (OnStatusLine)
        OnStatusLine(line);
    else
        FServer.SendCommandToSpotPipe(line);
}

void TWebClusterCollector::WWWClusterTimerTimer()
{
    FTimer->stop();
    const QString name = FServer.MainIni() ? SelectedWWWClusterName(*FServer.MainIni()) : DefaultWWWClusterName();
    // A name that would leave the cluster folder reads no file: the defaults,
    // and no address.
    const TZrIniFile clusterFile(WWWClusterSetupPath(FServer.DataFolder(), name));
    // Tested before the thread, because a worker that stored its page and ended would otherwise be
    // reported as "Nothing received!".
    if (!FFetched.IsEmpty()) {
        FPollCounter = 0;
        const TWWWClusterSetup setup = ReadWWWClusterSetup(clusterFile);
        Status(QStringLiteral("Begin get spots"), name);
        QStringList lines;
        if (!CutWWWClusterPage(FFetched.GetStr(), setup.ParseBegin, setup.ParseEnd, lines)) {
            Status(QStringLiteral("Can not parse rcvd str!"), name);
        } else {
            // Parsed before the spot mutex is taken: the hold covers the
            // appends only, so Kavro3's reader (which waits 1 s at most)
            // never misses its turn over a long page.
            const TSpotClock clock = TSpotClock::Read();
            std::vector<TSpot> spots = ParseWWWClusterLines(lines, setup.Columns, *FServer.SpotModes().Snapshot(), clock);
            FServer.StoreWWWClusterSpots(spots, clock);
            for (size_t i = 1; i <= spots.size(); ++i)
                Status(QStringLiteral("Parse spot ") + QString::number(i), name);
            Status(QStringLiteral("End get spots"), name);
        }
        FFetched.Clear();
        // The worker may still be on its way out after storing the page; this call waits for it
        // and deletes it.
        ResetWWWCluster();
        return;
    }
    // True means that no worker is left. With a poll count of 0 a new cycle starts here; any other
    // count means that the fetch ended without a page.
    if (FreeFinishedThread(FThread)) {
        if (FPollCounter != 0) {
            Status(QStringLiteral("Nothing received!"), name);
            ResetWWWCluster();
            return;
        }
        const TWWWClusterSetup setup = ReadWWWClusterSetup(clusterFile);
        const bool showError =
            FServer.MainIni() && FServer.MainIni()->ReadBool(QStringLiteral("MainSetup"), QStringLiteral("ShowErrorInternet"), false);
        FThread = new TWWWThread(setup.Address, FFetched, showError, FIntervals.FetchDeadlineMs, FIntervals.MaxDownload);
        FThread->start();
        FTimer->setInterval(FIntervals.FirstPollMs);
        FTimer->start();
        FPollCounter = 1;
        return;
    }
    // The count is 1 when the fetch starts. With the defaults the 30th poll finds 30 > 29 and
    // gives up after 100 ms + 29 * 1000 ms, about 29 s, so the reset breaks off the worker before
    // its own 35 s deadline.
    if (FPollCounter > FIntervals.MaxPolls) {
        Status(QStringLiteral("Nothing received!"), name);
        ResetWWWCluster();
        return;
    }
    ++FPollCounter;
    FTimer->setInterval(FIntervals.PollMs);
    FTimer->start();
}
