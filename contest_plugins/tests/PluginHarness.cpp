/*
 * Plays the host's part for the plug-in tests. The constructor loads a module and hands it a table
 * whose look-up entry is answered here, either by the function a test sets or by the program's
 * country tables. The other methods turn Qt values into host strings, call one export, and turn
 * its answers back. The look-up settings are shared by all harness objects, so a test that changes
 * them affects the tests after it.
 */
#include "PluginHarness.h"
#include "Utils/station/FndCall.h"
#include "Utils/core/Utils_DateTime.h"
#include <QDate>

// These are static because the host table holds a plain function pointer, which cannot carry a
// harness object with it.
std::function<THarnessCountry(const QString&)> TPluginHarness::LookUp;
int TPluginHarness::LookUpCount = 0;
bool TPluginHarness::UseCountryTables = false;

namespace {
TCountryData_* hostGetCountryData(TCountryData_* result, const char16_t* call, int32_t)
{
    // Counted before the source is chosen, so both kinds of answer are included and a count of 0
    // proves that the plug-in never asked.
    ++TPluginHarness::LookUpCount;
    if (TPluginHarness::UseCountryTables) {
        // As the host does: today's date, whatever the plug-in passed.
        TCountryData data;
        GetCountryDataForCall(KavroStrToQString(call), static_cast<int32_t>(QDateToDateTime(QDate::currentDate())), data);
        CopyCountryDataToPlugin(data, result);
        return result;
    }
    THarnessCountry c;
    // With no function set, c keeps its empty MainPref, which the plug-in takes as a call that was
    // not found.
    if (TPluginHarness::LookUp)
        c = TPluginHarness::LookUp(KavroStrToQString(call));
    // The record's texts are empty or valid: free before storing.
    KavroFreeCountryData(result);
    result->MainPref = NewKavroStr(c.MainPref);
    result->Continent = NewKavroStr(c.Continent);
    result->Country = NewKavroStr(c.MainPref.isEmpty() ? QString() : QStringLiteral("Country of ") + c.MainPref);
    result->WAZ = c.WAZ;
    return result;
}

const TKavroFunctions& hostTable()
{
    // Built once and kept until the program ends, so the address given to a plug-in stays valid.
    // Entries other than the country look-up stay null.
    static TKavroFunctions table = [] {
        TKavroFunctions t{};
        t.HostGetCountryData = hostGetCountryData;
        return t;
    }();
    return table;
}

QString out(KavroBStr& s) { return TakeKavroStr(s); }
}

TPluginHarness::TPluginHarness(const QString& name)
{
    FLib.Load(QStringLiteral(KAVRO_PROGRAM_DIR), name, &hostTable());
}

void TPluginHarness::SetContestData(const QString& baseDir, const QString& cfg)
{
    KavroBStr b = NewKavroStr(baseDir), c = NewKavroStr(cfg), s = NewKavroStr(QStringLiteral("001"));
    FLib.SetContestData(b, c, s);
    KavroFreeString(b);
    KavroFreeString(c);
    KavroFreeString(s);
}

QString TPluginHarness::ContestName()
{
    // Out strings start as null because an export frees whatever the pointer already holds before
    // storing its answer.
    KavroBStr s = nullptr;
    FLib.ContestName(&s);
    return out(s);
}

QStringList TPluginHarness::Modes()
{
    KavroBStr s = nullptr;
    FLib.GetModesName(&s);
    return SplitKavroList(out(s));
}

QStringList TPluginHarness::Bands()
{
    KavroBStr s = nullptr;
    FLib.GetBandsName(&s);
    return SplitKavroList(out(s));
}

int TPluginHarness::MultsCount() { return FLib.GetMultsCount(); }

int TPluginHarness::MultsName(int index, QString& name)
{
    KavroBStr s = nullptr;
    int kind = FLib.GetMultsName(index, &s);
    name = out(s);
    return kind;
}

QString TPluginHarness::MultsListText(int index)
{
    KavroBStr s = nullptr;
    // The out string comes first here, whereas GetMultsName takes the index first.
    FLib.GetMultsList(&s, index);
    return out(s);
}

void TPluginHarness::Labels(QString& sent, QString& rcv1, QString& rcv2)
{
    KavroBStr a = nullptr, b = nullptr, c = nullptr;
    FLib.GetLabelsCaption(&a, &b, &c);
    sent = out(a);
    rcv1 = out(b);
    rcv2 = out(c);
}

QString TPluginHarness::SendNr()
{
    KavroBStr s = nullptr, call = NewKavroStr(QString()), band = NewKavroStr(QStringLiteral("20M")),
              mode = NewKavroStr(QStringLiteral("CW"));
    FLib.GetSendNr(&s, call, band, mode);
    KavroFreeString(band);
    KavroFreeString(mode);
    return out(s);
}

int TPluginHarness::FromCall(const QString& call, QString& nr, QString& mults)
{
    KavroBStr c = NewKavroStr(call), band = NewKavroStr(QStringLiteral("20M")), mode = NewKavroStr(QStringLiteral("SSB"));
    KavroBStr n = nullptr, m = nullptr;
    // Band and mode are fixed at 20M and SSB whatever the contest allows, so results that depend
    // on them cannot be tested through this method.
    int points = FLib.GetFrom_Call(c, band, mode, &n, &m);
    KavroFreeString(c);
    KavroFreeString(band);
    KavroFreeString(mode);
    nr = out(n);
    mults = out(m);
    return points;
}

int TPluginHarness::FromCallNr(const QString& call, const QString& nr, QString& mults)
{
    KavroBStr c = NewKavroStr(call), r = NewKavroStr(nr), band = NewKavroStr(QStringLiteral("20M")),
              mode = NewKavroStr(QStringLiteral("SSB"));
    KavroBStr m = nullptr;
    int points = FLib.GetFrom_Call_Nr(c, r, band, mode, &m);
    // The loop copies the pointers, not the texts, so freeing each copy frees the string itself;
    // c, r, band and mode must not be used afterwards.
    for (KavroBStr s : {c, r, band, mode})
        KavroFreeString(s);
    mults = out(m);
    return points;
}

int TPluginHarness::CheckNr(const QString& call, const QString& rcv1, const QString& rcv2)
{
    KavroBStr c = NewKavroStr(call), a = NewKavroStr(rcv1), b = NewKavroStr(rcv2);
    // 0 means that nothing is wrong with the received texts; Orlwin, for example, gives 1 for an
    // unknown province.
    int mask = FLib.CheckNr(c, a, b);
    for (KavroBStr s : {c, a, b})
        KavroFreeString(s);
    return mask;
}
