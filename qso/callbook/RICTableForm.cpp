/*
 * Fills the table RIC from a DBF file and shows it in a window with load and clear commands. The
 * column table at the top drives the field lookup, the parameter binding and the grid, so these
 * agree on one order. A load goes from the file dialog to LoadRICcallbook, which counts the
 * records for the wait window, and on to ImportRICCallbook, which writes them inside
 * WriteKeepingRows. All of the window's work runs on the shared reference database connection.
 */
#include "RICTableForm.h"
#include "DataSetGridPane.h"
#include "SelectBaseAndLogForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/jbDBF.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTextCodec>
#include <QVBoxLayout>

namespace {

QPointer<TRICTableForm> gRICForm;

struct TRICColumn {
    const char* Column;
    const char* Title;
    bool Oem;  // Cyrillic text in the DOS code page
};
// The order here is the index order of fields, values and parameter positions in the import, whose
// arrays and loops are fixed at 14. A column added here needs those sizes and both SQL texts
// changed too.
const TRICColumn RICColumns[] = {
    {"CALL", "Call", false},          {"FAM", "Фамилия", true},  {"IM", "Имя", true},         {"OTCH", "Отчество", true},
    {"IND", "Индекс", true},          {"REG", "Регион", true},   {"GOR", "Город", true},      {"ULIC", "Улица", true},
    {"TEL", "Телефон", true},         {"PRIM", "Прим", true},    {"STRANA", "Страна", true},  {"EMAIL", "E-mail", false},
    {"URL", "Url", false},            {"RDA", "RDA", false},
};

constexpr int RICBatch = 5000;

}  // namespace

QString OemTextToUnicode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("");
    static QTextCodec* const codec = QTextCodec::codecForName("IBM 866");
    return codec->toUnicode(bytes);
}

TRICImportResult ImportRICCallbook(TZrConnection& connection, const QString& dbfFile, const std::function<bool(int64_t)>& step)
{
    TRICImportResult result;
    TjbDBF table;
    table.ReadOnly = true;  // the source stays as it is
    table.SetFileName(dbfFile);
    if (!table.Open())
        return result;
    // One descriptor per column, in column order. All are looked up before anything is written, so
    // a file lacking a field, say FAM_, changes no row.
    std::vector<const TDBField*> fields;
    for (const TRICColumn& c : RICColumns) {
        const QString name = QLatin1String(c.Column) + u'_';
        const TDBField* f = table.Explore(name);
        if (!f) {
            table.Error(QStringLiteral("No item found: \"") + name + QStringLiteral("\" in ") + dbfFile);
            return result;
        }
        fields.push_back(f);
    }
    result.Opened = true;
    TSqliteStatement update(connection.Handle(),
                            QStringLiteral("UPDATE RIC SET FAM=:FAM,IM=:IM,OTCH=:OTCH,IND=:IND, REG=:REG,GOR=:GOR,ULIC=:ULIC,TEL=:TEL,"
                                           "PRIM=:PRIM,STRANA=:STRANA,EMAIL=:EMAIL,URL=:URL,RDA=:RDA WHERE CALL=:CALL"));
    TSqliteStatement insert(connection.Handle(),
                            QStringLiteral("INSERT INTO RIC (CALL,FAM,IM,OTCH,IND, REG,GOR,ULIC,TEL,PRIM,STRANA,EMAIL,URL,RDA) "
                                           "VALUES(:CALL,:FAM,:IM,:OTCH,:IND,:REG,:GOR,:ULIC,:TEL,:PRIM,:STRANA,:EMAIL,:URL,:RDA)"));
    // Each statement's parameter positions, found once.
    int updateAt[14], insertAt[14];
    // Binding by position saves a name lookup per value. The positions differ (CALL is parameter
    // 14 of the UPDATE but 1 of the INSERT), so each statement has its own array.
    for (int i = 0; i < 14; ++i) {
        const QByteArray name = ':' + QByteArray(RICColumns[i].Column);
        updateAt[i] = update.ParameterIndex(name.constData());
        insertAt[i] = insert.ParameterIndex(name.constData());
    }
    WriteKeepingRows(connection, [&](bool ownTransaction) {
        const int32_t count = table.RecordsCount();
        table.GotoStart();
        for (int32_t n = 0; n < count; ++n) {
            QString values[14];
            for (int i = 0; i < 14; ++i) {
                const QByteArray raw = table.LoadBytes(*fields[size_t(i)]);
                values[i] = RICColumns[i].Oem ? OemTextToUnicode(raw) : AnsiToString(raw);
                if (values[i].isNull())
                    values[i] = QStringLiteral("");
            }
            update.Reset();
            for (int i = 0; i < 14; ++i)
                update.BindAt(updateAt[i], values[i]);
            update.Step();
            // SQLite counts the rows the WHERE matched, even if their values stayed the same, so 0
            // means the call is new. The count must be read right after the UPDATE. When a call
            // occurs twice in the file, the second record updates the row of the first.
            if (SqliteChanges(connection.Handle()) == 0) {
                insert.Reset();
                for (int i = 0; i < 14; ++i)
                    insert.BindAt(insertAt[i], values[i]);
                insert.Step();
            }
            ++result.Records;
            // Only a transaction opened by WriteKeepingRows may be split; one the caller had open
            // is left whole. With 12000 records the commits come after 5000 and 10000, and
            // WriteKeepingRows commits the last 2000.
            if (ownTransaction && result.Records % RICBatch == 0) {
                connection.CommitTrans();
                connection.BeginTrans();
            }
            // Asked after the record is stored and counted, so a stop keeps it; the body then ends
            // normally and the open batch is committed.
            if (step && !step(result.Records))
                break;
            table.GotoNext();
        }
        // A stop after 300 of 1000 records leaves this false; a table with no records gives 0 == 0
        // and counts as completed.
        result.Completed = result.Records == count;
    });
    return result;
}

