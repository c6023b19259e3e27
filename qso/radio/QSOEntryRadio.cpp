/*
 * Turns text typed in the call edit, wheel steps, the transverter setting and two hot keys into
 * calls on the radio object or the window's hooks. Typed text is tried as a mode name before it is
 * tried as a number. The call edit and wheel functions catch standard exceptions from the radio
 * and answer false. Both hot keys end in one handler, which chooses the receiver at the time of
 * the press.
 */
#include "QSOEntryRadio.h"
#include "Utils/core/Utils_String.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "radio/TrxData.h"
#include <QShortcut>
#include <QWidget>
#include <cmath>

std::optional<uint64_t> CallEditFreq(const QString& text, uint64_t rxHz)
{
    double number = 0;
    // The checks come before llround, whose result is unspecified for infinity or NaN; the ceiling
    // keeps the product with 1000 far inside 64 bits.
    if (!TryStrToFloatAnySeparator(text.trimmed(), number) || !std::isfinite(number) || number <= 0 ||
        number > 1e10)
        return std::nullopt;
    const uint64_t v = uint64_t(std::llround(number * 1000));
    if (v == 0)
        return std::nullopt;
    // The integer division drops what is below the megahertz: at 14025000 Hz, "74" gives 14000000
    // + 74000 = 14074000, while "7010.5" is above the limit and stands alone as 7010500.
    if (v <= 1000000)
        return rxHz / 1000000 * 1000000 + v;
    return v;
}

bool QSOEntryCallEditCommand(const QString& text, TTrxData& radio)
{
    if (text.isEmpty())
        return false;
    try {
        if (IsKnownMode(text, false, true)) {
            radio.SetModeName(text, radio.TrxFreqRx());
            return true;
        }
        if (const auto hz = CallEditFreq(text, radio.TrxFreqRx())) {
            radio.SetTrxFreqRx(*hz);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool QSOEntryWheelStep(TTrxData& radio, bool up, int64_t stepHz)
{
    const uint64_t now = radio.TrxFreqRx();
    const uint64_t step = uint64_t(std::max<int64_t>(stepHz, 1));
    // The subtraction is unsigned, so a step larger than the frequency would wrap to a huge value;
    // an equal one would give 0.
    if (!up && step >= now)
        return false;
    try {
        radio.SetTrxFreqRx(up ? now + step : now - step);
        return true;
    } catch (const std::exception&) {
        // The radio keeps the frequency it had (the back end reports it).
        return false;
    }
}

void SaveTransverterFreq(TZrIniFile& viewIni, TTrxData& radio, bool ticked, int32_t valueKHz)
{
    const int32_t value = ticked && valueKHz > 0 ? valueKHz : 0;
    viewIni.WriteInteger(radio.CATSection(), QStringLiteral("TransverterFreq") + QString::number(radio.NumberRadio()),
                         value);
    radio.TransverterFreq = value;
}

QString QSOEntryHotKeysHint()
{
    return QStringLiteral("The keys ~ and Ctrl+~ reach the QSO entry window while a Kavro window has the focus "
                          "(system-wide hot keys are not available on this system)");
}

TQSOEntryHotKeys::TQSOEntryHotKeys(QWidget* window, TQSOEntryHotKeyHooks hooks)
    : FWindow(window), FHooks(std::move(hooks))
{
}

TQSOEntryHotKeys::~TQSOEntryHotKeys() { UnRegisterHotKeys(); }

void TQSOEntryHotKeys::RegisterHotKeys(const TZrIniFile* mainIni)
{
    // Releasing first lets a repeated call follow a changed setting and keeps two shortcuts from
    // claiming the same key.
    UnRegisterHotKeys();
    if (!mainIni || !mainIni->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("UseHotKeysQSOEntry"), false))
        return;
    FKey = new QShortcut(QKeySequence(Qt::Key_QuoteLeft), FWindow);
    FCtrlKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft), FWindow);
    for (QShortcut* s : {FKey, FCtrlKey})
        s->setContext(Qt::ApplicationShortcut);
    QObject::connect(FKey, &QShortcut::activated, FWindow, [this] { HotKeyActivated(192); });
    QObject::connect(FCtrlKey, &QShortcut::activated, FWindow, [this] { HotKeyActivated(2); });
}

void TQSOEntryHotKeys::UnRegisterHotKeys()
{
    delete FKey;
    delete FCtrlKey;
    FKey = FCtrlKey = nullptr;
}

void TQSOEntryHotKeys::HotKeyActivated(int id)
{
    if (id != 192 && id != 2)
        return;
    const bool contestExists = FHooks.ContestWindowExists && FHooks.ContestWindowExists();
    const bool contestVisible = contestExists && FHooks.ContestWindowVisible && FHooks.ContestWindowVisible();
    // An existing contest window decides alone: while it is hidden the keys do nothing, even with
    // the entry window visible.
    if (!((!contestExists && FWindow->isVisible()) || contestVisible))
        return;
    if (id == 192) {
        if (contestExists) {
            if (FHooks.ContestKeyDown)
                FHooks.ContestKeyDown(192);
        } else if (FHooks.EntryKeyDown) {
            FHooks.EntryKeyDown(192);
        }
    }
    if (FHooks.SetFocusToQSOEntryForm)
        FHooks.SetFocusToQSOEntryForm();
}
