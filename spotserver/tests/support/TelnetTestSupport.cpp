#include "TelnetTestSupport.h"
#include "tables/VolgaDataset.h"
#include <QDir>

void WriteServerList(const QString& dataFolder, int connection, const std::vector<TTestServer>& servers)
{
    using enum Volga::TFieldType;
    QDir().mkpath(dataFolder + "DATA");
    Volga::TVolgaTable t;
    t.FieldDefs = {{"Name", ftString, 20}, {"Address", ftString, 255}, {"Port", ftInteger, 0}, {"Use", ftBoolean, 0}};
    t.Open();
    int i = 0;
    for (const TTestServer& s : servers) {
        t.Append();
        t.FieldByName("Name")->SetAsString(QStringLiteral("S%1").arg(i++));
        t.FieldByName("Address")->SetAsString(s.Address);
        t.FieldByName("Port")->SetAsInteger(s.Port);
        t.FieldByName("Use")->SetAsBoolean(s.Use);
        t.Post();
    }
    const QString suffix = connection == 1 ? QString() : QString::number(connection);
    t.SaveToFile(dataFolder + "DATA/TelnetServers" + suffix + ".zr");
}

void WriteScript(const QString& dataFolder, int connection, const std::vector<std::pair<QString, QString>>& rows)
{
    using enum Volga::TFieldType;
    QDir().mkpath(dataFolder + "DATA");
    Volga::TVolgaTable t;
    t.FieldDefs = {{"LoginPrompt", ftString, 100}, {"LoginPromptAnswer", ftString, 100}};
    t.Open();
    for (const auto& r : rows) {
        t.Append();
        t.FieldByName("LoginPrompt")->SetAsString(r.first);
        t.FieldByName("LoginPromptAnswer")->SetAsString(r.second);
        t.Post();
    }
    const QString suffix = connection == 1 ? QString() : QString::number(connection);
    t.SaveToFile(dataFolder + "DATA/TelnetScripts" + suffix + ".zr");
}
