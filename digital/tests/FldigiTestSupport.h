#pragma once
// What the tests with the real fldigi share: a free XML-RPC port, and
// fldigi in its waterfall-only mode on a private Xvfb display (which this
// process's DISPLAY names meanwhile), with its own config folder.
#include "digital/links/FldigiExtProg.h"
#include "Utils/net/Utils_XmlRpc.h"
#include "Utils/tests/support/TestSupport.h"
#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <signal.h>
#include <sys/prctl.h>
#include <gtest/gtest.h>

// A TCP port free on loopback for fldigi's XML-RPC server.
inline uint16_t FldigiFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class TFldigiOnXvfb {
public:
    QTemporaryDir Dir;
    QProcess Xvfb, Fldigi;
    int Port = FldigiFreePort();
    // fldigi's config folder (seeded: without a settings file the first-run
    // wizard would hold XML-RPC back).
    QString ConfigDir() const { return Dir.filePath(QStringLiteral("fldigi")) + u'/'; }

    // Xvfb names the display it took on its standard output.
    ::testing::AssertionResult StartDisplay()
    {
        Xvfb.setChildProcessModifier(endWithTheTest);
        Xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!Xvfb.waitForStarted(5000))
            return ::testing::AssertionFailure() << "Xvfb did not start (is it installed?)";
        QByteArray number;
        if (!ProcessEventsUntil(
                [&] {
                    number += Xvfb.readAllStandardOutput();
                    return number.contains('\n');
                },
                10000))
            return ::testing::AssertionFailure() << "Xvfb named no display";
        FOldDisplay = qgetenv("DISPLAY");
        FDisplaySet = true;
        qputenv("DISPLAY", ":" + number.trimmed());
        if (!WriteTestFile(ConfigDir() + QStringLiteral("fldigi_def.xml"), "<FLDIGI_DEFS>\n</FLDIGI_DEFS>\n"))
            return ::testing::AssertionFailure() << "cannot seed fldigi's settings";
        return ::testing::AssertionSuccess();
    }
    // fldigi as the operator would have started it, in `modem` (none: its
    // own), in its waterfall-only mode or whole.
    ::testing::AssertionResult StartFldigi(const QString& modem = QStringLiteral("BPSK250"), bool waterfallOnly = true)
    {
        // What fldigi prints (its sound libraries' complaints above all) is
        // kept, and shown only when the test fails.
        Fldigi.setProcessChannelMode(QProcess::MergedChannels);
        Fldigi.setChildProcessModifier(endWithTheTest);
        QStringList arguments{"--config-dir", ConfigDir(), "--xmlrpc-server-port", QString::number(Port)};
        if (waterfallOnly)
            arguments << "--wo";
        Fldigi.start(QStringLiteral("fldigi"), arguments);
        if (!Fldigi.waitForStarted(5000))
            return ::testing::AssertionFailure() << "fldigi did not start (is it installed?)";
        if (!ProcessEventsUntil([this] { return !fldigi_version(Port, 500).isEmpty(); }, 20000))
            return ::testing::AssertionFailure() << "fldigi does not answer";
        if (modem.isEmpty())
            return ::testing::AssertionSuccess();
        XmlRpcCall(Port, "modem.set_by_name", FldigiTextParam(modem));
        if (modem_get_name(Port) != modem)
            return ::testing::AssertionFailure() << "fldigi did not take its modem";
        return ::testing::AssertionSuccess();
    }
    // Ends the fldigi on the port (also one the code under test started)
    // and the display.
    void Stop()
    {
        if (!fldigi_version(Port, 500).isEmpty())
            fldigi_terminate(Port);
        if (Fldigi.state() != QProcess::NotRunning && !Fldigi.waitForFinished(5000)) {
            Fldigi.kill();
            Fldigi.waitForFinished(3000);
        }
        const QByteArray printed = Fldigi.readAll();
        if (::testing::Test::HasFailure() && !printed.isEmpty())
            std::fprintf(stderr, "fldigi printed (its last 4 KB):\n%s\n", printed.right(4096).constData());
        ProcessEventsUntil([this] { return fldigi_version(Port, 200).isEmpty(); }, 5000);
        if (Xvfb.state() != QProcess::NotRunning) {
            Xvfb.terminate();
            Xvfb.waitForFinished(5000);
        }
        if (FDisplaySet)
            qputenv("DISPLAY", FOldDisplay);
        FDisplaySet = false;
    }
    ~TFldigiOnXvfb() { Stop(); }

private:
    // A test killed for its time leaves no fldigi or X server behind for
    // the next one to find.
    static void endWithTheTest() { prctl(PR_SET_PDEATHSIG, SIGKILL); }
    QByteArray FOldDisplay;
    bool FDisplaySet = false;
};
