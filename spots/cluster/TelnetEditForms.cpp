/*
 * Implements two dialogs, one for the server list and one for the login script of a telnet
 * connection, each a grid over a Volga table held in memory. The constructor loads the table from
 * its file or opens an empty one, and the grid and buttons then change only that table. Every way
 * of closing goes through done, which saves, so there is no closing without saving. Helpers shared
 * by both forms post a half-edited row before the table is changed or written. In the server form
 * the list of selected hosts is derived from the rows marked Use and is rebuilt after changes.
 */
#include "TelnetEditForms.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "spotserver/TelnetTables.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The grid belongs to owner, while the model stays the caller's. Titles go to columns by position,
// so they must follow the table's field order.
QTableView* MakeEditGrid(QWidget* owner, Volga::TVolgaTableModel* model, const QStringList& titles)
{
    auto* grid = new QTableView(owner);
    grid->setObjectName(QStringLiteral("DBGrid"));
    grid->setModel(model);
    for (int c = 0; c < titles.size(); ++c)
        model->setHeaderData(c, Qt::Horizontal, titles[c]);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// "Insert line" and "Delete line" side by side, "Close" on its own.
QHBoxLayout* MakeEditButtons(QWidget* owner, QPushButton*& insert, QPushButton*& remove, QPushButton*& close)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    insert = new QPushButton(QStringLiteral("Insert line"), owner);
    insert->setObjectName(QStringLiteral("InsertButton"));
    remove = new QPushButton(QStringLiteral("Delete line"), owner);
    remove->setObjectName(QStringLiteral("DeleteButton"));
    close = new QPushButton(QStringLiteral("Close"), owner);
    close->setObjectName(QStringLiteral("CloseButton"));
    row->addStretch();
    row->addWidget(insert);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(close);
    row->addStretch();
    return row;
}

// Commits the row being edited or inserted. In any other state it does nothing, so callers may run
// it before each operation.
void PostPending(Volga::TVolgaTable& t)
{
    if (t.State() == Volga::TDataSetState::dsEdit || t.State() == Volga::TDataSetState::dsInsert)
        t.Post();
}

// Deletes the row that is current in the grid, whatever record the table itself stands on. With no
// open table, no rows or no current cell it returns without asking.
void AskAndDeleteCurrent(QTableView* grid, Volga::TVolgaTable& t)
{
    if (!t.Active() || t.IsEmpty() || !grid->currentIndex().isValid())
        return;
    if (MSG(QStringLiteral("Are you sure?"), QStringLiteral("Delete"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    PostPending(t);
    // Grid rows count from 0 and records from 1: row 0 is record 1.
    t.SetRecNo(grid->currentIndex().row() + 1);
    t.Delete();
}

// Other modifiers held along with Ctrl do not matter, so Ctrl+Shift+Delete counts too.
bool IsCtrlDelete(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier);
}

// The script's answers may be passwords: the grid shows them masked; the
// editor of a cell shows the text while it is edited.
class TMaskedAnswerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Replaces only the painted text, one dot per character, so "abc" shows three dots while the
    // model keeps the real value. An empty answer stays empty, which lets an unanswered prompt be
    // seen.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return text.isEmpty() ? text : QString(text.size(), QChar(0x25CF));
    }
};

}  // namespace

// --- Server list -------------------------------------------------------------------

