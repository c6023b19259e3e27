#pragma once
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

class TEditZr;
class TThreadsafeStringList;
class TZrIniFile;

// The window "Information and messages": informational lines from any part
// of the program and any thread. A line is queued with AddMessageLine; the
// window takes all queued lines into its text on the main thread.

// The message that asks the window to take the queue; wParam 1 asks for
// the window to be shown.
constexpr uint32_t WM_SHOW_MESSAGES = 0x0400 + 100;

// Queues the line and asks the window to take it. Any thread. Lines are
// coalesced: while a delivery is on its way no further message is posted
// (it takes every line queued meanwhile and shows the window when any of
// them asked), so a burst of lines costs the main thread one delivery.
void AddMessageLine(const QString& text, bool show);
// The program-wide queue, alive before the window and after it; it keeps
// the MessagesLineCap newest lines.
TThreadsafeStringList& MessagesQueue();
// The lines the window and its queue keep: older ones give way.
constexpr int MessagesLineCap = 5000;

// "INI/Messages.ini" under the data folder.
QString MessagesIniFileName();

class TShowMessagesForm : public QWidget {
    Q_OBJECT
public:
    // The window keeps its own settings file open from creation to
    // destruction; `mainSettings` (not owned, may be none) gives
    // MainSetup/ShowErrorWindow at each delivery.
    TShowMessagesForm(const QString& settingsFileName, TZrIniFile* mainSettings, QWidget* parent = nullptr);
    ~TShowMessagesForm() override;

    TEditZr* MessagesEdit = nullptr;

    // Writes the window's place into its settings file now (the shut-down
    // does it before its backups; the destructor writes only a change since).
    void SaveSettings();

    // Takes the whole queue into the text and shows the window when it is
    // hidden and `show` or the setting asks for it.
    void DeliverQueuedLines(bool show);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<TZrIniFile> FSettings;
    TZrIniFile* FMainSettings;
};
