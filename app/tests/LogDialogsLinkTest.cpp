// "Non standard callsign" and "Change country" > "For current station" open
// from their menu items in the running program.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/ChangeDataForCallForm.h"
#include "qso/NonStandardCallForm.h"
#include <QAction>
#include <gtest/gtest.h>

namespace {
class LogDialogsLinkFixture : public TRunningMainFormFixture {};

// The handler is set before the trigger because a modal dialog holds trigger() until it closes.
// The handler notes visibility and size while the dialog is open, then rejects it so that the call
// returns.
template <class TDialog>
void expectOpensFrom(const char* item)
{
    SCOPED_TRACE(item);
    QAction* a = MainMenu()->Item(QString::fromLatin1(item));
    ASSERT_NE(a, nullptr);
    // Brings the enabled state up to date with the QSO just added before it is checked.
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(a->isEnabled());
    bool seen = false;
    QSize size;
    WhenModalDialog<TDialog>([&](TDialog& d) {
        seen = d.isVisible();
        size = d.size();
        d.reject();
    });
    a->trigger();
    EXPECT_TRUE(seen);
    EXPECT_GE(size.width(), 160);
    EXPECT_GE(size.height(), 100);
}

TEST_F(LogDialogsLinkFixture, BothDialogsOpenModally)
{
    // The date is a count of days from 1899-12-30, so 45352 is 2024-03-01; the time is a fraction
    // of a day, 0.5 being noon.
    Form->LogDataModule->LogConnection().Execute(
        QStringLiteral("INSERT INTO MyLog (Call, DateQSO, TimeQSO, BandADIF, Mode) VALUES ('DL1ABC', 45352, 0.5, '20m', 'CW')"));
    Form->LogDataModule->LogDataSetOpenAndSort(false);
    expectOpensFrom<TNonStandardCallForm>("NonStandardCallMenu");
    expectOpensFrom<TChangeDataForCallForm>("ChangeCountryCurrentQSOMenu");
}
}  // namespace
