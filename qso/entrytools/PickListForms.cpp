/*
 * Offers two modal lists, one of areas read from the reference database and one of contest
 * identifiers read from a text file. For areas, SelectStateOrCounty checks its input, has
 * ReadAreaRows run the query, shows the rows and writes the caller's code only after a choice. For
 * contests, the form reads the file itself and leaves the result in ChosenContestID, a static
 * string shared by the whole program. Both lists start with a row selected where there is one, so
 * the user can accept at once.
 */
#include "PickListForms.h"
#include "exchange/StateCountyAreas.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "controls/DialogButtons.h"
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

QList<TAreaRow> ReadAreaRows(const QString& country, const QString& state, int kind)
{
    QList<TAreaRow> rows;
    // Without an open reference database the result is an empty list, which callers cannot tell
    // from an area without rows.
    if (!DataBaseModule || !DataBaseModule->DataBaseConnection.Connected())
        return rows;
    TZrQuery q(DataBaseModule->DataBaseConnection);
    if (kind == StateCountyKindState)
        OpenPrimaryAreas(country, q);
    else
        OpenSecondaryAreas(country, state, q);
    // The two queries name their columns differently; both pairs end up in the same TAreaRow.
    const QString code = kind == StateCountyKindState ? QStringLiteral("Code") : QStringLiteral("SecondaryAdminCode");
    const QString description =
        kind == StateCountyKindState ? QStringLiteral("Description") : QStringLiteral("SecondaryAdminDescription");
    while (q.Next())
        rows.append({q.Value(code).toString(), q.Value(description).toString()});
    return rows;
}

TStateCountyListForm::TStateCountyListForm(const QList<TAreaRow>& rows, const QString& currentCode, int kind,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("StateCountyListForm"));
    setWindowTitle(kind == StateCountyKindState ? QStringLiteral("States/Oblast/etc.") : QStringLiteral("County/RDA/etc."));
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = new QTableWidget(int(rows.size()), 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    int current = rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < rows.size(); ++r) {
        DBGrid1->setItem(r, 0, new QTableWidgetItem(rows[r].Code));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(rows[r].Description));
        // Row 0 is the fallback when currentCode is empty or not listed. With rows AK, AL, AZ and
        // code AZ, current ends at 2; after a match past row 0 later rows no longer replace it.
        if (current == 0 && !currentCode.isEmpty() && rows[r].Code == currentCode)
            current = r;
    }
    if (current >= 0)
        DBGrid1->setCurrentCell(current, 0);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    const TOkCancelRow buttons = OkCancelRow(this, {.OkDefault = false});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons.Row);
    resize(360, 420);
    // Uses the size set just above, so the order matters. On a 1920 by 1080 screen at the origin
    // the centres are (959, 539) and (179, 209), which puts the window at (780, 330).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

QString TStateCountyListForm::ChosenCode() const
{
    const int row = DBGrid1->currentRow();
    return row >= 0 && DBGrid1->item(row, 0) ? DBGrid1->item(row, 0)->text() : QString();
}

bool SelectStateOrCounty(const QString& country, const QString& state, QString& code, int kind)
{
    if (country.isEmpty() || (kind == StateCountyKindCounty && state.isEmpty()))
        return false;
    // The code passed in only preselects a row; it stays unchanged until the last step, so
    // cancelling leaves the caller's value.
    TStateCountyListForm form(ReadAreaRows(country, state, kind), code, kind);
    if (form.exec() != QDialog::Accepted)
        return false;
    const QString chosen = form.ChosenCode();
    if (chosen.isEmpty())
        return false;
    code = chosen;
    return true;
}

// --- Contest identifiers ------------------------------------------------------------------

QString ContestIDFileName() { return ProgramFolder() + QStringLiteral("/DATA/ContestADIF.dat"); }

bool ReadContestIDs(const QString& fileName, QStringList& ids)
{
    // Cleared before the open, so a missing file leaves no identifiers of an earlier call behind.
    ids.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Trimming also takes off the carriage return that lines ending in CR LF keep after the
        // split, so their blank lines are dropped too.
        const QString id = QString::fromUtf8(line).trimmed();
        if (!id.isEmpty())
            ids << id;
    }
    return true;
}

QString& ChosenContestID()
{
    // Lives until the program ends and starts empty. Cancelling does not reset it, so only an
    // accepted form means a new choice.
    static QString id;
    return id;
}

TContestIDForm::TContestIDForm(QWidget* parent, const QString& fileName) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContestIDForm"));
    setWindowTitle(QStringLiteral("ContestID"));
    auto* layout = new QVBoxLayout(this);
    ContestIDGrid = new QListWidget(this);
    ContestIDGrid->setObjectName(QStringLiteral("ContestIDGrid"));
    layout->addWidget(ContestIDGrid);
    connect(ContestIDGrid, &QListWidget::itemDoubleClicked, this, [this] { ChooseCurrent(); });
    QStringList ids;
    if (!ReadContestIDs(fileName, ids))
        MSG(QStringLiteral("File ContestID.dat not found!"), QStringLiteral("Error!"), MB_ICONERROR);
    ContestIDGrid->addItems(ids);
    if (!ids.isEmpty())
        ContestIDGrid->setCurrentRow(0);
    resize(300, 420);
}

void TContestIDForm::ChooseCurrent()
{
    const QListWidgetItem* item = ContestIDGrid->currentItem();
    if (!item)
        return;
    ChosenContestID() = item->text();
    accept();
}

void TContestIDForm::keyPressEvent(QKeyEvent* event)
{
    // The form has no button that could take Enter, so the key is handled here, before QDialog
    // sees it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ChooseCurrent();
        return;
    }
    QDialog::keyPressEvent(event);  // Escape: Cancel
}
