#pragma once
// The rules one plug-in implements on top of the shared frame; each
// plug-in defines PluginRules() to return its own.
#include "PluginFrame.h"
#include <QString>
#include <QStringList>

class TContestRules {
public:
    virtual ~TContestRules() = default;
    // Reads the station settings (Greyvane reads none; Orlwin no WAZ).
    virtual void SetContestData(const char16_t* baseDir, const char16_t* contestCfg)
    {
        ReadStationSettings(baseDir, contestCfg, true);
    }
    virtual QString ContestName() const = 0;
    virtual QString ModesName() const = 0;
    virtual QString BandsName() const
    {
        return JoinLines({QStringLiteral("10M"), QStringLiteral("15M"), QStringLiteral("20M"), QStringLiteral("40M"),
                          QStringLiteral("80M"), QStringLiteral("160M")});
    }
    virtual int32_t MultsCount() const = 0;
    virtual int32_t MultsName(int32_t index, QString& name) const = 0;
    virtual QString MultsList(int32_t index) const = 0;
    virtual void LabelsCaption(QString& sent, QString& rcv1, QString& rcv2) const = 0;
    virtual QString SendNr() const = 0;
    virtual int32_t FromCall(const char16_t* call, QString& nr, QString& mults) const = 0;
    virtual int32_t FromCallNr(const char16_t* call, const QString& nr, QString& mults) const = 0;
    virtual int32_t CheckNr(const char16_t* /*call*/, const QString& /*rcv1*/, const QString& /*rcv2*/) const { return 0; }

protected:
    static const TStationSettings& Station() { return PluginFrame().Station; }
};

TContestRules& PluginRules();
