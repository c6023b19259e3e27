// Other windows reaching the QSO entry window of the running program:
// Norwick's skimmer replies and menu items, the GPS fix.
#include "MainFormTestStart.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "app/links/spots/ClusterLink.h"
#include "app/links/spots/SpotsLink.h"
#include "log/LogFields.h"
#include "log/LogDataModule.h"
#include "qso/save/QSOEntrySave.h"
#include "spots/cluster/ClusterForm.h"
#include "spots/norwick/NorwickForm.h"
#include "tables/VolgaDataset.h"
#include <QToolButton>
#include "radio/TrxData.h"
#include "Utils/station/MyData.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "spots/norwick/NorwickHooks.h"
#include "spots/norwick/SpotServerLink.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>

namespace {
class QSOEntryFieldsLinkFixture : public TRunningMainFormFixture {};

TEST_F(QSOEntryFieldsLinkFixture, TagTwoKeepsATypedCallAndMenuItemsFillFields)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);

    // Tag 2 takes the spot only into an empty call edit.
    NorwickServerReadEvent(nullptr, QStringLiteral("SKIMMER:2:DL1ABC:14025000"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return entry->CallEdit->Text() == QStringLiteral("DL1ABC"); }, 2000));
    NorwickServerReadEvent(nullptr, QStringLiteral("SKIMMER:2:K1XYZ:14026000"));
    QCoreApplication::processEvents();
    EXPECT_EQ(entry->CallEdit->Text(), QStringLiteral("DL1ABC"));

    ASSERT_TRUE(NorwickHooks().SetQSOEntryLogField);
    for (const int field : {11, 12}) {
        if (!entry->FindEditForLogField(field))
            continue;  // the view shows no line for it
        NorwickHooks().SetQSOEntryLogField(field, QStringLiteral("Hans"));
        EXPECT_EQ(entry->GetTextFromEditForLogField(field), QStringLiteral("Hans")) << field;
    }
    EXPECT_TRUE(entry->FindEditForLogField(11) || entry->FindEditForLogField(12));
}
TEST_F(QSOEntryFieldsLinkFixture, GPSFixMovesTheOwnLocatorLine)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->LineEditFrames().empty());
    entry->LineEditFrames().back()->Dop1Edit->Tag = 42;  // the last line shows MyLocator
    GPSValidFix(52.52, 13.40, 0, 0);  // Berlin, far from the test station's home
    EXPECT_EQ(MyData().GetLocator(), QStringLiteral("JO62QM"));
    EXPECT_EQ(entry->GetTextFromEditForLogField(42), QStringLiteral("JO62QM"));
}
TEST_F(QSOEntryFieldsLinkFixture, ModeChangeWritesTheDefaultReports)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->FindEditForLogField(10), nullptr) << "RSTS line";
    ASSERT_NE(entry->FindEditForLogField(9), nullptr) << "RSTR line";
    TTrxData& radio = Trx()->Active();
    radio.OpenRadio(catNoRadio);
    radio.SetModeFrom(TModeFrom::mfManual);
    radio.SetModeName(QStringLiteral("SSB"), 14225000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return entry->GetTextFromEditForLogField(10) == QStringLiteral("59"); }, 2000));
    EXPECT_EQ(entry->GetTextFromEditForLogField(9), QStringLiteral("59"));
    radio.SetModeName(QStringLiteral("CW"), 14025000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return entry->GetTextFromEditForLogField(10) == QStringLiteral("599"); }, 2000));
    EXPECT_EQ(entry->GetTextFromEditForLogField(9), QStringLiteral("599"));
}
TEST_F(QSOEntryFieldsLinkFixture, SpotKeysCaptionAndMainHotKeys)
{
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(NorwickForm(), nullptr);
    TTrxData& radio = Trx()->Active();
    radio.OpenRadio(catNoRadio);
    radio.SetTrxFreqRx(14025000);
    entry->SetQSOEntryCall(QStringLiteral("DL1ABC"));

    // Ctrl+S: a local spot of the call at its frequency.
    QStringList spots;
    ASSERT_TRUE(QSOEntryHooks().InsertLocalSpot);
    QSOEntryHooks().InsertLocalSpot = [&](const QString& call, const QString& mode, uint64_t hz) {
        spots << QStringLiteral("%1 %2 %3").arg(call, mode).arg(hz);
    };
    radio.SetModeFrom(TModeFrom::mfManual);
    radio.SetModeName(QStringLiteral("CW"), 14025000);
    EXPECT_TRUE(entry->FormKeyDown(Qt::Key_S, Qt::ControlModifier));
    EXPECT_EQ(spots, QStringList{QStringLiteral("DL1ABC CW 14025000")});
    QSOEntryHooks().InsertLocalSpot = InsertLocalSpot;

    // "F": the cluster window opens and the favourites gain the call.
    entry->FavoriteSpotButton->click();
    ASSERT_NE(ClusterForm(), nullptr);
    EXPECT_TRUE(ClusterForm()->isVisible());
    const Volga::TVolgaTable& favourites = NorwickForm()->FavoriteSpotsTable();
    EXPECT_EQ(favourites.RecordCount(), 1);

    // The caption clock names the active radio, or edit mode.
    entry->SetDateTimerTimer();
    EXPECT_TRUE(entry->windowTitle().startsWith(QStringLiteral("Radio1 ("))) << entry->windowTitle().toStdString();
    SetQSOEntryEditMode(*entry, *Form->LogDataModule, true);
    EXPECT_EQ(entry->windowTitle(), QStringLiteral("Edit mode!"));
    SetQSOEntryEditMode(*entry, *Form->LogDataModule, false);

    // The search menu's services open the main window's look-up windows.
    ASSERT_TRUE(QSOEntryHooks().WebLookup);
    QSOEntryHooks().WebLookup(QStringLiteral("HamQTH"), QStringLiteral("DL1ABC"));
    EXPECT_NE(MainMenu()->FormReference(QStringLiteral("HamQTH")), nullptr);

    // A main window hot key typed in the entry window: Ctrl+2 brings the log grid.
    EXPECT_TRUE(entry->FormKeyDown(Qt::Key_2, Qt::ControlModifier));
    EXPECT_NE(MainMenu()->FormReference(QStringLiteral("Grid")), nullptr);
    // Alt+S: the state and county statistic window.
    EXPECT_TRUE(entry->FormKeyDown(Qt::Key_S, Qt::AltModifier));
    EXPECT_NE(MainMenu()->FormReference(QStringLiteral("StateCountyStatistic")), nullptr);
}
}  // namespace
