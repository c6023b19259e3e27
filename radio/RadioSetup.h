#pragma once
// Topics: the rules of the radio setup dialogs: the Hamlib model list, the
//         port kinds a row offers and the port check on OK.
#include "radio/drivers/RigParam.h"
#include <QList>
#include <QString>
#include <QStringList>

struct TRigListEntry {
    QString Model;   // "Hamlib Dummy" style model name as rigctl prints it
    QString Number;  // the rig number
};
// Every line of `rigctl -l` whose first six characters are a number: the
// number from them, the model from characters 32 to 54, both trimmed;
// sorted by model. Header lines of any count are skipped.
QList<TRigListEntry> ParseRigctlList(const QString& output);
// The list from `rigctl -l` on PATH; empty when it cannot be run.
QList<TRigListEntry> HamlibRigList(const QString& program = QStringLiteral("rigctl"));

// The kinds a port row offers: with one port (the PTT row) None, COM, LPT,
// the alternate LPT kind, RadioPort; separate PTT None, COM, LPT, LPT alt,
// PTT via CAT, RadioPort; separate CW None, COM, LPT, LPT alt, WinKey2,
// RadioPort. RadioPort only for the own CAT engine and OmniRig.
QList<TCWPTTPortType> OfferedPortKinds(bool onePort, bool isPTT, int catType);

// The check of the port rows on OK: empty when it passes, else the message
// (captioned "Error!"). `catPort` is the back end's "RIGSetup"/"COMPort".
QString CheckRadioSetupPorts(bool onePort, TCWPTTPortType pttKind, const QString& pttPort, TCWPTTPortType cwKind,
                             const QString& cwPort, int catType, const QString& catPort);

// The serial port names the dialogs offer: the ports present when
// "AutoCOMList"/"AutoCOM" is on (default), else COM1 to COM30.
QStringList RadioSerialPortNames(bool autoList);
QStringList RadioParallelPortNames();
