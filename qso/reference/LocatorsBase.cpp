/*
 * Reads a text list of calls and locators into the Locators table and shows that table in an
 * editable grid. A load runs from the file dialog through ParseLocatorsList to LoadLocators, and
 * ShowLocTable then opens the table again. Parsing and writing are free functions that need no
 * window. The window looks the reference database up before it opens the table or loads a file,
 * and does nothing when it is not connected.
 */
#include "LocatorsBase.h"
#include "qso/callbook/DataSetGridPane.h"
#include "qso/grid/GridColumns.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "Utils/db/SqliteStatement.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
QPointer<TLocatorsBaseForm> gLocatorsForm;

TZrConnection* ReferenceDataBase()
{
    return DataBaseModule && DataBaseModule->DataBaseConnection.Connected() ? &DataBaseModule->DataBaseConnection : nullptr;
}
}  // namespace

std::vector<TLocatorLine> ParseLocatorsList(const QByteArray& bytes)
{
    std::vector<TLocatorLine> out;
    const QString text = DecodeTextBytes(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Splitting at the line feed leaves the carriage return of a CRLF file on the line, where
        // it would count in the length test below.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"//"))
            continue;
        // Tested after the comment check, so a marker inside a "//" line does not end the list.
        if (line.contains(u"ZZZZZZ"))
            break;
        // "UA1ABC KO59AA" gives "UA1ABC" from offset 0 and "KO59AA" from offset 7; offset 6 is the
        // separator. A line of seven characters or fewer is kept with an empty locator.
        TLocatorLine l{line.mid(0, 6).trimmed().toString(), line.size() > 7 ? line.mid(7, 6).trimmed().toString() : QString()};
        if (!l.Call.isEmpty())
            out.push_back(std::move(l));
    }
    return out;
}

int LoadLocators(TZrConnection& db, const std::vector<TLocatorLine>& lines, const std::function<bool(int, int)>& step)
{
    TSqliteStatement update(db.Handle(), QStringLiteral("UPDATE Locators SET Locator=:Locator WHERE Call=:Call"));
    TSqliteStatement insert(db.Handle(), QStringLiteral("INSERT INTO Locators (Call,Locator) VALUES(:Call,:Locator)"));
    int done = 0;
    WriteKeepingRows(db, [&](bool) {
        for (const TLocatorLine& l : lines) {
            // SQLite takes new bindings only on a reset statement. The positions follow the order
            // of the names in each SQL text, so Locator is 1 here but 2 in the insert.
            update.Reset();
            update.BindAt(1, l.Locator);
            update.BindAt(2, l.Call);
            update.Step();
            update.Reset();
            // SQLite counts a matched row as changed even when the locator was already the same,
            // so 0 means that the call has no row yet. A call listed twice is inserted once and
            // then updated, and its last locator stays.
            if (SqliteChanges(db.Handle()) == 0) {
                insert.Reset();
                insert.BindAt(1, l.Call);
                insert.BindAt(2, l.Locator);
                insert.Step();
                insert.Reset();
            }
            // Counted before the step is asked, so a stop at the tenth record returns 10.
            ++done;
            if (step && !step(done, int(lines.size())))
                break;
        }
    });
    return done;
}

TLocatorsBaseForm* LocatorsBaseForm() { return gLocatorsForm.data(); }

TLocatorsBaseForm::TLocatorsBaseForm(QWidget* parent)
    : TReferenceTableForm(parent, QStringLiteral("LocatorsBaseForm"), QStringLiteral("Locators base"), ReferenceDataBase(),
                          QStringLiteral("LocatorsBaseGrid"))
{
    gLocatorsForm = this;
    GridPane->SetEditable();
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    Layout->addWidget(StatusBar);
    QAction* load = PopupMenu->addAction(QStringLiteral("Load from file"));
    load->setObjectName(QStringLiteral("LoadMenu"));
    connect(load, &QAction::triggered, this, &TLocatorsBaseForm::LoadMenuClick);
    resize(300, 460);
    SaveRestoreForm(this, CallbookViewIni(), srfCreate);
}

TLocatorsBaseForm::~TLocatorsBaseForm()
{
    // A newer window may have taken the pointer over; only the window it names clears it.
    if (gLocatorsForm == this)
        gLocatorsForm = nullptr;
}

void TLocatorsBaseForm::ShowLocTable()
{
    if (!ReferenceDataBase())
        return;
    try {
        TZrDataSetParts parts;
        parts.SelectText = QStringLiteral("SELECT * FROM Locators");
        parts.OrderKeys = {{QStringLiteral("Call"), true}};
        parts.KeyField = QStringLiteral("Id");
        OpenDataSet(parts, {{"Call", QString(), 100}, {"Locator", QString(), 100}}, [this] {
            for (TGridColumn& c : GridPane->Columns->Columns())
                c.Alignment = 2;
            GridPane->Columns->ColumnsChanged();
        });
        StatusBar->showMessage(QString::number(DataSet()->RecordCount()));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void TLocatorsBaseForm::LoadMenuClick()
{
    QFileDialog dialog(this, QString(), StationHooks().DataFolder ? StationHooks().DataFolder() : QString());
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        LoadFromFile(dialog.selectedFiles().first());
}

void TLocatorsBaseForm::LoadFromFile(const QString& fileName)
{
    if (!ReferenceDataBase())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Can not open file: ") + fileName, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    const std::vector<TLocatorLine> lines = ParseLocatorsList(file.readAll());
    // Closed only after the file has been read, so a file that cannot be opened leaves the grid as
    // it was.
    DataSet()->Close();
    ShowWaitForm(QString(), true);
    QString error;
    try {
        LoadLocators(DataBaseModule->DataBaseConnection, lines, [](int done, int total) {
            // ShowWaitProgress gives true to stop, while the step gives true to go on, hence the
            // negation.
            return !ShowWaitProgress(QStringLiteral("Copy records : "), true, QString(), total, done);
        });
    } catch (const std::exception& e) {
        error = ExceptionMessage(e);
    }
    CloseWaitForm();
    // Runs after a stop or an error too, because the records written until then are committed and
    // belong in the grid. The error text waits until the table is back.
    ShowLocTable();
    if (!error.isEmpty())
        MSG(error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}
