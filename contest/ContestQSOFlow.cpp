/*
 * Decides what a contest QSO is worth and what is shown, sent and stored for it. A call's status
 * starts with the dupe rule, which reads the log through a connection kept per thread. The points,
 * expected exchange and multiplier lines then come from the callbacks of TContestStatusSource, and
 * the new multipliers pick the status value. A leading "-" marks a multiplier line that does not
 * count, and the later steps rely on that mark. Storing decides the multipliers before the QSO is
 * written and records them after it. The remaining functions are text and timing rules without
 * access to the log.
 */
#include "ContestQSOFlow.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/SqliteStatement.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

// One connection for this thread to the log file it last read, with its
// prepared query per table; statements are finalised before their connection
// closes. It follows the log: another path, another file at the same path
// (a new log made over the old one) or a log switch since it was opened
// closes it and opens the current file.
struct TDupeConnection {
    QString File;
    dev_t Device = 0;
    ino_t Inode = 0;
    uint64_t Generation = 0;
    std::unique_ptr<TZrConnection> Connection;
    std::map<QString, std::unique_ptr<TSqliteStatement>> Queries;
    // Clears the statements explicitly, so the order does not depend on how the members are
    // declared.
    ~TDupeConnection() { Queries.clear(); }
};

thread_local std::unique_ptr<TDupeConnection> DupeConnection;
// Counts log switches. A thread cannot reach another thread's thread_local connection, so each one
// compares this number with the one it noted on opening and closes its own.
std::atomic<uint64_t> DupeLogGeneration{0};

// Device and inode together identify the file itself, so a new file under an unchanged path is
// noticed. Both outputs are written only when stat succeeds.
bool FileIdentity(const QString& file, dev_t& device, ino_t& inode)
{
    struct stat st{};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// Returns this thread's prepared query for the table, opening the connection and preparing the
// statement on first use. The reference belongs to the thread's connection and dies with it, so do
// not keep it across another DupeQuery or a CloseDupeConnectionOfThread.
TSqliteStatement& DupeQuery(const QString& databaseFile, const QString& table)
{
    dev_t device = 0;
    ino_t inode = 0;
    const bool exists = FileIdentity(databaseFile, device, inode);
    const uint64_t generation = DupeLogGeneration.load();
    auto& slot = DupeConnection;
    // A vanished file also drops the connection; otherwise the open handle would go on reading a
    // deleted log. The call then ends in the exception below.
    if (slot && (slot->File != databaseFile || slot->Generation != generation || !exists || slot->Device != device ||
                 slot->Inode != inode))
        slot.reset();
    if (!slot) {
        if (!exists)
            throw EZrException(QStringLiteral("Log file not found: ") + databaseFile);
        auto c = std::make_unique<TDupeConnection>();
        c->File = databaseFile;
        c->Device = device;
        c->Inode = inode;
        c->Generation = generation;
        c->Connection = std::make_unique<TZrConnection>();
        c->Connection->Open(databaseFile);
        // Stored only after Open succeeded: if Open throws, the slot stays empty and the next call
        // tries again.
        slot = std::move(c);
    }
    // IsDupeInLog reads the columns by position, so a change to the SELECT list must be matched
    // there. The KeyField order settles QSOs with the same date and time: the higher key counts as
    // newer.
    auto& query = slot->Queries[table];
    if (!query)
        query = std::make_unique<TSqliteStatement>(
            slot->Connection->Handle(),
            QStringLiteral("SELECT KeyField, DateQSO, TimeQSO, BandADIF, Mode, ContestNrReceive FROM ") + QuotedLogTableName(table) +
                QStringLiteral(" WHERE Call = ?1 ORDER BY DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    query->Reset();
    return *query;
}

// Rounds to whole seconds, because a time held as a fraction of a day is rarely exact: one minute
// is 1/1440 day and may come out slightly under 60 seconds, which truncation would turn into 59.
int64_t SecondsOf(TDateTime days) { return int64_t(std::llround(days * 86400.0)); }

}  // namespace

// An identifier cannot be bound as an SQL parameter, so the name has to be quoted into the
// statement text. My"Log becomes "My""Log".
QString QuotedLogTableName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QStringList SplitListText(const QString& text)
{
    // CR LF stands first in the pattern so that it counts as one break. An empty text splits into
    // one empty line, which is removed below to give an empty list. Blank lines inside the text
    // stay, because a line's position is its multiplier index.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        lines.removeLast();
    return lines;
}

// The "-" and index tests stand before `counts`, so it is asked only about usable lines below
// multCount. With multCount 2 and the lines "DL" and "-14", where DL counts, IsNew is {1, 0} and
// Text grows to "/DL/-", then loses its first slash. IsNew has multCount elements even when there
// are fewer lines.
TMultsDecision DecideContestMults(const QStringList& lines, int multCount,
                                  const std::function<bool(const QString& value, int index)>& counts)
{
    TMultsDecision d;
    d.IsNew.assign(size_t(std::max(multCount, 0)), 0);
    for (int j = 0; j < lines.size(); ++j) {
        const QString& line = lines[j];
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('-')) && j < multCount && counts && counts(line, j)) {
            d.IsNew[size_t(j)] = 1;
            d.Text += QLatin1Char('/') + line;
        } else {
            d.Text += QStringLiteral("/-");
        }
    }
    d.Text = d.Text.mid(1);
    return d;
}

