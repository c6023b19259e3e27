#include "FakeRig.h"
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/window/CATTestWindow.h"
#include "radio/drivers/CatEngine.h"
#include "radio/drivers/ComPort.h"
#include "radio/RadioBackEnds.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray RigFixture(const char* name)
{
    QFile file(QStringLiteral(KAVRO_TEST_DATA "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TRigCommand KenwoodStatus(int index)
{
    return ParseRigDescription(RigFixture("KenwoodTest.ini"), true, false).StatusCommands[size_t(index)];
}

TEST(CatReplyJudging, ResultsOfAReply)
{
    const TRigCommand ifCommand = KenwoodStatus(0);
    // Frequency, a blank field, RIT offset, RIT, XIT, memory, Rx, USB, VFO A, scan, split, tone.
    const QByteArray reply38 = QByteArray("IF") + "00014074000" + "     " + "+0000" + "0" + "0" + "000" + "0" + "2" +
                               "0" + "0" + "0" + "0" + "00" + "0" + ";";
    ASSERT_EQ(reply38.size(), 38);
    const QByteArray good = reply38.left(37) + "0;";
    const struct {
        const char* Name;
        QByteArray Reply;
        TReplyResult Result;
    } cases[] = {
        {"complete", reply38, rrChanged},
        {"part of it", reply38.left(20), rrIncomplete},
        {"one byte too long", good, rrBad},
        {"ends early with its ReplyEnd", reply38.left(20) + ";", rrBad},
        {"fails the validation", "XF" + reply38.mid(2), rrBad},
    };
    for (const auto& c : cases) {
        TRigState state = ResetRigState();
        EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(c.Reply), true, state), c.Result) << c.Name;
    }
    TRigState state = ResetRigState();
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(reply38), true, state), rrChanged);
    EXPECT_EQ(state.Radio.Freq, 14074000u);
    EXPECT_EQ(state.Radio.ModeTrx, pmNone);  // flags only when no value changed
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(reply38), true, state), rrChanged);
    EXPECT_EQ(state.Radio.ModeTrx, pmSSB_U);
    EXPECT_EQ(state.Radio.Vfo, pmVfoA);
    EXPECT_EQ(state.Radio.TxOn, pmRx);
    // The same reply again changes nothing; as an init or set reply it is
    // never decoded.
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(reply38), true, state), rrDone);
    TRigState untouched = ResetRigState();
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(reply38), false, untouched), rrDone);
    EXPECT_EQ(untouched.Radio.Freq, 0u);

    // A frequency change is taken first; the mode of the same reply only at
    // the next one.
    const QByteArray cw = QByteArray(reply38).replace(2, 11, "00007030000").replace(29, 1, "3");
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(cw), true, state), rrChanged);
    EXPECT_EQ(state.Radio.Freq, 7030000u);
    EXPECT_EQ(state.Radio.ModeTrx, pmSSB_U);
    EXPECT_EQ(JudgeReply(ifCommand, TZrByteArray(cw), true, state), rrChanged);
    EXPECT_EQ(state.Radio.ModeTrx, pmCW_U);

    // A frequency no radio is on (a sign or noise in its field) is not taken.
    for (const char* field : {"-0014074000", "00000000000", "-0000000001"}) {
        SCOPED_TRACE(field);
        TRigState kept = state;
        JudgeReply(ifCommand, TZrByteArray(QByteArray(cw).replace(2, 11, field)), true, kept);
        EXPECT_EQ(kept.Radio.Freq, 7030000u);
    }
}

TEST(CatReplyJudging, SeveralByteReplyEndCompletesAReply)
{
    TRigCommand command;
    command.ReplyEnd = "\r\n";
    command.GetValues.push_back(ParseValueText("0|12|vfText|1|0|pmFreq"));
    TRigState state = ResetRigState();
    EXPECT_EQ(JudgeReply(command, TZrByteArray(QByteArray("002400000000\r")), true, state), rrIncomplete);
    EXPECT_EQ(JudgeReply(command, TZrByteArray(QByteArray("002400000000\r\n")), true, state), rrChanged);
    EXPECT_EQ(state.Radio.Freq, 2400000000u);  // above 2^31 Hz
    command.ReplyEnd.clear();
    EXPECT_EQ(JudgeReply(command, TZrByteArray(QByteArray("x")), true, state), rrDone);  // nothing awaited
}

