#pragma once
// The calls queue ("Calls queue"): calls lined up to be worked, handed to
// the QSO entry window one by one. The queue lives only in the window.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

// Pure: the next call of the queue. An entry equal to `currentCall` (the
// entry window's call text) is removed first when present; then the first
// entry is taken out and returned; empty when none is left.
QString TakeNextQueuedCall(QStringList& queue, const QString& currentCall);

class TCallsQueueForm : public QWidget {
public:
    explicit TCallsQueueForm(QWidget* parent = nullptr);
    ~TCallsQueueForm() override;

    // For the QSO entry window when its call edit was emptied and its
    // next-call edit holds nothing.
    QString TakeNextCall(const QString& currentCall);
    QStringList Calls() const;

    void InsertCallButtonClick();  // also Enter in the call edit
    void DeleteSelected();         // Delete in the list
    void HandOverSelected();       // Ctrl + left click in the list

    QListWidget* CallsQueueListBox = nullptr;
    QLineEdit* CallEdit = nullptr;
    QPushButton* InsertCallButton = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetCalls(const QStringList& calls);
};

// The one window; null when it is not open.
extern QPointer<TCallsQueueForm> CallsQueueForm;
// The next queued call, empty without the window (the entry window's seam).
QString TakeCallFromQueue(const QString& currentCall);
