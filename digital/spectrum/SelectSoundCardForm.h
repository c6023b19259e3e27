#pragma once
// "Select sound card": the receive and send sound devices of one modem,
// stored as "receive,send" device numbers under [INISection] SoundCards of
// the main settings file (the digital window uses "RTTYSetup", the beacon
// monitor "BeaconsSetup"). The numbers index the sound core's device lists.
#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QDialogButtonBox;
class TZrIniFile;

// The OK and Cancel buttons of the spectrum dialogs: OK runs `ok` (which
// closes the dialog), Cancel closes it without writing.
QDialogButtonBox* SpectrumDialogButtons(QDialog* dialog, const std::function<void()>& ok);

class TSelectSoundCardForm : public QDialog {
    Q_OBJECT
public:
    // `mainIni` none: the program's main settings file.
    explicit TSelectSoundCardForm(QWidget* parent = nullptr, TZrIniFile* mainIni = nullptr);
    ~TSelectSoundCardForm() override;

    QString INISection;
    QComboBox* SendComboBox = nullptr;
    QComboBox* ReceiveComboBox = nullptr;

    // Fills the lists and selects the stored devices (done on show).
    void LoadDevices();
    // OK: writes the choice and closes with OK.
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TZrIniFile* FMainIni;
};

// The stored "receive,send" pair: both numbers when the text holds exactly
// two comma-separated items (each the number its digits make), else 0, 0.
struct TSoundCardPair {
    int Receive = 0, Send = 0;
    bool Stored = false;
};
TSoundCardPair ParseSoundCards(const QString& text);