TEST(CatReplyJudging, SetCommandBytesAndModeNames)
{
    const TRigDescription d = ParseRigDescription(RigFixture("KenwoodTest.ini"), true, false);
    const TRigCommand& freqA = d.SetCommands[size_t(RigParamIndexOfBit(pmFreqA))];
    EXPECT_EQ(SetCommandBytes(freqA, 2400000000LL).Bytes(), "FA02400000000;");
    EXPECT_EQ(SetCommandBytes(freqA, 7074000).Bytes(), "FA00007074000;");
    const TRigDescription icom = ParseRigDescription(RigFixture("IcomTest.ini"), true, false);
    const TRigCommand& freq = icom.SetCommands[size_t(RigParamIndexOfBit(pmFreq))];
    EXPECT_EQ(SetCommandBytes(freq, 14074000).AsHexStr(true), "FE FE 58 E0 05 00 40 07 14 00 FD");
    // A value that would reach past the command's end is cut there.
    TRigCommand shortCommand = freqA;
    shortCommand.CommandArray.SetSize(5);
    EXPECT_EQ(SetCommandBytes(shortCommand, 7074000).Bytes(), "FA000");
    // Start positions at the ends of the range write only what lies inside.
    const struct {
        int32_t StartPos, Length;
        const char* Bytes;
    } places[] = {
        {INT32_MAX, 11, "FA...........;"},
        {INT32_MIN, 11, "FA...........;"},
        {-6, 11, "74000........;"},  // the last five digits at 0..4
        {13, 1, "FA...........7"},
    };
    for (const auto& p : places) {
        TRigCommand c = freqA;
        c.CommandArray = TZrByteArray(QByteArray("FA...........;"));
        c.SetValue.StartPos = p.StartPos;
        c.SetValue.Length = p.Length;
        EXPECT_EQ(SetCommandBytes(c, 7074000).Bytes(), p.Bytes) << p.StartPos << " " << p.Length;
    }

    for (uint32_t bit : {pmCW_U, pmCW_L, pmSSB_U, pmSSB_L, pmDIG_U, pmDIG_L, pmAM, pmFM})
        EXPECT_EQ(RigModeOfStr(RigModeStr(bit)), bit);
    EXPECT_EQ(RigModeStr(pmNone), "???");
    EXPECT_EQ(RigModeStr(pmCW_L), "CW R");
    EXPECT_EQ(RigModeOfStr("Nothing"), pmNone);
}

// The engine against the fake radio over a pseudo-terminal pair.
struct TEngineOnPty {
    explicit TEngineOnPty(const char* fixture = "KenwoodTest.ini", bool noStatusCommands = false)
    {
        if (!Pair.Ok() || !Rigs.isValid())
            return;
        QFile::copy(QStringLiteral(KAVRO_TEST_DATA "/") + fixture, Rigs.path() + "/" + fixture);
        Fake = std::make_unique<TFakeRig>(Pair.PathB, RigFixture(fixture));
        TRigSettings settings;
        settings.Radio = QString::fromLatin1(fixture).chopped(4);
        settings.COMPort = Pair.PathA;
        settings.Timeout = 300;
        settings.NoStatusCommands = noStatusCommands;
        settings.StatusCommandPollInterval = 20;
        settings.SetCommandPollInterval = 0;
        Window.OnMessage = [this](uint32_t msg, intptr_t, intptr_t) -> intptr_t {
            if (msg == WM_CATZR_DATA && Rig) {
                ++Messages;
                Last = Rig->Snapshot();
            }
            return 0;
        };
        Rig = std::make_unique<TRig>(settings, 1, &Window, true, Rigs.path(), CATEngineEvents(1));
    }
    ~TEngineOnPty() { Rig.reset(); }
    bool Ok() const { return Fake && Fake->Ok() && Rig && Rig->Active(); }
    // Runs the event loop until `replies` more status replies were written.
    bool Polls(int replies)
    {
        const int until = Fake->Replies() + replies;
        return ProcessEventsUntil([&] { return Fake->Replies() >= until; }, 20000);
    }
    bool Reaches(const std::function<bool(const TRadioSnapshot&)>& condition)
    {
        return ProcessEventsUntil([&] { return condition(Last); }, 10000);
    }

