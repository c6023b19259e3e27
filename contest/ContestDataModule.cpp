/*
 * Keeps the running score of a contest in a table with one record per band and mode, and turns
 * that table into the text lines of the score window. CreateScoreTable or RemakeScoreTable has to
 * run before AddToScoreTable has an effect. Logged QSOs are then added to the record of their band
 * and mode, and SaveScoreTable writes the result to disk. BuildScoreText works apart from the
 * module on a table handed to it. The multiplier columns follow ContestMultNames(), so the list of
 * names ties creating, loading and counting together.
 */
#include "ContestDataModule.h"
#include "MultsData.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/db/ZrTable.h"
#include <QFile>
#include <QRecursiveMutex>

using namespace ZrTbl;

namespace {

// These names are looked up in loaded score files too. After renaming one, CreateScoreTable would
// reject existing files and start from an empty score.
const QString kBandModeField = QStringLiteral("BandMode");
const QString kQSOField = QStringLiteral("QSO");
const QString kPointsField = QStringLiteral("Points");

// True when the three fixed columns and one column per multiplier name are present. Further
// columns in the table do not matter, and neither field types nor column order are checked.
bool hasScoreColumns(const TZrTable& table, const QStringList& multNames)
{
    for (const QString& name : QStringList{kBandModeField, kQSOField, kPointsField} + multNames)
        if (!table.FieldByName(name))
            return false;
    return true;
}

// A plain reference without ownership. The module's destructor clears it, so the score window does
// not keep a dangling pointer.
TContestDataModule* gModule = nullptr;

}  // namespace

QString ScoreTableFileName(const QString& contestFolder)
{
    return JoinPath(contestFolder, QStringLiteral("StatisticTable.kvr"));
}

TContestDataModule* ContestDataModule() { return gModule; }
void SetContestDataModule(TContestDataModule* module) { gModule = module; }

TContestDataModule::TContestDataModule() = default;

// The check matters when another module has been registered in the meantime: destroying the older
// one must leave the newer reference in place.
TContestDataModule::~TContestDataModule()
{
    if (gModule == this)
        gModule = nullptr;
}

// Builds the table in memory without touching a file. The columns are defined before the table is
// activated and the sort field is set last; CreateScoreTable uses the same closing steps for a
// loaded table.
void TContestDataModule::DefineEmptyTable()
{
    FStatisticTable = std::make_unique<TZrTable>();
    TZrTable& t = *FStatisticTable;
    t.Fields().AddField(kBandModeField, vftString, 30);
    t.Fields().AddField(kQSOField, vftInteger, 0);
    t.Fields().AddField(kPointsField, vftInteger, 0);
    for (const QString& name : ContestMultNames())
        t.Fields().AddField(name, vftInteger, 0);
    t.SetSortOptions(TZrSortOption::vsoInsertInOrder);
    t.SetActive(true);
    t.SetSortFields(kBandModeField);
}

// The old table is released first, so a pointer taken earlier from StatisticTable() is invalid
// after this call, whichever way the new table comes about.
void TContestDataModule::CreateScoreTable(const QString& tableName)
{
    FStatisticTable.reset();
    if (!tableName.isEmpty() && QFile::exists(tableName)) {
        auto loaded = std::make_unique<TZrTable>();
        // Loading goes into a separate table that becomes the member only after both tests pass. A
        // file saved with other multipliers lacks a needed column and is dropped here, which leads
        // to the empty table below.
        if (loaded->LoadFromFile(tableName) == 1 && hasScoreColumns(*loaded, ContestMultNames())) {
            loaded->SetSortOptions(TZrSortOption::vsoInsertInOrder);
            loaded->SetActive(true);
            loaded->SetSortFields(kBandModeField);
            FStatisticTable = std::move(loaded);
            return;
        }
    }
    // No file, or one that is not this contest's score table: the score
    // starts anew (a recalculation rebuilds it from the log).
    DefineEmptyTable();
}

void TContestDataModule::RemakeScoreTable(const QString& tableName)
{
    if (!tableName.isEmpty() && QFile::exists(tableName))
        QFile::remove(tableName);
    // The empty name skips the load branch, so the score starts at zero even if the old file could
    // not be removed.
    CreateScoreTable(QString());
}

// Does nothing while no table exists. Otherwise it updates the record of this band and mode or
// inserts the first one, and both branches end in the same Post.
void TContestDataModule::AddToScoreTable(const QString& band, const QString& mode, int points,
                                         const std::vector<int>& mults)
{
    if (!FStatisticTable)
        return;
    TZrTable& t = *FStatisticTable;
    // Band "20" and mode "CW" give "20 CW". BuildScoreText compares its activeBandMode with this
    // exact text, so the two forms must stay the same.
    const QString key = band + QLatin1Char(' ') + mode;
    const QStringList names = ContestMultNames();
    if (t.Find(kBandModeField, {key}, true)) {
        t.Edit();
        t.FieldByName(kQSOField)->SetAsInteger(t.FieldByName(kQSOField)->AsInteger() + 1);
        t.FieldByName(kPointsField)->SetAsInteger(t.FieldByName(kPointsField)->AsInteger() + points);
        // Stops at the shorter of the two lists: with three names and two entries the third column
        // keeps its value, and surplus entries are ignored.
        for (size_t k = 0; k < mults.size() && k < size_t(names.size()); ++k) {
            TZrField* f = t.FieldByName(names[int(k)]);
            f->SetAsInteger(f->AsInteger() + mults[k]);
        }
    } else {
        t.Insert();
        t.FieldByName(kBandModeField)->SetAsString(key);
        t.FieldByName(kQSOField)->SetAsInteger(1);
        t.FieldByName(kPointsField)->SetAsInteger(points);
        // Runs over the names rather than over mults, so a new record gets a number in each
        // multiplier column, 0 where mults has no entry.
        for (int k = 0; k < names.size(); ++k)
            t.FieldByName(names[k])->SetAsInteger(size_t(k) < mults.size() ? mults[size_t(k)] : 0);
    }
    t.Post(TZrSortOption::vsoInsertInOrder);
}

