/*
 * Maps one parsed ADIF record to a set of log values and stores it through
 * TLogDataModule::AppendQSO. Date and time are converted and checked first; then the values are
 * gathered, with the radio filling in a missing frequency or mode. The steps passed along with the
 * values tie the store to the QSO entry window.
 */
#include "ADIFInsert.h"
#include "ADIFReader.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_String.h"
#include "Utils/station/MyData.h"

namespace {

int Field(const char* name) { return IndexOfLogField(QLatin1String(name)); }

}  // namespace

bool InsertParsedADIFRecord(const TADIFRecord& record, TLogDataModule& module)
{
    if (!ExchangeHooks().QSOEntryExists || !ExchangeHooks().QSOEntryExists())
        return true;
    const int call = Field("Call"), date = Field("DateQSO"), time = Field("TimeQSO");
    const double day = ADIFToDate(record.Bytes(date));
    const double timeOfDay = ADIFToTime(record.Bytes(time));
    // Both converters give -1 for bad text, so midnight, which is 0, passes. A missing tag yields
    // empty bytes and is refused the same way.
    if (day < 0 || timeOfDay < 0)
        throw EADIFRecordError(QStringLiteral("Invalid QSO_DATE \"") + record.Text(date) + QStringLiteral("\" or TIME_ON \"") +
                               record.Text(time) + QStringLiteral("\": the QSO is not stored"));

    const QString callText = record.Text(call).toUpper();
    TQSOValues v;
    v.Set(lfCall, callText);
    v.Set(lfDateQSO, day);
    v.Set(lfTimeQSO, timeOfDay);
    const QString freqText = record.Text(Field("Freq"));
    double freq = StrToFloatAnySeparator(freqText, 0);
    // The radio's frequency stands in for a missing FREQ alone; a text that is present keeps what
    // the conversion gave.
    if (freqText.isEmpty())
        freq = StationHooks().ActiveTxFreqMHz ? StationHooks().ActiveTxFreqMHz() : 0;
    v.Set(lfFreq, freq);
    QString mode = record.Text(Field("Mode"));
    if (mode.isEmpty() && ExchangeHooks().ActiveTrxModeName)
        mode = ExchangeHooks().ActiveTrxModeName();
    v.Set(lfMode, mode);
    v.Set(lfSubMode, record.Text(Field("SubMode")));
    for (const char* name : {"Name", "QTH", "IOTA", "WWLoc", "RSTS", "RSTR", "Info"}) {
        const int index = Field(name);
        QString text = record.Text(index);
        if (text.isEmpty())
            continue;
        if (index == lfWWLoc)
            text = text.toUpper();
        v.Set(index, text);  // the data set cuts it to the field
    }
    TAppendQSOSteps steps;
    steps.Received = true;
    steps.PauseSpots = true;
    // callText is held by reference, so this step must not be kept or run after the function
    // returns.
    steps.Fill = [&callText](TQSOValues& first) {
        if (ExchangeHooks().FromQSOEntryToGridForm)
            ExchangeHooks().FromQSOEntryToGridForm(callText, first);
    };
    steps.Stored = [](int64_t) {
        if (ExchangeHooks().ClearQSOEntryCall)
            ExchangeHooks().ClearQSOEntryCall();
    };
    module.AppendQSO(v, steps);
    return true;
}
