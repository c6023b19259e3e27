// The fldigi link: the modem table, the parameter forms, and the link
// against the real fldigi (on a private Xvfb display, its own config folder
// and a free XML-RPC port).
#include "controls/ShowMessagesForm.h"
#include "digital/links/FldigiExtProg.h"
#include "digital/tests/FldigiTestSupport.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/EntryFieldRules.h"
#include "qso/entry/FindDataForCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/tests/CountryLogFixture.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/net/Utils_XmlRpc.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <signal.h>

TEST(FldigiModems, Table)
{
    struct Case {
        const char *name, *mode, *sub;
    } cases[] = {{"THOR22", "THOR", ""},          {"OLIVIA-4/250", "OLIVIA", "OLIVIA 4/250"},
                 {"MFSK64L", "MFSK", "MFSK64"},   {"RTTY", "RTTY", ""},
                 {"BPSK31", "PSK", "PSK31"},      {"QPSK63", "PSK", "QPSK63"},
                 {"DOMEX Micro", "DOMINO", ""},   {"HELL80", "HELL", "HELL80"},
                 {"PACKET", "PKT", ""},           {"8PSK250F", "PSK", ""}};
    for (const Case& c : cases) {
        QString mode, sub;
        FldigiModemToLogMode(QString::fromLatin1(c.name), mode, sub);
        EXPECT_EQ(mode, QString::fromLatin1(c.mode)) << c.name;
        EXPECT_EQ(sub, QString::fromLatin1(c.sub)) << c.name;
    }
    EXPECT_EQ(FldigiTextParam(QStringLiteral("A&B <x>")),
              "<params><param><value>A&amp;B &lt;x&gt;</value></param></params>");
    EXPECT_EQ(FldigiFreqParam(14072000), "<params><param><value><double>14072000</double></value></param></params>");
}

TEST(FldigiModems, LogFileCountsOnlyAsOwnRegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("log.adif");
    EXPECT_FALSE(FldigiLogFileReady(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<eor>");
    f.close();
    EXPECT_TRUE(FldigiLogFileReady(file));
    const QString link = dir.filePath("link.adif");
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_FALSE(FldigiLogFileReady(link));  // a link is never followed: a peer cannot choose what is deleted
    EXPECT_FALSE(FldigiLogFileReady(dir.path()));
}

namespace {
struct FldigiProgramFixture : TCountryLogFixture {
    TFldigiOnXvfb Program;
    QProcess& Fldigi = Program.Fldigi;
    int& Port = Program.Port;
    std::unique_ptr<TZrIniFile> Main, View;
    std::unique_ptr<TTrx> Pair;
    std::unique_ptr<TQSOEntryForm> Form;
    TFldigi_ExtProg* Link = nullptr;
    int Saves = 0;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        // fldigi whole (its log fields), with its own modem.
        ASSERT_TRUE(Program.StartDisplay());
        ASSERT_TRUE(Program.StartFldigi(QString(), false));
        Main = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro.ini"));
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ViewIni = [this] { return View.get(); };
        Pair = std::make_unique<TTrx>();
        Pair->TrxData(1).OpenRadio(catNoRadio);
        Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        Pair->TrxData(1).SetTrxFreqRx(14073000);
        Pair->TrxData(1).SetModeName("USB", 14073000);
        SetTrx(Pair.get());
        CreateActiveCall();
        Form = std::make_unique<TQSOEntryForm>();
        InstallExtProgRadioAndEntryHooks();
    }
    void StartLink()
    {
        auto link = std::make_unique<TFldigi_ExtProg>();
        Link = link.get();
        Link->Port = Port;
        Link->OnSaveQSO = [this] {
            ++Saves;
            return true;
        };
        SetActiveExtProg(std::move(link));
        ASSERT_TRUE(Link->RunExtProg());  // no ExePath: fldigi runs already
        Link->Start();
    }
    void TearDown() override
    {
        FreeActiveExtProg();
        Form.reset();
        FreeActiveCall();
        SetTrx(nullptr);
        Pair.reset();
        StationHooks().MainIni = nullptr;
        StationHooks().ViewIni = nullptr;
        QSOEntryHooks().SetExtProgQSOField = nullptr;
        ActiveCallHooks().SetExtProgQSOField = nullptr;
        Program.Stop();
    }
};
}  // namespace

TEST_F(FldigiProgramFixture, HandOverBothWaysAndTheFrequency)
{
    log_set_call(Port, "K1ABC");
    log_set_name(Port, "Bob");
    StartLink();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->CallEdit->Text() == "K1ABC"; }, 10000));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->GetTextFromEditForLogField(lfName) == "Bob"; }, 5000));
    // UseFreq off: fldigi is told the radio's dial minus the carrier (USB);
    // fldigi answers with the frequency of its carrier, told + carrier.
    const uint32_t carrier = modem_get_carrier(Port);
    ASSERT_GT(carrier, 0u);
    uint64_t shown = 0;
    EXPECT_TRUE(ProcessEventsUntil([&] { return (shown = main_get_frequency(Port)) - carrier == 14073000u - carrier; }, 5000))
        << shown << " carrier " << carrier;
    // QSO entry to fldigi: "&" arrives as itself, sent as "&amp;".
    SetExtProgQSOField("Name", "Tom & Jerry");
    ASSERT_TRUE(ProcessEventsUntil([this] { return log_get_name(Port) == "Tom & Jerry"; }, 5000));
    // The operator clears the call: the unchanged fldigi call is not put back.
    Form->SetQSOEntryCall(QString());
    for (int i = 0; i < 5; ++i)
        ProcessEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(Form->CallEdit->Text().isEmpty());
}

