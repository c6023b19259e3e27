/*
 * Holds the visible bands, profile ranges and modes of a log in memory and answers look-ups by
 * frequency, band name and mode name from them. The rebuild functions write semicolon-separated
 * text files into database tables; LoadBandModeTables reads those tables into the globals, so
 * rebuilt rows take effect at the next load. Before the first load the tables are empty and
 * look-ups give their not-found value, such as 0 or an empty string. Band edges are doubles in
 * megahertz, and functions that deal in hertz convert on the way in or out. The last section keeps
 * a frequency and mode per band in the ini file handed to SetLastFreqIniFile.
 */
#include "BandModeFunction.h"
#include "Utils_Access.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils_JetSql.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Snapshot.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// The band lock guards the band plan, the profile ranges, the last-frequency
// cache and LastFreq.ini; the mode lock the modes and the ADIF mode maps;
// the outside-program lock its mode map. Order: band before mode.
std::mutex GBandLock;
std::mutex GModeLock;
std::mutex GExtProgLock;

std::vector<TBand> GBands;
std::vector<TProfileForFreq> GProfiles;
// GLastFreqHz and GLastMode repeat the last pair given to SaveLastFreqForBand, so an unchanged
// pair costs no file write.
uint64_t GLastFreqHz = 0;
QString GLastMode;
// Borrowed and not deleted here, so the object must stay alive until another pointer or null is
// set. With null, reads give defaults and writes do nothing.
TZrIniFile* GLastFreqIni = nullptr;

// Kept in Id order, because the loose look-ups take the first row that matches.
std::vector<TMode> GModes;
std::vector<TLogModeToADIFMode> GLogToADIF;
std::vector<TADIFModeToLogMode> GADIFToLog;
std::vector<TExtProgModeToLogmode> GExtProg;
QHash<QString, QString> GModeOfSubMode;  // upper-case submode -> its mode (SubModes), outside-program lock

// Hashed names of the current tables for the exact look-ups that spot
// threads make for every spot (IsADIFBand, IsKnownMode, GetModeGroup of a
// listed mode), published with the tables.
struct TNameSets {
    QSet<QString> ADIFBands, ModeNames, ModeGroups;
    QHash<QString, QString> GroupOfMode;  // GetModeGroup of each listed mode name
};
// The slot starts with an empty set object, so a reader that comes before the first load finds
// valid, empty sets.
TSnapshotSlot<TNameSets>& NameSetsSlot()
{
    static TSnapshotSlot<TNameSets> slot{std::make_shared<const TNameSets>()};
    return slot;
}
using TNameSetsRead = TSnapshotSlot<TNameSets>::TRead;

// The low edge belongs to the segment and the high edge to the next one: with 14.0 to 14.07 and
// 14.07 to 14.1, the value 14.07 is in the second. The comparison with BandName also accepts a
// band's nominal value outside its edges, such as 1.8 for a segment that begins at 1.81.
inline bool Holds(const TBand& b, double f) { return (b.Low <= f && f < b.High) || f == b.BandName; }

// Gives the first match in table order, or null. The pointer leads into GBands, so it must not be
// used after the lock is released, when a load may swap the table.
const TBand* SegmentOf(double f)  // band lock held
{
    for (const TBand& b : GBands)
        if (Holds(b, f))
            return &b;
    return nullptr;
}

// Unlike Holds, both edges count here, so a frequency exactly at the top of a segment still gets
// that segment's value. Without a segment of this exact mode the result is 1, the same fallback as
// in TrxModeTextToParam.
uint32_t TrxModeFromFreqLocked(const QString& mode, double f)
{
    for (const TBand& b : GBands)
        if (b.Mode == mode && b.Low <= f && f <= b.High)
            return b.TrxMode;
    return 1;
}

// Either text contains the other (an empty mode name matches nothing).
const TMode* MatchingMode(const QString& mode, const std::vector<TMode>& modes)
{
    // Table order decides between several matches: with FT8 listed before FT4, the text FT finds
    // FT8. An empty `mode` would be contained in the first named row, so callers test for it
    // beforehand.
    for (const TMode& m : modes)
        if (!m.ModeName.isEmpty() && (m.ModeName.contains(mode) || mode.contains(m.ModeName)))
            return &m;
    return nullptr;
}
const TMode* MatchingMode(const QString& mode) { return MatchingMode(mode, GModes); }  // mode lock held

// The group is the upper-cased ModeDXCC of the matching row, with RTTY reported as DIGITAL, so
// results fit the names in FillModeGroupList. Empty or unmatched modes give an empty string.
QString ModeGroupOf(const QString& mode, const std::vector<TMode>& modes)
{
    if (mode.isEmpty())
        return {};
    const TMode* m = MatchingMode(mode, modes);
    if (!m)
        return {};
    const QString g = m->ModeDXCC.toUpper();
    return g == u"RTTY" ? QStringLiteral("DIGITAL") : g;
}
// Needs the mode lock held by the caller, since it scans GModes.
QString ModeGroupLocked(const QString& mode) { return ModeGroupOf(mode, GModes); }

// Works on the vectors passed in, not on the globals, so a load can build the sets before it takes
// a lock.
std::shared_ptr<const TNameSets> MakeNameSets(const std::vector<TBand>& bands, const std::vector<TMode>& modes)
{
    auto sets = std::make_shared<TNameSets>();
    for (const TBand& b : bands)
        sets->ADIFBands.insert(b.ADIFBandName);
    for (const TMode& m : modes) {
        sets->ModeNames.insert(m.ModeName);
        sets->ModeGroups.insert(m.ModeDXCC);
        // Stores what ModeGroupOf finds, which may come from an earlier row with an overlapping
        // name. The cached answer is therefore the same as a scan would give.
        if (!sets->GroupOfMode.contains(m.ModeName))
            sets->GroupOfMode.insert(m.ModeName, ModeGroupOf(m.ModeName, modes));
    }
    return sets;
}

