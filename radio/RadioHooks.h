#pragma once
#include "radio/drivers/RigParam.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class TRadioDriver;
class TTrxData;
class TZrIniFile;

// What the radio layer needs of the windows and links above it. Filled at
// start-up by their owners; every member may stay empty, which means
// "none": no digital window, no linked program, no contest, no rotor, no
// CAT test window, no port layer, no other back ends.
struct TLinkedProgramMode {
    bool SuppliesMode = false;  // the program is set to supply the mode
    QString ModeName;
    uint32_t RigMode = pmNone;  // 0x90000000: the band plan's mode
};

struct TRadioHooks {
    // The digital-mode window exists and is the active digital engine.
    std::function<bool()> IsDigWinActive;
    // The linked outside program's mode group ("DIGITAL" moves the carrier
    // with the digital offset).
    std::function<QString()> GetExtProgMode;
    // The linked outside program's mode, when one is linked.
    std::function<bool(TLinkedProgramMode&)> LinkedProgramMode;
    // The open contest's mode list (empty: no contest open).
    std::function<QStringList()> ContestModes;
    // The rotor of a radio for its transmit band (an opaque object).
    std::function<void*(int trxNumber, const QString& bandTx)> RotorFor;
    // Back ends built elsewhere (1 own CAT engine, 2 OmniRig, 3 TCI).
    // Empty: the built-in driver of the CAT type (CreateBuiltInDriver).
    std::function<std::unique_ptr<TRadioDriver>(int catType, TTrxData& trx, TZrIniFile& catSetupFile)> CreateDriver;
    // The port layer: opening a CW or PTT port of a kind other than None,
    // PTT via CAT, TCI and Hamlib (false: not opened, the kind becomes
    // None), keying a PTT or CW line, closing both.
    std::function<bool(TTrxData& trx, bool isPTT, TCWPTTPortType kind, TZrIniFile& catSetupFile,
                       const QString& section)> OpenPort;
    std::function<void(TTrxData& trx, bool isPTT, bool on)> KeyPortLine;
    std::function<void(TTrxData& trx)> ClosePorts;
    // Tune type 0 keying by the CW port kind (CW server "CW_ON"/"CW_OFF",
    // the WinKeyer's tune); on is true at tune start.
    // Empty: tune type 0 keys nothing for those kinds.
    std::function<void(TTrxData& trx, TCWPTTPortType cwKind, bool on)> TuneKeying;
    // The radio's CW character sender: started when the CW window exists
    // and none runs (a WinKeyer's, running from its port's opening, begins
    // its next transmission), stopped and freed, paused.
    std::function<void(TTrxData& trx)> StartTXThread;
    std::function<void(TTrxData& trx)> StopTXThread;
    std::function<void(TTrxData& trx)> PauseTXThread;
    // The main window: mode changed by hand, radio menu, loading text,
    // the messages window.
    std::function<void(int trxNumber)> GlobalModeChangeProc;
    std::function<void()> SetRadioMenu;
    // LoadingText and ShowInMessagesWindow empty: the text is shown nowhere.
    std::function<void(const QString&)> LoadingText;
    std::function<void(const QString&)> ShowInMessagesWindow;
    // The radio setup of a radio, opened when its back end lacks what it
    // needs to open (Hamlib without a rig model). Empty: nothing opens.
    std::function<void(int trxNumber)> OpenRadioSetup;
};
TRadioHooks& RadioHooks();