// An absent or empty table counts as success and writes nothing, so a file already stored under
// that name stays as it is.
bool TContestDataModule::SaveScoreTable(const QString& tableName) const
{
    if (!FStatisticTable || FStatisticTable->RecordCount() == 0)
        return true;
    return FStatisticTable->SaveToFile(tableName);
}

// Works in two passes: the first collects rows, totals and column widths, the second formats. The
// widths must be final before the first line is built, or the columns would not line up.
std::vector<TScoreLine> BuildScoreText(const TZrTable& constTable, const QStringList& multNames,
                                       const QString& activeBandMode)
{
    // Reading moves the current record; the caller's table is only read.
    TZrTable& table = const_cast<TZrTable&>(constTable);
    struct TRow {
        QString BandMode;
        int64_t QSO, Points;
        std::vector<int64_t> Mults;
    };
    std::vector<TRow> rows;
    // The starting width 3 is the length of the headings "QSO" and "Pts"; the multiplier columns
    // start at the length of their names.
    int bandModeWidth = 0, qsoWidth = 3, pointsWidth = 3;
    std::vector<int> multWidths;
    for (const QString& name : multNames)
        multWidths.push_back(int(name.size()));
    int64_t qsoTotal = 0, pointsTotal = 0;
    std::vector<int64_t> multTotals(size_t(multNames.size()), 0);
    // Measures the running total, which for non-negative values is at least as wide as the rows
    // above it. Rows of 980 and 45 QSOs total 1025, so the column becomes 4 wide.
    auto grow = [](int& width, int64_t total) { width = std::max(width, int(QString::number(total).size())); };

    TZrField* bandModeField = table.FieldByName(kBandModeField);
    TZrField* qsoField = table.FieldByName(kQSOField);
    TZrField* pointsField = table.FieldByName(kPointsField);
    std::vector<TZrField*> multFields;
    for (const QString& name : multNames)
        multFields.push_back(table.FieldByName(name));
    if (table.Active() && bandModeField && qsoField && pointsField) {
        for (table.First(); !table.Eof(); table.Next()) {
            TRow row{bandModeField->AsString(), qsoField->AsInteger(), pointsField->AsInteger(), {}};
            // A skipped record adds nothing to the points and multiplier totals either.
            if (row.QSO <= 0)
                continue;
            bandModeWidth = std::max(bandModeWidth, int(row.BandMode.size()));
            qsoTotal += row.QSO;
            pointsTotal += row.Points;
            grow(qsoWidth, qsoTotal);
            grow(pointsWidth, pointsTotal);
            for (size_t k = 0; k < multFields.size(); ++k) {
                // A multiplier without a column in this table counts as 0, which keeps row.Mults
                // as long as multWidths.
                row.Mults.push_back(multFields[k] ? multFields[k]->AsInteger() : 0);
                multTotals[k] += row.Mults.back();
                grow(multWidths[k], multTotals[k]);
            }
            rows.push_back(std::move(row));
        }
    }
    // Keys made by AddToScoreTable contain at least the space, so width 0 means that no row was
    // counted. An inactive table or a missing fixed column ends here as well.
    if (bandModeWidth == 0)
        return {{QStringLiteral("0 QSO"), TScoreLine::Empty}};

    const QString gap = QStringLiteral("  ");
    auto right = [&](const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' ')) + gap; };
    auto numbers = [&](int64_t qso, int64_t points, const std::vector<int64_t>& mults) {
        QString s = right(QString::number(qso), qsoWidth) + right(QString::number(points), pointsWidth);
        for (size_t k = 0; k < mults.size(); ++k)
            s += right(QString::number(mults[k]), multWidths[k]);
        return s;
    };
    std::vector<TScoreLine> lines;
    QString header = QString(bandModeWidth, QLatin1Char(' ')) + gap + right(QStringLiteral("QSO"), qsoWidth) +
                     right(QStringLiteral("Pts"), pointsWidth);
    for (int k = 0; k < multNames.size(); ++k)
        header += right(multNames[k], multWidths[size_t(k)]);
    lines.push_back({header, TScoreLine::Header});
    for (const TRow& row : rows)
        lines.push_back({row.BandMode.leftJustified(bandModeWidth, QLatin1Char(' ')) + gap +
                             numbers(row.QSO, row.Points, row.Mults),
                         row.BandMode == activeBandMode ? TScoreLine::ActiveRow : TScoreLine::Row});
    lines.push_back({QStringLiteral("Total").leftJustified(bandModeWidth, QLatin1Char(' ')) + gap +
                         numbers(qsoTotal, pointsTotal, multTotals),
                     TScoreLine::Total});
    // The multiplier kinds are summed before multiplying: 120 points with totals of 10 and 5 give
    // 120 x 15 = 1800. Without a multiplier the score is 0.
    int64_t multSum = 0;
    for (int64_t m : multTotals)
        multSum += m;
    lines.push_back({QStringLiteral("Score: ") + QString::number(pointsTotal * multSum) + QStringLiteral(" points"),
                     TScoreLine::Score});
    return lines;
}
