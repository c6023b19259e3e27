#pragma once
// A small host for the plug-in tests: loads a built plug-in from the
// program folder's Contests/ with a host table whose country look-up is
// answered by a function the test sets, and calls the exports the way the
// contest window does (texts converted and freed on every call).
#include "contest_plugins/ContestPluginLibrary.h"
#include <QString>
#include <QStringList>
#include <functional>

struct TCountryData;
struct THarnessCountry {
    QString MainPref;
    QString Continent;
    int WAZ = 0;
};

class TPluginHarness {
public:
    // Look-up used by host entry 3; empty MainPref: not found.
    static std::function<THarnessCountry(const QString& call)> LookUp;
    // When set, host entry 3 answers from the program's country tables instead.
    static bool UseCountryTables;
    static int LookUpCount;

    explicit TPluginHarness(const QString& name);
    bool Loaded() const { return FLib.IsLoaded(); }
    TContestPluginLibrary& Lib() { return FLib; }

    void SetContestData(const QString& baseDir, const QString& cfg);
    QString ContestName();
    QStringList Modes();
    QStringList Bands();
    int MultsCount();
    int MultsName(int index, QString& name);
    QString MultsListText(int index);
    void Labels(QString& sent, QString& rcv1, QString& rcv2);
    QString SendNr();
    int FromCall(const QString& call, QString& nr, QString& mults);
    int FromCallNr(const QString& call, const QString& nr, QString& mults);
    int CheckNr(const QString& call, const QString& rcv1, const QString& rcv2);

private:
    TContestPluginLibrary FLib;
};
