#pragma once
// Topics: the view's CAT emulation port and PTT watch (radio/drivers/
//         LogCat.h) as the radio layer owns them: their start and stop, the
//         radio they serve, the failures they report.
#include <QByteArray>

class TLogCatThread;
class TLogPttThread;
class TTrx;
class TTrxData;
class TZrIniFile;
struct TLogCatRadio;
struct TLogCatRadioState;

// Stops both, then starts what the current view file asks for (the radio
// of "LogCATSetup"/"OperateRadio": 2 radio 2, else radio 1), with the
// loading texts "Init Log Cat done!" and "Init Log PTT done!"; a port that
// does not open is shown as its Part says (radio/RadioFailure.h). Without a
// view file or a radio pair nothing starts.
void StartLogCatAndPtt();
void StartLogCatAndPtt(const TZrIniFile& viewIni, TTrx& trx);
void StopLogCatAndPtt();
// The program-wide threads; null when not running.
TLogCatThread* LogCatThread();
TLogPttThread* LogPttThread();
// Called by the radio after each change: the emulation's state is published.
void LogCatRadioChanged(const TTrxData& trx);

// What the emulation's replies read of `trx` now.
TLogCatRadioState LogCatRadioStateOf(const TTrxData& trx);
// `trx` as both threads serve it: its number, its state now, LogCatApply
// and its transmit switch.
TLogCatRadio LogCatRadioOf(TTrxData& trx);
// A command handed to the main thread, applied to `trx` ("FA"/"FB" with a
// frequency, "MD" with a mode digit, "RX", "TX", "FR", "FT"). Returns the
// reply to write ("FR0;"/"FR1;", "FT0;"/"FT1;"), empty for none. A
// parameter that is not a number changes nothing.
QByteArray LogCatApply(const QByteArray& command, TTrxData& trx);
