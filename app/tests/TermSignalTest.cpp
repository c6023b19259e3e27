#include "app/window/TermSignal.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QDialog>
#include <QTimer>
#include <QWidget>

TEST(TermSignal, ModalDialogsAreRejectedBeforeTheMainWindowCloses)
{
    QWidget mainWindow;
    mainWindow.show();
    QDialog outer(&mainWindow), inner(&outer);
    int innerResult = -1;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, [&] { CloseProgramOrdinarily(&mainWindow); });
        innerResult = inner.exec();
    });
    const int outerResult = outer.exec();
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_FALSE(mainWindow.isVisible());
}

// After a signal nobody answers: no box is shown, its text goes to the
// messages window's queue and the debug log, and the default button answers.
TEST(TermSignal, AfterASignalNoBoxWaits)
{
    ClearRecordedMessages();
    MessagesQueue().GetTextAndDelete();
    QStringList debugLines;
    ReportBoxesUnattended([&](const QString& line) { debugLines << line; });
    const int failed = MSG(QStringLiteral("Can not create directory:\r\n/x/y"), QStringLiteral("Backup to ADIF error!"),
                           MB_OK | MB_ICONERROR);
    const int asked = MSG(QStringLiteral("Create ADIF file?"), QStringLiteral("ADIF"), MB_YESNO | MB_ICONQUESTION);
    SetMsgUnattended(nullptr);
    EXPECT_EQ(failed, IDOK);
    EXPECT_EQ(asked, IDYES);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(debugLines, (QStringList{QStringLiteral("Backup to ADIF error!: Can not create directory: /x/y"),
                                       QStringLiteral("ADIF: Create ADIF file?")}));
    const QString queued = MessagesQueue().GetTextAndDelete();
    EXPECT_TRUE(queued.contains(QStringLiteral("Backup to ADIF error!: Can not create directory: /x/y"))) << queued.toStdString();
    MSG(QStringLiteral("shown again"));
    EXPECT_EQ(RecordedMessages().size(), 1u);
}
