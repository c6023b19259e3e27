// A band map over the real road of a spot: the scripted cluster feeds the
// real Norwick, the control object's reader fills the stores from a small
// log, and the map draws what the reader hands it.
#include "spots/bandmap/BandMapForm.h"
#include "Utils/station/ProgramServices.h"
#include "spots/bandmap/BandMapHooks.h"
#include "NorwickEndToEndFixture.h"
#include "controls/PanelZr.h"
#include "radio/TrxData.h"
#include <QAction>
#include <QImage>
#include <QTest>

namespace {

// Adds a radio pair and a band map to the cluster fixture. OpenMap builds them and TearDown takes
// them away again; Taken collects what a click on the map hands to the program.
struct BandMapEndToEnd : NorwickEndToEnd {
    TZrIniFile View;
    std::unique_ptr<TTrx> Pair;
    TTrx* SavedTrx = nullptr;
    std::unique_ptr<TBandMapForm> Map;
    struct TTaken {
        QString Call, Mode;
        uint64_t Freq;
    };
    std::vector<TTaken> Taken;
    void TearDown() override
    {
        // The map stands on Form and uses the radio pair, so it goes before both.
        Map.reset();
        BandMapHooks() = TBandMapHooks();
        // The InsertSpot hook captures this fixture and must not outlive it.
        ProgramServices() = TProgramServices();
        // The global pointer is put back before the pair is freed, or it would dangle.
        SetTrx(SavedTrx);
        Pair.reset();
        TZrIniFile empty;
        ReadAlarmStatusSettings(empty);
        NorwickEndToEnd::TearDown();
    }
    void OpenMap(uint64_t rxHz)
    {
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightDupeQSOStatus", true);
        ReadAlarmStatusSettings(Main);
        SavedTrx = Trx();
        Pair = std::make_unique<TTrx>();
        Pair->TrxData(1).OpenRadio(catNoRadio);
        Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        SetTrx(Pair.get());
        Pair->TrxData(1).SetTrxFreqRx(rxHz);
        // The new frequency shows up through the event loop, so the map is opened after it has
        // arrived.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Pair->TrxData(1).TrxFreqRx() == rxHz; }));
        ProgramServices().InsertSpot = [this](const QString& call, const QString&, uint64_t hz, const QString& mode, bool) {
            Taken.push_back({call, mode, hz});
        };
        Map = std::make_unique<TBandMapForm>(Form.get(), nullptr, TBandMapOptions{&Main, &View});
        // The unique_ptr owns the window; deletion on close would free it a second time.
        Map->setAttribute(Qt::WA_DeleteOnClose, false);
        Map->resize(300, 500);
        Map->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Map.get()));
    }
    // The pointer leads into the map's own lists and is good until they are rebuilt. The test
    // copies the label before it goes on.
    const TCall* Label(const QString& call)
    {
        for (const auto* list : {&Map->CallsVisibleDown, &Map->CallsVisibleUp})
            for (const TCall& c : *list)
                if (c.Callsign == call && c.Visible)
                    return &c;
        return nullptr;
    }
};

}  // namespace

// A new country shows in its colour; a click takes it; the pop-up menu's
// delete removes it from both stores.
TEST_F(BandMapEndToEnd, ScriptedSpotsOnTheMap)
{
    // This contact makes the JA1XYZ spot a dupe, while K1ABC has no contact in the log and counts
    // as a new country.
    Log.Qso("JA1XYZ", "JA", "20M", "CW", WorkedDay(2025, 5, 1));
    RebuildFromLog();
    Main.WriteBool("Norwick", "AlarmedSpotNewCountryStatus", true);
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n" + EndToEndLine("14025.0", "K1ABC", "new one") +
                                      EndToEndLine("14030.0", "JA1XYZ", "dupe")}};
    Start(cluster, false);
    OpenMap(14027000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Label("K1ABC") && Label("JA1XYZ"); }, 15000));
    const TCall k1abc = *Label("K1ABC");
    const QImage img = Map->BandMapFormPanel->grab().toImage();
    int red = 0;
    for (int x = k1abc.Rect.left(); x <= k1abc.Rect.right(); ++x)
        for (int y = k1abc.Rect.top(); y <= k1abc.Rect.bottom(); ++y)
            red += img.pixelColor(x, y) == QColor(255, 0, 0);
    // The call's text covers part of the box, so a third is enough: a box of 60 by 12 pixels needs
    // more than 240 red ones.
    EXPECT_GT(red, k1abc.Rect.width() * k1abc.Rect.height() / 3);

    Map->PanelMouseDown(k1abc.Rect.center(), Qt::LeftButton, Qt::NoModifier, false);
    ASSERT_EQ(Taken.size(), 1u);
    EXPECT_EQ(Taken[0].Call, "K1ABC");
    EXPECT_EQ(Taken[0].Freq, 14025000u);
    EXPECT_EQ(Taken[0].Mode, "CW");

    // The alarm store is filled separately. Without this wait the later check that K1ABC is gone
    // from it could pass because the spot had not arrived yet.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Calls(Form->AlarmSpotsData).contains("K1ABC"); }, 10000));
    Map->MainPopupMenuPopup(k1abc.Rect.topLeft());
    EXPECT_EQ(Map->Item("DeleteSpotMenu")->text(), "Delete spot: K1ABC on 14025.0");
    Map->DeleteSpotMenuClick();
    EXPECT_FALSE(Calls(Form->SpotsData).contains("K1ABC"));
    EXPECT_FALSE(Calls(Form->AlarmSpotsData).contains("K1ABC"));
    EXPECT_TRUE(Calls(Form->SpotsData).contains("JA1XYZ"));
    // The label goes with a later redraw, not with the deletion itself.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Label("K1ABC"); }, 10000));
}
