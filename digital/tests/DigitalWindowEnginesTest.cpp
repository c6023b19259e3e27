// The digital-mode window with its real engines 1 (MMTTY) and 3 (SDC).
#include "DigitalWindowSupport.h"
#include "digital/window/DigitalStatusBar.h"
#include "controls/EditZr.h"
#include "Utils/core/Utils_Msg.h"
#include <QSlider>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
struct DigitalWindowEngines : TDigitalWindowFixture {
    // The window with the engine factory of the program.
    TDigitalForm& OpenWith(TEngineType engine)
    {
        View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), engine);
        Window = new TDigitalForm(nullptr, View.get());
        Window->show();
        return *Window;
    }
};
}  // namespace

TEST_F(DigitalWindowEngines, MMTTYSaysItCannotRunAndTheRadioKeepsItsPorts)
{
    ASSERT_EQ(Radio().PTTPortType(), cwpttPTTviaCAT);
    TDigitalForm& w = OpenWith(etMMTTY);
    // Among the boxes (the level bars' mixers may have their own here).
    const QString text =
        ComposeMsgText(QStringLiteral("MMTTY is a Windows program and cannot run on this system. Use fldigi for RTTY."));
    int shown = 0;
    for (const TRecordedMsg& box : RecordedMessages())
        shown += box.Text == text;
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(w.ActiveDigital());
    EXPECT_EQ(w.StatusBar->Notice(), QStringLiteral("MMTTY cannot run on this system"));
    EXPECT_EQ(Radio().PTTPortType(), cwpttPTTviaCAT);  // not released for a program that is not there
    EXPECT_EQ(View->ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), 0), etMMTTY);
    w.TX();
    EXPECT_FALSE(Radio().TxOn());
}

TEST_F(DigitalWindowEngines, SDCConnectsFeedsTheReceiveWindowAndSetsTheCarrier)
{
    QTcpServer sdc;
    ASSERT_TRUE(sdc.listen(QHostAddress::LocalHost, 0));
    View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("SDCPort"), sdc.serverPort());
    TDigitalForm& w = OpenWith(etSDC);
    EXPECT_TRUE(w.ActiveDigital());
    EXPECT_FALSE(w.RXLevelTrackBar->isVisibleTo(&w));
    EXPECT_FALSE(w.TXLevelTrackBar->isVisibleTo(&w));
    EXPECT_EQ(w.StatusBar->PanelText(1), QStringLiteral("SDC: not connected"));
    // The port is the one the view holds, saved or not.

    ASSERT_TRUE(ProcessEventsUntil([&] { return sdc.hasPendingConnections(); }));
    QTcpSocket* peer = sdc.nextPendingConnection();
    ASSERT_TRUE(peer);
    peer->write("RX_CHAR:72;RX_CH");
    peer->flush();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QLatin1Char('H')); }));
    peer->write("AR:73;OFFSET:1200;");
    peer->flush();
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.RXWindowMain->Text().contains(QStringLiteral("HI")); }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return Radio().CarrierFreq() == 1200u; }));

    // TX hands SDC the window's transmit delay (200 ms without a CW window).
    QByteArray read;
    QObject::connect(peer, &QTcpSocket::readyRead, [&] { read += peer->readAll(); });
    w.TX();
    EXPECT_TRUE(ProcessEventsUntil([&] { return read == "SET_TXDELAY:200;TERMINAL:1;"; })) << read.toStdString();

    // Switching off ends the connection.
    w.SetActiveDigital(false);
    EXPECT_TRUE(ProcessEventsUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(w.Engine(), nullptr);
}
