/*
 * Keeps a plug-in's single state record and does the work around it: text conversion, reading the
 * station settings and looking up calls through the host. ReadStationSettings stores the station,
 * which the rules later compare with what LookUpCall returns. The look-up depends on the host
 * table having been stored first, with HostSet true.
 */
#include "PluginFrame.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDate>
#include <QStringList>
#include <cmath>

const TStationSettings KStationDefaults{QStringLiteral("K"), QStringLiteral("NA"), QStringLiteral("5")};

TPluginFrame& PluginFrame()
{
    static TPluginFrame frame;
    return frame;
}

QString FromKavroStr(const char16_t* text)
{
    if (!text)
        return {};
    return QString::fromUtf16(text, static_cast<qsizetype>(KavroStringLength(text)));
}

void SetOutText(KavroBStr* out, const QString& text)
{
    KavroSetOutString(out, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<uint32_t>(text.size()));
}

QString JoinLines(const QStringList& items, bool trailing)
{
    QString s = items.join(QLatin1Char('\n'));
    // An empty list stays an empty text, so it does not turn into one blank line.
    if (trailing && !items.isEmpty())
        s += QLatin1Char('\n');
    return s;
}

void ReadStationSettings(const char16_t* baseDir, const char16_t* contestCfg, bool readWaz)
{
    // Starting from the defaults and replacing the whole record at the end keeps values of an
    // earlier contest from surviving a second call.
    TStationSettings s = KStationDefaults;
    QString base = FromKavroStr(baseDir);
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The configuration name comes from settings: it may only name a folder
    // under Contests/.
    const QString path = ConfineToFolder(JoinPath(base, QStringLiteral("Contests")),
                                         FromKavroStr(contestCfg) + QStringLiteral("/Contest.ini"));
    // An empty path means the name was refused; the defaults then stand.
    if (!path.isEmpty()) {
        TZrIniFile ini(path);
        ini.SaveWhenExit = false;
        s.Country = ini.ReadString(QStringLiteral("StationSetup"), QStringLiteral("Country"), s.Country);
        s.Continent = ini.ReadString(QStringLiteral("StationSetup"), QStringLiteral("Continent"), s.Continent);
        if (readWaz)
            s.WAZ = ini.ReadString(QStringLiteral("StationSetup"), QStringLiteral("WAZ"), s.WAZ);
    }
    // Without this the default zone 5 would remain for rules that read no WAZ.
    if (!readWaz)
        s.WAZ.clear();
    PluginFrame().Station = s;
}

TLookedUpCall LookUpCall(const char16_t* call)
{
    TLookedUpCall r;
    TPluginFrame& f = PluginFrame();
    if (!f.HostSet || !f.Host.HostGetCountryData)
        return r;
    // Zeroed because a host may free the record's old texts before storing new ones, as the test
    // harness does.
    TCountryData_ data{};
    const int32_t today = static_cast<int32_t>(std::floor(QDateToDateTime(QDate::currentDate())));
    f.Host.HostGetCountryData(&data, call, today);
    r.MainPref = FromKavroStr(data.MainPref);
    r.Continent = FromKavroStr(data.Continent);
    r.WAZ = data.WAZ;
    r.Found = !r.MainPref.isEmpty();
    // The texts must already be copied into r here, since this call frees them.
    KavroFreeCountryData(&data);
    return r;
}
