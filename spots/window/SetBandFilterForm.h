#pragma once
// "Select visible Bands": the bands of the band plan then the mode names,
// each once, ticked from the main settings file (section
// SetBandFilterForm_BandFilter, one Boolean per item). The ticks are
// written when the dialog closes with OK; Cancel keeps the stored ones.
#include <QDialog>
#include <QStringList>

class QListWidget;
class TZrIniFile;

class TSetBandFilterForm : public QDialog {
    Q_OBJECT
public:
    // `mainIni`: the main settings file; null: StationHooks().MainIni.
    explicit TSetBandFilterForm(QWidget* owner, TZrIniFile* mainIni = nullptr);

    QListWidget* BandBox = nullptr;
    // Refills the list and sets the ticks from the settings (FormShow).
    void FormShow();
    // The ticked items in list order.
    QStringList CheckedItems() const;
    static QString Section() { return QStringLiteral("SetBandFilterForm_BandFilter"); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TZrIniFile* Ini() const;
    TZrIniFile* FMainIni;
};

// Bands of the band plan, then the mode names not already listed.
QStringList BandFilterItems();