QString Quoted(const QString& s, bool quoted) { return quoted ? QuotedSQLText(s) : s; }

// Returns the fields of all accepted lines in one flat list, so callers step through it `count` at
// a time. `found` tells a file that could not be opened from one without usable lines.
QStringList ReadFields(const QString& filePath, int count, bool& found)
{
    QStringList out;
    QFile f(filePath);
    found = f.open(QIODevice::ReadOnly);
    if (!found)
        return out;
    // A run of CR and LF characters counts as one line end, so either style of line ending works
    // and blank lines vanish.
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]+"));
    for (const QString& line : DecodeTextBytes(f.readAll()).split(lineEnd, Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u';');
        // A line with another number of fields is dropped whole, which keeps the strides aligned.
        // With count 3, "CW;CW;599" is taken, while "CW;CW;599;" splits into four fields and is
        // left out.
        if (fields.size() == count)
            out << fields;
    }
    return out;
}

// Runs `fill` on the rows of one of the text files in one transaction:
// drop or empty the table, make it, insert. A failure rolls back.
template <class F>
bool RebuildFromFile(const QString& dataFolder, const char* fileName, int fieldCount, TZrConnection& connection, F fill)
{
    const QString path = JoinPath(dataFolder, QStringLiteral("DATA/") + QLatin1String(fileName));
    bool found = false;
    // The file is read before the transaction starts, so a missing file leaves the table as it
    // was.
    const QStringList fields = ReadFields(path, fieldCount, found);
    if (!found) {
        MSG(QStringLiteral("File ") + path + QStringLiteral(" not found!"), QStringLiteral("Error"), MB_ICONERROR, true);
        return false;
    }
    try {
        connection.BeginTrans();
        fill(fields);
        connection.CommitTrans();
        return true;
    } catch (const std::exception& e) {
        // BeginTrans itself may be what threw, so the rollback depends on a transaction being
        // open. It comes before the message, which would otherwise hold the transaction open while
        // it waits.
        if (connection.InTransaction())
            connection.RollbackTrans();
        MSG(QStringLiteral("Error rebuilding from ") + path + QStringLiteral(":\r\n") + ExceptionMessage(e), QStringLiteral("Error"),
            MB_ICONERROR, true);
        return false;
    }
}

// Dropping the table instead of emptying it brings its fields and indexes back to the definition
// passed in, whatever the old table looked like.
void RecreateTable(TZrConnection& c, const QString& table, const QString& fields, const QString& indexes)
{
    if (TableExistsInConnection(c, table))
        c.Execute(QStringLiteral("DROP TABLE ") + BracketJetName(table));
    CreateTableWithCounterKeyOn(c, table, QStringLiteral("Id"), indexes, fields);
}

}  // namespace

// The comparison is exact and case-sensitive; text that is not listed, including an empty one,
// gives 1.
uint32_t TrxModeTextToParam(const QString& text)
{
    static const std::pair<const char*, uint32_t> modes[] = {
        {"CW", PM_CW_U},     {"CW_R", PM_CW_L},   {"USB", PM_SSB_U}, {"LSB", PM_SSB_L},
        {"DIG_U", PM_DIG_U}, {"DIG_L", PM_DIG_L}, {"AM", PM_AM},     {"FM", PM_FM},
    };
    for (const auto& [name, bit] : modes)
        if (text == QLatin1String(name))
            return bit;
    return 1;
}

// The remembered pair describes what went to the previous file. Without clearing it, saving the
// same frequency again would be skipped and the new file would not receive it.
void SetLastFreqIniFile(TZrIniFile* iniFile)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    GLastFreqIni = iniFile;
    GLastFreqHz = 0;
    GLastMode.clear();
}

