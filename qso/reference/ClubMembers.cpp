/*
 * Reads member list files into the ClubMembers table and queries that table. An import runs each
 * line through ParseMemberLine, looks for the result with one prepared statement and inserts it
 * with another when it is absent, all inside one WriteKeepingRows call. ClubMembersWorked joins
 * the table with a log kept in a file of its own. Nothing is caught here: database errors go to
 * the caller, who has to show them.
 */
#include "ClubMembers.h"
#include "QSLManagers.h"
#include "Utils/db/SqliteStatement.h"
#include "qso/callbook/ReferenceTableForm.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QFileInfo>
#include <sqlite3.h>

namespace {

const char* const MemberLayoutCaptions[MemberLayoutCount] = {
    "<Club>:<Number>:<Call>",   "FileName <Number> <Call>",  "FileName <Number>.<Call>", "FileName <Number>TAB<Call>",
    "FileName <Number>-<Call>", "FileName <Call>.<Number>", "FileName <Call> <Number>", "FileName <Call>"};

// Codes up to 32 removed at both ends.
QString TrimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Layouts 3 and 6 share the space with layout 1, because ParseMemberLine turns tabs into spaces
// before it searches. A null character means that the line is not split at all.
QChar MemberSeparator(int layout)
{
    switch (layout) {
    case 0: return u':';
    case 1: case 3: case 6: return u' ';
    case 2: case 5: return u'.';
    case 4: return u'-';
    default: return QChar();
    }
}

}  // namespace

QString MemberLayoutCaption(int layout)
{
    return layout >= 0 && layout < MemberLayoutCount ? QString::fromLatin1(MemberLayoutCaptions[layout]) : QString();
}

bool ParseMemberLine(const QString& rawLine, int layout, const QString& fileBaseName, TMemberLine& member)
{
    member = {};
    QString line = TrimControls(rawLine);
    if (line.isEmpty() || layout < 0 || layout >= MemberLayoutCount)
        return false;
    const QChar sep = MemberSeparator(layout);
    if (sep.isNull()) {
        member = {fileBaseName, QString(), line};
    } else {
        line.replace(u'\t', u' ');
        // Only the first separator splits the line: in layout 1, "12 X1ABC extra" gives the number
        // "12" and the call "X1ABC extra".
        const qsizetype at = line.indexOf(sep);
        if (layout == 0) {
            if (at < 0)
                return false;
            member.Club = TrimControls(line.left(at));
            const QString rest = line.mid(at + 1);
            // For "Club:7:X1ABC" the rest is "7:X1ABC", so the number is "7"; for "Club:X1ABC" no
            // colon is left and the number stays empty.
            const qsizetype second = rest.indexOf(u':');
            if (second < 0) {
                member.Call = TrimControls(rest);
            } else {
                member.Number = TrimControls(rest.left(second));
                member.Call = TrimControls(rest.mid(second + 1));
            }
        } else {
            member.Club = fileBaseName;
            if (at < 0) {
                member.Call = line;
            } else {
                const QString before = TrimControls(line.left(at)), after = TrimControls(line.mid(at + 1));
                const bool callFirst = layout == 5 || layout == 6;
                member.Number = callFirst ? after : before;
                member.Call = callFirst ? before : after;
            }
        }
    }
    return !member.Club.isEmpty() && !member.Call.isEmpty();
}

int ImportMemberList(TZrConnection& db, const QString& fileName, int layout, const std::function<bool(int)>& step)
{
    QString error;
    const QStringList lines = ReadAnsiLines(fileName, &error);
    // A file that cannot be read ends the import here, before the database is touched.
    if (!error.isEmpty())
        throw EZrException(error);
    const QString club = QFileInfo(fileName).completeBaseName();
    TSqliteStatement test(db.Handle(), QStringLiteral("SELECT Call FROM ClubMembers WHERE (Call=:Call) AND (Club=:Club) AND "
                                                      "(ClubNumber=:ClubNumber)"));
    TSqliteStatement insert(db.Handle(),
                            QStringLiteral("INSERT INTO ClubMembers (Call, Club, ClubNumber) VALUES (:Call, :Club, :ClubNumber)"));
    int inserted = 0;
    WriteKeepingRows(db, [&](bool) {
        for (int n = 0; n < lines.size(); ++n) {
            // Asked before the line is parsed, so blank and rejected lines count as progress too.
            // Leaving by break ends the callback normally, without an exception.
            if (step && !step(n + 1))
                break;
            TMemberLine m;
            if (!ParseMemberLine(lines[n], layout, club, m))
                continue;
            // Numbers compare as text; a member without one is stored with "".
            test.Reset();
            test.BindAt(1, m.Call);
            test.BindAt(2, m.Club);
            test.BindAt(3, m.Number);
            // The query runs on the same connection as the inserts and sees their rows before the
            // commit, so a member listed twice in the file is stored once.
            const bool there = test.Step();
            // The statement is reset at once so that it holds no open read during the insert or at
            // the end of the transaction.
            test.Reset();
            if (there)
                continue;
            insert.Reset();
            insert.BindAt(1, m.Call);
            insert.BindAt(2, m.Club);
            insert.BindAt(3, m.Number);
            insert.Step();
            insert.Reset();
            ++inserted;
        }
    });
    return inserted;
}

std::vector<TClubMemberWorked> ClubMembersWorked(TZrConnection& db, const QString& logFile, const QString& logTable, const QString& club)
{
    TZrQuery q(db);
    // The table and file names have to be part of the SQL text, since a parameter can stand only
    // for a value.
    q.SetSQL(QStringLiteral("SELECT C.Call, SUM(L.QSLR) FROM ClubMembers C INNER JOIN (SELECT Call, QSLR FROM [") + logTable + u']' +
             QStringLiteral(" IN ") + QuotedSQLText(logFile) +
             QStringLiteral(") AS L ON C.Call = L.Call WHERE C.Club = :Club GROUP BY C.Call ORDER BY C.Call"));
    q.Bind(QStringLiteral("Club"), club);
    q.Exec();
    std::vector<TClubMemberWorked> out;
    // Grouping leaves one row for each call. QSOs with QSLR 0, 1 and 1 sum to 2, which counts as
    // confirmed; a sum of 0 does not.
    while (q.Next())
        out.push_back({q.Value(0).toString(), q.Value(1).toDouble() != 0});
    return out;
}

QStringList ClubNames(TZrConnection& dataBase)
{
    TZrQuery q(dataBase);
    q.SetSQL(QStringLiteral("SELECT DISTINCT Club FROM ClubMembers "));
    q.Exec();
    QStringList out;
    while (q.Next())
        out << q.Value(0).toString();
    return out;
}
