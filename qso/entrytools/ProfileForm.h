#pragma once
// Station profiles ("Profile"): one section of INI/profile.ini per profile,
// and the my-station data of one QSO ("My data for QSO").
#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TZrDataSet;
class TZrIniFile;

// The text keys of a profile section, in the dialog's order.
inline constexpr std::array<const char*, 15> ProfileTextKeys = {
    "Callsign", "Operator", "Name", "QTH", "Locator", "State", "County", "IOTA",
    "WFF", "Trcvr", "Antenna", "Power", "User1", "User2", "User3"};

class TProfileForm : public QDialog {
public:
    // The name combo starts with MainSetup/ProfileName of `mainIni`.
    TProfileForm(TZrIniFile& profileIni, TZrIniFile* mainIni, QWidget* parent = nullptr);

    // Loads the section of that name: absent keys give empty texts and
    // unticked boxes.
    void LoadProfile(const QString& name);
    // The combo's list: the section names of the profile file, sorted.
    void FillProfileNames();
    // With a name: every key written into its section and the file saved
    // at once; always ends with OK.
    void OKButtonClick();

    QComboBox* ProfileNameEdit = nullptr;
    std::array<QLineEdit*, 15> Edits{};  // in the order of ProfileTextKeys
    QLineEdit* Edit(const char* key) const;
    QCheckBox* UseGPSCheckBox = nullptr;
    QCheckBox* SelfViewCheckBox = nullptr;

private:
    TZrIniFile& FProfileIni;
};
