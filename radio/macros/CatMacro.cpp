#include "CatMacro.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <array>
#include <cstdint>

TCatMacroHooks& CatMacroHooks()
{
    static TCatMacroHooks hooks;
    return hooks;
}

namespace {
const std::array<const char*, 27> CommandNames = {
    "TX",      "RX",      "RXSAVE",  "SAVE",     "RXCLEAR",  "RXANDCLEAR", "TXCLEAR",  "TXANDCLEAR", "AUTOCQ",
    "SETFREQ", "CATMODE", "SETMODE", "CATCMD",   "CLEARTX",  "CLEARRX",    "WIPE",     "SETSPEED",   "TXFOCUS",
    "TUNE_ON", "TUNE_OFF", "TUNE",   "ALIGN",    "VFOEQUAL", "VFOSWAP",    "SETSPLIT", "SPLITOFF",   "CLEARCALL"};

template <class F>
void callHook(const F& f)
{
    if (f)
        f();
}

// The argument of SETFREQ (kHz above 0) or SETSPLIT; false, reported, when
// it is no such integer.
bool integerArgument(const QString& name, const QString& args, int64_t& value, bool positive)
{
    bool ok = false;
    value = args.trimmed().toLongLong(&ok);
    ok = ok && (!positive || (value > 0 && value < INT64_MAX / 1000));
    if (!ok)
        MSG(QStringLiteral("Macro [%1]: \"%2\" is not an integer!").arg(name, args), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR, false);
    return ok;
}

void carryOut(const QString& name, const QString& args)
{
    const TCatMacroHooks& h = CatMacroHooks();
    TTrxData* trx = Trx() ? &Trx()->Active() : nullptr;
    int64_t value = 0;
    if (name == QLatin1String("WIPE")) {
        if (h.QSOEntryExists && h.QSOEntryExists())
            callHook(h.QSOEntryWipe);
    } else if (name == QLatin1String("SAVE")) {
        if (h.ContestWindowOpen && h.ContestWindowOpen() && h.ContestRunning && h.ContestRunning())
            callHook(h.ContestSave);
        else if (h.QSOEntryExists && h.QSOEntryExists())
            callHook(h.QSOEntrySave);
    } else if (name == QLatin1String("CLEARCALL")) {
        callHook(h.ClearQSOEntryCall);
    } else if (!trx) {
        return;
    } else if (name == QLatin1String("SETFREQ")) {
        if (integerArgument(name, args, value, true))
            trx->SetTrxFreqTx(uint64_t(value) * 1000);
    } else if (name == QLatin1String("SETSPLIT")) {
        if (integerArgument(name, args, value, false))
            trx->SetSplitFreq(value);
    } else if (name == QLatin1String("CATMODE")) {
        trx->SetModeName(args, trx->TrxFreqTx());
    } else if (name == QLatin1String("CATCMD")) {
        trx->SendCustomCommand(StringToAnsi(args), "|");
    } else if (name == QLatin1String("VFOEQUAL")) {
        trx->SetVfo(pmVfoEqual);
    } else if (name == QLatin1String("VFOSWAP")) {
        trx->SetVfo(pmVfoSwap);
    } else if (name == QLatin1String("SPLITOFF")) {
        trx->SetVfo(pmVfoAA);
    } else if (name == QLatin1String("TUNE_ON")) {
        trx->SetTune(true);
    } else if (name == QLatin1String("TUNE_OFF")) {
        trx->SetTune(false);
    } else if (name == QLatin1String("TUNE")) {
        trx->SetTune(!trx->Tune());
    } else if (name == QLatin1String("ALIGN")) {
        if (trx->CATType == catTCI)
            if (auto* tci = dynamic_cast<TTCI*>(trx->Driver()))
                tci->Align(trx->TrxFreqRx());
    }
}

bool contestWindowOpen()
{
    const TCatMacroHooks& h = CatMacroHooks();
    return h.ContestWindowOpen && h.ContestWindowOpen();
}

QString contestFieldValue(const QString& word)
{
    const TCatMacroHooks& h = CatMacroHooks();
    QString value;
    if (!h.ContestField || !h.ContestField(word, value))
        return QString();
    if (word == QLatin1String("MYCALL") || word == QLatin1String("CALL"))
        return value;
    return h.SetNumberFormat ? h.SetNumberFormat(value) : value;
}

QString fKeyMacro(const QString& word)
{
    if (!Trx())
        return word;
    const TCatMacroHooks& h = CatMacroHooks();
    const QString group = Trx()->Active().TrxDXCCMode();
    TZrIniFile* file = nullptr;
    QString section;
    if (group == QLatin1String("CW")) {
        file = h.CWMacrosFile ? h.CWMacrosFile() : nullptr;
        section = QStringLiteral("CWMacros");
    } else if (group == QLatin1String("DIGITAL")) {
        file = h.DigitalMacrosFile ? h.DigitalMacrosFile() : nullptr;
        section = QStringLiteral("DigitalMacros");
    } else {
        return word;
    }
    QString text;
    if (file)
        ReadMacroText(*file, section, word, text, h.ModifierKeys ? h.ModifierKeys() : GetModifierKeysState(false));
    return text;
}

bool isFKeyWord(const QString& word)
{
    if (word.size() < 2 || word.size() > 3 || word[0] != u'F')
        return false;
    bool ok = false;
    const int n = word.mid(1).toInt(&ok);
    return ok && n >= 1 && n <= 12 && !word.mid(1).startsWith(u'0');
}

QString plainFieldValue(const QString& word)
{
    const TCatMacroHooks& h = CatMacroHooks();
    const TMyData& my = MyData();
    if (word == QLatin1String("MYCALL"))
        return my.GetCallsign();
    if (word == QLatin1String("MYNAME"))
        return my.GetName();
    if (word == QLatin1String("MYQTH"))
        return my.GetQTH();
    if (word == QLatin1String("MYLOC"))
        return my.GetLocator();
    if (word == QLatin1String("GD")) {
        QString greeting;
        GetGreetingForCall(h.QSOEntryCall ? h.QSOEntryCall() : QString(), greeting);
        return greeting;
    }
    if (word == QLatin1String("CALL"))
        return h.QSOEntryCall ? h.QSOEntryCall() : QString();
    if (word == QLatin1String("NEXTCALL"))
        return h.QSOEntryNextCall ? h.QSOEntryNextCall() : QString();
    if (isFKeyWord(word))
        return fKeyMacro(word);
    QString text;
    if (h.QSOEntryFieldText && h.QSOEntryFieldText(word, text)) {
        if (word == QLatin1String("NAME") && text.isEmpty())
            return QStringLiteral("OM");
        return text;
    }
    return QString();
}

void expandFields(QString& text, int depth)
{
    qsizetype start = text.indexOf(u'[');
    while (start >= 0) {
        const qsizetype end = text.indexOf(u']', start + 1);
        if (end < 0)
            break;
        QString word = text.mid(start + 1, end - start - 1);
        if (CatMacroCommandIndex(word) > 0) {
            start = text.indexOf(u'[', end + 1);
            continue;
        }
        text.remove(start, end - start + 1);
        if (depth < MaxMacroFieldDepth) {
            GetMacroFieldValue(word);
            expandFields(word, depth + 1);
        } else {
            word.clear();
        }
        text.insert(start, word);
        start = text.indexOf(u'[', start + word.size());
    }
}
}  // namespace

