/*
 * Stores what the program sets on a modem: settings per channel, push-to-talk lines and the notch
 * list. An index out of range drops the write silently. Nothing here reaches a device, which is
 * left to overrides in a back end.
 */
#include "ModemControl.h"

void TModemControl::SetbAFC(int n, bool value)
{
    if (valid(n))
        Channel(n).AFC = value;
}

void TModemControl::SetbRxEnabled(int n, bool value)
{
    if (valid(n))
        Channel(n).RxEnabled = value;
}

void TModemControl::SetbPTTLines(int line, bool value)
{
    if (line >= 0 && line < 3)
        FPTTLines[size_t(line)] = value;
}

void TModemControl::SetwMode(int n, int mode)
{
    // An empty mode list accepts any mode from 0 up; with three modes only 0 to 2 pass.
    if (valid(n) && mode >= 0 && (mode < wModeMax() || wModeMax() == 0))
        Channel(n).Mode = mode;
}

void TModemControl::SetdblSpeed(int n, double baud)
{
    if (valid(n))
        Channel(n).Speed = baud;
}

void TModemControl::SetwRxCarrier(int n, int hz)
{
    if (!valid(n))
        return;
    Channel(n).RxCarrier = hz;
    Channel(n).RxCenter = hz;
    // Written to the field directly, so an overridden SetwTxCarrier is not called.
    if (n == 0 && bNET())
        FTxCarrier = hz;
}

void TModemControl::SetwSQLevel(int n, int level)
{
    if (valid(n))
        Channel(n).SQLevel = level;
}

void TModemControl::SetwCharset(int n, int charset)
{
    if (valid(n))
        Channel(n).Charset = charset;
}

void TModemControl::SetwNotches(int i, int hz)
{
    if (i >= 0 && i < wNumNotches())
        FNotches[size_t(i)] = hz;
}

bool TModemControl::AddNotchFreq(int hz)
{
    if (wNumNotches() >= MaxNotches)
        return false;
    FNotches.push_back(hz);
    return true;
}

void TModemControl::DeleteNotch(int i)
{
    if (i == -1)
        FNotches.clear();
    else if (i >= 0 && i < wNumNotches())
        FNotches.erase(FNotches.begin() + i);
}

void TModemControl::CreateCustomFilterByKW(int, int, double, double, int)
{
    FCustomFilter = true;
}
