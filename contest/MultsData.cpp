/*
 * Holds the open contest's modes, bands and multipliers, and answers whether a multiplier value is
 * new on a band and mode. The plug-in's declarations go through Build, which numbers the modes and
 * bands and makes a worked table for each multiplier at the same index. IsNewMult and AddWkdMult
 * share one lookup and one reading of the stored columns, so the question and the recording cannot
 * disagree. Access is guarded by ContestMonitor(), which is taken again inside nested calls such
 * as Build to Clear. Message boxes and combo boxes are handled after it is released.
 */
#include "MultsData.h"
#include "ContestMonitor.h"
#include "ContestPluginHost.h"
#include "contest_plugins/ContestPluginLibrary.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/ZrTable.h"
#include <QComboBox>
#include <QFile>
#include <QMutexLocker>
#include <QRecursiveMutex>

using namespace ZrTbl;

namespace {

const QString kMultField = QStringLiteral("Mult");
const QString kBandsField = QStringLiteral("Bands");

// The kind selects the columns: 3 gives one column per mode holding band bits, 2 one column per
// mode holding 0 or 1, 1 a single Bands column, and 0 just Mult.
bool hasModeColumns(uint16_t kind) { return (kind & 2) != 0; }
bool hasBandsColumn(uint16_t kind) { return !hasModeColumns(kind) && (kind & 1) != 0; }

bool isBlankMult(const QString& value)
{
    const QString t = value.trimmed();
    return t.isEmpty() || t == QLatin1String("-");
}

// The worked table of a multiplier: Mult, then the columns of its kind.
void defineWorkedTable(TZrTable& table, const TMults& mult, const std::vector<TModeContest>& modes)
{
    // The table is closed and emptied before its fields are replaced; the sort field is named
    // last, once the new columns are active.
    table.SetActive(false);
    table.EmptyTable();
    table.Fields().ClearFields();
    // The width must stay equal to the cut made in StoredMultValue, or lookups would use another
    // text than the row holds.
    table.Fields().AddField(kMultField, vftString, ContestMultFieldSize);
    if (hasModeColumns(mult.MultType)) {
        for (const TModeContest& m : modes)
            table.Fields().AddField(m.ModeName, vftInteger, 0);
    } else if (hasBandsColumn(mult.MultType)) {
        table.Fields().AddField(kBandsField, vftInteger, 0);
    }
    table.SetSortOptions(TZrSortOption::vsoInsertInOrder);
    table.SetActive(true);
    table.SetSortFields(kMultField);
}

// A loaded table is usable when it has every column its kind needs.
bool hasWorkedColumns(const TZrTable& table, const TMults& mult, const std::vector<TModeContest>& modes)
{
    // Columns are sought by name, so extra ones do not disqualify a file. A mode renamed in the
    // plug-in does, because its column is then missing.
    if (!table.FieldByName(kMultField))
        return false;
    if (hasModeColumns(mult.MultType)) {
        for (const TModeContest& m : modes)
            if (!table.FieldByName(m.ModeName))
                return false;
    } else if (hasBandsColumn(mult.MultType) && !table.FieldByName(kBandsField)) {
        return false;
    }
    return true;
}

QString multFileName(const QString& folder, const TMults& mult)
{
    return JoinPath(folder, mult.MultName + QStringLiteral(".kvr"));
}

// The pointer leads into the Band vector: hold the monitor while using it, and do not keep it past
// Clear or Build. The name must match in case too.
const TBandContest* findBand(const QString& name)
{
    for (const TBandContest& b : ContestCfg().Band)
        if (b.BandName.compare(name, Qt::CaseSensitive) == 0)
            return &b;
    return nullptr;
}

// Same matching and same pointer lifetime as findBand, for the Mode vector.
const TModeContest* findMode(const QString& name)
{
    for (const TModeContest& m : ContestCfg().Mode)
        if (m.ModeName.compare(name, Qt::CaseSensitive) == 0)
            return &m;
    return nullptr;
}

// The worked table of a multiplier when the value, band and mode can count.
TZrTable* workedTable(const QString& value, int multIndex, const QString& bandName, const QString& modeName,
                      const TBandContest*& band, const TModeContest*& mode)
{
    if (isBlankMult(value))
        return nullptr;
    mode = findMode(modeName);
    band = findBand(bandName);
    if (!mode || !band)
        return nullptr;
    TContestCfg& cfg = ContestCfg();
    // Both vectors are checked because the callers go on to read Mults at the same index as the
    // table returned here.
    if (multIndex < 0 || multIndex >= int(cfg.Mults.size()) || multIndex >= int(cfg.WkdMults.size()) ||
        !cfg.WkdMults[size_t(multIndex)])
        return nullptr;
    return cfg.WkdMults[size_t(multIndex)].get();
}

// Whether a worked column's value holds the band (or, for a column kept
// per mode only, any value but 0 means worked): the one reading of both
// the question and the recording.
bool workedThere(uint16_t kind, int32_t worked, uint16_t bandMask)
{
    // With kind 1 or 3 the value is a set of band bits. A value of 5 means the first and third
    // bands are worked: 5 & 4 is not 0, while 5 & 2 is 0, so the second band is still open.
    if (hasModeColumns(kind) && !(kind & 1))
        return worked != 0;
    return (worked & bandMask) != 0;
}

// Throws instead of returning null, so a missing column ends in the callers' catch blocks and not
// in a null access.
TZrField* requiredField(const TZrTable& table, const QString& name)
{
    TZrField* f = table.FieldByName(name);
    if (!f)
        throw EZrException(QStringLiteral("Field not found: ") + name);
    return f;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares TZrTable,
// and destroying the unique_ptr members needs the complete type.
TContestCfg::TContestCfg() = default;
TContestCfg::~TContestCfg() = default;

TContestCfg& ContestCfg()
{
    static TContestCfg cfg;
    return cfg;
}

QStringList ContestMultNames()
{
    QMutexLocker guard(&ContestMonitor());
    QStringList names;
    for (const TMults& m : ContestCfg().Mults)
        names << m.MultName;
    return names;
}

// The cut counts bytes after the conversion. Two values that agree in their first 20 bytes
// therefore become one multiplier.
QString StoredMultValue(const QString& value)
{
    return AnsiToString(StringToAnsi(value).left(ContestMultFieldSize));
}

bool TContestCfg::Build(const QString& contestName, const QString& userExchange, const QStringList& modes,
                        const QStringList& bands, const std::vector<TMults>& mults, QString& error)
{
    QMutexLocker guard(&ContestMonitor());
    Clear();
    ContestName = contestName;
    UserExchange = userExchange;
    // Tested before any list is filled, so a refusal leaves no bands or tables behind. A 17th band
    // would get 1u << 16, which becomes 0 in the 16-bit mask and could never be marked as worked.
    if (bands.size() > ContestMaxBands) {
        error = QStringLiteral("The contest declares %1 bands; at most %2 bands can be told apart.")
                    .arg(bands.size())
                    .arg(ContestMaxBands);
        return false;
    }
    for (int i = 0; i < modes.size(); ++i)
        Mode.push_back({modes[i], uint16_t(i)});
    // The mask is the bit at the band's position: 1 for the first band, 2 for the second, 4 for
    // the third, up to 32768 for the sixteenth.
    for (int i = 0; i < bands.size(); ++i)
        Band.push_back({bands[i], uint16_t(1u << i), uint16_t(i)});
    Mults = mults;
    // Mode must be complete by now, since the tables take their columns from it. One push per
    // multiplier keeps WkdMults parallel to Mults.
    for (const TMults& m : Mults) {
        auto table = std::make_unique<TZrTable>();
        defineWorkedTable(*table, m, Mode);
        WkdMults.push_back(std::move(table));
    }
    return true;
}

// Destroys the worked tables, so a table, band or mode pointer obtained earlier is invalid
// afterwards.
void TContestCfg::Clear()
{
    QMutexLocker guard(&ContestMonitor());
    Mults.clear();
    WkdMults.clear();
    Mode.clear();
    Band.clear();
}

// Gives the name back when the contest has the band, else a null string.
QString TContestCfg::CheckBand(const QString& bandName) const
{
    QMutexLocker guard(&ContestMonitor());
    return findBand(bandName) ? bandName : QString();
}

QString TContestCfg::CheckMode(const QString& modeName) const
{
    QMutexLocker guard(&ContestMonitor());
    return findMode(modeName) ? modeName : QString();
}

void TContestCfg::RestoreMults(const QString& folder)
{
    // Failed files are collected here and shown after the block, so that no message box waits for
    // the user while the monitor is held.
    QStringList failed;
    {
        QMutexLocker guard(&ContestMonitor());
        for (size_t i = 0; i < Mults.size() && i < WkdMults.size(); ++i) {
            TZrTable& table = *WkdMults[i];
            defineWorkedTable(table, Mults[i], Mode);
            const QString file = multFileName(folder, Mults[i]);
            const int loaded = table.LoadFromFile(file);
            // A result of 1 with all needed columns is accepted. A 0 starts the multiplier empty
            // without a message; any other result, or a 1 with columns missing, is reported as
            // well.
            if (loaded == 1 && hasWorkedColumns(table, Mults[i], Mode)) {
                table.SetSortOptions(TZrSortOption::vsoInsertInOrder);
                table.SetActive(true);
                table.SetSortFields(kMultField);
                continue;
            }
            // Not there, damaged, or of other columns: the multiplier starts empty.
            defineWorkedTable(table, Mults[i], Mode);
            if (loaded != 0)
                failed << file;
        }
    }
    for (const QString& file : failed)
        MSG(QStringLiteral("Can not load mult table: \r\n") + file, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

QStringList TContestCfg::SaveMults(const QString& folder) const
{
    QMutexLocker guard(&ContestMonitor());
    QStringList failed;
    for (size_t i = 0; i < Mults.size() && i < WkdMults.size(); ++i) {
        const TZrTable& table = *WkdMults[i];
        // A multiplier with nothing worked writes no file and is not counted as a failure.
        if (table.RecordCount() == 0)
            continue;
        const QString file = multFileName(folder, Mults[i]);
        // SaveToFile is not const: it writes the table's own bytes only.
        if (!const_cast<TZrTable&>(table).SaveToFile(file))
            failed << file;
    }
    return failed;
}

bool BuildContestCfgFromPlugin(TContestPluginHost& plugin, const QString& userExchange,
                               const std::function<void(const QStringList& modes)>& modesDeclared, QString& error)
{
    // The plug-in is questioned before Build takes the monitor, so this function does not hold it
    // during these calls.
    const QString name = plugin.ContestName();
    const QStringList modes = SplitKavroList(plugin.GetModesName(true));
    if (modesDeclared)
        modesDeclared(modes);
    const QStringList bands = SplitKavroList(plugin.GetBandsName(true));
    std::vector<TMults> mults;
    const int count = plugin.GetMultsCount(true);
    for (int i = 0; i < count; ++i) {
        TMults m;
        // One call delivers both parts: the name through the second argument and the kind as the
        // result, of which the low 16 bits are kept.
        m.MultType = uint16_t(plugin.GetMultsName(i, m.MultName, true) & 0xFFFF);
        for (const QString& item : SplitKavroList(plugin.GetMultsList(i, true)))
            m.MultsList << item.trimmed();
        mults.push_back(std::move(m));
    }
    return ContestCfg().Build(name, userExchange, modes, bands, mults, error);
}

void FillBandComboBox(QComboBox* box)
{
    if (!box)
        return;
    // Names are copied under the monitor and the box is filled after its release, because changing
    // a combo box emits signals whose handlers would otherwise run with the monitor held.
    QStringList names;
    {
        QMutexLocker guard(&ContestMonitor());
        for (const TBandContest& b : ContestCfg().Band)
            names << b.BandName;
    }
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// Follows the same copy-then-fill order as FillBandComboBox; without modes the box is left with no
// selection.
void FillModeComboBox(QComboBox* box)
{
    if (!box)
        return;
    QStringList names;
    {
        QMutexLocker guard(&ContestMonitor());
        for (const TModeContest& m : ContestCfg().Mode)
            names << m.ModeName;
    }
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

// Valid masks run from 1 to 32768, so -1 cannot be mistaken for one. Test for it before using the
// result as bits, since -1 has all of them set.
int GetContestBandMask(const QString& bandName)
{
    QMutexLocker guard(&ContestMonitor());
    const TBandContest* b = findBand(bandName);
    return b ? b->BandMask : -1;
}

// Numbers start at 0, so 0 is the first band and not a failure.
int GetContestBandNumber(const QString& bandName)
{
    QMutexLocker guard(&ContestMonitor());
    const TBandContest* b = findBand(bandName);
    return b ? b->BandNumber : -1;
}

int GetContestModeNumber(const QString& modeName)
{
    QMutexLocker guard(&ContestMonitor());
    const TModeContest* m = findMode(modeName);
    return m ? m->ModeNumber : -1;
}

// False does not always mean worked: a blank value, an unknown band or mode, or an index out of
// range gives it too.
bool IsNewMult(const QString& value, int multIndex, const QString& bandName, const QString& modeName)
{
    QMutexLocker guard(&ContestMonitor());
    const TBandContest* band = nullptr;
    const TModeContest* mode = nullptr;
    TZrTable* table = workedTable(value, multIndex, bandName, modeName, band, mode);
    if (!table)
        return false;
    try {
        if (!table->Find(kMultField, {StoredMultValue(value)}, true))
            return true;
        const uint16_t kind = ContestCfg().Mults[size_t(multIndex)].MultType;
        // A once-only multiplier is worked everywhere as soon as its row exists, so no column is
        // read.
        if (!(kind & 3))
            return false;
        const int32_t worked = requiredField(*table, hasModeColumns(kind) ? mode->ModeName : kBandsField)->AsInteger();
        return !workedThere(kind, worked, band->BandMask);
    } catch (const std::exception&) {
        // A table without its columns counts nothing as new.
        return false;
    }
}

int AddWkdMult(const QString& value, int multIndex, const QString& bandName, const QString& modeName)
{
    QString failure;
    {
        QMutexLocker guard(&ContestMonitor());
        const TBandContest* band = nullptr;
        const TModeContest* mode = nullptr;
        TZrTable* table = workedTable(value, multIndex, bandName, modeName, band, mode);
        if (!table)
            return 0;
        try {
            const QString stored = StoredMultValue(value);
            const uint16_t kind = ContestCfg().Mults[size_t(multIndex)].MultType;
            // A value seen for the first time gets a row with every column at 0; the common code
            // below then marks the band or mode.
            if (!table->Find(kMultField, {stored}, true)) {
                table->Insert();
                for (int f = 0; f < table->Fields().Count(); ++f) {
                    TZrField* field = table->Fields()[f];
                    if (field->FieldName() == kMultField)
                        field->SetAsString(stored);
                    else
                        field->SetAsInteger(0);
                }
                table->Post(TZrSortOption::vsoInsertInOrder);
                // The row is looked up again after posting, so that the column below is read and
                // edited on that row. For kind 0 the row itself is the whole record, and the work
                // ends here.
                if (!table->Find(kMultField, {stored}, true))
                    throw EZrException(QStringLiteral("The new row is not found"));
                if (!(kind & 3))
                    return 1;
            } else if (!(kind & 3)) {
                return 0;
            }
            TZrField* column = requiredField(*table, hasModeColumns(kind) ? mode->ModeName : kBandsField);
            const int32_t worked = column->AsInteger();
            if (workedThere(kind, worked, band->BandMask))
                return 0;
            // A per-mode column just becomes 1; otherwise the band's bit is added to those
            // present. With the first band worked (1), recording the third (4) stores 5.
            const int32_t next = hasModeColumns(kind) && !(kind & 1) ? 1 : worked | band->BandMask;
            table->Edit();
            column->SetAsInteger(next);
            table->Post(TZrSortOption::vsoInsertInOrder);
            return 1;
        } catch (const std::exception&) {
            // An insert or edit left open by the exception is cancelled, so the next operation
            // does not find the table in the middle of a change.
            if (table->State() == vtsInsert || table->State() == vtsEdit)
                table->Cancel();
            failure = value + QStringLiteral(", MultNum=") + QString::number(multIndex) + QLatin1Char(' ') +
                      bandName + QLatin1Char(' ') + modeName;
        }
    }
    // Reached just from the catch block, since the other paths have returned; the monitor is
    // already released.
    MSG(failure, QStringLiteral("Error AddWkdMult!"), MB_OK | MB_ICONERROR);
    return 0;
}
