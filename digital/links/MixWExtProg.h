#pragma once
// The link to MixW over a DDE conversation (service "MixW", topic "QSO"):
// every changed QSO item goes to QSO entry, the command "Save" saves the
// QSO. Nothing is written back into MixW.
#include "digital/ExtProgData.h"
#include <memory>

class TDdeConversation;

class TMixW_ExtProg : public TExtProgData {
public:
    TMixW_ExtProg();
    ~TMixW_ExtProg() override;

    // Reads section "MixW", starts the base link and the timer (1000 ms).
    void Start();
    // One tick: while the program runs and no conversation was tried, opens
    // one and subscribes the items; a conversation that does not open is
    // kept and not tried again while the link runs. False when the program
    // has gone (the link ends itself).
    bool TimerProc();
    // A changed item (all but "Command"); its text trimmed of blanks and
    // control characters.
    void MixWItemChange(const QString& item, const QString& text);
    // "Command": "Save" clicks the QSO entry window's save button.
    void MixWCommandChange(const QString& text);
    void CloseDdeLink();

    // The fifteen items in their order.
    static const QStringList& ItemNames();
    bool ConversationOpen() const { return FOpen; }

private:
    std::unique_ptr<TDdeConversation> MixWDdeClientConv;
    QStringList MixWClientItem;  // the items subscribed
    bool FOpen = false;
    bool FTried = false;
    bool FFirstCall = false;  // the next "Call" is handed over even when it repeats
    bool FKhzReported = false;
};

// The last call taken from MixW; lives from link to link.
QString& MixWLastCall();
// "MixW needs DDE, which this system does not have: MixW cannot be linked here."
QString MixWNoDdeText();
