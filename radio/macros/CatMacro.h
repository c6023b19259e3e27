#pragma once
// Topics: the bracketed words of function-key macros and hot-key texts:
//         the command table, running a leading command on the active
//         radio, the field values and their expansion in a text.
#include <QString>
#include <cstdint>
#include <functional>

class TZrIniFile;

// What the macro words read and drive in the windows above radio/. Filled
// at start-up by app/; every member may stay empty: no such window (a
// command for it does nothing, its field is empty).
struct TCatMacroHooks {
    // The QSO entry window: it exists, its call and next-call boxes, the
    // text of a visible field by its log field name in upper case (false:
    // no such visible field), its wipe key (192) as typed, its save action,
    // focus moved to it with its call cleared.
    std::function<bool()> QSOEntryExists;
    std::function<QString()> QSOEntryCall;
    std::function<QString()> QSOEntryNextCall;
    std::function<bool(const QString& upperFieldName, QString& text)> QSOEntryFieldText;
    std::function<void()> QSOEntryWipe;
    std::function<void()> QSOEntrySave;
    std::function<void()> ClearQSOEntryCall;
    // The contest window: open, a contest runs, its store action.
    std::function<bool()> ContestWindowOpen;
    std::function<bool()> ContestRunning;
    std::function<void()> ContestSave;
    // The contest window's raw value of a contest field ("MYCALL" the
    // settings' StationSetup/Call, "CALL", "NRSEND", "NRRCV", "NRRCV2",
    // "RSTR", "RSTS", "NUMBERQSO"); false for any other word.
    std::function<bool(const QString& field, QString& value)> ContestField;
    // TContestMainForm.SetNumberFormat: a number as sent in CW.
    std::function<QString(const QString& text)> SetNumberFormat;
    // The CW and digital macro files (section "CWMacros", "DigitalMacros").
    std::function<TZrIniFile*()> CWMacrosFile;
    std::function<TZrIniFile*()> DigitalMacrosFile;
    // The modifier keys held now (Utils_Macros bits). Empty: GetModifierKeysState.
    std::function<uint16_t()> ModifierKeys;
    // The current call (TActiveCall), which the CW sender keys live.
    std::function<QString()> CurrentCall;
};
TCatMacroHooks& CatMacroHooks();

// The command's place in the table (from 1), -1 for any other name. The
// match is exact: "setfreq" is no command.
int CatMacroCommandIndex(const QString& name);

// A text that begins with a bracketed command: runs it on the active radio
// (on the main thread; from another thread through a hand-off) and gives
// true, with `pos` the closing bracket's position counted from 1, `name`
// and `args` (fields in the arguments expanded). Brackets nest, so
// "[CATCMD:[MYCALL]]" closes at the last one. False for no "[" at the
// start, no closing bracket or a name outside the table. A SETFREQ or
// SETSPLIT argument that is no integer is reported ("Error!") and changes
// nothing; the result is still true.
bool ExecuteCatMacroCommand(const QString& text, int& pos, QString& name, QString& args);

// Replaces every bracketed field by its value; commands stay as written,
// an unknown word goes. Values are expanded in their turn, up to
// MaxMacroFieldDepth levels: a field met deeper is removed, so a macro key
// holding its own key's word ends.
constexpr int MaxMacroFieldDepth = 5;
void ExpandMacroFields(QString& text);
// The word's value from the field tables (with a contest window open, its
// table); empty for anything unknown.
void GetMacroFieldValue(QString& word);
