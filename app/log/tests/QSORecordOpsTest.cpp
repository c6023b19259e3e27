/*
 * Checks the confirmation settings, the flag update by key and the contest table against small
 * fixed inputs. The settings are process-wide, so the first test steps through them in order and
 * ends on the defaults; the second works on a log with two QSOs, and the third needs no database.
 */
#include "app/log/LogFields.h"
#include "app/log/QSORecordOps.h"
#include "WorkedTestSupport.h"
#include "Utils/settings/ZrIniFile.h"

TEST(QSLStatusSettings, CountedFieldsAndAllOffCountsAsAllOn)
{
    QTemporaryDir dir;
    // No such file exists in the new folder, so the first read yields the defaults.
    TZrIniFile ini(dir.filePath("kavro.ini"));
    ReadQSLStatusSettings(ini);
    EXPECT_EQ(CountedReceivedQSLFields(), QStringList({"QSLR"}));
    EXPECT_EQ(CountedSentQSLFields(), QStringList({"QSLS"}));
    ini.WriteBool("QSLStatus", "PaperQSLR", false);
    ini.WriteBool("QSLStatus", "LoTWQSLR", true);
    ini.WriteBool("QSLStatus", "PaperQSLS", false);
    ReadQSLStatusSettings(ini);
    EXPECT_EQ(CountedReceivedQSLFields(), QStringList({"LoTWR"}));
    EXPECT_EQ(CountedSentQSLFields(), SentQSLFields());  // every sent key off: all count
    // QSLR is true but switched off at this point, and LoTWR, the one received field that counts,
    // is false. On the sent side all fields count, so eQSLS is enough.
    const QVariantMap row{{"QSLR", true}, {"LoTWR", false}, {"eQSLS", true}};
    auto field = [&](const QString& n) { return row.value(n); };
    EXPECT_FALSE(GetReseiveQSLStatus(field));
    EXPECT_TRUE(GetSentQSLStatus(field));
    // Back on the defaults both answers turn round: QSLR counts again, while QSLS, now the only
    // sent field, is missing from the row.
    SetQSLStatusSettings(TQSLStatusSettings());
    EXPECT_TRUE(GetReseiveQSLStatus(field));
    EXPECT_FALSE(GetSentQSLStatus(field));
}

TEST(QSORecordOps, SetFieldForKeyFieldIsOneBoundUpdate)
{
    // The name check in SetFieldForKeyField looks fields up in this table.
    InitLogFieldTable();
    TWorkedLog log;
    log.Open();
    log.Qso("DL1ABC", "DL", "20M", "CW", WorkedDay(2021, 1, 1));
    log.Qso("F5XYZ", "F", "20M", "CW", WorkedDay(2021, 1, 2));
    const qint64 second = log.C().ExecuteScalar("SELECT KeyField FROM Main WHERE Call = 'F5XYZ'").toLongLong();
    EXPECT_TRUE(SetFieldForKeyField(log.C(), "Main", second, "eQSLS"));
    EXPECT_EQ(log.Rows("eQSLS <> 0"), 1);
    EXPECT_EQ(log.Rows("eQSLS <> 0 AND Call = 'F5XYZ'"), 1);
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", 999999, "ClublogS"));  // no such QSO: nothing changes
    EXPECT_EQ(log.Rows("ClublogS <> 0"), 0);
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", second, "Call"));  // not a Boolean field
    // A name carrying a piece of SQL matches no field exactly, so no statement is run.
    EXPECT_FALSE(SetFieldForKeyField(log.C(), "Main", second, "eQSLS = -1, Call"));
    EXPECT_EQ(log.Rows("Call = 'F5XYZ'"), 1);
}

TEST(QSORecordOps, ReceivedContestNumberTable)
{
    // Hits stand beside near misses: "SV" fits the two-character rule and "SVX" does not, and
    // "ARRL 10M" takes KH6 but not DL.
    struct Case {
        const char *Contest, *Country, *Nr, *State, *County, *ITU;
    } cases[] = {
        {"RDA Contest", "UA", "MA12", "MA", "12", ""},
        {"RDA Contest", "UA", "MA1", "", "", ""},
        {"Russian DX Contest", "UA9", "SV", "SV", "", ""},
        {"Russian DX Contest", "UA9", "SVX", "", "", ""},
        {"ARRL 10M", "DL", "MA", "", "", ""},
        {"ARRL 10M", "KH6", "HI", "HI", "", ""},
        {"CQ WW 160m (CW)", "VE", "ON", "ON", "", ""},
        {"IARU HF Championship", "DL", "28", "", "", "28"},
        {"IARU HF Championship", "DL", "DARC", "", "", ""},
        {"LZ DX Contest", "LZ", "BU", "BU", "", ""},
        {"LZ DX Contest", "DL", "28", "", "", "28"},
        {"PACC Contest", "PA", "NH", "NH", "", ""},
        {"Ukrainian DX Contest", "UR", "KO", "KO", "", ""},
        {"Some Contest", "UA", "MA", "", "", ""},
        {"RDA Contest", "UA", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const TContestNrInfo r = DecodeReceiveContestNr(c.Contest, c.Country, c.Nr);
        // The contest and exchange are printed on a failure, as the loop goes on to the remaining
        // cases.
        EXPECT_EQ(r.State, c.State) << c.Contest << " " << c.Nr;
        EXPECT_EQ(r.County, c.County) << c.Contest << " " << c.Nr;
        EXPECT_EQ(r.ITU, c.ITU) << c.Contest << " " << c.Nr;
    }
}
