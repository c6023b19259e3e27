/*
 * Merges a log of another SQLite file into the open log and shows what was added. TSynhForm picks
 * the file and its table, then SynchronizeLogs walks the other table row by row: a contact found
 * in the open log gets the flags and texts it lacks, one not found is inserted. The run is one
 * transaction on the open log, so an error undoes it as a whole, while a stop by the user keeps
 * what was done so far. Lines for added contacts go through a callback to the output window, which
 * is made on first use and shared by later runs.
 */
#include "SynhForm.h"
#include "log/LogFields.h"
#include "Utils/db/SqliteStatement.h"
#include "controls/WaitForm.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <memory>

// --- The copy ----------------------------------------------------------------------

const QStringList& SynhFlagFields()
{
    // Fields merged as yes/no values: the run can set them in the open log but does not clear
    // them.
    static const QStringList f = {"QSLR", "QSLS", "LoTWR", "LoTWS", "eQSLR", "eQSLS", "ClublogR", "ClublogS", "QSLRequest", "QSOVerified"};
    return f;
}

// Collects the wide-string fields of the log field table from index 8 on; the entries before it
// are left out of the text merge.
QStringList SynhTextFields()
{
    QStringList fields;
    const TFieldTag* t = LogFieldTable();
    for (int i = 8; i < LogFieldCountConst; ++i)
        if (t[i].DataType == TFieldType::ftWideString)
            fields << t[i].FieldName;
    return fields;
}

// Drops the tables "Modes" and "Bands" in whatever letter case; the remaining names are offered as
// logs.
QStringList SynhLogTables(const QStringList& tableNames)
{
    QStringList logs;
    for (const QString& t : tableNames)
        if (t.compare(QLatin1String("Modes"), Qt::CaseInsensitive) != 0 && t.compare(QLatin1String("Bands"), Qt::CaseInsensitive) != 0)
            logs << t;
    return logs;
}

// Builds one fixed-width line for the output window: date, hours and minutes, call, frequency,
// mode. A call or mode longer than its column is not cut, it only pushes the rest to the right.
QString SynhAddedLine(double date, double time, const QString& call, double freq, const QString& mode)
{
    int h = 0, m = 0, s = 0, ms = 0;
    // A time that is not valid is printed as 0000. Only the fraction of the day is decoded, so a
    // time that also carries a date gives the same digits.
    if (IsValidDateTime(time))
        DecodeTime(time - std::floor(time), h, m, s, ms);
    // Centres the mode in six characters, the odd blank going to the right: "SSB" has pad 3, so
    // one blank before and two after. A longer mode gets pad 0.
    const int pad = std::max<int>(0, 6 - int(mode.size()));
    const QString centred = QString(pad / 2, QLatin1Char(' ')) + mode + QString(pad - pad / 2, QLatin1Char(' '));
    return DateToStrByMask(QStringLiteral("DD-MMM-YYYY"), std::floor(date)) + QLatin1Char(' ')
           + QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')) + QStringLiteral("  ")
           + call.leftJustified(12, QLatin1Char(' ')) + QLatin1Char(' ')
           + QString::number(freq, 'g', 12).rightJustified(10, QLatin1Char(' ')) + QStringLiteral(" Mhz ") + centred;
}

