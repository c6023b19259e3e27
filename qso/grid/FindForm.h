#pragma once
// The filter window of the log ("Filter window"): its controls give the
// state of FindFilter.h, "Set filter" makes the log's main filter of it
// (refused free SQL and filters that do not compile are reported, and the
// filter in force stays), and the state goes to and from ".fl" files.
#include "FindFilter.h"
#include "Utils/db/SqlFilterGuard.h"
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TLogDataModule;

// What the window needs of the main window; each may stay empty.
struct TFindFormHooks {
    // The main window's clear-filter command (its button and menu check
    // released, the main filter cleared, the log opened again). Empty: the
    // main filter is cleared and the log opened again here.
    std::function<void()> ClearFilter;
    // The main window's "Set filter" button shown pressed and its menu item ticked.
    std::function<void()> FilterSet;
};
TFindFormHooks& FindFormHooks();

// One custom-field row.
class TFindFrame : public QWidget {
public:
    TFindFrame(int number, QWidget* parent);
    TFindFrameState State() const;
    void SetState(const TFindFrameState& state);
    void Clear();

    QCheckBox* CustomFieldCheckBox = nullptr;
    QComboBox* FieldNameComboBox = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QCheckBox* UniqueCheckBox = nullptr;
    QCheckBox* EmptyCheckbox = nullptr;
    QCheckBox* NotEmptyCheckbox = nullptr;
    QCheckBox* CustomCommandCheckBox = nullptr;
    QLineEdit* CustomWHERECommandEdit = nullptr;
    QLineEdit* CustomORDERBYCommandEdit = nullptr;

private:
    void ResetRow();
    void UseClick();
    void CustomClick();
    void EmptyClick(QCheckBox* box, QCheckBox* other);
    bool FBusy = false;
};

// The names the custom rows offer: log fields from the ninth on, no memos, sorted.
QStringList FindFieldNames();

class TFindForm : public QWidget {
    Q_OBJECT
public:
    explicit TFindForm(TLogDataModule& module, QWidget* parent = nullptr);
    ~TFindForm() override;

    TFindFilterState State() const;
    // Everything of the state shown; calls and ticks of `merge` add to those shown.
    void SetState(const TFindFilterState& state, bool merge);

    // "Set filter": true when the new filter is in force. A filter with
    // free SQL is first run once under FilterRunBound (its time, Break in
    // the wait window, its value length), and so is every later run of it
    // (the log's view of it, a refresh): one that fails, does not end or
    // is broken off is "Set filter error!" and the filter in force stays.
    bool FilterButtonClick();
    TSqlRunBound FilterRunBound;
    void ClearFilterButtonClick();
    void ClearFormButtonClick();
    // The file dialogs (tests set the answer); empty: cancelled.
    std::function<QString(bool save, const QString& folder)> AskFilterFile;
    void SaveFilterButtonClick();
    void LoadFilterButtonClick();
    bool SaveFilterToFile(const QString& fileName);
    bool LoadFilterFromFile(const QString& fileName);
    // "Add calls from file": one call per line, trimmed; the list replaced.
    std::function<QString()> AskCallsFile;
    void AddCallsFromFileMenuClick();
    bool AddCallsFromFile(const QString& fileName);
    void ClubNameEditDropDown();

    QCheckBox* Check(const QString& name) const;

    QCheckBox *FromDateCheckBox = nullptr, *ToDateCheckBox = nullptr, *UseCountryCheckBox = nullptr, *OR_AND_CheckBox = nullptr;
    QDateEdit *FromDateEdit = nullptr, *ToDateEdit = nullptr;
    QLineEdit* CallEdit = nullptr;
    QListWidget* CallsListBox = nullptr;
    QListWidget *ModeEdit = nullptr, *BandEdit = nullptr, *WAZEdit = nullptr, *ITUEdit = nullptr, *CountryEdit = nullptr;
    QComboBox* ClubNameEdit = nullptr;
    QComboBox* DupesQSOCheckComboBox = nullptr;
    QLabel* OR_AND_Label = nullptr;
    QWidget* MainPanel = nullptr;
    std::array<TFindFrame*, 5> FindFrame{};
    QPushButton *FilterButton = nullptr, *ClearFilterButton = nullptr, *ClearFormButton = nullptr, *SaveFilterButton = nullptr,
                *LoadFilterButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString DataFolder() const;
    QString FiltersFolder() const;
    void ApplyDateEditEnabling();
    TLogDataModule& FModule;
};
