/*
 * Turns one command text from the main program into calls on the target. Handle first splits the
 * text into a name and value lines, then finds the branch whose name matches exactly, case
 * included. That branch checks the number and form of the values and passes them on already
 * converted. Values are applied one after another as they are checked, so a command refused at a
 * later value has already applied the earlier ones. Nothing is kept between two commands.
 */
#include "SpotServerCommands.h"
#include <QRegularExpression>

// Only the first "=" separates, so values may hold more of them: "TELNETCMD=2", a line break and
// "set a=b" give the name TELNETCMD and the values "2" and "set a=b".
TSpotServerCommand SplitSpotServerCommand(const QString& text)
{
    TSpotServerCommand c;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) {
        c.Name = text;
        return c;
    }
    c.Name = text.left(eq);
    QString rest = text.mid(eq + 1);
    // Splitting an empty string would give one empty value; "NAME=" is to have none, just like
    // "NAME".
    if (rest.isEmpty())
        return c;
    // CR LF stands first in the pattern so that the pair counts as one break and not as two with
    // an empty value between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    c.Values = rest.split(breaks);
    // A line break at the very end makes no extra empty value.
    if (rest.endsWith(QLatin1Char('\n')) || rest.endsWith(QLatin1Char('\r')))
        c.Values.removeLast();
    return c;
}

// Leaves value untouched when it returns false. "-1" and " 7 " give true, "0" gives false, "yes"
// is refused.
bool ParseCommandBoolean(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        value = n != 0;
    return ok;
}

namespace {

// Writes connection even when the check fails, so callers may use the number only after a true
// result.
bool ParseConnection(const QString& text, int& connection)
{
    bool ok = false;
    connection = text.trimmed().toInt(&ok);
    return ok && connection >= 1 && connection <= 3;
}

}  // namespace

QString TSpotServerCommands::Handle(const QString& text)
{
    const TSpotServerCommand c = SplitSpotServerCommand(text);
    const QStringList& v = c.Values;
    const QString& name = c.Name;
    int n = 0;
    bool b = false;
    if (name == QLatin1String("INIPATH")) {
        // Any count but one sets an empty path instead of returning an error; MYCALL below does
        // the same with the call.
        FTarget.SetINIPath(v.size() == 1 ? v[0] : QString());
    } else if (name == QLatin1String("SETUP_TELNET")) {
        if (v.size() != 4)
            return QStringLiteral("Wrong SETUP_TELNET!");
        const QString bad = QStringLiteral("Wrong SETUP_TELNET! (Values[0])");
        if (!ParseConnection(v[0], n) || !ParseCommandBoolean(v[1], b))
            return bad;
        FTarget.SetTelnetAutoLogin(n, b);
        FTarget.SetTelnetLoginSuffix(n, v[2]);
        if (!ParseCommandBoolean(v[3], b))
            return bad;
        FTarget.SetTelnetSkimmer(n, b);
    } else if (name == QLatin1String("SETUP_WWWCLUSTER")) {
        if (v.size() != 3)
            return QStringLiteral("Wrong SETUP_WWWCLUSTER!");
        const QString bad = QStringLiteral("Wrong SETUP_WWWCLUSTER (Values)!");
        if (!ParseCommandBoolean(v[0], b))
            return bad;
        FTarget.WebCluster().SetUse(b);
        if (!ParseCommandBoolean(v[1], b))
            return bad;
        FTarget.WebCluster().SetLoadOnce(b);
        bool ok = false;
        const int minutes = v[2].trimmed().toInt(&ok);
        if (!ok)
            return bad;
        FTarget.WebCluster().SetTimeInterval(minutes);
    } else if (name == QLatin1String("CONNECT_TELNET")) {
        if (v.size() != 2)
            return QStringLiteral("Wrong CONNECT_TELNET!");
        if (!ParseConnection(v[0], n))
            return QStringLiteral("Wrong CONNECT_TELNET! (Values[0])");
        FTarget.ConnectTelnet(n, v[1]);
    } else if (name == QLatin1String("DISCONNECT_TELNET")) {
        if (v.size() != 1)
            return QStringLiteral("Wrong DISCONNECT_TELNET!");
        if (!ParseConnection(v[0], n))
            return QStringLiteral("Wrong DISCONNECT_TELNET! (Values[0])");
        FTarget.DisconnectTelnet(n);
    } else if (name == QLatin1String("TELNETCMD")) {
        if (v.size() != 2)
            return QStringLiteral("Wrong TELNETCMD (Count <> 2)!");
        // The order matters: the line is sent only once the number is known to be 1 to 3. A
        // connection without a client gives the same error text as a bad number.
        if (!ParseConnection(v[0], n) || !FTarget.TelnetCmd(n, v[1]))
            return QStringLiteral("Wrong TELNETCMD (Values[0])!");
    } else if (name == QLatin1String("CONNECT_WWW")) {
        FTarget.WebCluster().Connect();
    } else if (name == QLatin1String("DISCONNECT_WWW")) {
        FTarget.WebCluster().Disconnect();
    } else if (name == QLatin1String("SETUP")) {
        FTarget.ShowSetup();
    } else if (name == QLatin1String("RELOAD_GENERAL_SETUP_FILE")) {
        FTarget.ReloadGeneralSetupFile();
    } else if (name == QLatin1String("SET_TIMEZONEINFO")) {
        FTarget.SetTimeZoneInfo();
    } else if (name == QLatin1String("CONTEST_ON")) {
        FTarget.ContestOn();
    } else if (name == QLatin1String("CONTEST_MODES")) {
        FTarget.SetContestModes(v);
    } else if (name == QLatin1String("CONTEST_OFF")) {
        FTarget.ContestOff();
    } else if (name == QLatin1String("MYCALL")) {
        FTarget.SetMyCall(v.size() == 1 ? v[0] : QString());
    }
    // Reached by commands that were carried out and by unknown names alike.
    return QString();
}
