#pragma once
// The exchange-file part of the links to TrueTTY, CwType and CwGet: the QSO
// data those programs leave in loginput.ini is read by mask, and the QSO
// entry window's data is written to aalog.ini for them. Here the files lie
// in an exchange folder (default the data folder's DXSoft/); the programs'
// automation servers and windows do not exist on this system, so the links
// are never started from the menu.
#include "digital/ExtProgData.h"

// TrueTTY, CwType or CwGet.
bool IsDXSoftKind(uint8_t kind);
// The data folder's "DXSoft/".
QString DefaultDXSoftFolder();
// "<program> is a Windows program and cannot be linked on this system."
QString DXSoftNotLinkedText(const QString& programName);

// The loginput.ini bits of a "CwType_Message" mask.
enum TDXSoftMaskBit : uint32_t {
    dxCall = 0x000004, dxMode = 0x000008, dxRprtSent = 0x000020, dxRprtRcvd = 0x000040, dxName = 0x000080,
    dxQTH = 0x000100, dxQSLvia = 0x000200, dxNote = 0x000400, dxGrid = 0x000800, dxState = 0x001000,
    dxIOTA = 0x002000, dxNumberSent = 0x080000, dxNumberRcvd = 0x100000
};

class TExchangeDXSoftData : public TExtProgData {
public:
    // `kind` one of epTrueTTY, epCWType, epCWGet.
    explicit TExchangeDXSoftData(uint8_t kind);

    // The base link's Start with UseFreq false.
    void Start(bool useModeFromExtProg, const QString& radioModeForExtProg, const QString& modeCustomCommand,
               const QString& beforeOpenCommand, const QString& afterCloseCommand, const QString& viewName);
    // Reads section "QSO" of loginput.ini, each key only when its bit is set
    // in `setMask`, quotes (" and ') removed from both ends, and hands the
    // values to QSO entry; the contest numbers only while the QSO entry
    // window exists. A missing Call reads "???".
    void GetDataFromDXSoft(uint32_t setMask);
    // Clicks the QSO entry window's save button when the window exists.
    void SaveQSOFromDXSoft();
    // Rewrites aalog.ini: section "QSO" with Call, MYCALL, MYNAME, MYQTH and
    // every visible QSO entry line's field under its upper-cased name.
    // Nothing when the QSO entry window does not exist.
    void SetQSODataForDXSoft();
    // TrueTTY and CwType read the QSO entry data from aalog.ini: rewritten
    // before each field change is handed over. CwGet reads nothing back.
    void QSOEntryFieldChanging() override;

    // The folder of loginput.ini and aalog.ini; ends in "/".
    QString ExchangeFolder;
};
