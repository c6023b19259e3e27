#include "ADIFInsert.h"
#include "Utils/station/ProgramServices.h"
#include "ADIFReader.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "log/ZrDataSet.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/MyData.h"

namespace {

int Field(const char* name) { return IndexOfLogField(QLatin1String(name)); }

// Spots resumed however the insert ends.
struct TInsertGuard {
    TInsertGuard()
    {
        if (ProgramServices().SetShowSpotOnWindows)
            ProgramServices().SetShowSpotOnWindows(false);
    }
    ~TInsertGuard() { Done(); }
    // The QSO entry call cleared (after a stored QSO), spots on.
    void Done(bool stored = false)
    {
        if (FDone)
            return;
        FDone = true;
        if (stored && ExchangeHooks().ClearQSOEntryCall)
            ExchangeHooks().ClearQSOEntryCall();
        if (ProgramServices().SetShowSpotOnWindows)
            ProgramServices().SetShowSpotOnWindows(true);
    }
    bool FDone = false;
};

}  // namespace

bool InsertParsedADIFRecord(const TADIFRecord& record, TZrDataSet& logDataSet)
{
    if (!ExchangeHooks().QSOEntryExists || !ExchangeHooks().QSOEntryExists())
        return true;
    const int call = Field("Call"), date = Field("DateQSO"), time = Field("TimeQSO");
    const double day = ADIFToDate(record.Bytes(date));
    const double timeOfDay = ADIFToTime(record.Bytes(time));
    if (day < 0 || timeOfDay < 0)
        throw EADIFRecordError(QStringLiteral("Invalid QSO_DATE \"") + record.Text(date) + QStringLiteral("\" or TIME_ON \"") +
                               record.Text(time) + QStringLiteral("\": the QSO is not stored"));

    TInsertGuard guard;
    const QString callText = record.Text(call).toUpper();
    // The log's Call change handler is off while the record is written.
    const auto write = [&] {
        logDataSet.Insert();
        try {
            if (ExchangeHooks().FromQSOEntryToGridForm)
                ExchangeHooks().FromQSOEntryToGridForm(callText);
            logDataSet.SetValue(QStringLiteral("Call"), callText);
            logDataSet.SetValue(QStringLiteral("DateQSO"), day);
            logDataSet.SetValue(QStringLiteral("TimeQSO"), timeOfDay);
            const QString freqText = record.Text(Field("Freq"));
            double freq = StrToFloatAnySeparator(freqText, 0);
            if (freqText.isEmpty())
                freq = StationHooks().ActiveTxFreqMHz ? StationHooks().ActiveTxFreqMHz() : 0;
            logDataSet.SetValue(QStringLiteral("Freq"), freq);
            logDataSet.SetValue(QStringLiteral("BandType"), GetBandFromFreq(freq));
            logDataSet.SetValue(QStringLiteral("BandADIF"), GetADIFBandFromFreq(freq));
            QString mode = record.Text(Field("Mode"));
            if (mode.isEmpty() && ExchangeHooks().ActiveTrxModeName)
                mode = ExchangeHooks().ActiveTrxModeName();
            logDataSet.SetValue(QStringLiteral("Mode"), mode);
            logDataSet.SetValue(QStringLiteral("SubMode"), record.Text(Field("SubMode")));
            for (const char* name : {"Name", "QTH", "IOTA", "WWLoc", "RSTS", "RSTR", "Info"}) {
                const int index = Field(name);
                QString text = record.Text(index);
                if (text.isEmpty())
                    continue;
                if (index == Field("WWLoc"))
                    text = text.toUpper();
                logDataSet.SetValue(QLatin1String(name), text);  // the data set cuts it to the field
            }
            logDataSet.Post();
        } catch (...) {
            if (logDataSet.State() == TDataSetState::dsInsert)
                logDataSet.Cancel();
            throw;
        }
    };
    if (TLogDataModule* module = LogModule())
        module->WithoutCallChange(write);
    else
        write();
    guard.Done(true);
    return true;
}