// Everything is read into local tables first, so an exception from a query leaves the current
// tables untouched. Without `userDataBase` the mode conversion maps keep their contents; without
// `profileIni` the profile ranges carry just their name, edges and band.
void LoadBandModeTables(TZrConnection& logConnection, TZrConnection* userDataBase, const TZrIniFile* profileIni)
{
    std::vector<TBand> bands;
    std::vector<TProfileForFreq> profiles;
    {
        TZrQuery q(logConnection);
        // The order matters: merging and clipping below compare a row with the one before it, so
        // segments of a band must arrive together and by rising low edge.
        q.SetSQL(QStringLiteral("SELECT BandName,BandADIF,LowFreq,HighFreq,Mode,Color,Visible,Profile,TrxMode FROM Bands "
                                "WHERE Visible = True ORDER BY BandName, LowFreq, Id"));
        q.Exec();
        while (q.Next()) {
            TBand row{q.Value(0).toDouble(), q.Value(1).toString(), q.Value(2).toDouble(), q.Value(3).toDouble(),
                      q.Value(4).toString(), q.Value(5).toInt(), TrxModeTextToParam(q.Value(8).toString())};
            // For example, CW rows 14.0 to 14.07 and 14.07 to 14.1 of one band become a single
            // segment 14.0 to 14.1. The larger high edge is kept, so a row lying inside the
            // previous one does not shorten it.
            if (!bands.empty() && bands.back().ADIFBandName == row.ADIFBandName && bands.back().Mode == row.Mode) {
                bands.back().High = std::max(bands.back().High, row.High);  // rows of one band and mode merge
                continue;
            }
            // Must be worked out before push_back, after which back() is the new row itself.
            const bool clip = !bands.empty() && bands.back().ADIFBandName == row.ADIFBandName;
            bands.push_back(row);
            if (clip) {
                // Taken after push_back, since growing the vector may move its elements and leave
                // an earlier reference dangling. The adjustment goes both ways: a high edge of
                // 14.2 is cut to a following low edge of 14.15, and one of 14.07 is stretched to
                // 14.08.
                TBand& before = bands[bands.size() - 2];
                if (before.High != row.Low)
                    before.High = row.Low;  // segments of one band touch
            }
            const QString profile = q.Value(7).toString().trimmed();
            // Rows without a profile name add no range, so positions in the profile table do not
            // correspond to positions in the band table.
            if (!profile.isEmpty()) {
                TProfileForFreq p;
                p.Profile = profile;
                p.Low = row.Low;
                p.High = row.High;
                p.BandName = row.BandName;
                profiles.push_back(p);
            }
        }
    }
    std::vector<TMode> modes;
    {
        TZrQuery q(logConnection);
        // Id order is the priority order for MatchingMode, so the order of rows in the table
        // affects which group and report a loosely matching mode gets.
        q.SetSQL(QStringLiteral("SELECT Mode,ModeDXCC,Report,Visible FROM Modes WHERE Visible = True ORDER BY Id"));
        q.Exec();
        while (q.Next())
            modes.push_back({q.Value(0).toString(), q.Value(1).toString(), q.Value(2).toString()});
    }
    if (profileIni) {
        for (TProfileForFreq& p : profiles) {
            // `texts` and `keys` are parallel arrays: entry 3 reads the key QTH into p.QTH. A
            // field added to one must be added to the other at the same position. The profile name
            // serves as the ini section.
            QString* texts[] = {&p.Callsign, &p.Operator, &p.Name, &p.QTH, &p.Locator, &p.State, &p.County, &p.IOTA,
                                &p.WFF, &p.Trcvr, &p.Antenna, &p.Power, &p.User1, &p.User2, &p.User3};
            static const char* const keys[] = {"Callsign", "Operator", "Name", "QTH", "Locator", "State", "County", "IOTA",
                                               "WFF", "Trcvr", "Antenna", "Power", "User1", "User2", "User3"};
            for (size_t i = 0; i < std::size(keys); ++i)
                *texts[i] = profileIni->ReadString(p.Profile, QLatin1String(keys[i]), QString());
            p.UseGPS = profileIni->ReadBool(p.Profile, QStringLiteral("UseGPS"), false);
        }
    }
    std::vector<TLogModeToADIFMode> logToADIF;
    std::vector<TADIFModeToLogMode> adifToLog;
    std::vector<TExtProgModeToLogmode> extProg;
    QHash<QString, QString> modeOfSubMode;
    if (userDataBase) {
        TZrQuery q(*userDataBase);
        q.SetSQL(QStringLiteral("SELECT LogMode, LogSubMode, ADIFMode, ADIFSubMode FROM LogModesToADIFModes ORDER BY LogMode, Id"));
        q.Exec();
        while (q.Next())
            logToADIF.push_back({q.Value(0).toString(), q.Value(1).toString(), q.Value(2).toString(), q.Value(3).toString()});
        q.SetSQL(QStringLiteral("SELECT ADIFMode, ADIFSubMode, LogMode, LogSubMode FROM ADIFModesToLogModes ORDER BY ADIFMode, Id"));
        q.Exec();
        // The ADIF side is kept as ANSI bytes, because ADIFModeToLogMode converts its arguments
        // the same way before comparing.
        while (q.Next())
            adifToLog.push_back(
                {StringToAnsi(q.Value(0).toString()), StringToAnsi(q.Value(1).toString()), q.Value(2).toString(), q.Value(3).toString()});
        q.SetSQL(QStringLiteral("SELECT ExtProgMode, LogMode, LogSubMode FROM ExtProgModesToLogModes ORDER BY ExtProgMode, Id"));
        q.Exec();
        while (q.Next())
            extProg.push_back({q.Value(0).toString(), q.Value(1).toString(), q.Value(2).toString()});
        q.SetSQL(QStringLiteral("SELECT SubMode, Mode FROM SubModes ORDER BY Id"));
        q.Exec();
        while (q.Next()) {
            // Trimmed and upper-cased exactly as ModeOfSubMode treats its argument; the two must
            // stay alike or look-ups miss. For a repeated submode the row with the lowest Id wins.
            const QString subMode = q.Value(0).toString().trimmed().toUpper();
            if (!subMode.isEmpty() && !modeOfSubMode.contains(subMode))
                modeOfSubMode.insert(subMode, q.Value(1).toString().trimmed());
        }
    }
    // Built before the locks are taken, because it scans the mode list for each name and would
    // otherwise hold up the look-ups.
    std::shared_ptr<const TNameSets> sets = MakeNameSets(bands, modes);
    // All read: swap the new tables in, each under its own lock.
    std::scoped_lock lock(GBandLock, GModeLock, GExtProgLock);
    // The swaps leave the old rows in the local vectors. These were declared before the lock, so
    // they are destroyed after it is released.
    GBands.swap(bands);
    GProfiles.swap(profiles);
    GModes.swap(modes);
    // Stored while the locks are held, so two loads at the same time cannot leave the tables of
    // one beside the name sets of the other.
    NameSetsSlot().Store(std::move(sets));
    if (userDataBase) {
        GLogToADIF.swap(logToADIF);
        GADIFToLog.swap(adifToLog);
        GExtProg.swap(extProg);
        GModeOfSubMode.swap(modeOfSubMode);
    }
}

