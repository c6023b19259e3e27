#pragma once
#include "Utils/core/Utils_String.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;

// The program's keyboard shortcuts: command id, virtual-key code, Ctrl/Alt
// state and description, in one list scanned in the order the entries were
// added (the first match wins). Stored in INI/HotKeys.ini, section
// "MainHotKeys": "<Info>=<code>|<C or *>|<A or *>". Main thread only.

using THotKeyEvent = std::function<void(QObject* sender, uint16_t& key, TShiftState shift)>;

struct THotKey {
    int32_t Id = 0;
    uint16_t Key = 0;   // virtual-key code; 0 for none
    TShiftState Shift;  // only Alt and Ctrl are set
    THotKeyEvent Proc;  // left empty by the program
    QString Info;       // description, and the entry's key in the file
};

// "CTRL+ALT+R": the character for codes 48 to 90, else the key name
// (empty for a code without one), Alt and Ctrl put in front.
QString HotKeyDisplayText(uint16_t key, TShiftState shift);
// The stored value "82|*|A".
QString HotKeyToIniValue(uint16_t key, TShiftState shift);
// False (key and shift untouched) unless the value has exactly three parts
// and a decimal key code of 0 to 65535; "C" and "A" are case-sensitive.
bool HotKeyFromIniValue(const QString& value, uint16_t& key, TShiftState& shift);

class THotKeysList {
public:
    int Count() const { return int(FItems.size()); }
    const THotKey& Item(int index) const { return FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }

    void Add(int32_t id, uint16_t defaultKey, THotKeyEvent handler, const QString& info, TShiftState defaultShift = {});
    // False for a position outside the list.
    bool GetHotKeyData(int index, int32_t& id, QString& info, QString& keys) const;
    // The id of the first entry with exactly this key and shift, else -1.
    int32_t GetId(uint16_t key, TShiftState shift) const;
    // The key text of the entry with that id (empty when none); with
    // brackets a non-empty text in parentheses, for menu captions.
    QString GetKeysStr(int32_t id, bool brackets) const;
    bool IsHotKeysBusy(uint16_t key, TShiftState shift) const;
    bool IsHotKeysBusyStr(const QString& keysStr) const;
    // The first entry with that id; nothing when none. "None" (any unknown
    // key text) clears the key.
    void SetKeysForId(int32_t id, uint16_t key, TShiftState shift);
    void SetKeysForIdStr(int32_t id, const QString& keysStr);

    // Entries keep their key where the file has no valid value for them;
    // values of descriptions without an entry are ignored.
    void LoadFromIni(const QString& fileName, const QString& section);
    void SaveToIni(const QString& fileName, const QString& section) const;

private:
    THotKey* FindId(int32_t id);
    const THotKey* FindId(int32_t id) const;
    std::vector<THotKey> FItems;
};

// The program-wide list, alive from first use to program end.
THotKeysList& HotKeysList();

constexpr const char* HotKeysFileName = "INI/HotKeys.ini";
constexpr const char* MainHotKeysSection = "MainHotKeys";
