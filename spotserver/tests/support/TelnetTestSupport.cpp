/*
 * Builds the server-list and script tables of a telnet connection in memory and saves each to the
 * path given for that connection number. The DATA folder is made first, and an empty list still
 * saves a table with no records.
 */
#include "TelnetTestSupport.h"
#include "spotserver/TelnetTables.h"
#include "tables/VolgaDataset.h"
#include <QDir>

void WriteServerList(const QString& dataFolder, int connection, const std::vector<TTestServer>& servers)
{
    QDir().mkpath(dataFolder + "DATA");
    Volga::TVolgaTable t;
    DesignTelnetServerTable(t);
    t.Open();
    int i = 0;
    for (const TTestServer& s : servers) {
        t.Append();
        // Names are numbered from the list order, S0, S1 and so on, so a test can tell which entry
        // was used.
        t.FieldByName("Name")->SetAsString(QStringLiteral("S%1").arg(i++));
        t.FieldByName("Address")->SetAsString(s.Address);
        t.FieldByName("Port")->SetAsInteger(s.Port);
        t.FieldByName("Use")->SetAsBoolean(s.Use);
        t.Post();
    }
    t.SaveToFile(TelnetServersPath(dataFolder, connection));
}

void WriteScript(const QString& dataFolder, int connection, const std::vector<std::pair<QString, QString>>& rows)
{
    QDir().mkpath(dataFolder + "DATA");
    Volga::TVolgaTable t;
    DesignTelnetScriptTable(t);
    t.Open();
    for (const auto& r : rows) {
        t.Append();
        t.FieldByName("LoginPrompt")->SetAsString(r.first);
        t.FieldByName("LoginPromptAnswer")->SetAsString(r.second);
        t.Post();
    }
    t.SaveToFile(TelnetScriptsPath(dataFolder, connection));
}
