// Norwick's skimmer replies and menu items reaching the QSO entry window
// of the running program.
#include "MainFormTestStart.h"
#include "log/LogFields.h"
#include "qso/entry/QSOEntryForm.h"
#include "spots/NorwickHooks.h"
#include "spots/SpotServerLink.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>

namespace {
class SkimmerRepliesLinkFixture : public TRunningMainFormFixture {};

TEST_F(SkimmerRepliesLinkFixture, TagTwoKeepsATypedCallAndMenuItemsFillFields)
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
}  // namespace
