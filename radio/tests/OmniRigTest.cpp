/*
 * Runs the OmniRig back end against a fake server and, in the last test, without one. A scope
 * object installs the fake factory, opening a radio creates the server through it, and closing the
 * last radio on a version destroys that server. Tests change a fake rig's values and then call
 * OnParamsChange, and the change reaches the radio data through the event loop. Radios on versions
 * 1 and 2 use separate connections, which the tests tell apart by the factory's two counters.
 */
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/OmniRig.h"
#include "radio/TrxData.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Stands in for one rig by keeping its parameters in an array indexed by TOmniRigParam. Set writes
// straight into the array without raising an event, so tests call OnParamsChange themselves.
// Writeable holds just the A and B frequencies, which is why a VFO swap has to be done by
// exchanging them.
struct TOmniFakeRig : TOmniRigRigIntf {
    std::array<int32_t, OmniRigParamCount> Values{14025000, 14025000, 14030000, int32_t(pmCW_U), int32_t(pmRx),
                                                  int32_t(pmRitOff), int32_t(pmXitOff), int32_t(pmSplitOff),
                                                  int32_t(pmVfoAA), 0};
    int32_t Writeable = int32_t(pmFreqA | pmFreqB);
    QList<QByteArray> Commands;
    QList<bool> CommandIsText;
    int32_t ReadableParams() override { return int32_t(pmFreq | pmFreqA | pmFreqB); }
    int32_t WriteableParams() override { return Writeable; }
    int32_t Get(TOmniRigParam p) override { return Values[size_t(p)]; }
    void Set(TOmniRigParam p, int32_t v) override { Values[size_t(p)] = v; }
    void SendCustomCommand(const QByteArray& c, bool isText, int32_t, const QString&) override
    {
        Commands << c;
        CommandIsText << isText;
    }
    void SetDTR(bool) override {}
    void SetRTS(bool) override {}
};

struct TOmniFakeServer : TOmniRigServerIntf {
    // Counts live servers in the factory's counter, held by reference, so the factory must outlive
    // the servers it made. The tests declare it before the radios for that reason.
    explicit TOmniFakeServer(int& alive) : Alive(alive) { ++Alive; }
    ~TOmniFakeServer() override { --Alive; }
    void Connect() override {}
    void Disconnect() override { ++Disconnects; }
    // Number 1 is the first rig; other numbers give the second.
    TOmniRigRigIntf* Rig(int n) override { return n == 1 ? &Rig1 : &Rig2; }
    void SetDialogVisible(bool) override {}
    int& Alive;
    int Disconnects = 0;
    TOmniFakeRig Rig1, Rig2;
};

struct TOmniFakeFactory : TOmniRigServerFactory {
    bool IsLocalServerRegistered(bool) override { return true; }
    std::unique_ptr<TOmniRigServerIntf> Create(bool version2) override
    {
        return std::make_unique<TOmniFakeServer>(version2 ? Alive2 : Alive1);
    }
    int Alive1 = 0, Alive2 = 0;
};

// The cast holds while the fake factory is installed. The result is null when no radio has that
// version open, so call it between opening and closing a radio, and do not keep the pointer after
// the close.
TOmniFakeServer* omniServer(bool version2)
{
    auto& c = OmniRigConnections();
    return static_cast<TOmniFakeServer*>(version2 ? c.Ver2.get() : c.Ver1.get());
}

struct TOmniFactoryScope {
    explicit TOmniFactoryScope(TOmniRigServerFactory* f) { SetOmniRigServerFactory(f); }
    // Taking the factory out even when an ASSERT ends a test early keeps a dangling pointer from
    // reaching the next test.
    ~TOmniFactoryScope() { SetOmniRigServerFactory(nullptr); }
};

TEST(OmniRigFake, TwoGenerationsAtOnce)
{
    TRadioTestEnv env;
    env.WriteCATFile("OmniRigSetup", "[CATSetup]\r\nVer2=1\r\n", 2);
    TOmniFakeFactory factory;
    TOmniFactoryScope scope(&factory);
    TTrxData radio1(1), radio2(2);
    radio1.OpenRadio(catOmniRig);
    radio2.OpenRadio(catOmniRig);
    ASSERT_EQ(radio1.CATType, catOmniRig);
    ASSERT_EQ(radio2.CATType, catOmniRig);
    EXPECT_EQ(factory.Alive1, 1);
    EXPECT_EQ(factory.Alive2, 1);
    // The masks have one bit per radio: radio 1 is value 1 on the version 1 connection and radio 2
    // is value 2 on the version 2 connection.
    EXPECT_EQ(OmniRigConnections().Ver1Mask, 1);
    EXPECT_EQ(OmniRigConnections().Ver2Mask, 2);
    EXPECT_FALSE(TOmniRig::Of(1)->Version2());
    EXPECT_TRUE(TOmniRig::Of(2)->Version2());

    // A change on radio 2's rig reaches radio 2.
    omniServer(true)->Rig2.Values[size_t(TOmniRigParam::FreqA)] = 7074000;
    omniServer(true)->Rig2.Values[size_t(TOmniRigParam::Freq)] = 7074000;
    // The event says which parameter changed and not its value, so the fake's values have to be
    // set first.
    omniServer(true)->OnParamsChange(2, int32_t(pmFreq));
    ASSERT_TRUE(ProcessEventsUntil([&] { return radio2.TrxFreqRx() == 7074000u; }));

    radio1.CloseRadio();
    // Closing radio 1 takes down the version 1 server it alone was using, and the version 2 server
    // of radio 2 lives on.
    EXPECT_EQ(factory.Alive1, 0);
    EXPECT_EQ(factory.Alive2, 1);
    EXPECT_EQ(OmniRigConnections().Ver1Mask, 0);
    radio2.CloseRadio();
    EXPECT_EQ(factory.Alive2, 0);
}

