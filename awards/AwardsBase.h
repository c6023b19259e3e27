#pragma once
// The awards database (Awards/AwardsBase.mdb): the list of awards, each
// award's own table of counted values, the criteria fields and their
// candidate values, the match and visibility rules, the confirmation kinds,
// and the award text file.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TZrConnection;
class TDataBaseModule;

// One row of AwardsList.
struct TAwardDef {
    QString AwardName;
    QString FirstField;
    QString SecondField;  // empty: one criteria
    QString ThridField;   // empty: no third criteria
    bool FirstFieldVisible = true;
    bool SecondFieldVisible = true;
    int CriteriaCount() const { return FirstField.isEmpty() ? 0 : SecondField.isEmpty() ? 1 : ThridField.isEmpty() ? 2 : 3; }
};

// One counted value combination; unused criteria are empty text.
struct TAwardRow {
    QString FirstCriteria;
    QString SecondCriteria;
    QString ThridCriteria;
    bool operator==(const TAwardRow&) const = default;
};

// --- Criteria fields, match and visibility rules ---------------------------

// The field choices of each level (1 to 3), in the order the editor offers them.
const QStringList& AwardFieldChoices(int level);

// How a first criteria's value matches the log: equality (text compared
// without ASCII case), the integer value of the text ("07" matches 7), or
// the first four or two characters of the log's WWLoc.
enum class TAwardMatch { amEqual, amInteger, amLeft4, amLeft2 };
TAwardMatch AwardFirstMatch(const QString& firstField);
// The log column a criteria field reads (BigWWLoc reads WWLoc).
QString AwardLogColumn(const QString& field);

// The visibility table: the number of criteria columns shown
// (VisibleCountFieldsParam) for `criteriaCount` criteria; `firstVisible`
// becomes what the award window uses (false when three criteria hide the
// second, true for one criteria).
int AwardVisibleCount(int criteriaCount, bool secondVisible, bool& firstVisible);

// --- Confirmation kinds ------------------------------------------------------

// The sixteen check boxes of the award window, in their order. Box i (0 to
// 5) sets sent flag i; every box i sets received flag i. So the sent order
// is P L E C H R and the received order P L E C H V U11 ... U20.
struct TConfirmationKind {
    const char* CheckBox;       // "Paper", ..., "Verified/Request", "User11" ...
    const char* Kind;
    const char* SentField;      // log field, nullptr when the kind has none
    const char* SentLetter;     // letter of a sent status
    const char* ReceivedField;  // log field
    const char* ReceivedLetter;
};
constexpr int AwardSentFlagCount = 6;
constexpr int AwardReceivedFlagCount = 16;
const TConfirmationKind* ConfirmationKinds();  // AwardReceivedFlagCount entries

// --- Candidate values --------------------------------------------------------

// The first level's candidates of a field: Country (main prefixes, deleted
// countries included, sorted), P150C (sorted), WAZ "01".."40", ITU
// "01".."80", IOTA (the reference database, through `module`; none without
// it), WWLoc (AA00 ... RR99), BigWWLoc (AA ... RR); empty for the fields
// the user types.
QStringList AwardFirstCandidates(const QString& field, TDataBaseModule* module);
// State for each used first value (FirstCriteria = country, value in
// SecondCriteria); County for each used (country, state), value in
// ThridCriteria. Values are bound, never put into the text.
std::vector<TAwardRow> AwardStateCandidates(TDataBaseModule& module, const QStringList& countries);
std::vector<TAwardRow> AwardCountyCandidates(TDataBaseModule& module, const std::vector<TAwardRow>& states);
// The candidate list's column title of a field.
QString AwardCandidateTitle(const QString& field);

// A third value of one character gets a leading "0" when the first value
// is a district-numbered country (UA, UA9, UA2, R1FJ, UR, UN, UK).
void PadDistrictNumber(TAwardRow& row);

// --- The database ------------------------------------------------------------

// Awards/AwardsBase.mdb of the data folder (StationHooks().DataFolder when set).
QString AwardsBaseFileName();

class TAwardsBase {
public:
    // Opens the file; when it is missing it is made with AwardsList and the
    // awards DXCC (Country: the main prefixes of the loaded country tables,
    // deleted countries included; free when none are loaded), WAZ (01-40)
    // and ITU (01-80). Throws EZrException when the file cannot be opened.
    explicit TAwardsBase(const QString& filePath);
    ~TAwardsBase();
    TAwardsBase(const TAwardsBase&) = delete;
    TAwardsBase& operator=(const TAwardsBase&) = delete;

    const QString& FileName() const { return FFileName; }
    TZrConnection& Connection() { return *FConnection; }

    // "SELECT DISTINCT AwardName FROM AwardsList ORDER BY AwardName".
    QStringList AwardNames();
    // The award's list row; false when there is none.
    bool ReadAward(const QString& awardName, TAwardDef& def);
    // The rows of the award's table in key order, as stored.
    std::vector<TAwardRow> ReadAwardRows(const QString& awardName);
    int64_t AwardRowCount(const QString& awardName);
    // Replaces the award (list rows, table, its rows) in one transaction: a
    // failure keeps the old award whole. Throws EZrException, also for a
    // name CheckAwardName refuses.
    void StoreAward(const TAwardDef& def, const std::vector<TAwardRow>& rows);
    // Removes the award's list rows and table in one transaction.
    void DeleteAward(const QString& awardName);
    // Throws EZrException when the name cannot be an award's table: not a
    // valid Jet name, reserved by the engine (sqlite_...), or, without case,
    // the name of a table of the file that is no award (AwardsList).
    void CheckAwardName(const QString& awardName);

private:
    void CreateListTable();
    void CreateStarterAwards();
    QString FFileName;
    std::unique_ptr<TZrConnection> FConnection;
};

// The same reads on any connection to an awards database (the crosstab
// uses its own).
bool ReadAwardDef(TZrConnection& connection, const QString& awardName, TAwardDef& def);
std::vector<TAwardRow> ReadAwardRowsOn(TZrConnection& connection, const QString& awardName);

// The award text file (ANSI code page, CR LF): line 1 the used field names
// joined by ";", then one line per value combination. Reading trims lines,
// drops empty ones, takes at most three items a line and names the award
// after the file (no folder, no extension); FirstFieldVisible is true only
// without a third field name, SecondFieldVisible true. Throws EZrException
// when the file cannot be read or names no field.
void ReadAwardTextFile(const QString& filePath, TAwardDef& def, std::vector<TAwardRow>& rows);
void WriteAwardTextFile(const QString& filePath, const TAwardDef& def, const std::vector<TAwardRow>& rows);
