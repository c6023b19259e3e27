/*
 * Drives the CAT test window and the log file behind it, from opening to closing. Showing the
 * window starts a fresh log, WritetoTestTile appends to it from whichever thread calls, and
 * closing offers to save a copy before the log is deleted. There is one window and one log path
 * for the whole process, so the fixture frees the window after each test. A radio's data reaches
 * the window's labels through LogDataChange, and the last test checks the text blocks for the log
 * without a window.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/window/CATTestWindow.h"
#include "radio/drivers/CatEngine.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about the difference check QFile::exists.
QByteArray CATTestWindowRead(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct CATTestWindow : ::testing::Test {
    TRadioTestEnv Env;
    void TearDown() override { FreeTestCATForm(); }
};

TEST_F(CATTestWindow, TwoThreadsAppendWholePieces)
{
    const QString logFile = Env.Dir.path() + "/Debug/TotalTestCATFile.dat";
    ASSERT_TRUE(WriteTestFile(logFile, "old log"));
    EXPECT_FALSE(CATTestLogOpen());
    WritetoTestTile("no window: dropped");
    TTestCATForm* form = ShowTestCATForm();
    EXPECT_EQ(TestCATForm(), form);
    EXPECT_EQ(ShowTestCATForm(), form);  // at most one
    EXPECT_EQ(form->LogFileName(), logFile);
    EXPECT_FALSE(QFile::exists(logFile));  // the old log went with the new window
    ASSERT_TRUE(CATTestLogOpen());

    // Large pieces, so that unguarded appends would interleave.
    constexpr int pieces = 100;
    // A piece looks like "a17:aaa...a" and a newline. Its head names the writer and the running
    // number, and its body repeats the letter, so a foreign byte anywhere inside shows up.
    auto writer = [](char letter) {
        for (int i = 0; i < pieces; ++i)
            WritetoTestTile(QByteArray(1, letter) + QByteArray::number(i) + ":" + QByteArray(20000, letter) + "\n");
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    // Each of the 200 pieces ends in a newline, so the split gives 201 entries, the last one
    // empty.
    const QList<QByteArray> lines = CATTestWindowRead(logFile).split('\n');
    ASSERT_EQ(lines.size(), 2 * pieces + 1);
    // Holds the next number expected from each writer. The two threads may alternate in any way,
    // but the pieces of one thread must appear in the order it wrote them.
    int perLetter[2] = {0, 0};
    for (int i = 0; i < 2 * pieces; ++i) {
        const QByteArray& line = lines[i];
        ASSERT_FALSE(line.isEmpty());
        const char letter = line[0];
        const int colon = line.indexOf(':');
        ASSERT_GT(colon, 0) << i;
        // For "a17:" the colon is at index 3, so mid(1, 2) gives "17".
        EXPECT_EQ(line.mid(1, colon - 1).toInt(), perLetter[letter - 'a']++) << "in order, whole";
        EXPECT_EQ(line.mid(colon + 1), QByteArray(20000, letter)) << i;
    }
    EXPECT_EQ(perLetter[0], pieces);
    EXPECT_EQ(perLetter[1], pieces);

    // Closing offers the active radio's rig model; the saved copy is the log.
    QString suggested;
    const QString saved = Env.Dir.path() + "/saved.dat";
    ASSERT_TRUE(WriteTestFile(saved, "to be overwritten"));
    // Stands in for the file dialog: the returned path is where the log is copied, and an empty
    // string means cancelled.
    form->AskSaveFileName = [&](const QString& name) {
        suggested = name;
        return saved;
    };
    // Must be read before close(), which deletes the log.
    const QByteArray log = CATTestWindowRead(logFile);
    form->close();
    EXPECT_EQ(suggested, "None.dat");  // no radio pair: no rig model
    EXPECT_EQ(CATTestWindowRead(saved), log);
    // The window goes away through the event loop after close() has returned, so form must not be
    // used from here on.
    EXPECT_TRUE(ProcessEventsUntil([] { return TestCATForm() == nullptr; }));
    EXPECT_FALSE(CATTestLogOpen());
    EXPECT_FALSE(QFile::exists(logFile));  // the log is gone after close
    WritetoTestTile("after close");
    EXPECT_FALSE(QFile::exists(logFile));
}

TEST_F(CATTestWindow, CloseAsksOnlyForAWrittenLogAndCancelLosesIt)
{
    int asked = 0;
    TTestCATForm* form = ShowTestCATForm();
    form->AskSaveFileName = [&](const QString&) { ++asked; return QString(); };
    form->close();  // nothing written: nothing asked
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(ProcessEventsUntil([] { return TestCATForm() == nullptr; }));

    form = ShowTestCATForm();
    // The callback belongs to one form, so the new window needs its own.
    form->AskSaveFileName = [&](const QString&) { ++asked; return QString(); };
    WritetoTestTile("piece\n");
    const QString logFile = form->LogFileName();
    ASSERT_TRUE(QFile::exists(logFile));
    form->close();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(ProcessEventsUntil([] { return TestCATForm() == nullptr; }));
    EXPECT_FALSE(QFile::exists(logFile));  // cancelled: the log is lost
}

TEST_F(CATTestWindow, APieceWaitsAtMostASecondForTheMutex)
{
    TTestCATForm* form = ShowTestCATForm();
    WritetoTestTile("first\n");
    // The second argument takes the mutex at once. Holder and writer are the same thread here, so
    // the test relies on the mutex refusing a second claim even from the thread that holds it.
    auto holder = CreateGlobalMutex("WriteToTestCATFile.Mutex", true);  // another holder
    ASSERT_TRUE(holder->IsHeld());
    WritetoTestTile("lost\n");  // after 1000 ms the piece is dropped and the writer goes on
    holder->Release();
    WritetoTestTile("third\n");
    EXPECT_EQ(CATTestWindowRead(form->LogFileName()), "first\nthird\n");
}

TEST_F(CATTestWindow, LabelsFollowTheRadio)
{
    TTestCATForm* form = ShowTestCATForm();
    TTrxData trx(2);
    trx.OpenRadio(catNoRadio);
    TRadioSnapshot s;
    // 2400000000 is above 2147483647, the largest signed 32-bit value, so a frequency squeezed
    // through an int on its way to the label would show.
    s.Freq = s.FreqA = 2400000000ULL;
    s.FreqB = 7074000;
    s.ModeTrx = pmCW_U;
    s.Vfo = pmVfoAB;
    s.SplitOn = pmSplitOn;
    s.RitOn = pmRitOn;
    s.RitOffset = -120;
    s.XitOffset = 50;
    trx.LogDataChange(s, false);
    // A missing label gives "<no label>" and not an empty text, so the check that FreqLabel_1 is
    // empty cannot pass just because the label was not found.
    auto text = [form](const char* name) {
        QLabel* label = form->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<no label>");
    };
    EXPECT_EQ(text("FreqLabel_2"), "Freq = 2400000000");
    EXPECT_EQ(text("FreqALabel_2"), "FreqA = 2400000000");
    EXPECT_EQ(text("FreqBLabel_2"), "FreqB = 7074000");
    EXPECT_EQ(text("ModeLabel_2"), "Mode =  / CW_U");
    EXPECT_EQ(text("VFOLabel_2"), "VFO = VFOAB");
    EXPECT_EQ(text("SplitLabel_2"), "Split = True");
    EXPECT_EQ(text("RitLabel_2"), "Rit = True");
    EXPECT_EQ(text("RitOffsetLabel_2"), "RitOffset = -120");
    EXPECT_EQ(text("XitLabel_2"), "Xit = False");
    // The offset is shown although XIT itself was not switched on.
    EXPECT_EQ(text("XitOffsetLabel_2"), "XitOffset = 50");
    EXPECT_EQ(text("FreqLabel_1"), "");  // the other radio's panel is untouched
    EXPECT_EQ(form->windowTitle(), "Test CAT window");
    // Closing the radio frees the window.
    trx.CloseRadio();
    // No event loop runs between CloseRadio and this check: here the window is gone at once,
    // unlike after close().
    EXPECT_EQ(TestCATForm(), nullptr);
}

// The change block gives the mode twice, as its number and as its name, and shows RITOFFSET
// although RitOn was not set. The set block opens with 21 stars but ends with 29, like the change
// block.
TEST(CATTestLogPieces, ChangeAndSetBlocks)
{
    TRadioSnapshot r;
    r.Freq = r.FreqA = 14074000;
    r.FreqB = 7074000;
    r.Vfo = pmVfoA;
    r.ModeTrx = pmSSB_U;
    r.TxOn = pmTx;
    r.RitOffset = -20;
    EXPECT_EQ(CATTestChangeBlock(r), "*** Params changed! ***\nFREQ = 14074000\nFREQA = 14074000\nFREQB = 7074000\n"
                                     "VFO = VFOA\nRITOFFSET = -20\nMODE = 33554432\nMODE = SSB_U\nTX = True\n" +
                                         QByteArray(29, '*') + "\n");
    EXPECT_EQ(CATTestSetBlock(pmFreqA, 2400000000LL),
              QByteArray(21, '*') + "\nSet PMFREQA = 2400000000\n" + QByteArray(29, '*') + "\n");
}

}  // namespace