// fldigi's log fields holding hostile values, as its XML-RPC answers give
// them: a call holding a blank reaches the QSO entry as no call (a save
// then stores nothing), told once in the messages window; the texts lose
// their control characters.
TEST_F(FldigiProgramFixture, HandedValuesPassTheReceivedValueRules)
{
    log_set_call(Port, "K1ABC");
    StartLink();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->CallEdit->Text() == "K1ABC"; }, 10000));
    MessagesQueue().GetTextAndDelete();
    log_set_call(Port, "K1ABC 599 001 W1AW");
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->CallEdit->Text().isEmpty(); }, 5000));
    for (int i = 0; i < 5; ++i)
        ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(Form->CallEdit->Text(), QString());
    EXPECT_EQ(log_get_call(Port), "K1ABC 599 001 W1AW");
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_EQ(told.count("The call from Fldigi is not taken: the call holds a blank"), 1) << told.toStdString();
    // The operator's own call, then fldigi's texts (the entry capitalizes
    // its name and QTH words).
    Form->SetQSOEntryCall(QStringLiteral("K1ABD"));
    // The entry's own look-up of the typed call fills (here: clears) its
    // fields first; fldigi's texts come after it.
    ASSERT_TRUE(ProcessEventsUntil(
        [this] {
            return !Form->SearchInLocalBaseTimer->isActive() &&
                   (!Form->LookupThread() || Form->LookupThread()->isFinished());
        },
        10000));
    for (int i = 0; i < 3; ++i)
        ProcessEventsUntil([] { return false; }, 100);
    log_set_name(Port, "Bo\tb");
    log_set_qth(Port, "Ber\v\flin");
    EXPECT_TRUE(ProcessEventsUntil([this] { return Form->GetTextFromEditForLogField(lfName) == "Bo B"; }, 5000))
        << Form->GetTextFromEditForLogField(lfName).toStdString();
    EXPECT_TRUE(ProcessEventsUntil([this] { return Form->GetTextFromEditForLogField(lfQTH) == "Ber Lin"; }, 5000))
        << Form->GetTextFromEditForLogField(lfQTH).toStdString();
}

TEST_F(FldigiProgramFixture, UseFreqTunesTheRadio)
{
    Main->WriteBool("Fldigi", "UseFreq", true);
    main_set_frequency(Port, 7070000);
    StartLink();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Freq() == 7070000u; }, 10000));
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 7070000u + Link->CarrierFreq());
}

TEST_F(FldigiProgramFixture, ALogFileSavesOnceEvenWhenItCannotBeDeleted)
{
    StartLink();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Thread() && !Link->Thread()->fldigi_log_Path.isEmpty(); }, 10000));
    const QString path = Link->Thread()->fldigi_log_Path;
    EXPECT_TRUE(path.startsWith(Program.ConfigDir()));
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<call:5>K1ABC <eor>");
    f.close();
    ASSERT_TRUE(ProcessEventsUntil([this] { return Saves == 1; }, 5000));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(path); }, 5000));
    // A file in a folder that allows no deletion: saved once, not every poll.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<call:5>K2XYZ <eor>");
    f.close();
    QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Saves == 2; }, 5000));
    ProcessEventsUntil([] { return false; }, 800);
    QFile::setPermissions(QFileInfo(path).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFile::exists(path) && getuid() != 0) {
        EXPECT_EQ(Saves, 2);
    }
}

TEST_F(FldigiProgramFixture, FldigiKilledEndsTheLink)
{
    StartLink();
    ASSERT_NE(ActiveExtProg(), nullptr);
    fldigi_terminate(Port);
    ASSERT_TRUE(Fldigi.waitForFinished(10000));
    EXPECT_TRUE(ProcessEventsUntil([] { return ActiveExtProg() == nullptr; }, 5000));
}