TTelnetAddressForm::TTelnetAddressForm(const QString& dataFolder, int connectType, QWidget* owner)
    : QDialog(owner), FPath(TelnetServersPath(dataFolder, connectType)), FTable(std::make_unique<Volga::TVolgaTable>())
{
    setObjectName(QStringLiteral("TelnetAddressForm"));
    setWindowTitle(QStringLiteral("Telnet server setup (Telnet%1)").arg(connectType));
    DesignTelnetServerTable(*FTable);
    try {
        if (QFile::exists(FPath))
            FTable->LoadFromFile(FPath);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // Reached with a closed table when the file is missing or could not be loaded; the fields are
    // then designed again and the list starts empty.
    if (!FTable->Active()) {
        DesignTelnetServerTable(*FTable);
        FTable->Open();
    }
    // Kept and saved in name order; an insert takes its place in it.
    FTable->SetSortOptions(Volga::TVolgaSortOption::vsoInsertInOrder);
    FTable->SetIndexFieldNames(QStringLiteral("Name"));
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // The order matters beyond the titles: FillSelectedHosts reads column 0 as the name and column
    // 3 as the Use mark.
    Grid = MakeEditGrid(this, FModel, {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Port"), QStringLiteral("Use")});
    top->addWidget(Grid, 3);
    auto* hosts = new QVBoxLayout;
    hosts->addWidget(new QLabel(QStringLiteral("Selected hosts"), this));
    SelectedHosts = new QListWidget(this);
    SelectedHosts->setObjectName(QStringLiteral("SelectedHostsListBox"));
    hosts->addWidget(SelectedHosts);
    top->addLayout(hosts, 1);
    layout->addLayout(top, 1);
    layout->addLayout(MakeEditButtons(this, InsertButton, DeleteButton, CloseButton));
    connect(InsertButton, &QPushButton::clicked, this, [this] { InsertLine(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteLine(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // The list holds only names, so the row is found again by name. RecNo starts at 1, hence
    // record 3 is grid row 2.
    connect(SelectedHosts, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (FTable->Locate(QStringLiteral("Name"), item->text()))
            Grid->selectRow(FTable->RecNo() - 1);
    });
    // Covers edits made in the cells, including the Use mark. The methods that add or remove rows
    // refill the list themselves.
    connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { FillSelectedHosts(); });

    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu the grid's own actions form its context menu, in the order they are
    // added here.
    const auto addAction = [this](const char* name, const char* caption, std::function<void()> run) {
        auto* a = new QAction(QString::fromLatin1(caption), Grid);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(run));
        Grid->addAction(a);
    };
    // Relies on dataFolder ending in a slash.
    const QString dataDir = dataFolder + QStringLiteral("DATA");
    addAction("LoadCSVMenu", "Load telnet servers from CSV file", [this, dataDir] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), dataDir, QStringLiteral("csv (*.csv)"));
        if (!f.isEmpty())
            LoadCSV(f);
    });
    addAction("SaveCSVMenu", "Save telnet servers to CSV file", [this, dataDir] {
        QString f = QFileDialog::getSaveFileName(this, QString(), dataDir, QStringLiteral("csv (*.csv)"));
        // Only a name without a suffix is extended: "list" becomes "list.csv", while "list.txt"
        // stays as typed.
        if (!f.isEmpty() && QFileInfo(f).suffix().isEmpty())
            f += QStringLiteral(".csv");
        if (!f.isEmpty())
            SaveCSV(f);
    });
    addAction("ClearListMenu", "Clear telnet servers list", [this] { ClearList(); });
    FillSelectedHosts();
    FTable->First();
    resize(560, 320);
}

// Defined here because the header only declares TVolgaTable, and unique_ptr needs the complete
// type to delete it.
TTelnetAddressForm::~TTelnetAddressForm() = default;

// Reads through the model rather than by stepping the table, so the table's current record is not
// moved.
void TTelnetAddressForm::FillSelectedHosts()
{
    SelectedHosts->clear();
    for (int r = 0; r < FModel->rowCount(); ++r)
        if (FModel->index(r, 3).data(Qt::EditRole).toBool())
            SelectedHosts->addItem(FModel->index(r, 0).data().toString());
}

// Posts the new row at once, still blank, and it is then filled in through the grid.
void TTelnetAddressForm::InsertLine()
{
    PostPending(*FTable);
    FTable->Append();
    FTable->Post();
    FillSelectedHosts();
}

void TTelnetAddressForm::DeleteLine()
{
    AskAndDeleteCurrent(Grid, *FTable);
    FillSelectedHosts();
}

// Adds the file's rows to those already present, without looking for duplicates. The Use mark is
// not set from the file.
bool TTelnetAddressForm::LoadCSV(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MSG(QStringLiteral("Can not read ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Text mode has already turned "\r\n" into "\n", so no line keeps a trailing carriage return.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    PostPending(*FTable);
    for (const TTelnetServerRow& r : ParseTelnetServersCSV(lines)) {
        FTable->Append();
        FTable->FieldByName(QStringLiteral("Name"))->SetAsString(r.Name);
        FTable->FieldByName(QStringLiteral("Address"))->SetAsString(r.Address);
        FTable->FieldByName(QStringLiteral("Port"))->SetAsInteger(r.Port);
        FTable->Post();
    }
    FillSelectedHosts();
    return true;
}

bool TTelnetAddressForm::SaveCSV(const QString& path)
{
    PostPending(*FTable);
    std::vector<TTelnetServerRow> rows;
    // Walks the table itself and so leaves it at its end. The Use marks are not collected; the
    // last member is a constant false.
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        rows.push_back({FTable->FieldByName(QStringLiteral("Name"))->AsString(),
                        FTable->FieldByName(QStringLiteral("Address"))->AsString(),
                        FTable->FieldByName(QStringLiteral("Port"))->AsInteger(), false});
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MSG(QStringLiteral("Can not write ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // The file is opened without Text mode, so these line ends are written as they stand on every
    // platform. With it, Windows would turn them into "\r\r\n".
    for (const QString& line : TelnetServersCSV(rows))
        f.write(line.toUtf8() + "\r\n");
    return true;
}

// Asks no question, unlike DeleteLine. The file on disk changes only at the next SaveTable.
void TTelnetAddressForm::ClearList()
{
    PostPending(*FTable);
    FTable->EmptyTable();
    FillSelectedHosts();
}

// Exceptions end here as a message, because Qt does not support letting them pass through its
// event handling.
void TTelnetAddressForm::SaveTable()
{
    try {
        PostPending(*FTable);
        QDir().mkpath(QFileInfo(FPath).absolutePath());
        FTable->SaveToFile(FPath);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// QDialog brings accept, reject, Esc and the title bar's close button here, so the list is saved
// in each case. A failed save shows its message and the window still closes.
void TTelnetAddressForm::done(int result)
{
    SaveTable();
    QDialog::done(result);
}

// Gets the key only when the focused child has not used it; a cell editor may take Ctrl+Delete for
// its own text.
void TTelnetAddressForm::keyPressEvent(QKeyEvent* event)
{
    if (IsCtrlDelete(event)) {
        DeleteLine();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- Login script ------------------------------------------------------------------

TScriptTableForm::TScriptTableForm(const QString& dataFolder, int connectType, std::function<void(const QString&)> sendCommand,
                                   QWidget* owner)
    : QDialog(owner), FPath(TelnetScriptsPath(dataFolder, connectType)), FConnectType(connectType),
      FSendCommand(std::move(sendCommand)), FTable(std::make_unique<Volga::TVolgaTable>())
{
    setObjectName(QStringLiteral("ScriptTableForm"));
    setWindowTitle(QStringLiteral("Script for telnet (Telnet%1)").arg(connectType));
    if (QFile::exists(FPath)) {
        try {
            FTable->LoadFromFile(FPath);
        } catch (const std::exception&) {
            // An unreadable script is dropped; the next save writes a new one.
            QFile::remove(FPath);
            // A new table discards whatever the failed load left behind. This has to happen before
            // FModel is built, since the model is given the raw pointer.
            FTable = std::make_unique<Volga::TVolgaTable>();
        }
    }
    // A script that loaded brings its own fields, so they are designed only for a new table.
    if (!FTable->Active()) {
        DesignTelnetScriptTable(*FTable);
        FTable->Open();
    }
    FModel = new Volga::TVolgaTableModel(FTable.get(), this);
    auto* layout = new QVBoxLayout(this);
    Grid = MakeEditGrid(this, FModel, {QStringLiteral("Login Prompt"), QStringLiteral("Login Prompt Answer")});
    // The view does not take ownership of a delegate, so Grid is made its parent.
    Grid->setItemDelegateForColumn(1, new TMaskedAnswerDelegate(Grid));
    layout->addWidget(Grid, 1);
    layout->addLayout(MakeEditButtons(this, InsertButton, DeleteButton, CloseButton));
    connect(InsertButton, &QPushButton::clicked, this, [this] { InsertLine(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteLine(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 260);
}

TScriptTableForm::~TScriptTableForm() = default;

// No sort order is set for this table, so a new line goes to the end of the script.
void TScriptTableForm::InsertLine()
{
    PostPending(*FTable);
    FTable->Append();
    FTable->Post();
}

void TScriptTableForm::DeleteLine() { AskAndDeleteCurrent(Grid, *FTable); }

void TScriptTableForm::SaveTable()
{
    // Without an open table there is nothing to write, and no command is sent either.
    if (!FTable->Active())
        return;
    try {
        PostPending(*FTable);
        QDir().mkpath(QFileInfo(FPath).absolutePath());
        FTable->SaveToFile(FPath);
        // Answers may be passwords, so the rights are narrowed after each save, which also covers
        // a file the save has just created.
        QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // Leaves before the command, so that a script that was not written is not announced.
        return;
    }
    // Norwick reads the script at every attempt; the command is sent as the
    // main program always did and needs no answer.
    if (FSendCommand)
        FSendCommand(QStringLiteral("INITSCRIPT=") + QString::number(FConnectType));
}

// As in the server form, every way of closing saves; here it also sends the command.
void TScriptTableForm::done(int result)
{
    SaveTable();
    QDialog::done(result);
}

void TScriptTableForm::keyPressEvent(QKeyEvent* event)
{
    if (IsCtrlDelete(event)) {
        DeleteLine();
        return;
    }
    QDialog::keyPressEvent(event);
}
