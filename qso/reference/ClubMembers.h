#pragma once
// Topics: the club member lists of the table ClubMembers (Call, Club,
//         ClubNumber): the member line layouts of the list files, their
//         import, and a club's members worked and confirmed in a log.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TZrConnection;

// The eight layouts of a member list file, by the import menu's tag:
// 0 "<Club>:<Number>:<Call>", 1 "FileName <Number> <Call>", 2 "FileName
// <Number>.<Call>", 3 "FileName <Number>TAB<Call>", 4 "FileName
// <Number>-<Call>", 5 "FileName <Call>.<Number>", 6 "FileName <Call>
// <Number>", 7 "FileName <Call>".
constexpr int MemberLayoutCount = 8;
QString MemberLayoutCaption(int layout);

struct TMemberLine {
    QString Club, Number, Call;
};
// Pure: one line of a list file. The line is trimmed (codes up to 32 at
// both ends); a tab counts as a space; the line is split at the first
// separator and each part trimmed. Layout 0 takes the club before the first
// ":" and splits the rest at its next ":" into number and call (no second
// ":": all of it is the call); a layout-0 line without ":" is no member.
// Layouts 1 to 7 take the club from `fileBaseName`; a line without the
// separator (and every layout-7 line) is a call without number; layouts 5
// and 6 have the call before the separator. False when the line gives no
// member (no club or no call).
bool ParseMemberLine(const QString& line, int layout, const QString& fileBaseName, TMemberLine& member);

// Imports a list file (8-bit text, ANSI) into ClubMembers in one
// transaction: a member already there with the same call, club and number
// is skipped. `step`(line number about to be read, from 1) false stops;
// what was stored stays, also after a database error (rethrown). The rows
// inserted.
int ImportMemberList(TZrConnection& userDataBase, const QString& fileName, int layout,
                     const std::function<bool(int lineNumber)>& step = {});

struct TClubMemberWorked {
    QString Call;
    bool Confirmed = false;  // a paper QSL received (QSLR) in any of its QSOs
};
// The club's members found in the log table `logTable` of the log file,
// by call: the log is read through "IN 'file'" and the club bound.
std::vector<TClubMemberWorked> ClubMembersWorked(TZrConnection& userDataBase, const QString& logFile, const QString& logTable,
                                                 const QString& club);
// "SELECT DISTINCT Club FROM ClubMembers", in the database's order.
QStringList ClubNames(TZrConnection& dataBase);
