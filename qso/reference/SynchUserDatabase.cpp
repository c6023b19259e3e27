/*
 * Copies club members, QSL managers, locators and RDA values between the log database and the user
 * database, with a button for each copy. A click reaches Run, which settles source and target,
 * opens the wait window and hands both connections to a copy function; that function walks the
 * source rows and asks the target whether it already has them. The copy goes from log to user
 * database, or the other way while Ctrl is down. Rows are added and manager periods extended, but
 * nothing is deleted on either side.
 */
#include "SynchUserDatabase.h"
#include "ClubMembers.h"
#include "controls/WaitForm.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Macros.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <sqlite3.h>

namespace {

// One copy in one transaction of the target; its failure ends it with the
// rows written kept.
TSynchResult RunSynch(TZrConnection& target, const std::function<void(TSynchResult&)>& body)
{
    TSynchResult result;
    // A transaction the caller has open is left to the caller, neither begun again nor committed
    // here. One transaction for the whole copy also spares SQLite a commit per row.
    const bool own = !target.InTransaction();
    if (own)
        target.BeginTrans();
    try {
        // The bodies prepare their statements inside this call, so a failed prepare is caught too.
        // The counts reached before a failure stay in the result.
        body(result);
    } catch (const std::exception& e) {
        result.Error = ExceptionMessage(e);
    }
    if (own)
        target.CommitTrans();
    return result;
}

QString SourceText(const TSqliteStatement& s, int column)
{
    const QString v = s.Value(column).toString();
    // In SQL a comparison with NULL is never true. Were a missing value bound as NULL, the search
    // for an existing row would find nothing and the row would be added again on each run, so it
    // becomes empty text.
    return v.isNull() ? QStringLiteral("") : v;
}

int SourceColumn(const TSqliteStatement& s, const char* name)
{
    for (int c = 0; c < s.ColumnCount(); ++c)
        if (s.ColumnName(c).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return c;
    // The manager copy reads SELECT *, whose column order may differ between databases, so
    // positions are found by name; a missing column ends the copy with an error.
    throw EZrException(QStringLiteral("No column ") + QLatin1String(name));
}

}  // namespace

// An empty club copies all clubs. A member counts as present when call, club and number are all
// equal, so a target row with number 12 does not stop the same call and club with number 15 from
// being added beside it.
TSynchResult SynchClubMembers(TZrConnection& source, TZrConnection& target, const QString& club, const TSynchStep& step)
{
    return RunSynch(target, [&](TSynchResult& r) {
        TSqliteStatement rows(source.Handle(), club.isEmpty() ? QStringLiteral("SELECT Call, Club, ClubNumber FROM ClubMembers")
                                                              : QStringLiteral("SELECT Call, Club, ClubNumber FROM ClubMembers WHERE Club = :Club"));
        if (!club.isEmpty())
            rows.BindAt(1, club);
        TSqliteStatement test(target.Handle(), QStringLiteral("SELECT Call FROM ClubMembers WHERE (Call=:Call) AND (Club=:Club) AND "
                                                              "(ClubNumber=:ClubNumber)"));
        TSqliteStatement insert(target.Handle(),
                                QStringLiteral("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES (:Call, :Club, :ClubNumber)"));
        while (rows.Step()) {
            const QString call = SourceText(rows, 0), name = SourceText(rows, 1), number = SourceText(rows, 2);
            test.Reset();
            test.BindAt(1, call);
            test.BindAt(2, name);
            test.BindAt(3, number);
            // The test runs on the target connection and sees rows inserted earlier in this copy,
            // so a row that the source holds twice is added once.
            const bool there = test.Step();
            test.Reset();
            if (!there) {
                insert.Reset();
                insert.BindAt(1, call);
                insert.BindAt(2, name);
                insert.BindAt(3, number);
                insert.Step();
                insert.Reset();
                ++r.New;
            }
            if (step && !step())
                break;
        }
    });
}

// Adds the pairs of call and manager that the target lacks, and moves the end of known pairs to a
// later day. The FromDate of an existing row is not touched, and Info is not copied.
TSynchResult SynchQSLManagers(TZrConnection& source, TZrConnection& target, const TSynchStep& step)
{
    return RunSynch(target, [&](TSynchResult& r) {
        TSqliteStatement rows(source.Handle(), QStringLiteral("SELECT * FROM QSLManagers"));
        const int cCall = SourceColumn(rows, "DXCall"), cManager = SourceColumn(rows, "Manager"), cFrom = SourceColumn(rows, "FromDate"),
                  cTo = SourceColumn(rows, "ToDate");
        // Days compare as whole numbers, as the look-up counts them.
        TSqliteStatement pair(target.Handle(), QStringLiteral("SELECT Id, ToDate FROM QSLManagers WHERE (DXCall = :DXCall) AND "
                                                              "(Manager = :Manager) ORDER BY CAST(round(ToDate) AS INTEGER), Id"));
        TSqliteStatement insert(target.Handle(), QStringLiteral("INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) "
                                                                "VALUES (:DXCall, :Manager, :FromDate, :ToDate)"));
        TSqliteStatement extend(target.Handle(), QStringLiteral("UPDATE QSLManagers SET ToDate = :ToDate WHERE Id = :Id"));
        while (rows.Step()) {
            const QString call = SourceText(rows, cCall), manager = SourceText(rows, cManager);
            // Kept as variants and not as numbers, so that a null end can be told from day 0 in
            // the test below.
            const QVariant from = rows.Value(cFrom), to = rows.Value(cTo);
            pair.Reset();
            pair.BindAt(1, call);
            pair.BindAt(2, manager);
            bool any = false;
            qint64 id = -1;
            QVariant lastTo;
            // The last row read is the one kept: the latest rounded end, and the highest Id among
            // equal ends. NULL sorts first in SQLite, so lastTo is null only when no row of the
            // pair has an end.
            while (pair.Step()) {
                any = true;
                id = pair.Value(0).toLongLong();
                lastTo = pair.Value(1);
            }
            pair.Reset();
            if (!any) {
                insert.Reset();
                insert.BindAt(1, call);
                insert.BindAt(2, manager);
                insert.BindAt(3, from);
                insert.BindAt(4, to);
                insert.Step();
                insert.Reset();
                ++r.New;
            } else if (!to.isNull() && (lastTo.isNull() || std::llround(to.toDouble()) > std::llround(lastTo.toDouble()))) {
                // An end of 45010 against a stored 45000 gets here; 45000.3 against 45000 does
                // not, as both round to the same day. A source row without an end extends nothing,
                // while a stored null end gives way to a source date.
                extend.Reset();
                extend.BindAt(1, to);
                extend.BindAt(2, id);
                extend.Step();
                extend.Reset();
                ++r.Edited;
            }
            if (step && !step())
                break;
        }
    });
}

// A call present in the target keeps its value even when the source has another one. The check of
// the names throws before RunSynch is entered, so that error leaves as an exception and not in the
// result.
TSynchResult SynchCallValueTable(TZrConnection& source, TZrConnection& target, const QString& table, const QString& column,
                                 const TSynchStep& step)
{
    // Only the two tables of the buttons: their names become part of the text.
    if (!((table == QLatin1String("Locators") && column == QLatin1String("Locator")) ||
          (table == QLatin1String("RDA") && column == QLatin1String("RDA"))))
        throw EZrException(QStringLiteral("No such table: ") + table);
    return RunSynch(target, [&](TSynchResult& r) {
        TSqliteStatement rows(source.Handle(), QStringLiteral("SELECT Call, ") + column + QStringLiteral(" FROM ") + table);
        TSqliteStatement test(target.Handle(), QStringLiteral("SELECT Call FROM ") + table + QStringLiteral(" WHERE Call=:Call"));
        TSqliteStatement insert(target.Handle(), QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (Call, ") + column +
                                                     QStringLiteral(") VALUES (:Call, :") + column + u')');
        while (rows.Step()) {
            const QString call = SourceText(rows, 0), value = SourceText(rows, 1);
            test.Reset();
            test.BindAt(1, call);
            const bool there = test.Step();
            test.Reset();
            if (!there) {
                insert.Reset();
                insert.BindAt(1, call);
                insert.BindAt(2, value);
                insert.Step();
                insert.Reset();
                ++r.New;
            }
            if (step && !step())
                break;
        }
    });
}

// --- The window --------------------------------------------------------------------------

TSynchUserDatabaseForm::TSynchUserDatabaseForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SynchUserDatabaseForm"));
    setWindowTitle(QStringLiteral("Synchronize User and Log DataBases"));
    auto* layout = new QVBoxLayout(this);
    auto* clubRow = new QGridLayout;
    clubRow->addWidget(new QLabel(QStringLiteral("Club:"), this), 0, 0);
    ClubNameComboBox = new QComboBox(this);
    ClubNameComboBox->setObjectName(QStringLiteral("ClubNameComboBox"));
    ClubNameComboBox->setEditable(true);
    ClubNameComboBox->setInsertPolicy(QComboBox::NoInsert);
    ClubNameComboBox->setMinimumWidth(200);
    // The names are read when the list drops down, through eventFilter, so they come from the
    // database that is the source at that moment.
    ClubNameComboBox->view()->installEventFilter(this);
    clubRow->addWidget(ClubNameComboBox, 0, 1);
    layout->addLayout(clubRow);
    auto button = [this, layout](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default, so Enter in the club box could otherwise
        // press one and start a copy.
        b->setAutoDefault(false);
        layout->addWidget(b);
        return b;
    };
    SynchRDAButton = button("SynchRDAButton", "Synchronize RDA Database");
    SynchLocatorButton = button("SynchLocatorButton", "Synchronize Locator Database");
    SynchManagerButton = button("SynchManagerButton", "Synchronize QSL managers Database");
    SynchClubButton = button("SynchClubButton", "Synchronize Club members Database");
    connect(SynchRDAButton, &QPushButton::clicked, this, [this] { SynchTableButtonClick(SynchRDAButton); });
    connect(SynchLocatorButton, &QPushButton::clicked, this, [this] { SynchTableButtonClick(SynchLocatorButton); });
    connect(SynchManagerButton, &QPushButton::clicked, this, [this] { SynchManagerButtonClick(); });
    connect(SynchClubButton, &QPushButton::clicked, this, [this] { SynchClubButtonClick(); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TSynchUserDatabaseForm::Reversed() const
{
    const uint16_t keys = ModifierKeys ? ModifierKeys() : GetModifierKeysState(false);
    return keys & mkCtrl;
}

bool TSynchUserDatabaseForm::Databases(TZrConnection*& source, TZrConnection*& target) const
{
    // On false both pointers are left as they were, so callers must test the result before using
    // them.
    if (!DataBaseModule || !DataBaseModule->DataBaseConnection.Connected() || !DataBaseModule->UserDataBaseConnection.Connected())
        return false;
    source = &DataBaseModule->DataBaseConnection;
    target = &DataBaseModule->UserDataBaseConnection;
    if (Reversed())
        std::swap(source, target);
    return true;
}

bool TSynchUserDatabaseForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the view handles its Show event, so the names are in place when the
    // list appears. The event is still passed on.
    if (watched == ClubNameComboBox->view() && event->type() == QEvent::Show)
        RefillClubNames();
    return QDialog::eventFilter(watched, event);
}

void TSynchUserDatabaseForm::RefillClubNames()
{
    TZrConnection *source = nullptr, *target = nullptr;
    if (!Databases(source, target))
        return;
    try {
        // clear() also empties the edit line, so the typed text is saved first and put back at the
        // end, even if it names a club outside the list. The blocker keeps these steps from
        // sending the combo box's signals.
        const QString text = ClubNameComboBox->currentText();
        const QSignalBlocker block(ClubNameComboBox);
        ClubNameComboBox->clear();
        ClubNameComboBox->addItems(ClubNames(*source));
        ClubNameComboBox->setCurrentText(text);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

TSynchResult TSynchUserDatabaseForm::Run(const QString& sourceTable, const QString& progressText,
                                         const std::function<TSynchResult(TZrConnection&, TZrConnection&, const TSynchStep&)>& copy)
{
    TZrConnection *source = nullptr, *target = nullptr;
    if (!Databases(source, target))
        return {};
    ShowWaitForm(QString(), true);
    TSynchResult r;
    try {
        // The row count sets the range of the progress. The table name becomes part of the SQL
        // text, so callers must pass fixed names, as the button handlers do.
        StartWaitProgress(source->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + sourceTable).toInt());
        // StepWaitProgress returning true ends the copy, while a TSynchStep ends it with false,
        // hence the negation.
        r = copy(*source, *target, [&progressText] { return !StepWaitProgress(progressText, true); });
    } catch (const std::exception& e) {
        r.Error = ExceptionMessage(e);
    }
    // Reached after success and after a caught exception, so the wait window is gone before a
    // message box opens.
    CloseWaitForm();
    if (!r.Error.isEmpty())
        MSG(r.Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    return r;
}

TSynchResult TSynchUserDatabaseForm::SynchClubButtonClick()
{
    // Trimming makes a box of blanks count as empty, which copies all clubs.
    const QString club = ClubNameComboBox->currentText().trimmed();
    const TSynchResult r = Run(QStringLiteral("ClubMembers"), QStringLiteral("Synchronize Clubs base : "),
                               [&club](TZrConnection& s, TZrConnection& t, const TSynchStep& step) { return SynchClubMembers(s, t, club, step); });
    // The count is shown after a reported error too, since rows added before a failure in the copy
    // remain stored.
    MSG(QStringLiteral("Synchronize:\r\nNew Rec  - ") + QString::number(r.New), QStringLiteral("Synchronize Club members Database"));
    return r;
}

TSynchResult TSynchUserDatabaseForm::SynchManagerButtonClick()
{
    const TSynchResult r = Run(QStringLiteral("QSLManagers"), QStringLiteral("Synchronize Manager base : "), SynchQSLManagers);
    MSG(QStringLiteral("Synchronize:\r\nNew Rec  - ") + QString::number(r.New) + QStringLiteral("\r\n") + QStringLiteral("Edit Rec - ") +
            QString::number(r.Edited),
        QStringLiteral("Synchronize Manager Database"));
    return r;
}

TSynchResult TSynchUserDatabaseForm::SynchTableButtonClick(QPushButton* button)
{
    // A button other than SynchRDAButton selects the locators. Both pairs of names must stay among
    // those SynchCallValueTable accepts, or it throws.
    const bool rda = button == SynchRDAButton;
    const QString table = rda ? QStringLiteral("RDA") : QStringLiteral("Locators");
    const QString column = rda ? QStringLiteral("RDA") : QStringLiteral("Locator");
    const TSynchResult r = Run(table, QStringLiteral("Synchronize ") + table + QStringLiteral(" base : "),
                               [&](TZrConnection& s, TZrConnection& t, const TSynchStep& step) {
                                   // The names are captured by reference, which holds because Run
                                   // finishes the copy before it returns.
                                   return SynchCallValueTable(s, t, table, column, step);
                               });
    MSG(QStringLiteral("Synchronize:\r\nNew Rec  - ") + QString::number(r.New), QStringLiteral("Synchronize ") + table + QStringLiteral(" Database"));
    return r;
}
