#pragma once
// Helpers of the telnet and program tests: server-list and script tables in
// a data folder.
#include <QString>
#include <utility>
#include <vector>

struct TTestServer {
    QString Address;
    int Port;
    bool Use;
};

void WriteServerList(const QString& dataFolder, int connection, const std::vector<TTestServer>& servers);
void WriteScript(const QString& dataFolder, int connection, const std::vector<std::pair<QString, QString>>& rows);
