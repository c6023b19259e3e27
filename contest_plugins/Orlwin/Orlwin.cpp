// Orlwin: the PACC contest.
#include "contest_plugins/frame/ContestRules.h"

namespace {
// The twelve provinces, joined by line feeds (none after the last).
const QString& ProvinceList()
{
    // Built once and shared by MultsList and CheckNr, so the list offered and the list checked
    // cannot drift apart.
    static const QString list = JoinLines({QStringLiteral("GR"), QStringLiteral("FR"), QStringLiteral("DR"),
                                           QStringLiteral("OV"), QStringLiteral("GD"), QStringLiteral("UT"),
                                           QStringLiteral("NH"), QStringLiteral("ZH"), QStringLiteral("NB"),
                                           QStringLiteral("LB"), QStringLiteral("ZL"), QStringLiteral("FL")});
    return list;
}

// Exact, case-sensitive comparison with the main prefix; it serves both the own station's country
// and the looked-up call.
bool IsPA(const QString& mainPref) { return mainPref == QLatin1String("PA"); }

class TOrlwinRules : public TContestRules {
public:
    void SetContestData(const char16_t* baseDir, const char16_t* contestCfg) override
    {
        ReadStationSettings(baseDir, contestCfg, false);
    }
    QString ContestName() const override { return QStringLiteral("PACC Contest"); }
    QString ModesName() const override { return JoinLines({QStringLiteral("CW"), QStringLiteral("SSB")}); }
    int32_t MultsCount() const override { return 1; }
    int32_t MultsName(int32_t, QString& name) const override
    {
        name = QStringLiteral("PA");
        // The kinds are bits: 1 | 2 gives 3, so a province counts anew on each band and in each
        // mode.
        return KAVRO_MULT_PER_BAND | KAVRO_MULT_PER_MODE;
    }
    QString MultsList(int32_t) const override { return ProvinceList(); }
    void LabelsCaption(QString& sent, QString& rcv1, QString& rcv2) const override
    {
        // Must agree with SendNr: a PA station sends its own exchange, any other a running QSO
        // number. 0x2116 is the numero sign.
        sent = IsPA(Station().Country) ? QStringLiteral("Cnty") : QString(QChar(0x2116)) + QStringLiteral(" QSO");
        rcv1 = QStringLiteral("Exch");
        rcv2.clear();
    }
    QString SendNr() const override
    {
        return IsPA(Station().Country) ? QStringLiteral("<USER_EXCHANGE>") : QStringLiteral("<NUMBER_QSO>");
    }
    int32_t FromCall(const char16_t* call, QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        // A call that is not found or not Dutch scores 0, and nr and mults keep what the caller
        // put in them.
        if (!c.Found || !IsPA(c.MainPref))
            return 0;
        // Both texts get the same placeholder, so the multiplier is tied to the exchange instead
        // of being derived from the call, which does not reveal the province.
        nr = QStringLiteral("<LAST_NR>");
        mults = QStringLiteral("<LAST_NR>");
        return 1;
    }
    int32_t FromCallNr(const char16_t* call, const QString& nr, QString& mults) const override
    {
        TLookedUpCall c = LookUpCall(call);
        if (!c.Found || !IsPA(c.MainPref))
            return 0;
        // Here the exchange is known and becomes the multiplier as it stands; matching it against
        // the provinces is left to CheckNr.
        mults = nr;
        return 1;
    }
    // Only a Dutch station's province is checked; Rcv2 is never invalid.
    int32_t CheckNr(const char16_t* call, const QString& rcv1, const QString&) const override
    {
        TLookedUpCall c = LookUpCall(call);
        if (!IsPA(c.MainPref))
            return KAVRO_RCV1_INVALID;
        // contains searches the joined text, so the size test is needed to refuse a lone "G". Two
        // letters can match only a whole item, because a line feed separates neighbours; "gr"
        // fails on case.
        if (rcv1.size() == 2 && ProvinceList().contains(rcv1, Qt::CaseSensitive))
            return 0;
        return KAVRO_RCV1_INVALID;
    }
};
}

TContestRules& PluginRules()
{
    static TOrlwinRules rules;
    return rules;
}

#include "contest_plugins/frame/PluginExports.inc"
