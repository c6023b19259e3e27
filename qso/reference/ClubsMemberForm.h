#pragma once
// The club window "Clubs member" (a club's members worked and confirmed in
// the active log, the clubs of a call, the member list imports) and the
// modal members-base editor "Edit members base" of the reference database.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TDataSetGridPane;
class TZrConnection;
class TZrDataSet;

// What the club window reaches above qso/.
struct TClubsMemberHooks {
    // TMainMenu::ClearFilterClick (app/). Empty: Esc in the member list
    // only closes the window.
    std::function<void()> ClearLogFilter;
};
TClubsMemberHooks& ClubsMemberHooks();

class TClubsMemberForm : public QWidget {
    Q_OBJECT
public:
    explicit TClubsMemberForm(QWidget* parent = nullptr);
    ~TClubsMemberForm() override;

    // The club's members found in the active log: "+" and the call for a
    // confirmed one; the two counts.
    void ShowClubMembers(const QString& club);
    // The clubs of the call edit's call in the grid (nothing for an empty edit).
    void FindClubsButtonClick();
    // "Delete club": asks, then the club's rows go.
    void DeleteClubButtonClick();
    // The member list import of a layout (0..7) from a file; the count of
    // rows added is shown ("Add new records:").
    void AddMembers(const QString& fileName, int layout);
    // The member list's lines as shown, "+" kept; false when not written.
    bool SaveToFile(const QString& fileName);
    void SetFindClubsVisible(bool visible);
    void SaveState();

    QComboBox* ClubNameEdit = nullptr;
    QPushButton *WkdCfmButton = nullptr, *DeleteClubButton = nullptr, *FindClubsButton = nullptr;
    QListWidget* CallsListBox = nullptr;
    QLabel *WkdMembersLabel = nullptr, *CfmMembersLabel = nullptr;
    QGroupBox *ClubGroupBox = nullptr, *FindClubsGroupBox = nullptr;
    QLineEdit* CallEdit = nullptr;
    TDataSetGridPane* ClubsGridPane = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* FindClubsForCallMenu = nullptr;
    TZrDataSet* CallMemberDataSet() const { return FCallMemberDataSet.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZrConnection* UserDataBase() const;
    void RefillClubNames();
    void RestoreProperties();
    void SaveProperties();
    std::unique_ptr<TZrConnection> FNoConnection;
    std::unique_ptr<TZrDataSet> FCallMemberDataSet;
    bool FColumnsSet = false;
};

TClubsMemberForm* ClubsMemberForm();

// The members-base editor: ClubMembers of the reference database in an
// editable grid; a click on a column title sorts by it; Ctrl with a letter
// or a digit goes to the first call beginning with it.
class TEditMembersBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditMembersBaseForm(QWidget* parent = nullptr);
    ~TEditMembersBaseForm() override;
    void OpenSorted(const QString& fieldName);
    TZrDataSet* ClubsMemberDataSet() const { return FDataSet.get(); }
    TDataSetGridPane* ClubsMemberGridPane = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TZrConnection> FNoConnection;
    std::unique_ptr<TZrDataSet> FDataSet;
    bool FColumnsSet = false;
};
