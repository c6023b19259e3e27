#pragma once
// The two small check-list dialogs: "Select Logs" (the log tables a window
// computes over, stored per log database and current log) and the bare
// "Select" list of the worked/confirmed window.
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QWidget;
class TZrConnection;

// The bottom panel of both dialogs: "OK" and "Cancel" kept centred, 3
// pixels apart, whatever the panel's width.
class TCentredButtonsPanel : public QWidget {
public:
    explicit TCentredButtonsPanel(QDialog* dialog);
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TSelectLogsForm : public QDialog {
public:
    // Lists the user tables of the log database on `logConnection`, without
    // Bands and Modes.
    explicit TSelectLogsForm(TZrConnection& logConnection, QWidget* parent = nullptr);

    // The section of the view file the choice goes to ("AwardLogs", ...).
    QString IniSection;
    // Ticks the listed entries that are in the list.
    void SetCheckedLogs(const QStringList& logs);
    QStringList CheckedLogs() const;

    QListWidget* CheckListBox = nullptr;
    TCentredButtonsPanel* BottomPanel = nullptr;

    // "OK": the ticked entries go to the view file (SelectedLogsKey in
    // IniSection), then the dialog closes with Accepted.
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};

class TSelectLog_AwardForm : public QDialog {
public:
    explicit TSelectLog_AwardForm(QWidget* parent = nullptr);
    QListWidget* CheckListBox = nullptr;
    TCentredButtonsPanel* BottomPanel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The dialog on `section` with `logs` ticked; on OK the choice is stored
// and given back in `logs`. False when cancelled.
bool SelectLogsForSection(TZrConnection& logConnection, const QString& section, QStringList& logs, QWidget* parent);
