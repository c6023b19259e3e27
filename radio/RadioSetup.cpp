/*
 * Supplies the radio setup dialogs with their choices and checks the result. Model names come from
 * running rigctl and cutting its listing by fixed columns; port kinds and names depend on the CAT
 * type and settings passed in. Nothing is kept between calls.
 */
#include "RadioSetup.h"
#include "Utils/core/Utils_Process.h"
#include <QSerialPortInfo>
#include <algorithm>

QList<TRigListEntry> ParseRigctlList(const QString& output)
{
    QList<TRigListEntry> rigs;
    for (const QString& raw : output.split('\n')) {
        // A leftover carriage return would count toward the length test below.
        const QString line = raw.endsWith('\r') ? raw.left(raw.size() - 1) : raw;
        bool ok = false;
        const QString number = line.left(6).trimmed();
        number.toInt(&ok);
        // The model starts at index 31, so a line needs at least 32 characters to hold any of it.
        // Header lines drop out because their first six characters do not convert to a number.
        if (!ok || line.size() < 32)
            continue;
        const QString model = line.mid(31, 23).trimmed();
        if (!model.isEmpty())
            rigs.push_back({model, number});
    }
    // Being stable, the sort leaves models that differ just in case in rigctl's order.
    std::stable_sort(rigs.begin(), rigs.end(), [](const TRigListEntry& a, const TRigListEntry& b) {
        return a.Model.compare(b.Model, Qt::CaseInsensitive) < 0;
    });
    return rigs;
}

QList<TRigListEntry> HamlibRigList(const QString& program)
{
    QString output;
    if (!RunConsoleAndCapture(program, QStringLiteral("-l"), [&output](const QString& piece) { output += piece; }))
        return {};
    return ParseRigctlList(output);
}

QList<TCWPTTPortType> OfferedPortKinds(bool onePort, bool isPTT, int catType)
{
    QList<TCWPTTPortType> kinds{cwpttNone, cwpttCOMPort, cwpttLPTPort, cwpttLPTAlt};
    if (!onePort)
        kinds << (isPTT ? cwpttPTTviaCAT : cwpttWinKey2);
    if (catType == catCatZr || catType == catOmniRig)
        kinds << cwpttRadioPort;
    return kinds;
}

QString CheckRadioSetupPorts(bool onePort, TCWPTTPortType pttKind, const QString& pttPort, TCWPTTPortType cwKind,
                             const QString& cwPort, int catType, const QString& catPort)
{
    // For these two types catPort is compared as a serial port; with the others a COM port in a
    // row cannot clash with it.
    const bool catOnCom = catType == catCatZr || catType == catHamlib;
    auto sameAsCat = [&](const QString& port) {
        return catOnCom && !port.isEmpty() && port.compare(catPort, Qt::CaseInsensitive) == 0;
    };
    // The CW arguments are ignored here, since the PTT row stands for both.
    if (onePort) {
        if (pttKind == cwpttCOMPort && sameAsCat(pttPort))
            return QStringLiteral("Set different COM port for Radio and CW/PTT\nor use for CW/PTT RadioPort!");
        return QString();
    }
    // Tested before the CAT clashes, so with PTT, CW and CAT all on COM3 this message is the one
    // returned. Two rows set to None pass.
    if (pttKind != cwpttNone && pttKind == cwKind && pttPort == cwPort)
        return QStringLiteral("Set different ports for CW and PTT\nor use \"One port for CW/PTT\" setting!");
    if (pttKind == cwpttCOMPort && sameAsCat(pttPort))
        return QStringLiteral("Set different COM port for Radio and PTT\nor use for CW/PTT RadioPort!");
    if (cwKind == cwpttCOMPort && sameAsCat(cwPort))
        return QStringLiteral("Set different COM port for Radio and CW\nor use for CW/PTT RadioPort!");
    return QString();
}

QStringList RadioSerialPortNames(bool autoList)
{
    QStringList names;
    if (autoList) {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            names << info.systemLocation();
        // Sorted as text, so a name ending in 10 comes before the same name ending in 2.
        names.sort();
        return names;
    }
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("COM%1").arg(i);
    return names;
}

QStringList RadioParallelPortNames()
{
    return {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3")};
}
