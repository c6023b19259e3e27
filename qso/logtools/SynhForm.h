#pragma once
// Topics: the QSL-flag copy from a log of another database file into the
// open log (SynchronizeLogs, the window TSynhForm "Synhronize") and the
// text output window that lists the QSOs it added (TMemoOutputForm).
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TZrConnection;

struct TSynhResult {
    int64_t Added = 0;      // rows inserted into the open log
    int64_t Updated = 0;    // rows that matched one of ours (changed or not)
    int64_t Conflicts = 0;  // texts of the other log that differed from a filled field of ours (ours kept)
    bool Broken = false;    // stopped by `progress`
    QString Error;          // what ended the run early; empty: none
};

// The flags copied: true in the other log makes ours true; false is never written.
const QStringList& SynhFlagFields();
// The texts copied: the log's text fields from SubMode on (not Call,
// BandADIF, Mode, the keys of a match).
QStringList SynhTextFields();
// Log tables of a database file: its tables without "Modes" and "Bands".
QStringList SynhLogTables(const QStringList& tableNames);
// The output line of an added QSO: date "dd-MMM-yyyy", time "HHMM", the
// call padded to 12, the frequency padded on the left to 10, " Mhz ",
// the mode centred in 6.
QString SynhAddedLine(double date, double time, const QString& call, double freq, const QString& mode);

// Copies from `otherTable` of `other` (opened here read-only, the table
// name checked against its tables) into `ownTable` of `own`, in one
// transaction. A row matches ours by Call, DateQSO, BandADIF, Mode and the
// hour and minute of TimeQSO. On a match its true flags are set and its
// texts fill our empty fields only; a row with nothing to copy changes
// nothing and still counts as updated. A row that matches none is
// inserted with the columns both tables and the log field table share;
// `added` gets its line. `progress(added, updated)` is asked after every
// row: false stops. Never throws: a failure is in Error.
TSynhResult SynchronizeLogs(TZrConnection& own, const QString& ownTable, const QString& otherFile, const QString& otherTable,
                            const std::function<bool(int64_t added, int64_t updated)>& progress = {},
                            const std::function<void(const QString& line)>& added = {});

// A plain text window: the memo, "Save to file" and "Close"; closing frees it.
class TMemoOutputForm : public QWidget {
    Q_OBJECT
public:
    explicit TMemoOutputForm(QWidget* parent = nullptr);
    ~TMemoOutputForm() override;
    QPlainTextEdit* OutputMemo = nullptr;
    // The file of "Save to file" (empty: Cancel). Empty: QFileDialog.
    std::function<QString()> AskFileName;
    void SaveButtonClick();
    void CloseButtonClick() { close(); }
};
// The open output window, else none.
TMemoOutputForm* MemoOutputForm();
// The window, made and shown when it is not open, with this caption.
TMemoOutputForm* ShowMemoOutputForm(const QString& caption);

class TSynhForm : public QDialog {
    Q_OBJECT
public:
    // `own`: the open log's connection and table.
    TSynhForm(TZrConnection& own, const QString& ownTable, QWidget* parent = nullptr);
    ~TSynhForm() override;

    QLineEdit* FilenameEdit = nullptr;
    QListWidget* TablesListBox = nullptr;
    // The file of "Browse" (empty: Cancel). Empty: QFileDialog.
    std::function<QString()> AskFileName;
    // After a run: the log refreshed and the statistics rebuilt. Empty: nothing.
    std::function<void()> AfterRun;

    void BrowseButtonClick();
    // The tables of `fileName` into the list; "Error open DataBase!" when it cannot be read.
    void OpenFile(const QString& fileName);
    void SinhronizeButtonClick();
    void CloseButtonClick() { reject(); }
    const TSynhResult& LastResult() const { return FResult; }

private:
    TZrConnection& FOwn;
    QString FOwnTable;
    TSynhResult FResult;
};