// A database name without a slash is looked for in the Log folder under `dataFolder`; one with a
// slash in either direction is used as a path. The load gets neither user database nor profile
// ini, so the mode conversion maps stay as they are. Exceptions pass to the caller.
void LoadBandModeListsFromLog(const TZrIniFile& mainIni, const QString& dataFolder)
{
    QString name = mainIni.ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString()).trimmed();
    name.replace(u'\\', u'/');
    if (!name.contains(u'/'))
        name = JoinPath(dataFolder, QStringLiteral("Log/") + name);
    TZrConnection connection;
    connection.Open(name);
    LoadBandModeTables(connection, nullptr, nullptr);
}

// Returns a copy, so the caller can walk the rows without holding the lock and is not disturbed by
// a later load.
std::vector<TBand> BandTableCopy()
{
    std::lock_guard<std::mutex> lock(GBandLock);
    return GBands;
}

std::vector<TProfileForFreq> ProfileTableCopy()
{
    std::lock_guard<std::mutex> lock(GBandLock);
    return GProfiles;
}

// Each line gives band, ADIF name, low edge, high edge, mode and transceiver mode, in that order.
// The in-memory bands do not change until LoadBandModeTables runs.
bool RebuildBandsTableFromBandPlan(const QString& dataFolder, TZrConnection& logConnection)
{
    return RebuildFromFile(dataFolder, "BandPlan.txt", 6, logConnection, [&](const QStringList& f) {
        RecreateTable(logConnection, QStringLiteral("Bands"),
                      QStringLiteral("BandName FLOAT, BandADIF VARCHAR(10), LowFreq FLOAT, HighFreq FLOAT, Mode VARCHAR(15), "
                                     "Color INTEGER, Visible YESNO, Profile VARCHAR(255), TrxMode VARCHAR(15)"),
                      QStringLiteral("CREATE INDEX BandName ON Bands(BandName)\nCREATE INDEX BandADIF ON Bands(BandADIF)"));
        TZrQuery ins(logConnection);
        ins.SetSQL(QStringLiteral("INSERT INTO Bands (BandName, BandADIF, LowFreq, HighFreq, Mode, Color, Visible, Profile, TrxMode) "
                                  "VALUES (:BandName, :BandADIF, :LowFreq, :HighFreq, :Mode, :Color, True, '', :TrxMode)"));
        for (int i = 0; i + 5 < f.size(); i += 6) {
            bool okLow = false, okHigh = false;
            // Edges are stored in megahertz: "14070" becomes 14.07. Text such as "14070.5" or a
            // column heading fails the conversion, and the whole line is skipped.
            const int low = f[i + 2].trimmed().toInt(&okLow);
            const int high = f[i + 3].trimmed().toInt(&okHigh);
            if (!okLow || !okHigh)
                continue;  // edges are whole kilohertz
            bool ok = false;
            // Accepts a decimal comma, so "3,5" is read as 3.5. The copy is needed because replace
            // changes the string in place. A band that is not a number is stored as 0.
            const double band = QString(f[i]).replace(u',', u'.').trimmed().toDouble(&ok);
            ins.Bind({{QStringLiteral("BandName"), ok ? band : 0.0},
                      {QStringLiteral("BandADIF"), f[i + 1]},
                      {QStringLiteral("LowFreq"), low / 1000.0},
                      {QStringLiteral("HighFreq"), high / 1000.0},
                      {QStringLiteral("Mode"), f[i + 4]},
                      {QStringLiteral("Color"), GetModeColor(f[i + 4])},
                      {QStringLiteral("TrxMode"), f[i + 5]}});
            ins.Exec();
        }
    });
}

// Each line gives mode, group and default report. Rows go in by file order, so a mode placed
// earlier in the file takes precedence in the loose look-ups.
bool RebuildModesTableFromFile(const QString& dataFolder, TZrConnection& logConnection)
{
    return RebuildFromFile(dataFolder, "Modes.txt", 3, logConnection, [&](const QStringList& f) {
        RecreateTable(logConnection, QStringLiteral("Modes"),
                      QStringLiteral("Mode VARCHAR(15), ModeDXCC VARCHAR(15), Report VARCHAR(10), Visible YESNO"),
                      QStringLiteral("CREATE INDEX Mode ON Modes(Mode)\nCREATE INDEX ModeDXCC ON Modes(ModeDXCC)"));
        TZrQuery ins(logConnection);
        ins.SetSQL(QStringLiteral("INSERT INTO Modes (Mode, ModeDXCC, Report, Visible) VALUES (:Mode, :ModeDXCC, :Report, True)"));
        for (int i = 0; i + 2 < f.size(); i += 3) {
            ins.Bind({{QStringLiteral("Mode"), f[i]}, {QStringLiteral("ModeDXCC"), f[i + 1]}, {QStringLiteral("Report"), f[i + 2]}});
            ins.Exec();
        }
    });
}

bool RebuildSubModesTableFromFile(const QString& dataFolder, TZrConnection& userDataBase)
{
    return RebuildFromFile(dataFolder, "SubModes.txt", 2, userDataBase, [&](const QStringList& f) {
        // The old rows are deleted inside the transaction, so a failing insert brings them back
        // with the rollback. The table itself stays, unlike in the two rebuilds above.
        userDataBase.Execute(QStringLiteral("DELETE FROM SubModes"));
        TZrQuery ins(userDataBase);
        ins.SetSQL(QStringLiteral("INSERT INTO SubModes (SubMode, Mode) VALUES (:SubMode, :Mode)"));
        for (int i = 0; i + 1 < f.size(); i += 2) {
            ins.Bind({{QStringLiteral("SubMode"), f[i].trimmed()}, {QStringLiteral("Mode"), f[i + 1].trimmed()}});
            ins.Exec();
        }
    });
}

