#pragma once
// What the exchange library needs of the windows above it: the QSO entry
// window, the spot windows and the call-sign key translation. app/ fills
// these at start-up; an empty member means the window is not there (see
// each member).
#include <QChar>
#include <QString>
#include <functional>

class TQSOValues;

struct TExchangeHooks {
    // The QSO entry window exists. Empty: it does not.
    std::function<bool()> QSOEntryExists;
    // TQSOEntryForm.FromQSOEntryToGridForm: the window's line edits as the
    // new QSO's values when the window's call is `call`. Empty: nothing is
    // copied.
    std::function<void(const QString& call, TQSOValues& values)> FromQSOEntryToGridForm;
    // TActiveCall.SetQSOEntryCallData with no call. Empty: nothing.
    std::function<void()> ClearQSOEntryCall;
    // The active radio's mode name. Empty: no mode.
    std::function<QString()> ActiveTrxModeName;
    // The QSO entry's call-sign key translation for a typed character
    // (the recorded key and its modifiers as Qt gives them); a null QChar
    // drops it. Empty: the character is upper-cased and kept.
    std::function<QChar(int key, int modifiers, QChar typed)> CallSignKeyTranslation;
};
TExchangeHooks& ExchangeHooks();