TDupeResult IsDupeInLog(const QString& databaseFile, const QString& table, const QString& call, const QString& band,
                        const QString& mode, int dupeAfterMinutes, TDateTime nowToMinute)
{
    TDupeResult result;
    TSqliteStatement& q = DupeQuery(databaseFile, table);
    // Resets the statement on every way out, including an exception, so the cached query does not
    // hold its read on the log open between calls.
    struct TResetOnExit {
        TSqliteStatement& Q;
        ~TResetOnExit() { Q.Reset(); }
    } resetOnExit{q};
    q.BindAt(1, call);
    bool first = true;
    const int64_t now = SecondsOf(nowToMinute);
    while (q.Step()) {
        // The first row is the newest QSO with the station on any band, so its exchange is taken
        // before the band and mode filter.
        if (first) {
            result.LastNr = q.Value(5).toString();
            first = false;
        }
        if (q.Value(3).toString() != band || q.Value(4).toString() != mode)
            continue;
        if (dupeAfterMinutes <= 0) {
            result.Status = CONTEST_STATUS_DUPE;
            break;
        }
        const int64_t at = SecondsOf(q.Value(1).toDouble() + q.Value(2).toDouble());
        // The limit itself is no dupe: with 30 minutes, a QSO 29 minutes old gives 1800 > 1740 and
        // is a dupe, one exactly 30 minutes old gives 1800 > 1800 and is not. A QSO dated after
        // `now` has a negative age and counts as a dupe.
        if (int64_t(dupeAfterMinutes) * 60 > now - at)
            result.Status = CONTEST_STATUS_DUPE;
        break;  // the newest on this band and mode decides; older ones are older still
    }
    return result;
}

void CloseDupeConnectionOfThread() { DupeConnection.reset(); }

void DupeLogSwitched() { DupeLogGeneration.fetch_add(1); }

QString DupeConnectionFileOfThread() { return DupeConnection ? DupeConnection->File : QString(); }

