// Tamsett: the CQ 160-metre CW contest.
#include "contest_plugins/frame/ContestRules.h"

namespace {
// Stations of these countries exchange their state or province ("Area").
bool IsAreaCountry(const QString& mainPref)
{
    // The match is exact, so W or KL is not an area country, and neither is an empty prefix.
    return mainPref == QLatin1String("K") || mainPref == QLatin1String("KL7") || mainPref == QLatin1String("VE");
}

class TTamsettRules : public TContestRules {
public:
    QString ContestName() const override { return QStringLiteral("CQ WW 160m (CW)"); }
    QString ModesName() const override { return QStringLiteral("CW"); }
    QString BandsName() const override { return QStringLiteral("160M"); }
    int32_t MultsCount() const override { return 2; }
    int32_t MultsName(int32_t index, QString& name) const override
    {
        // Index 0 gives DXCC and any other value gives Area, even one beyond MultsCount, such as
        // 5.
        name = index == 0 ? QStringLiteral("DXCC") : QStringLiteral("Area");
        return KAVRO_MULT_ONCE;
    }
    QString MultsList(int32_t) const override { return {}; }
    void LabelsCaption(QString& sent, QString& rcv1, QString& rcv2) const override
    {
        sent = IsAreaCountry(Station().Country) ? QStringLiteral("Area") : QStringLiteral("WAZ");
        rcv1 = QStringLiteral("Exch");
        rcv2.clear();
    }
    QString SendNr() const override
    {
        return IsAreaCountry(Station().Country) ? QStringLiteral("<USER_EXCHANGE>") : Station().WAZ;
    }
    int32_t FromCall(const char16_t* call, QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        if (!c.Found)
            return 0;
        if (IsAreaCountry(c.MainPref)) {
            nr = QStringLiteral("<LAST_NR>");
            // The multiplier text has one line per multiplier, in the order of MultsName. A space
            // fills the line that does not count: an area call leaves the DXCC line blank, while
            // DL1ABC gives DL and then a space.
            mults = QStringLiteral(" \n<LAST_NR>");
        } else {
            nr = QStringLiteral("<LAST_NR>") + QString::number(c.WAZ);
            mults = c.MainPref + QStringLiteral("\n ");
        }
        return Points(c);
    }
    int32_t FromCallNr(const char16_t* call, const QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        if (!c.Found)
            return 0;
        // Here the received text itself becomes the area: VE3XYZ with ON gives a blank line and
        // then ON. For other countries nr is ignored.
        mults = IsAreaCountry(c.MainPref) ? QStringLiteral(" \n") + nr : c.MainPref + QStringLiteral("\n ");
        return Points(c);
    }

private:
    // Other continent 10; own country 2; own continent 5.
    static int32_t Points(const TLookedUpCall& c)
    {
        // Continent is tested before country, so a call on another continent gets 10 even if its
        // prefix is the station's own. For a K station in NA, W1AW gets 2, VE3XYZ 5 and DL1ABC 10.
        if (c.Continent != Station().Continent)
            return 10;
        if (c.MainPref == Station().Country)
            return 2;
        return 5;
    }
};
}

TContestRules& PluginRules()
{
    static TTamsettRules rules;
    return rules;
}

#include "contest_plugins/frame/PluginExports.inc"
