/*
 * Builds small contests in the shared ContestCfg(), feeds QSOs into a score table and checks the
 * text that BuildScoreText and the score window make of it. A test builds the contest first,
 * because CreateScoreTable takes the multiplier columns from the current configuration.
 * AddToScoreTable then adds one QSO to the row of its band and mode, with its points and one count
 * per multiplier. The score expected is total points times total multipliers. One test takes the
 * table through its file and back, another drives the window through fake tuning and focus hooks.
 */
#include "contest/ContestDataModule.h"
#include "contest/ContestScoreForm.h"
#include "contest/MultsData.h"
#include "controls/EditZr.h"
#include "Utils/db/ZrTable.h"
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void scoreBuildContest(const QStringList& multNames)
{
    std::vector<TMults> mults;
    for (const QString& n : multNames)
        mults.push_back({n, {}, 1});
    QString error;
    // A failed ASSERT in a helper returns from the helper alone, so the calling test would run on
    // with whatever configuration is left.
    ASSERT_TRUE(ContestCfg().Build(QStringLiteral("Test"), QString(), {QStringLiteral("CW"), QStringLiteral("SSB")},
                                   {QStringLiteral("20M"), QStringLiteral("40M")}, mults, error));
}

QStringList scoreTexts(const std::vector<TScoreLine>& lines)
{
    QStringList texts;
    for (const TScoreLine& l : lines)
        texts << l.Text;
    return texts;
}

class ContestScoreTest : public ::testing::Test {
protected:
    // The configuration and the module pointer are global and outlive a test. The pointer is
    // cleared while Module still exists, since gtest destroys the fixture after TearDown.
    void TearDown() override
    {
        SetContestDataModule(nullptr);
        ContestCfg().Clear();
    }
    TContestDataModule Module;
};

TEST_F(ContestScoreTest, EmptyTableShowsZeroQSO)
{
    scoreBuildContest({QStringLiteral("Country")});
    Module.CreateScoreTable(QString());
    EXPECT_EQ(scoreTexts(BuildScoreText(*Module.StatisticTable(), {QStringLiteral("Country")}, QString())),
              QStringList{QStringLiteral("0 QSO")});
    // A row whose QSO count is 0 shows nothing either.
    TZrTable& t = *Module.StatisticTable();
    t.Insert();
    t.FieldByName(QStringLiteral("BandMode"))->SetAsString(QStringLiteral("20M CW"));
    t.FieldByName(QStringLiteral("QSO"))->SetAsInteger(0);
    t.Post();
    EXPECT_EQ(scoreTexts(BuildScoreText(t, {QStringLiteral("Country")}, QString())), QStringList{QStringLiteral("0 QSO")});
}