    TPtyPair Pair;
    QTemporaryDir Rigs;
    std::unique_ptr<TFakeRig> Fake;
    TZrMessageWindow Window;
    std::unique_ptr<TRig> Rig;
    int Messages = 0;
    TRadioSnapshot Last;
};

TEST(CatEnginePty, PollsAndPostsOnlyOnChange)
{
    TEngineOnPty e;
    ASSERT_TRUE(e.Ok());
    EXPECT_EQ(e.Rig->ReadableFreqs(), pmFreq | pmFreqA | pmFreqB);
    EXPECT_EQ(e.Rig->WriteableFreqs(), pmFreqA | pmFreqB);
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) {
        return s.Freq == 14074000 && s.FreqA == 14074000 && s.FreqB == 7074000 && s.ModeTrx == pmSSB_U &&
               s.Vfo == pmVfoA && s.TxOn == pmRx;
    }));
    ASSERT_TRUE(e.Polls(9));
    const int messages = e.Messages;
    ASSERT_TRUE(e.Polls(9));
    EXPECT_EQ(e.Messages, messages);  // nothing changed, nothing posted

    TRigState state = e.Fake->State();
    state.Radio.Freq = state.Radio.FreqA = 2400000000ULL;  // above 2^31 Hz
    state.Radio.TxOn = pmTx;
    e.Fake->SetState(state);
    EXPECT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Freq == 2400000000ULL && s.FreqA == 2400000000ULL && s.TxOn == pmTx; }));
}

TEST(CatEnginePty, SetCommandsGoToTheSlotOfTheVfo)
{
    TEngineOnPty e;
    ASSERT_TRUE(e.Ok());
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Vfo == pmVfoA; }));
    e.Rig->SetFrequency(pmFreq, 2400000000ULL);  // no pmFreq command: VFO A's
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.FreqA == 2400000000ULL; }));
    EXPECT_EQ(e.Fake->SetCommandsReceived().last(), "FA02400000000;");

    e.Rig->SetVfo(pmVfoB);
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Vfo == pmVfoB; }));
    e.Rig->SetFrequency(pmFreq, 3573000);
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.FreqB == 3573000 && s.Freq == 3573000; }));
    EXPECT_EQ(e.Fake->SetCommandsReceived().last(), "FB00003573000;");

    e.Rig->SetMode(pmCW_U);
    e.Rig->SetTx(true);
    EXPECT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.ModeTrx == pmCW_U && s.TxOn == pmTx; }));
    e.Rig->SetXit(true);  // no command in the file: nothing is sent
    e.Rig->SendCustomCommand("$46.52 30 3B");  // hex: "FR0;"
    EXPECT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Vfo == pmVfoA; }));
    const QList<QByteArray> sets = e.Fake->SetCommandsReceived();
    EXPECT_EQ(sets.mid(sets.size() - 3), (QList<QByteArray>{"MD3;", "TX;", "FR0;"}));
}

TEST(CatEnginePty, FaultsOnTheWireChangeNothing)
{
    TEngineOnPty e;
    ASSERT_TRUE(e.Ok());
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Freq == 14074000; }));
    uint64_t freq = 14074000;
    for (TFakeRig::TFault fault : {TFakeRig::fkOneByteTooLong, TFakeRig::fkEarlyEnd, TFakeRig::fkSilence}) {
        e.Fake->SetFault(fault);
        ASSERT_TRUE(e.Polls(3));  // a round begun under the fault
        freq += 1000;
        TRigState state = e.Fake->State();
        state.Radio.Freq = state.Radio.FreqA = freq;
        e.Fake->SetState(state);
        ASSERT_TRUE(e.Polls(6)) << fault;
        EXPECT_NE(e.Last.Freq, freq) << "fault " << fault;
        EXPECT_NE(e.Last.FreqA, freq) << "fault " << fault;
        e.Fake->SetFault(TFakeRig::fkNone);
        EXPECT_TRUE(e.Reaches([freq](const TRadioSnapshot& s) { return s.Freq == freq && s.FreqA == freq; })) << fault;
    }
    // Replies in pieces and garbage after a reply: still read right.
    for (TFakeRig::TFault fault : {TFakeRig::fkByteByByte, TFakeRig::fkGarbageAfter}) {
        e.Fake->SetFault(fault);
        freq += 1000;
        TRigState state = e.Fake->State();
        state.Radio.Freq = state.Radio.FreqA = freq;
        state.Radio.ModeTrx = state.Radio.ModeTrx == pmFM ? pmAM : pmFM;
        e.Fake->SetState(state);
        const uint32_t mode = state.Radio.ModeTrx;
        EXPECT_TRUE(e.Reaches([freq, mode](const TRadioSnapshot& s) { return s.Freq == freq && s.ModeTrx == mode; }))
            << fault;
    }
    e.Fake->SetFault(TFakeRig::fkNone);
}

