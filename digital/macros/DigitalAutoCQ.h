#pragma once
// Automatic CQ of the digital-mode window: the CQ text is sent, the engine
// returns to receive, a countdown runs in the caption and the CQ goes out
// again, until a call is heard in the pause or the operator stops it. The
// countdown timer, the call heard, the "Auto CQ" menu, the interval and
// text dialogs and hot keys 1000 and 1001.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QMenu;
class QTimer;
class TDigitalMacrosHost;
class TZrIniFile;

// The section of the digital macro file that holds the macros and the
// automatic-CQ settings.
QString DigitalMacrosSection();

class TDigitalAutoCQ : public QObject {
public:
    explicit TDigitalAutoCQ(TDigitalMacrosHost& host);
    ~TDigitalAutoCQ() override;
    // The digital-mode window's automatic CQ; null while there is none.
    static TDigitalAutoCQ* Instance();

    // On while the countdown is 1 or more. On: the countdown starts at the
    // interval (the timer waits for the next return to receive); off: the
    // countdown is 0 and the timer stops. Both forget the call heard.
    bool AutoCQ() const { return FCountdown >= 1; }
    void SetAutoCQ(bool on);
    int Countdown() const { return FCountdown; }
    // One second of the countdown; at 0 the call heard ends the cycle, else
    // the CQ is sent.
    void AutoCQTimerTimer();
    const QString& AfterAutoCQCall() const { return FAfterAutoCQCall; }

    // The window's points of the cycle: transmitting stops the countdown,
    // the return to receive runs it while on, a valid call decoded while on
    // and receiving is noted.
    void TxStarted();
    void AfterRX();
    void CallDecoded(const QString& call);

    // "Start Auto CQ" of the menus: the CQ at once, then on.
    void StartFromMenu();
    // 1000: the interval dialog; 1001: on, then one tick. False for other ids.
    bool HotKeys(int id);
    // "AutoCQ delay": whole seconds, at least 1, into [DigitalMacros] AutoCQInt.
    void SetAutoCQInterval();
    // "Text...": the macro editor for the CQ text alone.
    void EditAutoCQText();
    // Menu items by tag: 0 start, 1 stop, 2 text, 3 delay.
    void AutoCQMenuClick(int tag);
    // Adds the "Auto CQ" sub-menu; its items are named namePrefix + "StartAutoCQMenu" ...
    QMenu* AddAutoCQMenu(QMenu* menu, const QString& namePrefix = QString());

    // [DigitalMacros] AutoCQInt (default 10) and AutoCQ (default
    // DefaultDigitalAutoCQText).
    int AutoCQInt() const;
    QString AutoCQText() const;

    QTimer* AutoCQTimer;
    // The digital macro file. Empty: CatMacroHooks().DigitalMacrosFile.
    std::function<TZrIniFile*()> MacrosFile;

private:
    TZrIniFile* File() const;
    void ShowCaption(const QString& tail);
    TDigitalMacrosHost& FHost;
    int FCountdown = 0;
    QString FAfterAutoCQCall;
};
