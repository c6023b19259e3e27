/*
 * Runs a helper program as separate processes to check the single-instance rule and the handling
 * of exceptions in event handlers. The helper reports on its standard output and takes commands
 * such as QUIT and THROW on its standard input, so each step waits for a word in the output before
 * the next command is written. Starts made from one TPeerRuns share a runtime folder and therefore
 * see each other.
 */
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Starts of the main-block helper program with a runtime folder (the
// instance lock's home) and an output folder of their own.
struct TPeerRuns {
    // A fresh folder keeps these starts apart from a copy running in the user's session and from
    // other tests.
    QTemporaryDir runtime;
    QTemporaryDir output;

    // Returns without waiting for the process; the caller waits for its output. Destroying a
    // QProcess kills a process still running, so a failed test leaves none behind.
    std::unique_ptr<QProcess> Start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QStringLiteral(KAVRO_MAINBLOCK_PEER), {output.path()});
        return p;
    }
    QStringList Written() const { return QDir(output.path()).entryList(QDir::Files); }
};

// Collects a process's standard output until a line appears.
struct TOutput {
    QProcess& process;
    QByteArray text;
    bool WaitFor(const QByteArray& what, int timeoutMs = 10000)
    {
        return ProcessEventsUntil(
            [&] {
                // Text is kept across calls, so a word that came together with an earlier one is
                // still found.
                text += process.readAllStandardOutput();
                return text.contains(what);
            },
            timeoutMs);
    }
};
}

TEST(MainBlock, SecondStartBringsTheFirstForwardAndEnds)
{
    TPeerRuns runs;
    ASSERT_TRUE(runs.runtime.isValid() && runs.output.isValid());
    auto first = runs.Start();
    TOutput firstOut{*first, {}};
    ASSERT_TRUE(firstOut.WaitFor("STARTED")) << firstOut.text.constData() << first->readAllStandardError().constData();
    EXPECT_TRUE(firstOut.text.contains("STARTED minimized=1"));
    // A start that gets through leaves one file in the output folder. The list is compared again
    // after the second start, which must add none.
    const QStringList before = runs.Written();
    ASSERT_EQ(before.size(), 1);

    auto second = runs.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return second->state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QString secondOut = QString::fromUtf8(second->readAllStandardOutput());
    // One box, with the text after the program's path, and nothing else.
    const QStringList lines = secondOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << secondOut.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("MSG Error!|"))) << lines[0].toStdString();
    // The helper prints line breaks as the characters \r\n, which keeps one box on one output
    // line.
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral(":\\r\\n\\r\\nAnother copy Kavro running!\\r\\nClose Kavro or wait when program end of work!")))
        << lines[0].toStdString();
    EXPECT_EQ(runs.Written(), before);

    // The first came forward (out of its minimised state) and was told to flash.
    ASSERT_TRUE(firstOut.WaitFor("FLASH")) << firstOut.text.constData();
    EXPECT_TRUE(firstOut.text.contains("FLASH minimized=0"));
    EXPECT_EQ(firstOut.text.count("FLASH"), 1);
    EXPECT_FALSE(firstOut.text.contains("MSG"));

    // Closing the main window ends the program; a new start is then the one instance.
    first->write("QUIT\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return first->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(first->exitCode(), 0);
    auto third = runs.Start();
    TOutput thirdOut{*third, {}};
    ASSERT_TRUE(thirdOut.WaitFor("STARTED")) << thirdOut.text.constData();
    EXPECT_EQ(runs.Written().size(), 2);
    third->write("QUIT\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return third->state() == QProcess::NotRunning; }, 10000));
}

TEST(MainBlock, ExceptionInAnEventHandlerIsReportedAndTheProgramRuns)
{
    TPeerRuns runs;
    auto peer = runs.Start();
    TOutput out{*peer, {}};
    ASSERT_TRUE(out.WaitFor("STARTED")) << out.text.constData();
    peer->write("THROW\n");
    // ALIVE comes after the throw, so it shows that events are still handled once the box has been
    // reported.
    ASSERT_TRUE(out.WaitFor("ALIVE")) << out.text.constData();
    EXPECT_TRUE(out.text.contains("MSG Exception error!|")) << out.text.constData();
    EXPECT_TRUE(out.text.contains("handler failed"));
    peer->write("QUIT\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(peer->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer->exitCode(), 0);
}