TEST(CatEnginePty, IcomStyleBinaryRadio)
{
    TEngineOnPty e("IcomTest.ini");
    ASSERT_TRUE(e.Ok());
    EXPECT_EQ(e.Rig->WriteableFreqs(), pmFreq);
    ASSERT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Freq == 14074000 && s.ModeTrx == pmSSB_U; }));
    e.Rig->SetFrequency(pmFreqB, 2400000000ULL);  // only "pmFreq": that one is sent
    EXPECT_TRUE(e.Reaches([](const TRadioSnapshot& s) { return s.Freq == 2400000000ULL; }));
    ASSERT_FALSE(e.Fake->SetCommandsReceived().isEmpty());
    EXPECT_EQ(TZrByteArray(e.Fake->SetCommandsReceived().last()).AsHexStr(true), "FE FE 58 E0 05 00 00 00 00 24 FD");
}

TEST(CatEnginePty, WithoutStatusCommandsOnlySetCommandsAreSent)
{
    TEngineOnPty e("KenwoodTest.ini", true);
    ASSERT_TRUE(e.Ok());
    e.Rig->SetTx(true);
    e.Rig->SetMode(pmAM);
    ASSERT_TRUE(ProcessEventsUntil([&] { return e.Fake->SetCommandsReceived().size() >= 3; }));
    EXPECT_EQ(e.Fake->SetCommandsReceived(), (QList<QByteArray>{"AI0;", "TX;", "MD5;"}));  // the init command, then the sets
    EXPECT_EQ(e.Fake->Replies(), 0);
    EXPECT_EQ(e.Messages, 0);
}

TEST(CatEnginePty, StartFailuresLeaveTheEngineInactive)
{
    TZrMessageWindow window;
    TRigSettings settings;
    ClearRecordedMessages();
    TRig none(settings, 2, &window, false, QString(), CATEngineEvents(2));  // model "None": shown even with errors hidden
    EXPECT_FALSE(none.Active());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Error start Radio № 2:\n\rTranceiver not selected!"));

    settings.Radio = "KenwoodTest";
    settings.COMPort = "/nonexistent/ttyKavro";
    ClearRecordedMessages();
    TRig noPort(settings, 1, &window, true, KAVRO_TEST_DATA, CATEngineEvents(1));
    EXPECT_FALSE(noPort.Active());
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("CAT: Error open com port: /nonexistent/ttyKavro"));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("Error open COM-port!"));
    ClearRecordedMessages();
    TRig quiet(settings, 1, &window, false, KAVRO_TEST_DATA, CATEngineEvents(1));
    EXPECT_FALSE(quiet.Active());
    EXPECT_TRUE(RecordedMessages().empty());

    // A rig file that fails to load is refused whole: no engine runs on a
    // partial table.
    TPtyPair pair;
    ASSERT_TRUE(pair.Ok());
    QTemporaryDir rigs;
    ASSERT_TRUE(WriteTestFile(rigs.path() + "/Cut.ini", RigFixture("KenwoodTest.ini").left(RigFixture("KenwoodTest.ini").indexOf("Value2=") + 9)));
    settings.Radio = "Cut";
    settings.COMPort = pair.PathA;
    ClearRecordedMessages();
    TRig cut(settings, 1, &window, true, rigs.path(), CATEngineEvents(1));
    EXPECT_FALSE(cut.Active());
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Can not open " + rigs.path() + "/Cut.ini"));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("Error initial rig data file!"));
    {
        TComPort free;  // the refused start has let the port go already
        free.SetPortName(pair.PathA);
        EXPECT_TRUE(free.Connect(false));
    }
    // So is one with a value longer than its command can carry.
    QByteArray huge = RigFixture("KenwoodTest.ini");
    huge.replace("Value=2|11|vfText|1|0", "Value=2|200000000|vfText|1|0");
    ASSERT_TRUE(WriteTestFile(rigs.path() + "/Huge.ini", huge));
    settings.Radio = "Huge";
    ClearRecordedMessages();
    {
        TRig hugeRig(settings, 1, &window, true, rigs.path(), CATEngineEvents(1));
        EXPECT_FALSE(hugeRig.Active());
    }  // its thread has let the port go
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("Can not open " + rigs.path() + "/Huge.ini"));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("Error initial rig data file!"));
    settings.Radio = "Missing";
    ClearRecordedMessages();
    TRig missing(settings, 1, &window, true, rigs.path(), CATEngineEvents(1));
    EXPECT_FALSE(missing.Active());
    ASSERT_EQ(RecordedMessages().size(), 1u);
}

