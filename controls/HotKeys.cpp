/*
 * Keeps a list of commands with their shortcuts, looks them up by key or by id, and converts
 * shortcuts to display text and to INI values. Entries are added with a default key first; loading
 * then replaces keys in place, matching the file by the description, so it has no effect on
 * entries added later. Lookups scan from the front, and the list itself does not prevent two
 * entries from sharing a key or an id.
 */
#include "HotKeys.h"
#include "Utils/settings/ZrIniFile.h"
#include <QStringList>
#include <algorithm>

QString HotKeyDisplayText(uint16_t key, TShiftState shift)
{
    QString text = key >= 48 && key <= 90 ? QString(QChar(key)) : HotKeyToText(key);
    // Alt goes in front first and Ctrl second, which gives the fixed order: 82 with both becomes
    // "R", "ALT+R", "CTRL+ALT+R".
    if (shift.testFlag(TShiftStateItem::ssAlt))
        text.prepend(QLatin1String("ALT+"));
    if (shift.testFlag(TShiftStateItem::ssCtrl))
        text.prepend(QLatin1String("CTRL+"));
    return text;
}

QString HotKeyToIniValue(uint16_t key, TShiftState shift)
{
    return QString::number(key) + (shift.testFlag(TShiftStateItem::ssCtrl) ? QLatin1String("|C") : QLatin1String("|*")) +
           (shift.testFlag(TShiftStateItem::ssAlt) ? QLatin1String("|A") : QLatin1String("|*"));
}

bool HotKeyFromIniValue(const QString& value, uint16_t& key, TShiftState& shift)
{
    const QStringList parts = value.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return false;
    // Decimal digits only: a stray sign, blank or hex form is no key code.
    const QString& code = parts[0];
    // Five digits reach at most 99999, so toUInt cannot overflow and the range check below sees
    // the true number: "70000" is refused there.
    if (code.isEmpty() || code.size() > 5)
        return false;
    for (QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const uint32_t number = code.toUInt();
    if (number > 0xFFFF)
        return false;
    key = uint16_t(number);
    shift = {};
    // Any other mark means the modifier is off, not that the value is bad: "82|c|*" is key 82
    // without Ctrl.
    if (parts[1] == QLatin1String("C"))
        shift |= TShiftStateItem::ssCtrl;
    if (parts[2] == QLatin1String("A"))
        shift |= TShiftStateItem::ssAlt;
    return true;
}

void THotKeysList::Add(int32_t id, uint16_t defaultKey, THotKeyEvent handler, const QString& info, TShiftState defaultShift)
{
    FItems.push_back(THotKey{id, defaultKey, defaultShift, std::move(handler), info});
}

bool THotKeysList::GetHotKeyData(int index, int32_t& id, QString& info, QString& keys) const
{
    if (index < 0 || index >= Count())
        return false;
    const THotKey& k = FItems[size_t(index)];
    id = k.Id;
    info = k.Info;
    keys = HotKeyDisplayText(k.Key, k.Shift);
    return true;
}

int32_t THotKeysList::GetId(uint16_t key, TShiftState shift) const
{
    // The shift state must match exactly: an entry for Ctrl+R is not found by R alone or by
    // Ctrl+Alt+R.
    for (const THotKey& k : FItems)
        if (k.Key == key && k.Shift == shift)
            return k.Id;
    return -1;
}

QString THotKeysList::GetKeysStr(int32_t id, bool brackets) const
{
    const THotKey* k = FindId(id);
    if (!k)
        return QString();
    const QString text = HotKeyDisplayText(k->Key, k->Shift);
    if (brackets && !text.isEmpty())
        return QLatin1Char('(') + text + QLatin1Char(')');
    return text;
}

bool THotKeysList::IsHotKeysBusy(uint16_t key, TShiftState shift) const
{
    // The entry being edited counts too, so asking for its own present key returns true.
    return std::any_of(FItems.begin(), FItems.end(), [&](const THotKey& k) { return k.Key == key && k.Shift == shift; });
}

bool THotKeysList::IsHotKeysBusyStr(const QString& keysStr) const
{
    uint16_t key = 0;
    TShiftState shift;
    TextToHotKey(keysStr, key, shift);
    return IsHotKeysBusy(key, shift);
}

void THotKeysList::SetKeysForId(int32_t id, uint16_t key, TShiftState shift)
{
    // No check for conflicts is made; if another entry has the same keys, GetId returns the one
    // added earlier.
    if (THotKey* k = FindId(id)) {
        k->Key = key;
        k->Shift = shift;
    }
}

void THotKeysList::SetKeysForIdStr(int32_t id, const QString& keysStr)
{
    uint16_t key = 0;
    TShiftState shift;
    TextToHotKey(keysStr, key, shift);
    SetKeysForId(id, key, shift);
}

void THotKeysList::LoadFromIni(const QString& fileName, const QString& section)
{
    TZrIniFile ini(fileName);
    // Key and shift are passed by reference and stay untouched on a refused value. A missing line
    // reads as an empty string, which has one part instead of three, so the entry keeps its key.
    for (THotKey& k : FItems)
        HotKeyFromIniValue(ini.ReadString(section, k.Info, QString()), k.Key, k.Shift);
    // Read only: nothing changed, so nothing is written back.
}

void THotKeysList::SaveToIni(const QString& fileName, const QString& section) const
{
    TZrIniFile ini(fileName);
    // Entries still on their default key are written as well.
    for (const THotKey& k : FItems)
        ini.WriteString(section, k.Info, HotKeyToIniValue(k.Key, k.Shift));
    ini.SaveIfChanged();
}

// The pointer leads into the vector's storage, so it must not be kept across Add or Clear.
THotKey* THotKeysList::FindId(int32_t id)
{
    for (THotKey& k : FItems)
        if (k.Id == id)
            return &k;
    return nullptr;
}

const THotKey* THotKeysList::FindId(int32_t id) const
{
    return const_cast<THotKeysList*>(this)->FindId(id);
}

THotKeysList& HotKeysList()
{
    static THotKeysList list;
    return list;
}
