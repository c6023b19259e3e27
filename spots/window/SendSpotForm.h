#pragma once
// "Send spot via": the station being worked announced as a local spot or as
// a "DX" line to one of the three telnet clusters through Norwick.
#include "controls/CaptionPanelZr.h"
#include <QString>
#include <array>
#include <cstdint>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TNorwickForm;
class TZrIniFile;

// The macro values of the window that owns the current call.
struct TSendSpotMacroValues {
    QString Mode, SubMode, WWLoc, MyLoc, PropMode, RSTR, RSTS, Info;
};
// Every "[MODE]", then "[SUBMODE]", "[WWLOC]", "[MYLOC]", "[PROPMODE]",
// "[RSTR]", "[RSTS]" and "[INFO]" of the template replaced.
QString ApplySendSpotMacros(const QString& templateText, const TSendSpotMacroValues& values);
// From the log grid's record, the QSO entry window's edits or the contest
// window; all empty when no such window owns the current call.
TSendSpotMacroValues CurrentSendSpotMacroValues();
// Control characters removed: a CR or LF would reach the cluster as a
// command of its own.
QString CleanSpotText(const QString& text);
// "DX " + kHz with one decimal + " " + call + " " + comment.
QString SendSpotClusterLine(uint64_t freqHz, const QString& call, const QString& comment);

class TSendSpotForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    // Null settings: StationHooks().MainIni / ViewIni.
    explicit TSendSpotForm(TNorwickForm& norwick, QWidget* owner = nullptr, TZrIniFile* mainIni = nullptr,
                           TZrIniFile* viewIni = nullptr);
    ~TSendSpotForm() override;

    std::array<QRadioButton*, 4> SendVia{};  // "Local spot", "Telnet", "Telnet2", "Telnet3"
    QLineEdit* CallEdit = nullptr;
    QDoubleSpinBox* FreqEdit = nullptr;
    QLineEdit* InfoEdit = nullptr;
    QCheckBox *CloseWindowCheckBox = nullptr, *SaveInfoCheckBox = nullptr, *MacrosToInfoCheckBox = nullptr;
    QLineEdit* MactosToInfoEdit = nullptr;
    QPushButton *SendButton = nullptr, *CloseButton = nullptr;

    int SendViaIndex() const;
    void SetSendVia(int index);
    void SetFreqKhz(double khz);
    void ApplyTemplate();
    // "Send": false when refused (no call, no frequency); the reason shown.
    bool Send();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;

    TNorwickForm& FNorwick;
    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
};
