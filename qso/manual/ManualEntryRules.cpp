/*
 * Keeps the dependent fields of a hand-entered QSO in step and prefills a new record from the one
 * before it. FieldChanged goes by the name of the changed field, reads its value back from the
 * data set and writes the fields that follow from it. ManualEntryInsert reads what it carries over
 * before appending, because the append leaves the old record.
 */
#include "ManualEntryRules.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include <cmath>

namespace {

QString Text(const TZrDataSet& ds, const char* field) { return ds.Value(QLatin1String(field)).toString(); }
void Set(TZrDataSet& ds, const char* field, const QVariant& value) { ds.SetValue(QLatin1String(field), value); }

}  // namespace

void TManualEntryCouplings::FieldChanged(TZrDataSet& ds, const QString& fieldName)
{
    const bool inserting = ds.State() == TDataSetState::dsInsert;
    // A write below may come back here as a change of its own. The flag turns that nested call
    // away, so that Freq setting BandADIF does not return as BandADIF setting Freq.
    if (FBusy || (!inserting && ds.State() != TDataSetState::dsEdit))
        return;
    FBusy = true;
    // Clears the flag on the early returns and on exceptions too; left set, it would switch the
    // couplings off for good.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FBusy};
    const QVariant value = ds.Value(fieldName);
    auto copyToRx = [&] {
        if (!FOptions.AutoSetFreqBandRX)
            return;
        Set(ds, "Freq_Rx", ds.Value(QStringLiteral("Freq")));
        Set(ds, "BandADIF_Rx", ds.Value(QStringLiteral("BandADIF")));
    };
    if (fieldName == QLatin1String("Freq")) {
        if (value.isNull())
            return;
        Set(ds, "BandADIF", GetADIFBandFromFreq(value.toDouble()));
        copyToRx();
    } else if (fieldName == QLatin1String("Freq_Rx")) {
        Set(ds, "BandADIF_Rx", value.isNull() ? QString() : GetADIFBandFromFreq(value.toDouble()));
    } else if (fieldName == QLatin1String("BandADIF")) {
        if (value.toString().isEmpty())
            return;
        Set(ds, "Freq", GetBandFromADIFBand(value.toString()));
        copyToRx();
    } else if (fieldName == QLatin1String("BandADIF_Rx")) {
        if (!value.toString().isEmpty())
            Set(ds, "Freq_Rx", GetBandFromADIFBand(value.toString()));
    } else if (fieldName == QLatin1String("Mode")) {
        if (!inserting)
            return;
        const QString report = GetDefaultReport(value.toString());
        Set(ds, "RSTS", report);
        Set(ds, "RSTR", report);
        // The lookup needs BandADIF already filled in. A result of zero or less leaves Freq as it
        // is.
        const double low = GetBandLowFreq(Text(ds, "BandADIF"), value.toString());
        if (low > 0)
            Set(ds, "Freq", low);
    } else if (fieldName == QLatin1String("DateQSO") || fieldName == QLatin1String("TimeQSO")) {
        if (FOptions.AutoSetTimeEnd)
            ds.SetValue(fieldName + QStringLiteral("_Off"), value);
    } else if (fieldName == QLatin1String("Name") || (fieldName == QLatin1String("QTH") && FOptions.QTHUpperLetter)) {
        const QString capital = CapitalizeFirstLetter(value.toString());
        // Text that already starts with a capital is not written again.
        if (capital != value.toString())
            ds.SetValue(fieldName, capital);
    }
}

void ManualEntryInsert(TZrDataSet& ds, const TManualEntryOptions& options)
{
    if (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert)
        ds.Post();
    // The whole part is the day and the fraction the time of day: 45000.75 gives 45000 here and
    // 0.75 for a time.
    const double date = std::floor(ds.Value(QStringLiteral("DateQSO")).toDouble());
    const double timeValue = ds.Value(QStringLiteral("TimeQSO")).toDouble();
    const double time = timeValue - std::floor(timeValue);
    const QVariant freq = ds.Value(QStringLiteral("Freq")), freqRx = ds.Value(QStringLiteral("Freq_Rx"));
    const QString mode = Text(ds, "Mode");
    ds.Append();
    if (options.RealTimeInsert)
        return;
    Set(ds, "DateQSO", date);
    Set(ds, "TimeQSO", time);
    Set(ds, "Freq", freq);
    Set(ds, "Freq_Rx", freqRx);
    Set(ds, "Mode", mode);
    Set(ds, "BandType", GetBandFromFreq(freq.toDouble()));
    Set(ds, "BandADIF", GetADIFBandFromFreq(freq.toDouble()));
    // Without a receive frequency the band stays empty instead of being looked up for 0.
    Set(ds, "BandADIF_Rx", freqRx.isNull() ? QString() : GetADIFBandFromFreq(freqRx.toDouble()));
    const QString report = GetDefaultReport(mode);
    Set(ds, "RSTR", report);
    Set(ds, "RSTS", report);
}
