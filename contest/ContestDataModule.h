#pragma once
// The running score of the open contest: per band and mode the QSOs, their
// points and the new multipliers of each kind (StatisticTable.kvr in the
// contest's folder), and the text table the score window shows.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace ZrTbl {
class TZrTable;
}

// The score file of a contest folder: <folder>/StatisticTable.kvr.
QString ScoreTableFileName(const QString& contestFolder);

class TContestDataModule {
public:
    TContestDataModule();
    ~TContestDataModule();
    TContestDataModule(const TContestDataModule&) = delete;
    TContestDataModule& operator=(const TContestDataModule&) = delete;

    ZrTbl::TZrTable* StatisticTable() const { return FStatisticTable.get(); }

    // A new table: loaded from `tableName` when that file exists and holds a
    // score table of the open contest's multipliers, else empty with the
    // columns BandMode, QSO, Points and one per multiplier (ContestCfg()).
    void CreateScoreTable(const QString& tableName);
    // Deletes `tableName` when it exists and starts a new empty table.
    void RemakeScoreTable(const QString& tableName);
    // Adds one QSO: key band + " " + mode; `mults` one entry per multiplier,
    // 1 when the QSO was a new multiplier of that kind.
    void AddToScoreTable(const QString& band, const QString& mode, int points, const std::vector<int>& mults);
    // Writes the table when it has rows; false when that failed.
    bool SaveScoreTable(const QString& tableName) const;

private:
    void DefineEmptyTable();
    std::unique_ptr<ZrTbl::TZrTable> FStatisticTable;
};

// The program-wide reference the score window reads (the contest window's
// module); null while there is none.
TContestDataModule* ContestDataModule();
// Seam. Empty: no score module.
void SetContestDataModule(TContestDataModule* module);

// One line of the score text and how it is shown.
struct TScoreLine {
    enum TKind { Empty, Header, Row, ActiveRow, Total, Score };
    QString Text;
    TKind Kind = Row;
};
// The score text of a table: "0 QSO" without QSOs, else the header, one
// line per band and mode with QSOs (`activeBandMode` marked), the totals
// and "Score: <points x sum of multipliers> points".
std::vector<TScoreLine> BuildScoreText(const ZrTbl::TZrTable& table, const QStringList& multNames,
                                       const QString& activeBandMode);