// Only the first column of each index is checked, since the lookup by Call needs it in front: an
// index on Call and Mode serves, one on Mode and Call does not.
bool EnsureCallIndex(TZrConnection& connection, const QString& table)
{
    TSqliteStatement list(connection.Handle(), QStringLiteral("SELECT name FROM pragma_index_list(?1)"));
    list.BindAt(1, table);
    QStringList names;
    while (list.Step())
        names << list.Value(0).toString();
    for (const QString& name : names) {
        TSqliteStatement info(connection.Handle(), QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno LIMIT 1"));
        info.BindAt(1, name);
        if (info.Step() && info.Value(0).toString().compare(QStringLiteral("Call"), Qt::CaseInsensitive) == 0)
            return false;
    }
    QString indexName = table + QStringLiteral("_Call_ind");
    TSqliteStatement make(connection.Handle(), QStringLiteral("CREATE INDEX IF NOT EXISTS ") + QuotedLogTableName(indexName) +
                                                   QStringLiteral(" ON ") + QuotedLogTableName(table) + QStringLiteral(" (Call)"));
    make.Step();
    return true;
}

QString ReplaceLastNr(const QString& text, const QString& lastNr)
{
    static const QString tag = QStringLiteral("<LAST_NR>");
    if (!text.contains(tag))
        return text;
    // The last exchange replaces the whole text, not just the tag: "<LAST_NR> 14" with "15" gives
    // "15", and without a last exchange "14".
    if (!lastNr.isEmpty())
        return lastNr;
    QString t = text;
    t.remove(tag);
    return t.trimmed();
}

// The status climbs one step per new line and stops at double: one new line gives NEW_MULT, two or
// more give DOUBLE_MULT. The list is changed in place, so running it again on its own result would
// test the marked values.
uint32_t MultiplierStatus(QStringList& mults, const std::function<bool(const QString&, int)>& isNew)
{
    uint32_t status = CONTEST_STATUS_NEW_CALL;
    for (int i = 0; i < mults.size(); ++i) {
        if (isNew && isNew(mults[i], i)) {
            if (status == CONTEST_STATUS_NEW_CALL)
                status = CONTEST_STATUS_NEW_MULT;
            else if (status == CONTEST_STATUS_NEW_MULT)
                status = CONTEST_STATUS_DOUBLE_MULT;
        } else {
            mults[i] = QLatin1Char('-') + mults[i];
        }
    }
    return status;
}

uint32_t GetCallStatus(const TContestStatusSource& source, const QString&, const QString& band, const QString& mode,
                       QStringList& mults)
{
    if (!source.CheckBand || !source.CheckMode)
        return CONTEST_STATUS_INVALID;
    // The multiplier test gets the names returned by CheckBand and CheckMode, not the caller's. On
    // an INVALID return `mults` is left unmarked.
    const QString b = source.CheckBand(band);
    const QString m = source.CheckMode(mode);
    if (b.isEmpty() || m.isEmpty())
        return CONTEST_STATUS_INVALID;
    return MultiplierStatus(mults, [&](const QString& value, int i) { return source.IsNewMult && source.IsNewMult(value, i, b, m); });
}

// The dupe rule runs first because its LastNr is needed to fill in the expected exchange and the
// multiplier lines. A dupe still delivers points and exchange, but with every multiplier line
// marked "-". The INVALID returns before that leave the caller's outputs untouched.
uint32_t GetCountryStatusContest(const TContestStatusSource& source, const QString& call, const QString& band,
                                 const QString& mode, QString& expected, int& points, QStringList& mults)
{
    if (call.isEmpty() || band.isEmpty() || mode.isEmpty())
        return CONTEST_STATUS_INVALID;
    if (!source.IsValidCall || !source.IsValidCall(call) || !source.GetFrom_Call)
        return CONTEST_STATUS_INVALID;
    const TDupeResult dupe = source.DupeRule ? source.DupeRule(call, band, mode) : TDupeResult{};
    QString multText;
    expected.clear();
    points = source.GetFrom_Call(call, band, mode, expected, multText);
    expected = ReplaceLastNr(expected, dupe.LastNr);
    mults.clear();
    for (const QString& line : SplitListText(multText))
        mults << ReplaceLastNr(line, dupe.LastNr);
    if (dupe.Status == CONTEST_STATUS_DUPE) {
        for (QString& line : mults)
            line = QLatin1Char('-') + line;
        return CONTEST_STATUS_DUPE;
    }
    return GetCallStatus(source, call, band, mode, mults);
}

QString StatusPanelText(uint32_t status, const QStringList& mults, const QString& keepText)
{
    if (status == CONTEST_STATUS_INVALID)
        return keepText;
    if (status & CONTEST_STATUS_DUPE)
        return {};
    QString text;
    if (status & CONTEST_STATUS_DOUBLE_MULT)
        text = QStringLiteral("New Double Mult: ");
    else if (status & CONTEST_STATUS_NEW_MULT)
        text = QStringLiteral("New Mult: ");
    else if (status == CONTEST_STATUS_NEW_CALL)
        return QStringLiteral("New call");
    else
        return keepText;
    // The prefix ends in a blank and each value brings its own, hence the two blanks after the
    // colon. Lines marked "-" are left out.
    for (const QString& m : mults)
        if (!m.startsWith(QLatin1Char('-')))
            text += QLatin1Char(' ') + m;
    return text;
}

// The second field belongs on the second line, so mask 1 keeps an empty first line in front of it.
// With the second field hidden, any mask but 0 gives an empty text.
QString ReceivedExchangeForMask(int mask, const QString& first, const QString& second, bool secondShown)
{
    if (!secondShown)
        return mask == 0 ? first : QString();
    switch (mask) {
    case 0:
        return first + QLatin1Char('\n') + second;
    case 1:
        return QLatin1Char('\n') + second;
    case 2:
        return first;
    default:
        return {};
    }
}

QString ContestNrReceiveText(const QString& first, const QString& second, bool secondShown)
{
    return secondShown && !second.isEmpty() ? first + QLatin1Char(' ') + second : first;
}

QString BandNumberText(const QString& band)
{
    int n = 0;
    while (n < band.size() && (band[n].isDigit() || band[n] == QLatin1Char(',') || band[n] == QLatin1Char('.')))
        ++n;
    return band.left(n);
}

// "#" in the user's text becomes the plain number, <NUMBER_QSO> at least three digits: QSO 7 gives
// "7" and "007". The user's text is inserted before the zone, locator, state and county tags are
// replaced, so such tags inside it are expanded too. It also stands in when the result is empty.
QString ExpandContestSendNr(const QString& pluginText, const TContestSendSettings& settings, int qsoNumber)
{
    QString user = settings.UserExchange;
    user.replace(QLatin1Char('#'), QString::number(qsoNumber));
    if (settings.UseUserExchange)
        return user;
    QString r = pluginText;
    r.replace(QStringLiteral("<NUMBER_QSO>"), QString::asprintf("%.*d", 3, qsoNumber));
    r.replace(QStringLiteral("<USER_EXCHANGE>"), user);
    r.replace(QStringLiteral("<WAZ_ZONE>"), settings.WAZ);
    r.replace(QStringLiteral("<ITU_ZONE>"), settings.ITU);
    r.replace(QStringLiteral("<WW_LOC>"), settings.WWLoc);
    r.replace(QStringLiteral("<STATE>"), settings.State);
    r.replace(QStringLiteral("<COUNTY>"), settings.County);
    return r.isEmpty() ? user : r;
}

QString SetNumberFormat(const QString& text, const QString& modeName, const TNumberFormat& format)
{
    if (modeName != QStringLiteral("CW"))
        return text;
    QString r = text;
    // Zeros must go before the digits are turned into letters, as a leading zero sent as "T" would
    // no longer be found. "009" with 9 sent as "N" becomes "N"; with leading zeros kept and 0 as
    // "T" it becomes "TTN".
    if (!format.SendLeadingZero) {
        int n = 0;
        while (n < r.size() && r[n] == QLatin1Char('0'))
            ++n;
        r.remove(0, n);
    }
    if (format.Send1As == 1)
        r.replace(QLatin1Char('1'), QLatin1Char('A'));
    if (format.Send9As == 1)
        r.replace(QLatin1Char('9'), QLatin1Char('N'));
    if (format.Send0As == 1)
        r.replace(QLatin1Char('0'), QLatin1Char('O'));
    else if (format.Send0As == 2)
        r.replace(QLatin1Char('0'), QLatin1Char('T'));
    return r;
}

void TBandChangeRule::Reset(const QString& band, const QString& mode)
{
    Count = 0;
    // The time -1 lies far before any current date, so the first change after a reset passes both
    // rules without a question.
    Last = TLastBand{band, mode, -1};
}

void TBandChangeRule::Apply(int rule, TDateTime now, const std::function<bool(const QString&)>& ask)
{
    if (rule == 1) {
        // 1/144 day is 10 minutes. After a change at 10:00, one at 10:05 asks: OK restarts the
        // period at 10:05, a refusal leaves it running from 10:00.
        if (now - Last.TimeBandSet < 1.0 / 144) {
            if (ask && ask(QStringLiteral("10 min rule!\r\nChange band?")))
                Last.TimeBandSet = now;
        } else {
            Last.TimeBandSet = now;
        }
    } else if (rule == 2) {
        // 1/24 day is one hour, counted from TimeBandSet. OK raises Count to 11, so later changes
        // in that hour pass without asking; a refusal leaves it at 10 and the next change asks
        // again.
        if (now - Last.TimeBandSet < 1.0 / 24 && Count == 10) {
            if (ask && ask(QStringLiteral("10 changes per hour rule!\r\nChange band?")))
                ++Count;
        } else if (now - Last.TimeBandSet > 1.0 / 24) {
            Last.TimeBandSet = now;
            Count = 0;
        } else {
            ++Count;
        }
    }
}

QString AppendContestQSO(TLogDataModule& module, TQSOValues qso, const QStringList& qsoMults, int points,
                         const TContestStoreSteps& steps)
{
    TMultsDecision d = DecideContestMults(qsoMults, steps.MultsCount ? steps.MultsCount() : 0, steps.IsNewMult);
    if (!qsoMults.isEmpty())
        qso.Set(lfContestMults, d.Text);
    qso.Set(lfContestPoints, points);
    TAppendQSOSteps append;
    append.PauseSpots = true;  // the worked-multiplier tables change only while the reader is paused
    // The QSO is in the log: now it counts.
    append.Stored = [&](int64_t) {
        std::vector<int>& isNew = d.IsNew;
        for (int j = 0; j < int(isNew.size()); ++j)
            if (isNew[size_t(j)] && !(steps.AddWkdMult && steps.AddWkdMult(qsoMults[j], j)))
                isNew[size_t(j)] = 0;
        if (steps.AddToScoreTable)
            steps.AddToScoreTable(points, isNew);
    };
    module.AppendQSO(qso, append);
    return d.Text;
}

// The result follows the order of `wanted`, and a table asked for twice appears once.
QStringList ExistingLogTables(const QStringList& wanted, const QStringList& databaseTables)
{
    QStringList result;
    for (const QString& w : wanted)
        for (const QString& t : databaseTables)
            if (t.compare(w.trimmed(), Qt::CaseInsensitive) == 0 && !result.contains(t)) {
                result << t;
                break;
            }
    return result;
}