TEST(OmniRigFake, EventForARadioOnAnotherTypeIsIgnored)
{
    TRadioTestEnv env;
    TOmniFakeFactory factory;
    TOmniFactoryScope scope(&factory);
    TTrxData radio1(1), radio2(2);
    radio1.OpenRadio(catOmniRig);
    radio2.OpenRadio(catNoRadio);
    ASSERT_EQ(TOmniRig::Of(2), nullptr);
    const uint64_t before = radio2.TrxFreqRx();
    // Radio 1 keeps the version 1 server open, and that server also has a second rig, so an event
    // can arrive for radio 2 although it does not use OmniRig.
    omniServer(false)->Rig2.Values[size_t(TOmniRigParam::Freq)] = 3500000;
    omniServer(false)->OnParamsChange(2, int32_t(pmFreq));
    // The condition is never true, so events run for the whole interval and a wrongly delivered
    // change would have time to arrive.
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(radio2.TrxFreqRx(), before);
    EXPECT_EQ(TOmniRig::Of(1)->RigParams[0], 14025000);
    radio1.CloseRadio();
}

TEST(OmniRigFake, CustomCommandsAndSetters)
{
    TRadioTestEnv env;
    TOmniFakeFactory factory;
    TOmniFactoryScope scope(&factory);
    TTrxData radio1(1);
    radio1.OpenRadio(catOmniRig);
    TOmniRig* rig = TOmniRig::Of(1);
    ASSERT_NE(rig, nullptr);
    // A leading "$" marks dotted hex, sent as binary: FE.FE.58.E0.03.FD becomes 6 bytes. Other
    // text goes out as it is with the text flag set, and an empty command is not sent, so three
    // calls leave two commands.
    rig->SendCustomCommand("$FE.FE.58.E0.03.FD", 0, QString());
    rig->SendCustomCommand("FA;", 0, QString());
    rig->SendCustomCommand("", 0, QString());
    TOmniFakeRig& r = omniServer(false)->Rig1;
    ASSERT_EQ(r.Commands.size(), 2);
    EXPECT_EQ(r.Commands[0], QByteArray::fromHex("FEFE58E003FD"));
    EXPECT_EQ(r.Commands[0].size(), 6);
    EXPECT_FALSE(r.CommandIsText[0]);
    EXPECT_EQ(r.Commands[1], "FA;");
    EXPECT_TRUE(r.CommandIsText[1]);

    // VFO swap without a writable swap: the frequencies trade places.
    rig->SetVfo(pmVfoSwap);
    EXPECT_EQ(r.Values[size_t(TOmniRigParam::FreqA)], 14030000);
    EXPECT_EQ(r.Values[size_t(TOmniRigParam::FreqB)], 14025000);
    // The argument is an offset from VFO A, written to VFO B: after the swap A is 14030000, and
    // 14030000 - 1000 = 14029000.
    EXPECT_TRUE(rig->SetSplitFreq(-1000));
    EXPECT_EQ(r.Values[size_t(TOmniRigParam::FreqB)], 14029000);
    radio1.CloseRadio();
}

TEST(OmniRigReal, NotInstalledRunsWithNoRadio)
{
    TRadioTestEnv env;
    const QString viewPath = env.IniFolder() + "kavro_view.ini";
    ASSERT_TRUE(WriteTestFile(viewPath, "[CATSetup]\r\nCATType=2\r\n"));
    env.WriteCATFile("OmniRigSetup", "[CATSetup]\r\nVer2=0\r\n[FreqSetup]\r\nUsedFreq=4\r\n");
    const QString omniPath = env.IniFolder() + "CAT/OmniRigSetup1.ini";
    // Returns a marker for a file that cannot be opened, so a setup file removed by the fallback
    // would also show up as a difference.
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    const QByteArray omniBefore = bytes(omniPath);
    ClearRecordedMessages();
    {
        TTrxData radio1(1);
        // catNotOpened leaves the choice to the stored CATType, which the view file above sets to
        // 2.
        radio1.OpenRadio(catNotOpened);
        EXPECT_EQ(radio1.CATType, catNoRadio);
        EXPECT_EQ(TOmniRig::Of(1), nullptr);
        radio1.CloseRadio();
    }
    const auto messages = RecordedMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(messages[0].Text.endsWith("OmniRig version 1.X is not installed!")) << messages[0].Text.toStdString();
    EXPECT_EQ(messages[0].Caption, "Error!");
    EXPECT_TRUE(messages[1].Text.endsWith("Radio1: Can not open OmniRig!")) << messages[1].Text.toStdString();
    // Falling back to no radio lasts for this run: neither the OmniRig setup nor the stored
    // CATType is rewritten, so the user's choice is still there next time.
    EXPECT_EQ(bytes(omniPath), omniBefore);
    EXPECT_EQ(TZrIniFile(viewPath).ReadInteger("CATSetup", "CATType", -1), 2);

    env.WriteCATFile("OmniRigSetup", "[CATSetup]\r\nVer2=1\r\n", 2);
    ClearRecordedMessages();
    TTrxData radio2(2);
    radio2.OpenRadio(catOmniRig);
    ASSERT_GE(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("OmniRig version 2.X is not installed!")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("Radio2: Can not open OmniRig!")) << RecordedMessages()[1].Text.toStdString();
    EXPECT_EQ(radio2.CATType, catNoRadio);
}

}  // namespace
