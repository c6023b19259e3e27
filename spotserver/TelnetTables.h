#pragma once
// The files a telnet connection reads at each attempt: its server list and
// its login script (tables of the table engine under DATA/), and the CSV
// form of a server list. One design for Norwick's reader, Kavro3's editors
// and the tests.
#include <QString>
#include <QStringList>
#include <vector>

namespace Volga {
class TVolgaTable;
}  // namespace Volga

// DATA/TelnetServers.zr, TelnetServers2.zr, TelnetServers3.zr (and the
// same for TelnetScripts) under the data folder, for connection 1 to 3.
QString TelnetServersPath(const QString& dataFolder, int connection);
QString TelnetScriptsPath(const QString& dataFolder, int connection);
// Name (20), Address (255), Port, Use.
void DesignTelnetServerTable(Volga::TVolgaTable& table);
// LoginPrompt (100), LoginPromptAnswer (100).
void DesignTelnetScriptTable(Volga::TVolgaTable& table);

struct TTelnetServerRow {
    QString Name;
    QString Address;
    int Port = 23;
    bool Use = false;
};
// One server per line split at ";" and ",": 3 fields Name, Address, Port (not
// a number: 23), 2 fields Name and Address (port 23); other lines skipped.
// Use stays unset.
std::vector<TTelnetServerRow> ParseTelnetServersCSV(const QStringList& lines);
// Name;Address;Port per row.
QStringList TelnetServersCSV(const std::vector<TTelnetServerRow>& rows);