int CatMacroCommandIndex(const QString& name)
{
    for (size_t i = 0; i < CommandNames.size(); ++i)
        if (name == QLatin1String(CommandNames[i]))
            return int(i) + 1;
    return -1;
}

bool ExecuteCatMacroCommand(const QString& text, int& pos, QString& name, QString& args)
{
    if (!text.startsWith(u'['))
        return false;
    int depth = 0;
    qsizetype close = -1;
    for (qsizetype i = 1; i < text.size() && close < 0; ++i) {
        if (text[i] == u'[')
            ++depth;
        else if (text[i] == u']' && depth-- == 0)
            close = i;
    }
    if (close < 0)
        return false;
    pos = int(close) + 1;
    const QString inner = text.mid(1, close - 1);
    const qsizetype colon = inner.indexOf(u':');
    name = colon < 0 ? inner : inner.left(colon);
    args = colon < 0 ? QString() : inner.mid(colon + 1);
    if (CatMacroCommandIndex(name) < 0)
        return false;
    // Fields read windows and commands drive the radio: the main thread's work.
    const QString n = name;
    QString a = args;
    auto run = [&a, &n] {
        if (!a.isEmpty())
            ExpandMacroFields(a);
        carryOut(n, a);
    };
    if (IsMainThread())
        run();
    else
        TThreadHelper::SynchronizeSelfIfWorking(run);
    args = a;
    return true;
}

void ExpandMacroFields(QString& text)
{
    expandFields(text, 0);
}

void GetMacroFieldValue(QString& word)
{
    word = contestWindowOpen() ? contestFieldValue(word) : plainFieldValue(word);
}