TEST(CatEnginePty, ASilentRadioDoesNotHoldTheMainThread)
{
    TPtyPair pair;
    ASSERT_TRUE(pair.Ok());
    TComPort silent;  // the far end is open but never answers
    silent.SetPortName(pair.PathB);
    ASSERT_TRUE(silent.Connect(false));
    QTemporaryDir rigs;
    ASSERT_TRUE(WriteTestFile(rigs.path() + "/Slow.ini",
                              "[INIT1]\r\nCommand=(AI0;)\r\nReplyLength=4\r\n[INIT2]\r\nCommand=(PS;)\r\nReplyLength=4\r\n"));
    TRigSettings settings;
    settings.Radio = "Slow";
    settings.COMPort = pair.PathA;
    settings.Timeout = 4000;
    TZrMessageWindow window;
    auto rig = std::make_unique<TRig>(settings, 1, &window, true, rigs.path(), CATEngineEvents(1));
    EXPECT_TRUE(rig->Active());
    // The second init command follows the first one's 4 s time-out: had the
    // constructor waited for the init exchanges, both would be here now.
    ASSERT_TRUE(silent.CanRead(5000));
    EXPECT_EQ(silent.ReadAll(), "AI0;");
    QElapsedTimer clock;
    clock.start();
    rig.reset();  // ends the thread inside its wait
    EXPECT_LT(clock.elapsed(), 3000);
}