// One of the two files is enough; the result is false when neither can be opened. Rows are added
// to those already in the table. Unlike RebuildFromFile, a database failure reaches the caller as
// an exception and no message is shown here.
bool FillExtProgModesFromFiles(const QString& folder, TZrConnection& db)
{
    bool modesFound = false, subModesFound = false;
    const QStringList modes = ReadFields(JoinPath(folder, QStringLiteral("DATA/Modes.txt")), 3, modesFound);
    const QStringList subModes = ReadFields(JoinPath(folder, QStringLiteral("DATA/SubModes.txt")), 2, subModesFound);
    if (!modesFound && !subModesFound)
        return false;
    try {
        db.BeginTrans();
        TZrQuery ins(db);
        ins.SetSQL(QStringLiteral("INSERT INTO ExtProgModesToLogModes (ExtProgMode, LogMode, LogSubMode) "
                                  "VALUES (:ExtProgMode, :LogMode, :LogSubMode)"));
        // Pairs with an empty program mode or log mode are left out, since they could not give a
        // usable conversion.
        auto add = [&](const QString& programMode, const QString& mode, const QString& subMode) {
            if (programMode.isEmpty() || mode.isEmpty())
                return;
            ins.Bind({{QStringLiteral("ExtProgMode"), programMode}, {QStringLiteral("LogMode"), mode},
                      {QStringLiteral("LogSubMode"), subMode}});
            ins.Exec();
        };
        // Modes first: the first row of a name is the one looked up.
        for (int i = 0; i + 2 < modes.size(); i += 3)
            add(modes[i].trimmed(), modes[i].trimmed(), QString());
        // A submode line is entered under its own name: "USB;SSB" gives program mode USB, log mode
        // SSB and log submode USB.
        for (int i = 0; i + 1 < subModes.size(); i += 2)
            add(subModes[i].trimmed(), subModes[i + 1].trimmed(), subModes[i].trimmed());
        db.CommitTrans();
        return true;
    } catch (const std::exception&) {
        if (db.InTransaction())
            db.RollbackTrans();
        throw;
    }
}

// --- Band look-ups -------------------------------------------------------------------

bool IsRadioFrequencyHz(double hz)
{
    // The finite test turns away NaN and infinity. Both 0 and the limit itself are outside the
    // range.
    return std::isfinite(hz) && hz > 0 && hz < RadioFrequencyLimitHz;
}

// A result of 0 means that no segment holds the frequency.
double GetBandFromFreq(double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    const TBand* b = SegmentOf(f);
    return b ? b->BandName : 0;
}

int32_t GetBandColorFromFreq(double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    const TBand* b = SegmentOf(f);
    return b ? b->Color : 0;
}

QString GetADIFBandFromFreq(double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    const TBand* b = SegmentOf(f);
    return b ? b->ADIFBandName : QString();
}

// Falls back to the band with the nearest nominal value when no segment holds the frequency. Since
// the distance must be below f, bands at twice f or more are not taken: 14.5 outside the plan
// finds band 14 at distance 0.5, but 5 does not find band 14 at distance 9. On equal distances the
// earlier row stays.
QString GetBandNameFromFreq(double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    if (const TBand* b = SegmentOf(f))
        return b->ADIFBandName;
    const TBand* nearest = nullptr;
    double best = f;  // only distances below f itself count
    for (const TBand& b : GBands) {
        const double d = std::fabs(b.BandName - f);
        if (d < best) {
            best = d;
            nearest = &b;
        }
    }
    return nearest ? nearest->ADIFBandName : QString();
}

// Compares doubles for equality, so the argument should be a band value taken from the table, such
// as a result of GetBandFromFreq, and not a frequency.
QString GetADIFBandFromBand(double band)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    for (const TBand& b : GBands)
        if (b.BandName == band)
            return b.ADIFBandName;
    return {};
}

double GetBandFromADIFBand(const QString& adifBand)
{
    // Just the argument is upper-cased, so "20m" finds a row stored as 20M; the table's names are
    // compared as they are.
    const QString upper = adifBand.toUpper();
    std::lock_guard<std::mutex> lock(GBandLock);
    for (const TBand& b : GBands)
        if (b.ADIFBandName == upper)
            return b.BandName;
    return 0;
}

// Case counts here, unlike in GetBandFromADIFBand: with 20M in the plan, "20m" is not accepted.
bool IsADIFBand(const QString& name) { return TNameSetsRead(NameSetsSlot())->ADIFBands.contains(name); }

// Spans all segments of the band whatever their mode: 14.0 to 14.07 for CW and 14.07 to 14.35 for
// USB give 14.0 and 14.35. An unknown band sets both edges to 0.
void GetBandEdges(const QString& adifBand, double& low, double& high)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    bool any = false;
    for (const TBand& b : GBands)
        if (b.ADIFBandName == adifBand) {
            // The first matching segment overwrites the caller's values instead of being compared
            // with them, because they may be uninitialised, as they are in GetBandEdgesHz.
            low = any ? std::min(low, b.Low) : b.Low;
            high = any ? std::max(high, b.High) : b.High;
            any = true;
        }
    if (!any)
        low = high = 0;
}

void GetBandEdgesHz(const QString& adifBand, uint64_t& lowHz, uint64_t& highHz)
{
    double low, high;
    GetBandEdges(adifBand, low, high);
    // Rounding comes before the cast, which would cut off the fraction: a product that lands just
    // under a whole number of hertz would otherwise end up 1 Hz too low.
    lowHz = uint64_t(std::nearbyint(low * 1000000.0));  // halves to even
    highHz = uint64_t(std::nearbyint(high * 1000000.0));
}

