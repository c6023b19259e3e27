// Other windows reaching the QSO entry window of the running program:
// Norwick's skimmer replies and menu items, the GPS fix.
#include "MainFormTestStart.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "log/LogFields.h"
#include "radio/TrxData.h"
#include "Utils/station/MyData.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "spots/NorwickHooks.h"
#include "spots/SpotServerLink.h"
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
}  // namespace
