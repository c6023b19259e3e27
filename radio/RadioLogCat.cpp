/*
 * Owns the CAT emulation thread and the PTT watch, and connects both to one radio of the pair.
 * Starting stops what runs, reads the settings and builds the threads asked for, each with a
 * TLogCatRadio whose callbacks lead back to the radio. Commands then arrive through LogCatApply,
 * while changes of the radio go out through LogCatRadioChanged.
 */
#include "RadioLogCat.h"
#include "RadioFailure.h"
#include "RadioHooks.h"
#include "TrxData.h"
#include "radio/drivers/LogCat.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <memory>

namespace {
std::unique_ptr<TLogCatThread> gLogCat;
std::unique_ptr<TLogPttThread> gLogPtt;
// Set together with gLogCat and used here just to compare addresses.
const TTrxData* gLogCatRadio = nullptr;  // the radio the emulation serves
}  // namespace

TLogCatRadioState LogCatRadioStateOf(const TTrxData& trx)
{
    TLogCatRadioState s;
    s.FreqRx = trx.TrxFreqRx();
    s.ModeTrx = trx.TrxMode();
    s.TxOn = trx.TxOn();
    s.Vfo = trx.Vfo();
    return s;
}

TLogCatRadio LogCatRadioOf(TTrxData& trx)
{
    TLogCatRadio radio;
    radio.Number = trx.NumberRadio();
    radio.State = LogCatRadioStateOf(trx);
    // Both callbacks hold the radio by reference, so it must outlive the threads they are given
    // to; the State above is a snapshot instead.
    radio.Apply = [&trx](const QByteArray& command) { return LogCatApply(command, trx); };
    radio.SetTxOn = [&trx](bool on) { trx.SetTxOn(on); };
    return radio;
}

QByteArray LogCatApply(const QByteArray& command, TTrxData& trx)
{
    const QByteArray name = command.left(2), parameter = command.mid(2);
    uint64_t value = 0;
    // Both names set the transmit frequency; which VFO the command names makes no difference.
    if (name == "FA" || name == "FB") {
        if (LogCatDigitsValue(parameter, value))
            trx.SetTrxFreqTx(value);
    } else if (name == "MD") {
        const uint32_t mode = parameter.size() == 1 ? LogCatModeOfDigit(parameter[0]) : pmNone;
        if (mode != pmNone)
            trx.SetTrxMode(mode);
    } else if (name == "RX") {
        trx.SetTxOn(false);
    } else if (name == "TX") {
        trx.SetTxOn(true);
    } else if (name == "FR") {
        // FR answers a query but does not switch: with a parameter it changes nothing and gives no
        // reply.
        if (parameter.isEmpty()) {
            const uint32_t vfo = trx.Vfo();
            // The first VFO letter decides FR, the second FT, and plain B counts for both. With
            // pmVfoBA the replies are "FR1;" and "FT0;", with pmVfoAB "FR0;" and "FT1;".
            return vfo == pmVfoBA || vfo == pmVfoBB || vfo == pmVfoB ? "FR1;" : "FR0;";
        }
    } else if (name == "FT") {
        if (parameter.isEmpty()) {
            const uint32_t vfo = trx.Vfo();
            return vfo == pmVfoAB || vfo == pmVfoBB || vfo == pmVfoB ? "FT1;" : "FT0;";
        }
        // A nonzero number selects split (pmVfoAB), zero puts both on A, so "FT1" leads to
        // pmVfoAB.
        if (LogCatDigitsValue(parameter, value))
            trx.SetVfo(value != 0 ? pmVfoAB : pmVfoAA);
    }
    return QByteArray();
}

TLogCatThread* LogCatThread() { return gLogCat.get(); }
TLogPttThread* LogPttThread() { return gLogPtt.get(); }

void StopLogCatAndPtt()
{
    if (gLogCat) {
        gLogCat->CloseLogCat();
        gLogCat.reset();
    }
    gLogCatRadio = nullptr;
    if (gLogPtt) {
        gLogPtt->CloseLogPTT();
        gLogPtt.reset();
    }
}

void StartLogCatAndPtt(const TZrIniFile& viewIni, TTrx& trx)
{
    // The old threads go first so that the new ones do not compete with them for the same ports.
    StopLogCatAndPtt();
    const TLogCatSettings s = TLogCatSettings::Read(viewIni);
    TTrxData& radio = trx.TrxData(s.OperateRadio);
    auto loading = [](const QString& text) {
        if (RadioHooks().LoadingText)
            RadioHooks().LoadingText(text);
    };
    if (s.UseLogCAT) {
        gLogCat = std::make_unique<TLogCatThread>(LogCatRadioOf(radio), s.CATPort, s.BaudRate,
                                                  ShowingFailuresOf(TBackEndSource::CatEmulation));
        gLogCatRadio = &radio;
        loading("Init Log Cat done!");
    }
    if (s.UseLogPTT) {
        gLogPtt = std::make_unique<TLogPttThread>(LogCatRadioOf(radio), s.PTTPort, s.Control,
                                                  ShowingFailuresOf(TBackEndSource::PttWatch));
        loading("Init Log PTT done!");
    }
}

void StartLogCatAndPtt()
{
    TZrIniFile* viewIni = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
    if (viewIni && Trx())
        StartLogCatAndPtt(*viewIni, *Trx());
    else
        StopLogCatAndPtt();
}

void LogCatRadioChanged(const TTrxData& trx)
{
    // The emulation serves one radio, so changes of the other one must not overwrite its published
    // state.
    if (gLogCat && gLogCatRadio == &trx)
        gLogCat->PublishRadio(LogCatRadioStateOf(trx));
}