TEST_F(ContestScoreTest, ExactTextWithTotalsAndScore)
{
    scoreBuildContest({QStringLiteral("Country")});
    Module.CreateScoreTable(QString());
    // The 40M QSO goes in first, yet its row is expected below 20M: row order does not follow the
    // order of entry.
    Module.AddToScoreTable(QStringLiteral("40M"), QStringLiteral("CW"), 1, {1});
    Module.AddToScoreTable(QStringLiteral("20M"), QStringLiteral("CW"), 3, {1});
    Module.AddToScoreTable(QStringLiteral("20M"), QStringLiteral("CW"), 3, {1});
    const std::vector<TScoreLine> lines =
        BuildScoreText(*Module.StatisticTable(), {QStringLiteral("Country")}, QStringLiteral("40M CW"));
    // The two 20M QSOs give 3 + 3 = 6 points and 1 + 1 = 2 multipliers. With 40M the totals are 7
    // and 3, so the score is 7 * 3 = 21. Numbers align right under their heading, with two spaces
    // after each column.
    EXPECT_EQ(scoreTexts(lines), (QStringList{
                                     QStringLiteral("        QSO  Pts  Country  "),
                                     QStringLiteral("20M CW    2    6        2  "),
                                     QStringLiteral("40M CW    1    1        1  "),
                                     QStringLiteral("Total     3    7        3  "),
                                     QStringLiteral("Score: 21 points"),
                                 }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Kind, TScoreLine::Header);
    EXPECT_EQ(lines[1].Kind, TScoreLine::Row);
    // This row is the active one because its BandMode text equals the last argument, "40M CW".
    EXPECT_EQ(lines[2].Kind, TScoreLine::ActiveRow);
    EXPECT_EQ(lines[3].Kind, TScoreLine::Total);
    EXPECT_EQ(lines[4].Kind, TScoreLine::Score);
}

TEST_F(ContestScoreTest, NoMultipliersAndWideTotals)
{
    scoreBuildContest({});
    Module.CreateScoreTable(QString());
    // Totals of four digits must widen the QSO and Pts columns beyond their three-letter headings.
    // With no multiplier the product is 2000 * 0, hence a score of 0.
    for (int i = 0; i < 1000; ++i)
        Module.AddToScoreTable(QStringLiteral("20M"), QStringLiteral("SSB"), 2, {});
    EXPECT_EQ(scoreTexts(BuildScoreText(*Module.StatisticTable(), {}, QString())),
              (QStringList{
                  QStringLiteral("          QSO   Pts  "),
                  QStringLiteral("20M SSB  1000  2000  "),
                  QStringLiteral("Total    1000  2000  "),
                  QStringLiteral("Score: 0 points"),
              }));
}

TEST_F(ContestScoreTest, SaveLoadAndRemake)
{
    QTemporaryDir dir;
    const QString file = ScoreTableFileName(dir.path());
    EXPECT_TRUE(file.endsWith(QStringLiteral("/StatisticTable.kvr")));
    scoreBuildContest({QStringLiteral("WAZ"), QStringLiteral("Country")});
    Module.CreateScoreTable(file);  // no file yet: a new table
    // Saving an empty table counts as success although no file appears.
    EXPECT_TRUE(Module.SaveScoreTable(file));
    EXPECT_FALSE(QFile::exists(file));  // no rows, nothing written
    Module.AddToScoreTable(QStringLiteral("20M"), QStringLiteral("SSB"), 3, {1, 1});
    ASSERT_TRUE(Module.SaveScoreTable(file));
    // A second module starts with no rows of its own, so the 3 * (1 + 1) = 6 points below can only
    // come from the file.
    TContestDataModule other;
    other.CreateScoreTable(file);
    const QStringList names{QStringLiteral("WAZ"), QStringLiteral("Country")};
    EXPECT_EQ(scoreTexts(BuildScoreText(*other.StatisticTable(), names, QString())).last(),
              QStringLiteral("Score: 6 points"));
    other.RemakeScoreTable(file);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(other.StatisticTable()->RecordCount(), 0);
    // A file of another contest's columns is not taken.
    scoreBuildContest({QStringLiteral("Zone")});
    // Module still holds the table made for WAZ and Country, so this writes the old columns while
    // the configuration already asks for Zone.
    ASSERT_TRUE(Module.SaveScoreTable(file));
    other.CreateScoreTable(file);
    EXPECT_EQ(other.StatisticTable()->RecordCount(), 0);
    EXPECT_NE(other.StatisticTable()->FieldByName(QStringLiteral("Zone")), nullptr);
}

TEST_F(ContestScoreTest, WindowShowsTheTableAndTunesFromARow)
{
    scoreBuildContest({QStringLiteral("Country")});
    Module.CreateScoreTable(QString());
    Module.AddToScoreTable(QStringLiteral("20M"), QStringLiteral("CW"), 3, {1});
    SetContestDataModule(&Module);
    QStringList journal;
    ContestScoreHooks().TuneToBandMode = [&](const QString& band, const QString& mode) { journal << band + "/" + mode; };
    ContestScoreHooks().FocusContestCall = [&] { journal << QStringLiteral("focus"); };
    {
        TContestScoreForm form;
        EXPECT_EQ(ContestScoreForm(), &form);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Score"));
        form.UpdateScoreTable();
        // Memo lines count from 0: header, row, totals, score.
        EXPECT_EQ(form.ScoreMemo->GetStrings(1), QStringLiteral("20M CW    1    3        1  "));
        EXPECT_EQ(form.ScoreMemo->GetStrings(3), QStringLiteral("Score: 3 points"));
        for (int line : {0, 1, 2}) {  // header, row, totals
            form.ScoreMemo->SetCaretXY(CaretCoord(0, line));
            form.ScoreMemoClick();
        }
        // The three clicks all give the focus back to the call field, but the row in the middle
        // tunes first.
        EXPECT_EQ(journal, (QStringList{QStringLiteral("focus"), QStringLiteral("20M/CW"), QStringLiteral("focus"),
                                        QStringLiteral("focus")}));
        const int size = form.ScoreMemo->Font().pointSize();
        ASSERT_EQ(size, 10);
        form.StepFont(1);
        EXPECT_EQ(form.ScoreMemo->Font().pointSize(), 11);
        for (int i = 0; i < 10; ++i)
            form.StepFont(1);
        EXPECT_EQ(form.ScoreMemo->Font().pointSize(), 20);  // the end of the list
    }
    EXPECT_EQ(ContestScoreForm(), nullptr);
    // The hooks hold a reference to the local journal, so they must not outlive this test.
    ContestScoreHooks() = {};
}

}  // namespace
