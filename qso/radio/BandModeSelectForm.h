#pragma once
// "Select band and mode" for both radios, and "Edit CW modes.." (the CW
// operating mode templates).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class TTrx;
class TZrIniFile;

class TBandModeSelectForm : public QDialog {
public:
    // `viewIni` is the current view's settings file (transverter values).
    TBandModeSelectForm(TTrx& trx, TZrIniFile* viewIni, QWidget* parent = nullptr);
    struct TRadioBox {
        QLineEdit* FreqEdit;
        QListWidget* BandList;
        QComboBox* ModeFromBox;
        QComboBox* ModeBox;
        QCheckBox* TransverterBox;
        QSpinBox* TransverterEdit;
        QComboBox* SpotClickBox;
    };
    TRadioBox Boxes[2];
    void BandClicked(int radio, int row);
    void ModeFromChanged();
    void Ok();

private:
    TTrx& FTrx;
    TZrIniFile* FViewIni;
};

class TEditCWModesForm : public QDialog {
public:
    // `cwMacroFile` is the CW macro settings file.
    TEditCWModesForm(TZrIniFile& cwMacroFile, QWidget* parent = nullptr);
    // Writes all nine values and closes with OK.
    void Ok();
    QLineEdit* Edits[8];
    QCheckBox* SaveBox;

private:
    TZrIniFile& FFile;
};
