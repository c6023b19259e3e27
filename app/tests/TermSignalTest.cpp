#include "app/window/TermSignal.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QDialog>
#include <QFileDialog>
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

// A signal during the start-up, while its question for another database is
// up: the question and the dialog around it are rejected, every box after
// it answers as Cancel would without showing, and a dialog that opens later
// is rejected as it comes up; so the start-up ends as after a Cancel.
TEST(TermSignal, StartUpQuestionsAreAnsweredAsCancel)
{
    ClearRecordedMessages();
    MessagesQueue().GetTextAndDelete();
    QStringList debugLines;
    QFileDialog files(nullptr, QStringLiteral("New DataBase"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    QDialog question;
    int questionResult = -1;
    QTimer::singleShot(0, &files, [&] {
        QTimer::singleShot(0, &question, [&] { AnswerStartUpAsCancel([&](const QString& line) { debugLines << line; }); });
        questionResult = question.exec();
    });
    const int filesResult = files.exec();
    EXPECT_EQ(questionResult, QDialog::Rejected);
    EXPECT_EQ(filesResult, QDialog::Rejected);

    const struct {
        uint32_t Flags;
        int Answer;
    } boxes[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL, IDCANCEL},
                 {MB_YESNO | MB_ICONQUESTION, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL},
                 {MB_RETRYCANCEL, IDCANCEL},
                 {MB_ABORTRETRYIGNORE, IDABORT}};
    for (const auto& b : boxes)
        EXPECT_EQ(MSG(QStringLiteral("Try recover database?"), QStringLiteral("Error oprn log database!"), b.Flags), b.Answer)
            << b.Flags;
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(debugLines.size(), 6);
    EXPECT_EQ(debugLines.value(0), QStringLiteral("Error oprn log database!: Try recover database?"));

    QDialog later;
    EXPECT_EQ(later.exec(), QDialog::Rejected);
    StopAnsweringStartUpAsCancel();
    SetMsgUnattended(nullptr);
    // Dialogs and boxes as usual again.
    QDialog usual;
    QTimer::singleShot(0, &usual, [&] { usual.accept(); });
    EXPECT_EQ(usual.exec(), QDialog::Accepted);
    MSG(QStringLiteral("shown again"));
    EXPECT_EQ(RecordedMessages().size(), 1u);
    ClearRecordedMessages();
}
