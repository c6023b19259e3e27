// Pelbrook: the CQ WW phone contest.
#include "contest_plugins/frame/ContestRules.h"

namespace {
// Each contact can bring two multipliers, a zone and a country. Their order, zone first, must be
// the same in MultsName, FromCall and FromCallNr.
class TPelbrookRules : public TContestRules {
public:
    QString ContestName() const override { return QStringLiteral("CQ WW (SSB)"); }
    QString ModesName() const override { return QStringLiteral("SSB"); }
    int32_t MultsCount() const override { return 2; }
    int32_t MultsName(int32_t index, QString& name) const override
    {
        name = index == 0 ? QStringLiteral("WAZ") : QStringLiteral("Country");
        return KAVRO_MULT_PER_BAND;
    }
    QString MultsList(int32_t) const override
    {
        QStringList zones;
        // Padded to two digits: 1 becomes "01" and 40 stays "40".
        for (int z = 1; z <= 40; ++z)
            zones << QStringLiteral("%1").arg(z, 2, 10, QLatin1Char('0'));
        return JoinLines(zones, true);
    }
    void LabelsCaption(QString& sent, QString& rcv1, QString& rcv2) const override
    {
        sent.clear();
        rcv1 = QStringLiteral("WAZ");
        rcv2.clear();
    }
    QString SendNr() const override { return Station().WAZ; }
    int32_t FromCall(const char16_t* call, QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        // An unknown call scores 0 and leaves the out texts as they were.
        if (!c.Found)
            return 0;
        // For a call in zone 14 with main prefix DL, nr is "<LAST_NR>14" and mults is "14", a line
        // feed, then "DL".
        nr = QStringLiteral("<LAST_NR>") + QString::number(c.WAZ);
        mults = QString::number(c.WAZ) + QLatin1Char('\n') + c.MainPref;
        return Points(c);
    }
    int32_t FromCallNr(const char16_t* call, const QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        if (!c.Found)
            return 0;
        // The received zone replaces the looked-up one, while the country still comes from the
        // call.
        mults = nr + QLatin1Char('\n') + c.MainPref;
        return Points(c);
    }

private:
    // Other continent 3; own country 0; own continent 2 from North America, else 1.
    static int32_t Points(const TLookedUpCall& c)
    {
        // The continent is tested first, so a call on another continent earns 3 even if its main
        // prefix equals the station's country. For a station in NA, another NA country gives 2;
        // for one in EU, another EU country gives 1.
        if (c.Continent != Station().Continent)
            return 3;
        if (c.MainPref == Station().Country)
            return 0;
        return Station().Continent == QLatin1String("NA") ? 2 : 1;
    }
};
}

TContestRules& PluginRules()
{
    static TPelbrookRules rules;
    return rules;
}

#include "contest_plugins/frame/PluginExports.inc"