// Rows of a band are sorted by low edge, so the first match is the lowest segment of that mode. An
// empty argument or no match gives 0.
double GetBandLowFreq(const QString& adifBand, const QString& mode)
{
    if (adifBand.isEmpty() || mode.isEmpty())
        return 0;
    std::lock_guard<std::mutex> lock(GBandLock);
    for (const TBand& b : GBands)
        if (b.ADIFBandName == adifBand && b.Mode == mode)
            return b.Low;
    return 0;
}

uint32_t GetTrxModeFromFreq(const QString& mode, double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    return TrxModeFromFreqLocked(mode, f);
}

// Takes mode and transceiver mode from the segment at f, then fits the mode to the allowed list.
// If the segment says RTTY and the list is SSB, FT8 with FT8 in the DIGITAL group, FT8 is chosen
// and the segment's transceiver mode stays. If no group matches, the first allowed mode is taken
// with the transceiver mode of its own segment at f, or 1.
void GetModeDataFromFreq(QString& mode, uint32_t& trxMode, const QStringList* allowedModes, double f)
{
    try {
        std::lock_guard<std::mutex> lock(GBandLock);
        mode.clear();
        trxMode = 1;
        if (const TBand* b = SegmentOf(f)) {
            mode = b->Mode;
            trxMode = b->TrxMode;
        }
        // A missing or empty list means that every mode is allowed, so the segment's values stand.
        if (!allowedModes || allowedModes->isEmpty() || allowedModes->contains(mode))
            return;
        bool tookFirst = true;
        QString chosen = allowedModes->first();
        // With a single allowed mode there is nothing to choose between, so the group comparison
        // is skipped and the transceiver mode is looked up for that mode.
        if (!mode.isEmpty() && allowedModes->size() > 1) {
            // Taken while the band lock is held, which follows the band-before-mode order.
            // GetModeGroup must not be called inside, because it may lock this non-recursive mutex
            // again.
            std::lock_guard<std::mutex> modeLock(GModeLock);
            const QString group = ModeGroupLocked(mode);
            for (const QString& m : *allowedModes)
                if (ModeGroupLocked(m) == group) {
                    chosen = m;
                    tookFirst = false;
                    break;
                }
        }
        mode = chosen;
        if (tookFirst)
            trxMode = TrxModeFromFreqLocked(chosen, f);
    } catch (const std::exception&) {
        // The locks belong to the try block and are already released here, so other threads are
        // not held up while the message is open.
        MSG(QStringLiteral("Error GetModeDataFromFreq!"), QStringLiteral("Error GetModeDataFromFreq!"), MB_OK, true);
    }
}

// Uses the same edge rule as Holds, and the first matching range wins. The index refers to the
// current table and may mean another profile, or none, after the next load.
int GetProfileIndexForFreq(double f)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    for (size_t i = 0; i < GProfiles.size(); ++i) {
        const TProfileForFreq& p = GProfiles[i];
        if ((p.Low <= f && f < p.High) || f == p.BandName)
            return int(i);
    }
    return -1;
}

bool GetProfileForFreq(int index, TProfileForFreq& profile)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    // The index is checked again under the lock, since a load may have shortened the table after
    // GetProfileIndexForFreq returned it. When the result is false, `profile` is left alone.
    if (index < 0 || index >= int(GProfiles.size()))
        return false;
    profile = GProfiles[index];
    return true;
}

// --- Mode look-ups ---------------------------------------------------------------------

QString GetModeGroup(const QString& mode)
{
    {
        // Listed mode names are answered from the published sets without the mode lock. Other
        // text, such as "FT8-X", falls through to the scan below, where it matches a listed FT8
        // because it contains that name.
        const TNameSetsRead sets(NameSetsSlot());
        auto it = sets->GroupOfMode.constFind(mode);
        if (it != sets->GroupOfMode.constEnd())
            return *it;
    }
    std::lock_guard<std::mutex> lock(GModeLock);
    return ModeGroupLocked(mode);
}

QString GetDefaultReport(const QString& mode)
{
    if (mode.isEmpty() || mode == u"???")
        return QStringLiteral("599");
    std::lock_guard<std::mutex> lock(GModeLock);
    const TMode* m = MatchingMode(mode);
    return m ? m->Report : QStringLiteral("599");
}

// With `exact`, the name must equal a mode, or also a group when `asGroup` is set, and the hashed
// sets answer. Otherwise a mode name may contain the text or be contained in it, so "FT" is known
// when FT8 is listed; groups are still compared in full.
bool IsKnownMode(const QString& mode, bool asGroup, bool exact)
{
    if (exact) {
        const TNameSetsRead sets(NameSetsSlot());
        return (asGroup && sets->ModeGroups.contains(mode)) || sets->ModeNames.contains(mode);
    }
    std::lock_guard<std::mutex> lock(GModeLock);
    for (const TMode& m : GModes) {
        if (asGroup && m.ModeDXCC == mode)
            return true;
        if (exact && m.ModeName == mode)
            return true;
        if (!exact && !m.ModeName.isEmpty() && !mode.isEmpty() && (m.ModeName.contains(mode) || mode.contains(m.ModeName)))
            return true;
    }
    return false;
}