TRICTableForm* RICTableForm() { return gRICForm.data(); }

TRICTableForm::TRICTableForm(QWidget* parent)
    : TReferenceTableForm(parent, QStringLiteral("RICTableForm"), QStringLiteral("RIC callbook"),
                          DataBaseModule ? &DataBaseModule->DataBaseConnection : nullptr, QStringLiteral("RICGrid"))
{
    gRICForm = this;
    QAction* load = PopupMenu->addAction(QStringLiteral("Load RIC callbook"));
    load->setObjectName(QStringLiteral("LoadRICcallbookMenu"));
    connect(load, &QAction::triggered, this, &TRICTableForm::LoadRICcallbookMenuClick);
    QAction* clear = PopupMenu->addAction(QStringLiteral("Clear RIC table"));
    clear->setObjectName(QStringLiteral("ClearRICTableMenu"));
    connect(clear, &QAction::triggered, this, &TRICTableForm::ClearRICTableMenuClick);
    resize(900, 420);
    SaveRestoreForm(this, CallbookViewIni(), srfCreate);
}

// Cleared here rather than left to QPointer, so RICTableForm() already gives null while the base
// destructor saves the window's state. The test keeps a newer window's pointer intact.
TRICTableForm::~TRICTableForm()
{
    if (gRICForm == this)
        gRICForm = nullptr;
}

void TRICTableForm::OpenRICTable()
{
    if (!DataBaseModule)
        return;
    try {
        TZrDataSetParts parts;
        parts.SelectText = QStringLiteral("SELECT * FROM RIC");
        parts.OrderKeys = {{QStringLiteral("CALL"), true}};
        parts.KeyField = QStringLiteral("Id");
        std::vector<TGridColumnSpec> columns;
        for (const TRICColumn& c : RICColumns)
            columns.push_back({c.Column, QString::fromUtf8(c.Title), 64});
        OpenDataSet(parts, columns);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TRICTableForm::LoadRICcallbookMenuClick()
{
    QFileDialog dialog(this, QString(), StationHooks().DataFolder ? StationHooks().DataFolder() : QString(),
                       QtFileFilter(QStringLiteral("RIC callbook|*.dbf; *.db")));
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    LoadRICcallbook(dialog.selectedFiles().first());
}

// Counts first with a probe that is gone before the import opens the file itself. The probe's
// error handler does nothing, so an unreadable file gives a total of 0 here and is reported by the
// import alone.
void TRICTableForm::LoadRICcallbook(const QString& fileName)
{
    if (!DataBaseModule)
        return;
    TRICImportResult result;
    {
        TjbDBF probe;
        probe.ReadOnly = true;
        probe.OnError = [](TjbDBF&, const QString&) {};
        probe.SetFileName(fileName);
        StartWaitProgress(probe.Open() ? probe.RecordsCount() : 0);
    }
    try {
        // StepWaitProgress gives true on Break while the import's step wants false to stop, hence
        // the negation.
        result = ImportRICCallbook(DataBaseModule->DataBaseConnection, fileName,
                                   [](int64_t) { return !StepWaitProgress(QStringLiteral("Records: "), true); });
    } catch (const std::exception& e) {
        CloseWaitForm();
        // The rows stored before the failure were kept, so the grid is read again before the
        // message.
        OpenRICTable();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    CloseWaitForm();
    if (result.Opened)
        OpenRICTable();
}

void TRICTableForm::ClearRICTableMenuClick()
{
    if (!DataBaseModule)
        return;
    if (MSG(QStringLiteral("All record will be delete!\r\nAre you sure?"), QStringLiteral("Warning!"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    try {
        DataBaseModule->DataBaseConnection.Execute(QStringLiteral("DELETE FROM RIC"));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Read again also when the DELETE failed, so the grid shows what the table holds.
    OpenRICTable();
}