namespace {

// An SQL identifier in double quotes, with quotes inside it doubled: my"log becomes "my""log".
// Table names cannot be bound as parameters, so the statements below put them into their text
// through this.
QString Quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Column 1 of a table_info row is the column's name. A table that does not exist gives no rows and
// so an empty list.
QStringList TableColumns(sqlite3* db, const QString& table)
{
    QStringList columns;
    TSqliteStatement info(db, QStringLiteral("PRAGMA table_info(") + Quoted(table) + QLatin1Char(')'));
    while (info.Step())
        columns << info.Value(1).toString();
    return columns;
}

// NULL, an empty string and blanks alone all count as empty, so a text of blanks in the open log
// can be filled and one in the other log is not copied.
bool IsEmptyText(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

}  // namespace

// Reads otherTable once from start to end and merges it into ownTable. Errors do not leave as
// exceptions: they come back in the result's Error with the counts at zero. progress returns false
// to stop the run, and added gets one line per inserted contact; both may be empty.
TSynhResult SynchronizeLogs(TZrConnection& own, const QString& ownTable, const QString& otherFile, const QString& otherTable,
                            const std::function<bool(int64_t, int64_t)>& progress, const std::function<void(const QString&)>& added)
{
    TSynhResult r;
    TZrConnection other;
    // Declared outside the try block so that the catch block can tell whether this run has a
    // transaction to undo.
    bool began = false;
    try {
        other.Open(otherFile);
        // Read only: nothing of this run may change the other file.
        TSqliteStatement(other.Handle(), QStringLiteral("PRAGMA query_only = 1")).Step();
        if (!other.GetTableNames().contains(otherTable))
            throw EZrException(QStringLiteral("No log \"%1\" in %2").arg(otherTable, otherFile));
        TSqliteStatement source(other.Handle(), QStringLiteral("SELECT * FROM ") + Quoted(otherTable));
        // The columns both logs have and the log field table knows.
        QSet<QString> logFields;
        const TFieldTag* t = LogFieldTable();
        // Entry 0 of the field table is passed over, so its name alone does not make a column
        // eligible for copying.
        for (int i = 1; i < LogFieldCountConst; ++i)
            logFields.insert(t[i].FieldName.toLower());
        // Names are compared in lower case on both sides, because SQLite treats column names
        // without regard to case and the two files may spell them differently.
        const QStringList ownColumns = TableColumns(own.Handle(), ownTable);
        QSet<QString> ownSet;
        for (const QString& c : ownColumns)
            ownSet.insert(c.toLower());
        std::map<QString, int> sourceColumn;  // lower-case name -> column of the source
        // shared and sharedColumns run in parallel: entry i of one is the name, entry i of the
        // other its column in the source row. The insert below depends on that.
        QStringList shared;
        std::vector<int> sharedColumns;
        for (int i = 0; i < source.ColumnCount(); ++i) {
            const QString name = source.ColumnName(i);
            sourceColumn[name.toLower()] = i;
            if (logFields.contains(name.toLower()) && ownSet.contains(name.toLower())) {
                shared << name;
                sharedColumns.push_back(i);
            }
        }
        // The source column of a field, or -1 when the other log lacks it.
        auto column = [&](const QString& name) {
            auto it = sourceColumn.find(name.toLower());
            return it == sourceColumn.end() ? -1 : it->second;
        };
        // Without these five fields a contact cannot be matched. They are checked before the
        // transaction begins, so a refusal here has changed nothing.
        for (const char* key : {"Call", "DateQSO", "TimeQSO", "BandADIF", "Mode"})
            if (column(QString::fromLatin1(key)) < 0)
                throw EZrException(QStringLiteral("The log \"%1\" has no field %2").arg(otherTable, QString::fromLatin1(key)));
        // Only fields present in both tables take part, so logs with different sets of columns can
        // still be merged.
        QStringList flags, texts;
        for (const QString& f : SynhFlagFields())
            if (column(f) >= 0 && ownSet.contains(f.toLower()))
                flags << f;
        for (const QString& f : SynhTextFields())
            if (column(f) >= 0 && ownSet.contains(f.toLower()))
                texts << f;
        // This order fixes the column numbers read from find: KeyField is 0, the flags start at 1
        // and the texts follow them. With three flags, texts[0] is column 4.
        QStringList selected = {QStringLiteral("KeyField")};
        selected << flags << texts;
        // Two contacts are the same when call, date, band and mode are equal and the times fall in
        // the same minute; seconds are ignored. The SQL rounds the day fraction to milliseconds
        // before it cuts to minutes, as the loop below does for the source's time, and the two
        // calculations must stay alike.
        TSqliteStatement find(own.Handle(),
                              QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + Quoted(ownTable)
                                  + QStringLiteral(" WHERE Call = :Call AND DateQSO = :DateQSO AND BandADIF = :BandADIF AND Mode = :Mode"
                                                   " AND CAST(ROUND((TimeQSO - CAST(TimeQSO AS INTEGER)) * 86400000) / 60000 AS INTEGER) = :Minute"));
        // The parameters carry the column names, so the insert can bind by name.
        QStringList marks;
        for (const QString& c : shared)
            marks << QLatin1Char(':') + c;
        TSqliteStatement insert(own.Handle(), QStringLiteral("INSERT INTO ") + Quoted(ownTable) + QStringLiteral(" (") + shared.join(QStringLiteral(", "))
                                                  + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // The key is the text of the SET list, such as "QSLR = :QSLR, LoTWR = :LoTWR". Rows
        // lacking the same fields share one prepared statement.
        std::map<QString, std::unique_ptr<TSqliteStatement>> updates;  // prepared once per SET list
        // Looked up once ahead of the loop. Freq is not among the required fields, so freqColumn
        // may be -1.
        const int callColumn = column(QStringLiteral("Call")), dateColumn = column(QStringLiteral("DateQSO")),
                  timeColumn = column(QStringLiteral("TimeQSO")), bandColumn = column(QStringLiteral("BandADIF")),
                  modeColumn = column(QStringLiteral("Mode")), freqColumn = column(QStringLiteral("Freq"));
        own.BeginTrans();
        // Set only after BeginTrans has returned; if that call throws, there is nothing of this
        // run to roll back.
        began = true;
        while (source.Step()) {
            const QString call = source.Value(callColumn).toString();
            // Rows with these two words in place of a call are skipped: they are neither matched,
            // copied nor counted.
            if (call == QLatin1String("CountryStatistic") || call == QLatin1String("DupeQSO"))
                continue;
            const double time = source.Value(timeColumn).toDouble();
            // Rounding to whole milliseconds first keeps a time stored a hair below a full minute
            // from falling into the minute before. 12:34:56 gives 45296000 ms, and divided by
            // 60000 that is minute 754, which is 12 * 60 + 34.
            const int64_t ms = std::llround((time - std::floor(time)) * 86400000.0);
            // The statement is used again for each source row, so it is reset before the new
            // values are bound. It runs on the connection that also inserts, so a contact repeated
            // in the other log finds the row added for its first copy.
            find.Reset();
            find.Bind(QStringLiteral("Call"), call);
            find.Bind(QStringLiteral("DateQSO"), source.Value(dateColumn));
            find.Bind(QStringLiteral("BandADIF"), source.Value(bandColumn));
            find.Bind(QStringLiteral("Mode"), source.Value(modeColumn));
            find.Bind(QStringLiteral("Minute"), qlonglong(ms / 60000));
            // The rows of ours this one matches, with what each lacks.
            std::vector<std::pair<QVariant, QStringList>> matches;
            // One map serves all the matches of a source row: the values come from that row, so
            // they are the same for each match, and each match's own list tells which of them to
            // use.
            QVariantMap values;
            while (find.Step()) {
                QStringList set;
                for (int i = 0; i < flags.size(); ++i)
                    if (source.Value(column(flags[i])).toInt() != 0 && find.Value(1 + i).toInt() == 0) {
                        // Set in the other log and zero or NULL in ours.
                        set << flags[i];
                        values.insert(flags[i], true);
                    }
                for (int i = 0; i < texts.size(); ++i) {
                    // An empty text in the other log is passed over, so it cannot erase one of
                    // ours.
                    const QVariant theirs = source.Value(column(texts[i]));
                    if (IsEmptyText(theirs))
                        continue;
                    const QVariant ours = find.Value(1 + int(flags.size()) + i);
                    if (IsEmptyText(ours)) {
                        set << texts[i];
                        values.insert(texts[i], theirs);
                    } else if (ours.toString() != theirs.toString()) {
                        // Both logs have a text and the texts differ: ours stays and the
                        // difference is counted, once per field and matching row. The comparison
                        // is exact, so a difference in case or blanks counts too.
                        ++r.Conflicts;
                    }
                }
                // Rows are collected first and updated after the search has ended, so the table is
                // not changed while find is still stepping through it.
                matches.emplace_back(find.Value(0), set);
            }
            if (!matches.empty()) {
                for (const auto& [key, set] : matches) {
                    // This row lacks nothing, and an UPDATE with an empty SET list would not be
                    // valid SQL.
                    if (set.isEmpty())
                        continue;
                    QStringList assignments;
                    for (const QString& f : set)
                        assignments << f + QStringLiteral(" = :") + f;
                    const QString list = assignments.join(QStringLiteral(", "));
                    // A reference to the map's slot: it is null the first time a SET list turns
                    // up, and the statement prepared below is stored in it.
                    std::unique_ptr<TSqliteStatement>& update = updates[list];
                    if (!update)
                        update = std::make_unique<TSqliteStatement>(own.Handle(), QStringLiteral("UPDATE ") + Quoted(ownTable) + QStringLiteral(" SET ")
                                                                                      + list + QStringLiteral(" WHERE KeyField = :KeyField"));
                    update->Reset();
                    for (const QString& f : set)
                        update->Bind(f, values.value(f));
                    update->Bind(QStringLiteral("KeyField"), key);
                    update->Step();
                }
                // Counts source rows that found a match, not rows written: one that matches two of
                // ours adds 1, and so does one that had nothing to fill in.
                ++r.Updated;
            } else {
                // The whole row is copied for the fields both logs share; other columns of ours
                // get their defaults.
                insert.Reset();
                for (int i = 0; i < shared.size(); ++i)
                    insert.Bind(shared[i], source.Value(sharedColumns[size_t(i)]));
                insert.Step();
                ++r.Added;
                if (added)
                    added(SynhAddedLine(source.Value(dateColumn).toDouble(), time, call,
                                        freqColumn < 0 ? 0.0 : source.Value(freqColumn).toDouble(), source.Value(modeColumn).toString()));
            }
            // Asked after the row has been handled, so the counts include it. Breaking out leads
            // to the commit below, which keeps the rows merged up to then.
            if (progress && !progress(r.Added, r.Updated)) {
                r.Broken = true;
                break;
            }
        }
        updates.clear();
        own.CommitTrans();
    } catch (const std::exception& e) {
        // One transaction: a failure leaves the open log as it was.
        if (began && own.InTransaction())
            own.RollbackTrans();
        // The statements were declared inside the try block and are already destroyed here, so
        // none of them is open during the rollback.
        r.Error = ExceptionMessage(e);
        // The rows behind these counts have been rolled back.
        r.Added = r.Updated = r.Conflicts = 0;
    }
    return r;
}

// --- Output window ------------------------------------------------------------------

namespace {
// Holds the one output window; it turns null when the window is closed and deletes itself.
QPointer<TMemoOutputForm>& OutputFormRef()
{
    static QPointer<TMemoOutputForm> form;
    return form;
}
}  // namespace

// The open window or null. Unlike ShowMemoOutputForm it does not make one.
TMemoOutputForm* MemoOutputForm() { return OutputFormRef().data(); }

TMemoOutputForm::TMemoOutputForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("MemoOutputForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    OutputMemo = new QPlainTextEdit(this);
    OutputMemo->setObjectName(QStringLiteral("OutputMemo"));
    OutputMemo->setReadOnly(true);
    // Unwrapped lines in a fixed-pitch font keep the columns of SynhAddedLine under each other.
    OutputMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    // Steers Qt to another typewriter-like font where no family named Monospace is installed.
    mono.setStyleHint(QFont::TypeWriter);
    OutputMemo->setFont(mono);
    auto* save = new QPushButton(QStringLiteral("Save to file"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    connect(save, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(OutputMemo);
    layout->addLayout(buttons);
    resize(620, 420);
}

TMemoOutputForm::~TMemoOutputForm() = default;

void TMemoOutputForm::SaveButtonClick()
{
    const QString name = AskFileName ? AskFileName() : QFileDialog::getSaveFileName(this, QStringLiteral("Save to file"));
    if (name.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file of that name as it was.
    QSaveFile file(name);
    // The memo separates lines with a bare line feed; the file gets CR LF and UTF-8.
    const QByteArray bytes = OutputMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        MSG(QStringLiteral("Can not write file:\r\n") + name + QStringLiteral("\r\n") + file.errorString(), QStringLiteral("Error!"),
            MB_OK | MB_ICONERROR);
}

// The caption is used only when the window is made. An open one keeps its title and text, so lines
// of a later run are appended below those of the earlier one. It has no parent and stays open when
// the synchronize dialog closes.
TMemoOutputForm* ShowMemoOutputForm(const QString& caption)
{
    QPointer<TMemoOutputForm>& form = OutputFormRef();
    if (!form) {
        form = new TMemoOutputForm;
        form->setWindowTitle(caption);
        form->show();
    }
    return form.data();
}

// --- Window -------------------------------------------------------------------------

TSynhForm::TSynhForm(TZrConnection& own, const QString& ownTable, QWidget* parent)
    : QDialog(parent), FOwn(own), FOwnTable(ownTable)
{
    setObjectName(QStringLiteral("SynhForm"));
    setWindowTitle(QStringLiteral("Synhronize"));
    FilenameEdit = new QLineEdit(this);
    FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    auto* group = new QGroupBox(QStringLiteral("Logs in file"), this);
    TablesListBox = new QListWidget(group);
    TablesListBox->setObjectName(QStringLiteral("TablesListBox"));
    (new QVBoxLayout(group))->addWidget(TablesListBox);
    auto* run = new QPushButton(QStringLiteral("Sinchronize"), this);
    run->setObjectName(QStringLiteral("SinhronizeButton"));
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    connect(browse, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(run, &QPushButton::clicked, this, [this] { SinhronizeButtonClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    connect(TablesListBox, &QListWidget::itemDoubleClicked, this, [this] { SinhronizeButtonClick(); });
    // Fires on Enter or when the field loses focus, so a typed path is listed without "Browse"; an
    // empty field is left alone.
    connect(FilenameEdit, &QLineEdit::editingFinished, this, [this] {
        if (!FilenameEdit->text().isEmpty())
            OpenFile(FilenameEdit->text());
    });
    auto* file = new QHBoxLayout;
    file->addWidget(FilenameEdit, 1);
    file->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(460, 360);
}

TSynhForm::~TSynhForm() = default;

void TSynhForm::BrowseButtonClick()
{
    const QString name = AskFileName ? AskFileName()
                                     : QFileDialog::getOpenFileName(this, QStringLiteral("Log to synhronize"), FilenameEdit->text(),
                                                                    QStringLiteral("log files (*.kvr2)"));
    if (name.isEmpty())
        return;
    FilenameEdit->setText(name);
    // setText does not emit editingFinished, so the file has to be opened here explicitly.
    OpenFile(name);
}

// Lists the logs of a file through a connection that lives only for this call; SynchronizeLogs
// opens the file again by itself. The first log is made current, so the run button works at once.
void TSynhForm::OpenFile(const QString& fileName)
{
    try {
        TZrConnection other;
        other.Open(fileName);
        const QStringList tables = SynhLogTables(other.GetTableNames());
        TablesListBox->clear();
        TablesListBox->addItems(tables);
        if (!tables.isEmpty())
            TablesListBox->setCurrentRow(0);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error open DataBase!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// Runs the merge with the chosen log and reports in the output window. Without a current log or a
// file name it does nothing.
void TSynhForm::SinhronizeButtonClick()
{
    QListWidgetItem* item = TablesListBox->currentItem();
    if (!item || FilenameEdit->text().isEmpty())
        return;
    ShowWaitForm(QStringLiteral("Please wait!"), true);
    QElapsedTimer shown;
    shown.start();
    FResult = SynchronizeLogs(
        FOwn, FOwnTable, FilenameEdit->text(), item->text(),
        [&](int64_t added, int64_t updated) {
            // The counter is redrawn at most every 500 ms; doing it for each row would slow down a
            // large log.
            if (shown.elapsed() >= 500) {
                shown.restart();
                ShowWaitForm(QStringLiteral("Add/Update QSO: %1/%2").arg(added).arg(updated), true);
            }
            // Once the flag is set, the merge stops after the current row and commits.
            return !WaitFormBreak.load();
        },
        [](const QString& line) { ShowMemoOutputForm(QStringLiteral("New QSOs:"))->OutputMemo->appendPlainText(line); });
    // The total goes only to a window that is already open, from this run's added lines or left
    // from an earlier one. A run that adds nothing does not open a window for it.
    if (TMemoOutputForm* out = MemoOutputForm()) {
        out->OutputMemo->appendPlainText(QString(54, QLatin1Char('-')));
        out->OutputMemo->appendPlainText(QStringLiteral("Total QSO Add: %1").arg(FResult.Added));
    }
    // Differing texts are worth a window of their own, so this opens one if none is there.
    if (FResult.Conflicts > 0)
        ShowMemoOutputForm(QStringLiteral("New QSOs:"))
            ->OutputMemo->appendPlainText(QStringLiteral("Texts kept where the logs differ: %1").arg(FResult.Conflicts));
    // Called after failed and stopped runs as well, while the wait window is still up.
    if (AfterRun)
        AfterRun();
    // The wait window is closed before the error is shown, not after the operator has answered it.
    CloseWaitForm();
    if (!FResult.Error.isEmpty())
        MSG(FResult.Error, QStringLiteral("Error Synchronize!"), MB_OK | MB_ICONERROR);
}
