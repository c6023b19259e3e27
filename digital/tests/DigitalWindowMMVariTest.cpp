// Engine 0 inside the digital-mode window: its strip in the window's
// spectrum strip, status panels and strip buttons through the window, the
// extra channels' text in their windows, the window's spectrum items.
#include "DigitalWindowSupport.h"
#include "FakeModemControl.h"
#include "controls/EditZr.h"
#include "digital/engines/ChanelForm.h"
#include "digital/engines/MMVariEngine.h"
#include "digital/engines/MMVariStrip.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/window/DigitalStatusBar.h"
#include "Utils/core/Utils_Msg.h"
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

namespace {

struct DigitalWindowEngine0 : TDigitalWindowFixture {
    TFakeModemControl* Modem = nullptr;
    TMMVariEngine* Engine0 = nullptr;

    void SetUp() override
    {
        TDigitalWindowFixture::SetUp();
        View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), etMMVari);
        SetMsgPresenter([](const QString&, const QString&, uint32_t) { return IDOK; });
    }
    void TearDown() override
    {
        TDigitalWindowFixture::TearDown();
        SetMsgPresenter({});
    }
    TDigitalForm& OpenEngine0()
    {
        TDigitalForm& w = Open(false);
        const QString ini = Dir.filePath(QStringLiteral("MMVARI_Kavro.ini"));
        w.EngineFactory = [this, ini](TEngineType, TDigitalEngineHost& host) -> std::unique_ptr<TDigitalEngine> {
            auto modem = std::make_unique<TFakeModemControl>(
                QStringList{QStringLiteral("GMSK"), QStringLiteral("bpsk"), QStringLiteral("rtty-U"), QStringLiteral("mfsk-U")});
            Modem = modem.get();
            auto engine = std::make_unique<TMMVariEngine>(host, std::move(modem), ini, nullptr, View.get());
            Engine0 = engine.get();
            return engine;
        };
        w.show();
        return w;
    }
};

TEST_F(DigitalWindowEngine0, TheStripTakesThePlaceholdersPlaceAndTheStatusPanelsReachTheEngine)
{
    TDigitalForm& w = OpenEngine0();
    ASSERT_TRUE(w.ActiveDigital());
    ASSERT_EQ(w.EngineType, etMMVari);
    ASSERT_NE(Engine0, nullptr);
    TMMVariStrip* strip = Engine0->Strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), w.MMVariFFTPanel);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(w.ActiveButton->isVisible());
    EXPECT_FALSE(w.TXButton->isVisible());
    EXPECT_FALSE(w.FFTPanelZr->isVisible());
    EXPECT_TRUE(ProcessEventsUntil([&] { return strip->FFTPanelZr->width() > 300; }, 2000)) << strip->FFTPanelZr->width();
    EXPECT_EQ(w.StatusBar->PanelText(1), QStringLiteral("Mode : GMSK"));

    // Panels 7 to 9 toggle the modem's AFC, NET and ATC through the engine.
    Modem->SetbNET(false);
    w.StatusBarClick(7, Qt::LeftButton);
    EXPECT_TRUE(Modem->bAFC(0));
    EXPECT_EQ(w.StatusBar->PanelText(7), QStringLiteral("*AFC"));
    w.StatusBarClick(8, Qt::LeftButton);
    EXPECT_TRUE(Modem->bNET());
    EXPECT_EQ(w.StatusBar->PanelText(8), QStringLiteral("*NET"));
    w.StatusBarClick(7, Qt::LeftButton);
    EXPECT_EQ(w.StatusBar->PanelText(7), QStringLiteral("AFC"));

    // The strip's TX button is the window's panel 6: the radio keys, the modem sends.
    strip->TXButton->click();
    EXPECT_TRUE(Radio().TxOn());
    EXPECT_TRUE(Modem->bTX());
    strip->TXOFFButton->click();
    EXPECT_FALSE(Radio().TxOn());
    EXPECT_FALSE(Modem->bTX());

    // The window's own spectrum-scale items serve the spectrum menu.
    EXPECT_EQ(strip->NotShowFreqMenu, w.NotShowFreqMenu);
    EXPECT_TRUE(strip->SetupMenu->actions().contains(w.NotShowFreqMenu));
    w.RxFreqChangeProc();
    Modem->SetwRxCarrier(0, 1000);
    w.RxFreqChangeProc();
    EXPECT_EQ(strip->FFTPanelZr->FreqHz(), 14070150u - 1000);
    w.NotShowFreqMenu->trigger();
    EXPECT_EQ(strip->FFTPanelZr->FreqHz(), 0u);

    // The spectrum menu carries the window's "Auto CQ": Start starts it.
    QMenu* autoCQ = w.AutoCQMenu();
    ASSERT_NE(autoCQ, nullptr);
    EXPECT_TRUE(strip->FFTMenu->actions().contains(autoCQ->menuAction()));
    auto* start = autoCQ->findChild<QAction*>(QStringLiteral("SpectrumStartAutoCQMenu"));
    ASSERT_NE(start, nullptr);
    start->trigger();
    EXPECT_TRUE(w.AutoCQ());
    w.SetAutoCQ(false);
    w.RX_Now();

    // Off and on again: a new engine with a strip of its own.
    w.SetActiveDigital(false);
    const QString name = QStringLiteral("MMVariStrip");
    EXPECT_EQ(w.MMVariFFTPanel->findChildren<QWidget*>(name).size(), 0);
    w.SetActiveDigital(true);
    EXPECT_EQ(w.MMVariFFTPanel->findChildren<QWidget*>(name).size(), 1);
}

TEST_F(DigitalWindowEngine0, AChannelsTextReachesItsWindowsPaneAndClosingItStopsOnlyIt)
{
    TDigitalForm& w = OpenEngine0();
    ASSERT_NE(Engine0, nullptr);
    Engine0->OpenChannelWindow(1);
    Modem->ReceiveText(2, QStringLiteral("CQ DL1ABC"));
    Modem->ReceiveText(0, QStringLiteral("main"));
    TChanelForm* two = Engine0->ChannelWindow(2);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isWindow());
    EXPECT_TRUE(ProcessEventsUntil([&] { return two->RxWindow->Text() == QStringLiteral("CQ DL1ABC"); }, 2000))
        << two->RxWindow->Text().toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QStringLiteral("main")); }, 2000));
    EXPECT_FALSE(w.RXWindowMain->Text().contains(QStringLiteral("CQ")));
    EXPECT_EQ(Engine0->ChannelWindow(1)->RxWindow->Text(), QString());
    // The channel pane's calls are found like the main window's.
    EXPECT_EQ(w.LastDecodeCall, QStringLiteral("DL1ABC"));
    two->close();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Engine0->ChannelWindow(2) == nullptr; }, 2000));
    EXPECT_FALSE(Modem->bRxEnabled(2));
    EXPECT_TRUE(Modem->bRxEnabled(1));
    // Stopping the engine frees the channel windows.
    w.SetActiveDigital(false);
    EXPECT_TRUE(w.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ChanelForm"))).isEmpty());
}

}  // namespace
