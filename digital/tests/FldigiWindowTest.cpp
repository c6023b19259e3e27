// The digital-mode window with engine 2 on the real fldigi: the mode both
// radios get, a macro text sent through fldigi and back into the receive
// window, and fldigi's own transmit button.
#include "DigitalWindowSupport.h"
#include "digital/engines/FldigiEngine.h"
#include "FldigiTestSupport.h"
#include "controls/EditZr.h"
#include "Utils/station/MyData.h"

namespace {
struct FldigiDigitalWindow : TDigitalWindowFixture {
    TFldigiOnXvfb Program;
    std::unique_ptr<TZrIniFile> Main;

    void SetUp() override
    {
        TDigitalWindowFixture::SetUp();
        ASSERT_TRUE(Program.StartDisplay());
        ASSERT_TRUE(Program.StartFldigi());
        Main = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro.ini")));
        StationHooks().MainIni = [this] { return Main.get(); };
    }
    void TearDown() override
    {
        TDigitalWindowFixture::TearDown();  // the window and its engine go first
        StationHooks().MainIni = nullptr;
        Program.Stop();
    }
    // The window with the engine its view chooses, on the test's fldigi port.
    TDigitalForm& OpenOnFldigi()
    {
        Window = new TDigitalForm(nullptr, View.get());
        Window->EngineFactory = [this](TEngineType type, TDigitalEngineHost& host) {
            std::unique_ptr<TDigitalEngine> engine = MakeDigitalEngine(type, host);
            if (auto* fldigi = dynamic_cast<TFldigiEngine*>(engine.get()))
                fldigi->Port = Program.Port;
            return engine;
        };
        Window->show();
        return *Window;
    }
    QString TrxStatus() const { return main_get_trx_status(Program.Port); }
    // Waits until the text has gone, fldigi is back in receive and the radio unkeyed.
    bool SentAndBack(TDigitalForm& w, int timeoutMs = 30000)
    {
        return ProcessEventsUntil(
            [&] { return !Radio().TxOn() && w.TxText().isEmpty() && TrxStatus() == QLatin1String("rx"); }, timeoutMs);
    }
};

TEST_F(FldigiDigitalWindow, AMacroTextGoesThroughFldigiAndTheWindowReturnsToReceive)
{
    TDigitalForm& w = OpenOnFldigi();
    ASSERT_TRUE(w.ActiveDigital()) << RecordedMessages().size();
    EXPECT_EQ(w.EngineType, etFldigi);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(Radio(r).ModeNameDigitalWindow, QStringLiteral("PSK"));
        EXPECT_EQ(Radio(r).SubModeNameDigitalWindow, QStringLiteral("PSK250"));
    }
    EXPECT_EQ(Radio().CarrierFreq(), 1500u);

    // [RX:C]: back in receive, the TX pane is emptied at the end.
    w.AddTextToTxWindow(QStringLiteral("[TX]CQ TEST[RX:C]"), false);
    EXPECT_TRUE(Radio().TxOn());
    ASSERT_TRUE(SentAndBack(w)) << TrxStatus().toStdString() << " / " << w.TxText().toStdString();
    EXPECT_EQ(w.MacrosAfterRX, 0);
    // The sent text comes back through tx.get_data into the receive pane.
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QStringLiteral("CQ TEST")); }, 5000))
        << w.RXWindowMain->Text().toStdString();

    // A "[" that opens no word is sent as text and the transmission still ends.
    w.AddTextToTxWindow(QStringLiteral("[TX]UR [ 599[RX:C]"), false);
    ASSERT_TRUE(SentAndBack(w)) << TrxStatus().toStdString() << " / " << w.TxText().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QStringLiteral("UR [ 599")); }, 5000))
        << w.RXWindowMain->Text().toStdString();
    // No engine error (the mixers' boxes without a sound server are the levels' own).
    for (const TRecordedMsg& m : RecordedMessages())
        for (const char* engineText : {"Can not run ", "While waiting for the start", "When working with fldigi"})
            EXPECT_FALSE(m.Text.contains(QLatin1String(engineText))) << m.Text.toStdString();
}

TEST_F(FldigiDigitalWindow, FldigisOwnTransmitPutsTheWindowIntoTxAndAbortStopsIt)
{
    TDigitalForm& w = OpenOnFldigi();
    ASSERT_TRUE(w.ActiveDigital());
    // Text fldigi was given itself: its echo tells the transmission runs
    // (fldigi loses an abort before that).
    text_add_tx(Program.Port, QStringLiteral("TEST TEST TEST TEST TEST TEST TEST TEST"));
    main_tx(Program.Port);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Radio().TxOn(); }, 5000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QStringLiteral("TEST")); }, 10000));
    main_abort(Program.Port);
    EXPECT_TRUE(ProcessEventsUntil([this] { return !Radio().TxOn(); }, 5000));
    EXPECT_EQ(TrxStatus(), "rx");
    // Closing the window leaves the adopted fldigi running.
    w.close();
    EXPECT_FALSE(fldigi_version(Program.Port).isEmpty());
}
}  // namespace