// The two forms differ in their separators: quoted names are joined by commas for use in SQL,
// while plain names are each followed by a line feed, including the last. The group is compared
// with ModeDXCC as stored.
QString GetModeGroupModeList(const QString& group, bool quoted)
{
    std::lock_guard<std::mutex> lock(GModeLock);
    QStringList items;
    QString out;
    for (const TMode& m : GModes)
        if (m.ModeDXCC == group) {
            if (quoted)
                items << QuotedSQLText(m.ModeName.toUpper());
            else
                out += m.ModeName.toUpper() + u'\n';
        }
    return quoted ? items.join(u',') : out;
}

QString GetModesOfModeGroup(const QString& group, const QString& separator, bool quoted)
{
    std::lock_guard<std::mutex> lock(GModeLock);
    QString out;
    for (const TMode& m : GModes)
        if (m.ModeDXCC == group) {
            const QString item = Quoted(m.ModeName, quoted) + separator;
            if (!out.contains(item))
                out += item;
        }
    // Removes the separator after the last item; on an empty result chop does nothing.
    out.chop(separator.size());
    return out;
}

QString ConvertModeByType(const QString& mode, TModeType type, bool quoted)
{
    switch (type) {
    case TModeType::mtLog:
        return Quoted(mode, quoted);
    case TModeType::mtDXCC:
        return Quoted(GetModeGroup(mode), quoted);
    // Here `mode` holds a group name, and the result is a list of modes instead of a single one.
    case TModeType::mtLogModeFromDXCCMode:
        return GetModeGroupModeList(mode, quoted);
    }
    return mode;
}

namespace {

// `lock` must be the mutex that guards `table`; the table is passed by reference and first read
// after locking. `text` runs under that lock and must not take it again. With `clear` false,
// values already in the list are not added a second time.
template <class T, class F>
void FillDistinct(QStringList& list, bool clear, std::mutex& lock, const std::vector<T>& table, F text)
{
    if (clear)
        list.clear();
    std::lock_guard<std::mutex> guard(lock);
    for (const T& row : table) {
        const QString s = text(row);
        if (!list.contains(s))
            list << s;
    }
}

}  // namespace

void FillADIFBandList(QStringList& list, bool clear)
{
    FillDistinct(list, clear, GBandLock, GBands, [](const TBand& b) { return b.ADIFBandName; });
}

// The number is written in the default locale, so 3.5 may appear as "3,5". Fifteen significant
// digits keep binary rounding noise out of the text.
void FillBandNameList(QStringList& list, bool clear)
{
    FillDistinct(list, clear, GBandLock, GBands, [](const TBand& b) { return QLocale().toString(b.BandName, 'g', 15).trimmed(); });
}

void FillModeList(QStringList& list, bool clear)
{
    FillDistinct(list, clear, GModeLock, GModes, [](const TMode& m) { return m.ModeName; });
}

// The groups are fixed and do not depend on the loaded modes. They are appended without a check
// for duplicates.
void FillModeGroupList(QStringList& list, bool clear)
{
    if (clear)
        list.clear();
    list << QStringLiteral("CW") << QStringLiteral("PHONE") << QStringLiteral("DIGITAL");
}

// Both mode and submode must match a row exactly. Without one the log values pass through
// unchanged, so the outputs are set in either case.
void LogModeToADIFMode(const QString& logMode, const QString& logSubMode, QString& adifMode, QString& adifSubMode)
{
    std::lock_guard<std::mutex> lock(GModeLock);
    for (const TLogModeToADIFMode& r : GLogToADIF)
        if (r.LogMode == logMode && r.LogSubMode == logSubMode) {
            adifMode = r.ADIFMode;
            adifSubMode = r.ADIFSubMode;
            return;
        }
    adifMode = logMode;
    adifSubMode = logSubMode;
}

// The outputs are written only on a match, so after false the caller still has its earlier values.
bool ADIFModeToLogMode(const QString& adifMode, const QString& adifSubMode, QString& logMode, QString& logSubMode)
{
    const QByteArray mode = StringToAnsi(adifMode), subMode = StringToAnsi(adifSubMode);
    std::lock_guard<std::mutex> lock(GModeLock);
    for (const TADIFModeToLogMode& r : GADIFToLog)
        if (r.ADIFMode == mode && r.ADIFSubMode == subMode) {
            logMode = r.LogMode;
            logSubMode = r.LogSubMode;
            return true;
        }
    return false;
}

// A row in the program mode table takes precedence over the submode list. If "usb" has no row
// there but SubModes places USB under SSB, the result is SSB with submode USB.
bool ProgramModeToLogMode(const QString& programMode, QString& logMode, QString& logSubMode)
{
    if (ExtProgModeToLogMode(programMode, logMode, logSubMode))
        return true;
    const QString mode = ModeOfSubMode(programMode);
    if (mode.isEmpty())
        return false;
    logMode = mode;
    logSubMode = programMode.trimmed().toUpper();
    return true;
}

// Gives an empty string for an unknown submode. It takes the outside-program lock itself, so a
// caller must not hold that lock.
QString ModeOfSubMode(const QString& subMode)
{
    const QString key = subMode.trimmed().toUpper();
    std::lock_guard<std::mutex> lock(GExtProgLock);
    return GModeOfSubMode.value(key);
}

// Covers senders that put a submode in the mode field: if the conversion table has no row and
// SubModes places FT4 under MFSK, mode FT4 without a submode becomes MFSK with submode FT4. A
// submode that was given is kept as it is.
bool ADIFModeOrSubModeToLogMode(const QString& adifMode, const QString& adifSubMode, QString& logMode,
                                QString& logSubMode)
{
    if (ADIFModeToLogMode(adifMode, adifSubMode, logMode, logSubMode))
        return true;
    const QString mode = ModeOfSubMode(adifMode);
    if (mode.isEmpty())
        return false;
    logMode = mode;
    logSubMode = adifSubMode.isEmpty() ? adifMode.trimmed().toUpper() : adifSubMode;
    return true;
}

