/*
 * Builds the text commands for a CW keying server and parses them back into a TCWServerCommand.
 * The build functions join a word, a radio number and fields, with the speed fields at fixed width
 * and the setup fields split by '#'. ParseCWServerCommand finds the word, then hands the rest to
 * helpers that check the form and range of the fields. Text that fails a check comes back as a
 * default command of kind Invalid, never half filled.
 */
#include "CWServerCommands.h"
#include <QStringList>
#include <algorithm>
#include <cmath>

int TimingHundredths(double dots)
{
    // A plain cast would cut instead of round: 0.29 * 100 is slightly below 29 in binary and would
    // become 28.
    return int(std::nearbyint(dots * 100.0));  // the default rounding mode: halves to even
}

namespace {
// Four digits; a value past them is the largest, never its first digits.
QString fourDigits(int value)
{
    // 12 gives "0012", -5 gives "0000" and 12345 gives "9999". The width must be exactly four
    // because the parser cuts the fields by position.
    return QString::number(std::clamp(value, 0, 9999)).rightJustified(4, u'0');
}
}  // namespace

QString CWServerSpeedCommand(int numberRadio, int dotLength, int dashLength, int dashDotDelay, int letterDelay)
{
    // Radio 1 with 120, 300, 100, 300 gives "SETSPEED1#0120030001000300". Nothing separates the
    // four values.
    return QStringLiteral("SETSPEED") + QString::number(numberRadio) + u'#' + fourDigits(dotLength) +
           fourDigits(dashLength) + fourDigits(dashDotDelay) + fourDigits(letterDelay);
}

QString CWServerSetupComPortCommand(int radio, int remoteHandle, int pin)
{
    return QStringLiteral("SETUPCOMPORT#%1#%2#%3").arg(radio).arg(remoteHandle).arg(pin);
}

QString CWServerSetupLptCommand(int radio, const QString& port, int pin)
{
    return QStringLiteral("SETUPLPT#%1#%2#%3").arg(radio).arg(port).arg(pin);
}

QString CWServerSetupOmniRigCommand(int radio, int generation, int pin)
{
    return QStringLiteral("SETUPOMNIRIG#%1#%2#%3").arg(radio).arg(generation).arg(pin);
}

QString CWServerClosePortCommand(int radio)
{
    return QStringLiteral("CLOSEPORT#%1").arg(radio);
}

QString CWServerStartCommand(int radio, const TKeyTiming& timing, int priority)
{
    // The fields after the word are SETSPEED's.
    const QString speed = CWServerSpeedCommand(radio, timing.Speed, timing.Dash, timing.DashDot, timing.Letter);
    // The word is cut off the speed command and replaced. Priority comes last because it has no
    // fixed width: with the default timing, radio 1 and priority 2 the text ends in "03002".
    return QStringLiteral("STARTCW") + speed.mid(int(qstrlen("SETSPEED"))) + QString::number(priority);
}

QString CWServerStopCommand(int radio)
{
    return QStringLiteral("STOPCW%1").arg(radio);
}

QString CWServerTuneCommand(int radio, bool on)
{
    return (on ? QStringLiteral("CW_ON") : QStringLiteral("CW_OFF")) + QString::number(radio);
}

namespace {
bool number(const QString& text, int& value)
{
    if (text.isEmpty())
        return false;
    // Only digits and one leading minus pass. toInt alone would also take a plus sign; it is still
    // needed to refuse numbers too large for an int.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i] >= u'0' && text[i] <= u'9') && !(i == 0 && text[i] == u'-' && text.size() > 1))
            return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool radioNumber(const QString& text, int& radio)
{
    // A number other than 1 or 2 is refused but has already been stored in radio, so callers must
    // drop the result on false.
    return number(text, radio) && (radio == 1 || radio == 2);
}

// "1#0120030001000300" (+ priority digits for STARTCW).
bool speedFields(const QString& rest, bool withPriority, TCWServerCommand& c)
{
    const qsizetype hash = rest.indexOf(u'#');
    if (hash < 0 || !radioNumber(rest.left(hash), c.Radio))
        return false;
    const QString f = rest.mid(hash + 1);
    // Four fields of four characters make 16. SETSPEED must end there; STARTCW may go on, and with
    // nothing after them the empty priority is refused further down.
    if (f.size() < 16 || (!withPriority && f.size() != 16))
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i)
        if (!number(f.mid(i * 4, 4), v[i]))
            return false;
    // The speed codes' range (characters a minute) and elements no longer
    // than a dash of 10 dots and gaps of 20 (hundredths of a dot): one line
    // never keys the transmitter for minutes.
    if (v[0] < 10 || v[0] > 999 || v[1] < 0 || v[1] > 1000 || v[2] < 0 || v[2] > 2000 || v[3] < 0 || v[3] > 2000)
        return false;
    c.Timing = TKeyTiming{v[0], v[1], v[2], v[3]};
    if (withPriority && !number(f.mid(16), c.Priority))
        return false;
    return true;
}
}  // namespace

TCWServerCommand ParseCWServerCommand(const QString& text)
{
    TCWServerCommand c;
    const TCWServerCommand invalid;
    // True means that the word matched, not that the fields were good; a bad field shows only in
    // c.Kind. This ends the search at the first matching word.
    auto setup = [&](const char* word, TCWServerCommand::TKind kind) {
        if (!text.startsWith(QLatin1String(word)))
            return false;
        const QStringList f = text.mid(int(qstrlen(word))).split(u'#');
        // The size is tested first, so f[0] and f[2] are read only when they exist.
        bool ok = f.size() == 3 && radioNumber(f[0], c.Radio) && number(f[2], c.Pin);
        if (kind == TCWServerCommand::SetupComPort)
            ok = ok && number(f[1], c.Handle);
        else if (kind == TCWServerCommand::SetupLpt)
            c.Port = f.value(1);
        else
            ok = ok && number(f[1], c.Generation);
        c.Kind = ok ? kind : TCWServerCommand::Invalid;
        return true;
    };
    auto radioOnly = [&](const char* word, TCWServerCommand::TKind kind) {
        if (!text.startsWith(QLatin1String(word)))
            return false;
        c.Kind = radioNumber(text.mid(int(qstrlen(word))), c.Radio) ? kind : TCWServerCommand::Invalid;
        return true;
    };
    // None of the words is the beginning of another, so the order of these tests does not matter.
    if (setup("SETUPCOMPORT#", TCWServerCommand::SetupComPort) || setup("SETUPLPT#", TCWServerCommand::SetupLpt) ||
        setup("SETUPOMNIRIG#", TCWServerCommand::SetupOmniRig) ||
        radioOnly("CLOSEPORT#", TCWServerCommand::ClosePort) || radioOnly("STOPCW", TCWServerCommand::StopCW) ||
        radioOnly("CW_ON", TCWServerCommand::TuneOn) || radioOnly("CW_OFF", TCWServerCommand::TuneOff))
        return c.Kind == TCWServerCommand::Invalid ? invalid : c;
    // 7 and 8 are the lengths of the two words; the rest starts with the radio number.
    if (text.startsWith(QLatin1String("STARTCW")))
        c.Kind = speedFields(text.mid(7), true, c) ? TCWServerCommand::StartCW : TCWServerCommand::Invalid;
    else if (text.startsWith(QLatin1String("SETSPEED")))
        c.Kind = speedFields(text.mid(8), false, c) ? TCWServerCommand::SetSpeed : TCWServerCommand::Invalid;
    return c.Kind == TCWServerCommand::Invalid ? invalid : c;
}
