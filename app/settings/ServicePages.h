#pragma once
// The settings dialog's service, callbook, QSL-status, broadcast, LogCAT and
// digital pages (TSetupPage objects registered by sheet name), and the rules
// of theirs that tests reach without the dialog.
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class TZrIniFile;

struct TServicePagesHooks {
    // A waterfall speed (1..7) chosen on the digital page, at once: given to
    // the spectrum panels of the digital-mode window, the beacon monitor and
    // the receiver spectrum window that are open. Empty: only the key is
    // written.
    std::function<void(int speed)> WaterfallSpeedChanged;
};
TServicePagesHooks& ServicePagesHooks();

// Registers the six pages with the settings dialog (start-up).
void RegisterServiceSetupPages();

// Keys kept protected on the service page, as "Section/Key".
const QStringList& ProtectedServiceKeys();
// Every service key of the service page, as "Section/Key".
const QStringList& ServiceKeys();

// CallBook/InetQueue as shown: the stored order when it holds exactly the
// four entries, else the default order.
QStringList InetQueueShown(const QStringList& stored);
QStringList DefaultInetQueue();  // "QRZ.COM", "QRZ.RU", "HamQTH", "eQSL"
// Up (delta -1) or Down (+1) of the entry at `row`: the new row of the
// entry, or `row` unchanged (first/last entry, no selection: -1).
int MoveListEntry(QStringList& list, int row, int delta);

// The entries of a Receive_AllowedHosts text that admit nobody (neither an
// address nor a subnet).
QStringList InvalidAllowedHosts(const QString& text);

// The digital page's interplay over its six boxes (applied on every click
// and once at show).
struct TDigitalModeBoxes {
    QCheckBox* NotChangeTrxMode;
    QCheckBox* DigitalModesAsSSB;
    QCheckBox* SSBinDigAsUSB;
    QCheckBox* SSBChangeFromBMinDig;
    QCheckBox* DigAlwaysDIG_U;
    QCheckBox* DigChangeFromBM;
    class QWidget* Group;  // "Setup mode for Digital"
};
void ApplyDigitalModeEnabling(const TDigitalModeBoxes& boxes);
// Connects the two exclusive pairs and the enabling rule.
void ConnectDigitalModeBoxes(const TDigitalModeBoxes& boxes);

// The LogCAT baud rates (BaudRate is the index).
const QStringList& LogCATBaudRates();
