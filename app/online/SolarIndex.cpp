/*
 * Keeps the program-wide solar index record up to date from two web texts. StartSolarIndexUpdate
 * reads the addresses and starts a worker, which fetches and parses one source after the other and
 * queues the values to the main thread. There the setters refuse negative values, and a new set of
 * indices is passed on to the propagation window if it exists. The https test and the bounded
 * request also serve the new-version check.
 */
#include "SolarIndex.h"
#include "PropagationForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QUrl>
#include <QVariantList>

namespace {
TGetSolarIndexThread* gSolarIndexThread = nullptr;

QString sourceBase(TZrIniFile* ini, const QString& key, const QString& defaultValue)
{
    QString url = ini ? ini->ReadString(QStringLiteral("SolarIndex"), key, defaultValue).trimmed() : defaultValue;
    // The callers append a path that begins with a slash, so trailing ones are removed, several if
    // need be: "host//" becomes "host".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}
}  // namespace

TSolarIndex& SolarIndex()
{
    static TSolarIndex record;
    return record;
}

TSolarIndexHooks& SolarIndexHooks()
{
    static TSolarIndexHooks hooks;
    return hooks;
}

void TSolarIndex::SetSolarIndex(int32_t sfi, int32_t a, double k, const QString& updatedBy)
{
    // The three values are taken together or not at all, so the time and source fit the whole set.
    // Writing the K test as !(k >= 0) also refuses NaN, which k < 0 would let through.
    if (sfi < 0 || a < 0 || !(k >= 0))
        return;
    FSFI = sfi;
    FA = a;
    FK = k;
    FUpdated = LocalNowDateTime();
    FUpdatedBy = updatedBy;
}

void TSolarIndex::ShowSolarIndex()
{
    if (TPropagationForm* form = PropagationForm())
        form->ShowSolarIndex(*this);
}

void TSolarIndex::SetSSN(int32_t value)
{
    if (value < 0)
        return;
    FSSN = value;
    if (SolarIndexHooks().HamCAPSetSSN)
        SolarIndexHooks().HamCAPSetSSN(value);
}

// --- Parsers ---------------------------------------------------------------------

bool ParseWWVBulletin(const QString& text, int32_t& sfi, int32_t& a, double& k)
{
    static const TCompiledScanMask bulletin(QStringLiteral("%10SSolar flux%p%d*A-index%p%d.*was%p%f."));
    static const TCompiledScanMask wholeK(QStringLiteral("%10SSolar flux%p%d*A-index%p%d.*was%p%d."));
    constexpr int flags = ssfMatchBeginning | ssfNoConvertError;
    int32_t s = 0, av = 0, kWhole = 0;
    double kv = 0;
    // The decimal form is tried first and the whole-number form takes a K such as "was 3.". Both
    // fill local variables, so the caller's values stay untouched when neither matches.
    if (ScanStringZr(text, bulletin, {&s, &av, &kv}, QLatin1Char('.'), flags) > 0) {
        sfi = s;
        a = av;
        k = kv;
        return true;
    }
    if (ScanStringZr(text, wholeK, {&s, &av, &kWhole}, QLatin1Char('.'), flags) > 0) {
        sfi = s;
        a = av;
        k = kWhole;
        return true;
    }
    return false;
}

int32_t ParseSunspots(const QString& xml)
{
    QString value;
    int next = 0;
    if (!GetTagValueEx(xml, QStringLiteral("sunspots"), value, next, false))
        return -1;
    int32_t n = -1;
    // A content of " 87 " gives 87. Text that is no integer gives -1, which SetSSN later ignores,
    // so the known number survives.
    return TryStrToInt(value.trimmed(), n) ? n : -1;
}

// --- Sources and download ---------------------------------------------------------

TSolarIndexSources ReadSolarIndexSources()
{
    TZrIniFile* ini = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    TSolarIndexSources s;
    s.WWVURL = sourceBase(ini, QStringLiteral("NOAAURL"), QStringLiteral("https://services.swpc.noaa.gov")) +
               QStringLiteral("/text/wwv.txt");
    s.SolarXMLURL = sourceBase(ini, QStringLiteral("SolarDataURL"), QStringLiteral("https://www.hamqsl.com")) +
                    QStringLiteral("/solarxml.php");
    return s;
}

bool IsHttpsURL(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !u.host().isEmpty() && url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QByteArray BoundedHTTPSGet(const QString& url, int64_t maxBytes, uint32_t deadlineMs)
{
    if (!IsHttpsURL(url))
        return {};
    THTTPSendThread http;
    http.SetURL(url);
    http.Deadline = deadlineMs;
    http.MaxDownload = maxBytes;
    http.Start();
    // Blocks the calling thread until the request is over, so call this from a worker. The limits
    // have to be set before Start.
    http.Wait();
    // The three outcomes all give an empty result, so that a cut-off body does not reach a parser.
    if (http.Failed() || http.TooLarge() || http.DeadlinePassed())
        return {};
    return http.GetString();
}

void TGetSolarIndexThread::Execute()
{
    const QByteArray wwv = BoundedHTTPSGet(FSources.WWVURL, kSolarIndexMaxBytes, kSolarIndexDeadlineMs);
    int32_t sfi = 0, a = 0;
    double k = 0;
    // A failed or unreadable bulletin queues nothing and the old indices stay; the sunspot source
    // is still tried afterwards.
    if (!Terminated() && wwv.size() > 7 && ParseWWVBulletin(AnsiToString(wwv), sfi, a, k))
        QueueAsyncCall(
            [](const QVariantList& v) {
                SolarIndex().SetSolarIndex(v[0].toInt(), v[1].toInt(), v[2].toDouble(), v[3].toString());
                SolarIndex().ShowSolarIndex();
            },
            {sfi, a, k, FSources.WWVURL});
    if (Terminated())
        return;
    const QByteArray xml = BoundedHTTPSGet(FSources.SolarXMLURL, kSolarIndexMaxBytes, kSolarIndexDeadlineMs);
    if (!Terminated() && xml.size() > 7)
        QueueAsyncCall([](const QVariantList& v) { SolarIndex().SetSSN(v[0].toInt()); },
                       {ParseSunspots(AnsiToString(xml))});
}

void StartSolarIndexUpdate()
{
    if (!FreeFinishedThread(gSolarIndexThread))
        return;
    // The settings are read here, before the start, so the worker has its own copy of the
    // addresses and does not touch the ini file.
    gSolarIndexThread = new TGetSolarIndexThread(ReadSolarIndexSources());
    gSolarIndexThread->start();
}

TGetSolarIndexThread* SolarIndexThread() { return gSolarIndexThread; }

void FreeSolarIndexThread() { StopAndFreeThread(gSolarIndexThread); }
