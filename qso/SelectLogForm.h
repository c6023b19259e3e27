#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TLogDataModule;
class TZrConnection;

// The log tables dialog ("Select log"): choose, create, rename or delete a
// log (table) of the open log database, or copy all QSOs of another log
// into the active one. After OK the caller makes SelectedLogName the
// active log. Log names are ASCII letters, digits and "_"; they compare
// without case, as the database's do.

// The keys the name edit takes: letters, digits, "_", backspace, line
// feed, carriage return and escape.
bool IsLogNameKey(QChar key);
// A name Open and Rename take: not empty, only the letters of
// IsLogNameKey, and not "Bands" or "Modes" in any case.
bool IsValidLogName(const QString& name);

// The calls of rows that are not QSOs: the statistics a closed log keeps
// in its table, and those of older versions.
bool IsLogStatisticCall(const QString& call);

// Copies every QSO of log `from` into log `to` (new KeyField values, no
// pictures, statistic rows left out), in one transaction: a failure or a
// cancel adds nothing. `progress` gets the running count and returns true
// to cancel. Gives the number of QSOs added; throws EZrException.
int CopyLogQSOs(TZrConnection& connection, const QString& from, const QString& to,
                const std::function<bool(int added)>& progress = {});

class TSelectLogForm : public QDialog {
public:
    // mustChoose: right after a new database file was opened, a log must be
    // chosen: no Cancel, Rename, Delete or copy.
    explicit TSelectLogForm(TLogDataModule& logDataModule, bool mustChoose = false, QWidget* parent = nullptr);

    QString SelectedLogName;

    // Handlers (boxes are their own).
    void FormShow();
    void TablesListBoxItemIndexChanged();
    bool NewLogNameEditKeyPress(QChar key);  // false: the key is dropped
    void OpenButtonClick();
    void CancelButtonClick();
    void RenameButtonClick();
    void DeleteButtonClick();
    void CopyQSOButtonClick();

    QLabel* Label1 = nullptr;
    QListWidget* TablesListBox = nullptr;
    QWidget* BottomPanel = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* NewLogNameEdit = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* CopyQSOButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString SelectedEntry() const;  // empty: none selected
    // The selected entry unless it is the active log (then `refusal` is
    // shown); empty: nothing to work on.
    QString SelectedOtherLog(const QString& refusal) const;
    bool IsActiveLog(const QString& name) const;
    TLogDataModule& FLogDataModule;
};
