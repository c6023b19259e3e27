#pragma once
// Quillbeck QSL-manager look-up: the answer's manager, the selected QSOs'
// calls and Via, the merge into the user database's QSLManagers, the
// request threads of the window's own queue, and the window TQuillbeckForm.
#include "controls/CaptionPanelZr.h"
#include "Utils/core/Utils_Thread.h"
#include <QDate>
#include <QList>
#include <QPair>
#include <memory>

class QPushButton;
class QTableView;
class TManagersTable;
class TRunThreadsQueue;
class TZrConnection;
namespace Volga {
class TVolgaTableModel;
}

// CallBook/QuillbeckURL: no default, no public address is known.
QString QuillbeckBase();
// The manager of an answer: its first line, trimmed, in capitals, cut
// before the first blank, one trailing ":" removed; empty for "Nothing
// found!", an empty answer, or anything that does not read as a call sign
// (an HTML error page would land in Via).
QString QuillbeckManagerOfAnswer(const QString& answer);

// The distinct calls of the selected QSOs of a log table, in call order.
QStringList SelectedQSOCalls(TZrConnection& log, const QString& table);
// Via of every selected QSO whose call has a manager; the QSOs changed.
int InsertManagersInLog(TZrConnection& log, const QString& table, const QList<QPair<QString, QString>>& managers);
// Each (call, manager) into QSLManagers: a new row (both dates today)
// unless the call's latest row has that manager, whose ToDate becomes
// today. The rows written.
int MergeFoundManagers(TZrConnection& userDataBase, const QList<QPair<QString, QString>>& managers, const QDate& today);

class TQuillbeckForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    explicit TQuillbeckForm(QWidget* parent = nullptr);
    ~TQuillbeckForm() override;

    class TGetThread : public TZrThread {
    public:
        explicit TGetThread(const QString& inCall);
        ~TGetThread() override;
        QString Call;

    protected:
        void Execute() override;

    private:
        std::atomic<bool> FBreak{false};
        std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
    };

    void SearchButtonClick();
    void InsertInLogButtonClick();
    void InsertInDatabaseButtonClick();
    void SetFoundManager(const QString& call, const QString& manager);

protected:
    void showEvent(QShowEvent* event) override;

public:
    QString NormalCaption() const;
    // Without the service's address: says so in a box ("Set the Quillbeck
    // address (CallBook/QuillbeckURL) first!") and gives false.
    bool CheckAddress() const;
    TRunThreadsQueue* GetThreadList() const { return FQueue.get(); }

    std::unique_ptr<TManagersTable> ManagersTable;
    QTableView* ManagersGrid = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* InsertInDatabaseButton = nullptr;
    QPushButton* InsertInLogButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TRunThreadsQueue> FQueue;
    bool FAddressAsked = false;
    Volga::TVolgaTableModel* FModel = nullptr;
};
// The open window; null when none.
TQuillbeckForm* QuillbeckForm();
