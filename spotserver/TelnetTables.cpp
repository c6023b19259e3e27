/*
 * Builds the paths of the telnet server and script tables, sets their columns, and converts server
 * rows to and from CSV lines. Both path functions use one suffix rule, so the two files of a
 * connection carry the same number. The Use column has no place in the CSV form.
 */
#include "TelnetTables.h"
#include "tables/VolgaDataset.h"
#include <QRegularExpression>

namespace {
// Any number other than 2 or 3 gets no suffix: 2 gives TelnetServers2.zr, while 1 and 7 both give
// TelnetServers.zr.
QString TelnetFileSuffix(int connection) { return connection == 2 || connection == 3 ? QString::number(connection) : QString(); }
}  // namespace

QString TelnetServersPath(const QString& dataFolder, int connection)
{
    return dataFolder + QStringLiteral("DATA/TelnetServers") + TelnetFileSuffix(connection) + QStringLiteral(".zr");
}

QString TelnetScriptsPath(const QString& dataFolder, int connection)
{
    return dataFolder + QStringLiteral("DATA/TelnetScripts") + TelnetFileSuffix(connection) + QStringLiteral(".zr");
}

void DesignTelnetServerTable(Volga::TVolgaTable& table)
{
    using enum Volga::TFieldType;
    table.FieldDefs = {{"Name", ftString, 20}, {"Address", ftString, 255}, {"Port", ftInteger, 0}, {"Use", ftBoolean, 0}};
}

void DesignTelnetScriptTable(Volga::TVolgaTable& table)
{
    using enum Volga::TFieldType;
    table.FieldDefs = {{"LoginPrompt", ftString, 100}, {"LoginPromptAnswer", ftString, 100}};
}

std::vector<TTelnetServerRow> ParseTelnetServersCSV(const QStringList& lines)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    std::vector<TTelnetServerRow> rows;
    for (const QString& line : lines) {
        const QStringList f = line.split(separators);
        // An empty line splits into one empty field, so it is dropped here too.
        if (f.size() != 2 && f.size() != 3)
            continue;
        TTelnetServerRow r;
        r.Name = f[0].trimmed();
        r.Address = f[1].trimmed();
        if (f.size() == 3) {
            bool ok = false;
            // toInt gives 0 for text that is no number, so ok decides: "A;host;x" gets port 23,
            // "A;host;7300" gets 7300.
            const int port = f[2].trimmed().toInt(&ok);
            r.Port = ok ? port : 23;
        }
        rows.push_back(r);
    }
    return rows;
}

QStringList TelnetServersCSV(const std::vector<TTelnetServerRow>& rows)
{
    QStringList lines;
    for (const TTelnetServerRow& r : rows)
        lines << r.Name + u';' + r.Address + u';' + QString::number(r.Port);
    return lines;
}
