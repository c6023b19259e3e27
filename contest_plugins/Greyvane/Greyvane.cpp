// Greyvane: a general contest without scoring rules, the default plug-in of
// a new contest configuration.
#include "contest_plugins/frame/ContestRules.h"

namespace {
// Fixed answers only: no station settings are read and no call is looked up, so the results do not
// depend on the arguments.
class TGreyvaneRules : public TContestRules {
public:
    void SetContestData(const char16_t*, const char16_t*) override {}
    QString ContestName() const override { return QStringLiteral("General contest"); }
    QString ModesName() const override
    {
        return JoinLines({QStringLiteral("CW"), QStringLiteral("SSB"), QStringLiteral("RTTY")});
    }
    int32_t MultsCount() const override { return 1; }
    int32_t MultsName(int32_t, QString& name) const override
    {
        name = QStringLiteral("General");
        return KAVRO_MULT_ONCE;
    }
    QString MultsList(int32_t) const override
    {
        // One item per character of the word: G, e, n, e, r, a, l, seven in all. The index is
        // ignored because MultsCount is 1.
        QStringList letters;
        for (QChar ch : QStringLiteral("General"))
            letters << QString(ch);
        return JoinLines(letters);
    }
    void LabelsCaption(QString& sent, QString& rcv1, QString& rcv2) const override
    {
        sent = QStringLiteral("SntNr");
        rcv1 = QStringLiteral("Rcv1");
        rcv2 = QStringLiteral("Rcv2");
    }
    QString SendNr() const override { return QStringLiteral("<USER_EXCHANGE>"); }
    // Returns -1 for any call and leaves both texts untouched, unlike the 0 that Orlwin and
    // Pelbrook return for a call not found.
    int32_t FromCall(const char16_t*, QString&, QString&) const override { return -1; }
    int32_t FromCallNr(const char16_t*, const QString&, QString&) const override { return -1; }
};
}

TContestRules& PluginRules()
{
    // Built on the first call and then shared, so every caller gets the same object.
    static TGreyvaneRules rules;
    return rules;
}

#include "contest_plugins/frame/PluginExports.inc"