// A mode that matches no listed mode is tried as a submode, and the group of its parent mode is
// returned. Each step takes and releases its own lock, so no two are held together.
QString GetLogModeGroup(const QString& mode)
{
    const QString group = GetModeGroup(mode);
    if (!group.isEmpty())
        return group;
    const QString of = ModeOfSubMode(mode);
    return of.isEmpty() ? QString() : GetModeGroup(of);
}

// The program's name is compared exactly, including case. If it has several rows, the one with the
// lowest Id is used, because the load sorts them that way.
bool ExtProgModeToLogMode(const QString& extProgMode, QString& logMode, QString& logSubMode)
{
    std::lock_guard<std::mutex> lock(GExtProgLock);
    for (const TExtProgModeToLogmode& r : GExtProg)
        if (r.ExtProgMode == extProgMode) {
            logMode = r.LogMode;
            logSubMode = r.LogSubMode;
            return true;
        }
    return false;
}

// Names are matched exactly and other modes share one default colour.
// RebuildBandsTableFromBandPlan stores these values in the Color column, so a change here reaches
// existing tables when they are rebuilt.
int32_t GetModeColor(const QString& mode)
{
    static const std::pair<const char*, int32_t> colors[] = {
        {"CW", 0x00FEFDD6}, {"SSB", 0x00C6FDFC}, {"RTTY", 0x00D2FFD8}, {"FT8", 0x00FFCDE4}, {"FT4", 0x00FFD1FF},
    };
    for (const auto& [name, color] : colors)
        if (mode == QLatin1String(name))
            return color;
    return 0x00CEC8D4;
}

// --- Last frequency --------------------------------------------------------------------

void SaveLastFreqForBand(const QString& mode, uint64_t freqHz)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    if (freqHz == GLastFreqHz && mode == GLastMode)
        return;
    // Remembered even when nothing is written below, so a repeated frequency outside the plan also
    // ends at the check above.
    GLastFreqHz = freqHz;
    GLastMode = mode;
    const double mhz = freqHz / 1000000.0;
    // The segment supplies the ini section: 14074000 Hz becomes 14.074 and is filed under the ADIF
    // name of the band holding it. Outside the plan there is no section to write to.
    const TBand* b = SegmentOf(mhz);
    if (!b || !GLastFreqIni)
        return;
    GLastFreqIni->WriteFloat(b->ADIFBandName, QStringLiteral("LastFreq"), mhz);
    GLastFreqIni->WriteString(b->ADIFBandName, QStringLiteral("LastMode"), mode);
}

// Gives 0 and an empty mode when nothing is stored for the band. With `lowEdge`, a missing
// frequency is replaced by the band's low edge, which is again 0 for an unknown band; the mode is
// not filled in.
void GetLastFreqMode(const QString& adifBand, uint64_t& freqHz, QString& mode, bool lowEdge)
{
    {
        // The inner block releases the band lock before GetBandEdgesHz is called, which takes the
        // same non-recursive lock.
        std::lock_guard<std::mutex> lock(GBandLock);
        const double mhz = GLastFreqIni ? GLastFreqIni->ReadFloat(adifBand, QStringLiteral("LastFreq"), 0) : 0;
        freqHz = mhz > 0 ? uint64_t(std::nearbyint(mhz * 1000000.0)) : 0;
        mode = GLastFreqIni ? GLastFreqIni->ReadString(adifBand, QStringLiteral("LastMode"), QString()) : QString();
    }
    if (freqHz == 0 && lowEdge) {
        uint64_t high;
        GetBandEdgesHz(adifBand, freqHz, high);
    }
}

// The value is written as given; the limits are applied when it is read.
void WriteHerzInPoint(const QString& section, uint64_t value, const QString& prefix)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    if (GLastFreqIni)
        GLastFreqIni->WriteUInt64(section, prefix + QStringLiteral("_HerzInPoint"), value);
}

uint64_t ReadHerzInPoint(const QString& section, const QString& prefix)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    const uint64_t v = GLastFreqIni ? GLastFreqIni->ReadUInt64(section, prefix + QStringLiteral("_HerzInPoint"), 100, false) : 100;
    // Keeps hand-edited or old values usable: a stored 5 is returned as 10 and 20000 as 5000.
    // Without a file the result is 100.
    return std::clamp<uint64_t>(v, 10, 5000);
}

// The value is returned without limits, and without an ini file it is `defaultValue`.
uint64_t ReadLastFreqValue(const QString& section, const QString& ident, uint64_t defaultValue)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    return GLastFreqIni ? GLastFreqIni->ReadUInt64(section, ident, defaultValue, false) : defaultValue;
}

void WriteLastFreqValue(const QString& section, const QString& ident, uint64_t value)
{
    std::lock_guard<std::mutex> lock(GBandLock);
    if (GLastFreqIni)
        GLastFreqIni->WriteUInt64(section, ident, value);
}

// One decimal is always shown, with a point in every locale: 14074000 gives "14074.0".
QString FreqHzToKHzStr(uint64_t freqHz) { return QString::number(freqHz / 1000.0, 'f', 1); }

// Rounds to `decimals` places first and then prints without trailing zeros: 3.456 with 2 decimals
// becomes 346 / 100 and prints "3.46", while 14.0 prints "14". The 'g' format changes to exponent
// notation when the number needs more than 15 digits before the point.
QString FloatToPointStr(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;  // halves away from zero
    return QString::number(rounded, 'g', 15);
}