// Two engines log into the open test window at once: the log is a run of
// whole pieces (exchanges, changes, queued sets) of both radios.
TEST(CatEnginePty, TestWindowLogsBothEnginesInWholePieces)
{
    TRadioTestEnv env;
    auto form = std::make_unique<TTestCATForm>();
    TEngineOnPty kenwood;
    TEngineOnPty icom("IcomTest.ini");
    ASSERT_TRUE(kenwood.Ok());
    ASSERT_TRUE(icom.Ok());
    ASSERT_TRUE(kenwood.Reaches([](const TRadioSnapshot& s) { return s.Freq == 14074000; }));
    ASSERT_TRUE(icom.Reaches([](const TRadioSnapshot& s) { return s.Freq == 14074000; }));
    kenwood.Rig->SetFrequency(pmFreqA, 7074000);
    icom.Rig->SetFrequency(pmFreq, 2400000000ULL);
    ASSERT_TRUE(kenwood.Reaches([](const TRadioSnapshot& s) { return s.FreqA == 7074000; }));
    ASSERT_TRUE(icom.Reaches([](const TRadioSnapshot& s) { return s.Freq == 2400000000ULL; }));
    ASSERT_TRUE(kenwood.Polls(6));
    ASSERT_TRUE(icom.Polls(6));

    // A "$" command that is not hex is refused with the design's message.
    ClearRecordedMessages();
    kenwood.Rig->SendCustomCommand("$46 5G 3B");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Error Send Command: $46 5G 3B to COM port!"));
    EXPECT_TRUE(kenwood.Rig->IsSendQueueEmpty());

    kenwood.Rig.reset();
    icom.Rig.reset();
    QFile file(form->LogFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(log.contains(" ***Write***: \n49 46 3B\n\n"));  // "IF;"
    EXPECT_TRUE(log.contains(" ***Read***: \n49 46 30 30 30 31 34 30 37 34 30 30 30"));
    EXPECT_TRUE(log.contains(" ***Write***: \nFE FE 58 E0 03 FD\n\n"));
    EXPECT_TRUE(log.contains("*** Params changed! ***\nFREQ = 14074000\n"));
    EXPECT_TRUE(log.contains("Set PMFREQA = 7074000\n"));
    EXPECT_TRUE(log.contains("Set PMFREQ = 2400000000\n"));
    EXPECT_TRUE(log.contains("FREQ = 2400000000\n"));
    const QRegularExpression pieces(
        R"(^((\d\d:\d\d:\d\d\.\d{3} \*\*\*(Write|Read)\*\*\*: \n[0-9A-F ]*\n\n)|)"
        R"((\*\*\* Params changed! \*\*\*\n([A-Z]+ = [^\n]*\n){8}\*{29}\n)|(\*{21}\nSet [A-Z_0-9]+ = -?\d+\n\*{29}\n))+$)");
    EXPECT_TRUE(pieces.match(log).hasMatch()) << log.left(2000).toStdString();
}

// The shipped Kenwood-style file, opened as radio 1 with the own engine
// (CAT type 1) against the fake radio: the radio's frequency and mode follow
// through the change notification, and a frequency set reaches the wire.
// The test program is not in the program folder, so the hook builds the
// engine with the build's copy of Rigs/.
TEST(CatEnginePty, ShippedKenwoodFileThroughOpenRadio)
{
    TRadioTestEnv env;
    TPtyPair pair;
    ASSERT_TRUE(pair.Ok());
    QFile rigFile(QStringLiteral(KAVRO_PROGRAM_DIR "/Rigs/TS-590.ini"));
    ASSERT_TRUE(rigFile.open(QIODevice::ReadOnly));
    TFakeRig fake(pair.PathB, rigFile.readAll());
    ASSERT_TRUE(fake.Ok());
    TRigState start = fake.State();
    start.Radio.Vfo = pmVfoAA;
    fake.SetState(start);
    env.WriteCATFile("Rig", "[RIGSetup]\r\nRadio=TS-590\r\nCOMPort=" + pair.PathA.toUtf8() +
                                "\r\nTimeout=300\r\nStatusCommandPollInterval=20\r\nSetCommandPollInterval=0\r\n");
    RadioHooks().CreateDriver = [](int catType, TTrxData& trx, TZrIniFile& catSetupFile) {
        EXPECT_EQ(catType, catCatZr);
        return std::unique_ptr<TRadioDriver>(std::make_unique<TRig>(TRigSettings::Read(catSetupFile), 1, trx.Handle(),
                                                                    true, QStringLiteral(KAVRO_PROGRAM_DIR "/Rigs"),
                                                                    CATEngineEvents(1)));
    };
    TTrxData trx(1);
    trx.SetModeFrom(TModeFrom::mfRadio);  // the mode the radio reports, not the band plan's
    TNoticeLog log(trx);
    trx.OpenRadio(catCatZr);
    RadioHooks().CreateDriver = nullptr;
    ASSERT_EQ(trx.CATType, catCatZr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000 && trx.TrxMode() == pmSSB_U; }, 10000))
        << trx.TrxFreqRx() << " " << trx.TrxMode();

    // The radio is tuned to 40 m FM (against that band plan's LSB).
    log.Clear();
    TRigState tuned = fake.State();
    tuned.Radio.Freq = tuned.Radio.FreqA = 7100000;
    tuned.Radio.ModeTrx = pmFM;
    fake.SetState(tuned);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7100000 && trx.TrxMode() == pmFM; }, 10000))
        << trx.TrxFreqRx() << " " << trx.TrxMode();
    ASSERT_FALSE(log.Notices.empty());
    EXPECT_EQ(log.Notices.back().FreqRx, 7100000u);
    EXPECT_EQ(log.Notices.back().ModeTrx, pmFM);
    EXPECT_EQ(trx.TrxBandRx(), "40M");

    // The program sets a frequency: "FA" on the wire, and the radio follows.
    log.Clear();
    trx.SetTrxFreqRx(3573000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 3573000; }, 10000)) << trx.TrxFreqRx();
    EXPECT_TRUE(fake.SetCommandsReceived().contains("FA00003573000;"));
    EXPECT_EQ(fake.State().Radio.FreqA, 3573000u);
    ASSERT_FALSE(log.Notices.empty());
    trx.SetTrxMode(pmCW_U);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmCW_U; }, 10000)) << trx.TrxMode();
    EXPECT_TRUE(fake.SetCommandsReceived().contains("MD3;"));
    trx.CloseRadio();
}

}  // namespace
