#pragma once
// Topics: the "Correct log data" dialog (TCorrectLogDataForm), which runs
// one batch correction of the open log, the old and new mode dialog of its
// mode replacement (TEditModeSubModeForm), and the pure rules of its four
// own corrections (locator fill, HTML decode, mode replacement, received
// contest number).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QButtonGroup;
class QComboBox;
class TLogDataModule;
class TZrIniFile;
struct TBulkLogResult;

// --- Rules ------------------------------------------------------------------------

// Spec, Call, Country, WWLoc. Only an empty locator is filled: with the
// 6-character locator of the country of the call, or of the Country main
// prefix when Spec is set; a known locator is never overwritten.
const QStringList& LocatorFillFields();
void FillLocatorFromCall(std::vector<QVariant>& v);
// Every text and memo field of the log but Photo (which holds picture bytes).
QStringList HtmlDecodeFields();
// Each text value HTML-decoded ("&amp;" becomes "&"); NULL stays NULL.
void DecodeHtmlValues(std::vector<QVariant>& v);
// Mode, SubMode: an exact match of the old pair (a NULL submode counts as
// empty) gets the new pair.
void ReplaceModeSubMode(std::vector<QVariant>& v, const QString& oldMode, const QString& oldSubMode, const QString& newMode,
                        const QString& newSubMode);
// ContestName, Country, ContestNrReceive, State, County, ITU: what the
// received number gives, over State, County and ITU (an empty text is not written).
const QStringList& ContestNrFields();
void ApplyReceiveContestNr(std::vector<QVariant>& v);

// The four passes without questions (onlySelected as "Only selected QSO?"
// Yes/No gives); each refreshes the grid, the mode replacement also
// rebuilds both statistics.
TBulkLogResult FillLocators(TLogDataModule& module, bool onlySelected);
TBulkLogResult DecodeHtmlInLog(TLogDataModule& module, bool onlySelected);
TBulkLogResult ReplaceModeInLog(TLogDataModule& module, bool onlySelected, const QString& oldMode, const QString& oldSubMode,
                                const QString& newMode, const QString& newSubMode);
TBulkLogResult DecodeContestNrInLog(TLogDataModule& module, bool onlySelected);

// --- Dialogs ------------------------------------------------------------------------

class TEditModeSubModeForm : public QDialog {
    Q_OBJECT
public:
    // `mode`, `subMode`: the current QSO's, the start of all four boxes.
    TEditModeSubModeForm(const QString& mode, const QString& subMode, QWidget* parent = nullptr);

    QComboBox* OldModeComboBox = nullptr;
    QComboBox* OldSubModeComboBox = nullptr;
    QComboBox* NewModeComboBox = nullptr;
    QComboBox* NewSubModeComboBox = nullptr;

    void FormShow();
    // Fills the submode box with the submodes of the mode box beside it.
    void SubModeDropDown(QComboBox* subModeBox);
    void OKButtonClick() { accept(); }
    void CancelButtonClick() { reject(); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString FMode, FSubMode;
};

class TCorrectLogDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TCorrectLogDataForm(TLogDataModule& module, QWidget* parent = nullptr);

    // The items of "Select action", in order; the first is chosen.
    static const QStringList& ActionItems();
    QButtonGroup* ActionRadioGroup = nullptr;
    void SelectAction(int index);
    int SelectedAction() const;

    // Runs the chosen item; closes with OK unless "Only selected QSO?" (or
    // the mode dialog) was cancelled.
    void OKButtonClick();
    void CancelButtonClick() { reject(); }

private:
    TLogDataModule& FModule;
};

// Registers "CorrectLogDataMenu" (the dialog, modal, on the open log) and
// the flag copy's window class "TSynhForm", and joins the picture, scanning
// and e-mail windows (qso/logtools) with `mainIni`'s e-mail settings.
void InstallLogTools(const TZrIniFile* mainIni);
