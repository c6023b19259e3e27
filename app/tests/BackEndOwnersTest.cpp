// The owners of the rotors, the GPS receiver and the CW server in the
// running program: each back end's failure shown as its owner shows it
// (the rotor's and the receiver's box above everything, the CW server's
// report a line of the messages window).
#include "MainFormTestStart.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "controls/EditZr.h"
#include "controls/ShowMessagesForm.h"
#include "radio/cwserver/CWServerLink.h"
#include "radio/rotors/Rotor.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t AboveAll = MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST;

class BackEndOwnersFixture : public TRunningMainFormFixture {
protected:
    void BeforeStart() override
    {
        TRunningMainFormFixture::BeforeStart();
        QDir().mkpath(Data + QStringLiteral("INI"));
        QFile rotors(Data + QStringLiteral("INI/Rotors.ini"));
        ASSERT_TRUE(rotors.open(QIODevice::WriteOnly));
        rotors.write("[Rotor1]\r\nRotorType=1\r\nCOMPort=/nonexistent/ttyKavroRotor\r\nBaudRate=6\r\n");
    }
    // The boxes of `text`, as recorded (the program's path above it).
    static std::vector<TRecordedMsg> BoxesOf(const QString& text)
    {
        std::vector<TRecordedMsg> boxes;
        for (const TRecordedMsg& m : RecordedMessages())
            if (m.Text.endsWith(text))
                boxes.push_back(m);
        return boxes;
    }
};

TEST_F(BackEndOwnersFixture, TheRotorAndTheGPSReceiverOnPortsThatDoNotOpenAreBoxes)
{
    // The rotor of INI/Rotors.ini, opened as the start goes on.
    const QString rotorText = QStringLiteral("Rotor: error connect to /nonexistent/ttyKavroRotor");
    ProcessEventsUntil([&] { return !BoxesOf(rotorText).empty(); }, 3000);
    const std::vector<TRecordedMsg> rotor = BoxesOf(rotorText);
    ASSERT_EQ(rotor.size(), 1u);
    EXPECT_EQ(rotor[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(rotor[0].Flags, MB_OK | MB_ICONERROR | AboveAll);
    EXPECT_TRUE(rotor[0].OnMainThread);
    ASSERT_EQ(Rotors().size(), 1u);
    EXPECT_FALSE(Rotors().front()->Connected());

    // The receiver the GPS commands start.
    ClearRecordedMessages();
    ASSERT_TRUE(GPSHooks().CreateReceiver);
    std::unique_ptr<TGPSReceiver> receiver = GPSHooks().CreateReceiver();
    TGPSPortSettings settings;
    settings.Port = QStringLiteral("/nonexistent/ttyKavroGps");
    EXPECT_FALSE(receiver->ConnectComPort(settings));
    const std::vector<TRecordedMsg> boxes = BoxesOf(QStringLiteral("GPS: Error open COM port!"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONERROR | AboveAll);
}

TEST_F(BackEndOwnersFixture, TheCWServersReportIsALineOfTheMessagesWindow)
{
    ClearRecordedMessages();
    CWServerReadEvent(nullptr, QStringLiteral("MESSAGE:cannot open /dev/parport1"));
    TShowMessagesForm* messages = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TShowMessagesForm*>(w))
            messages = m;
    ASSERT_NE(messages, nullptr);
    const QString line = QStringLiteral("CW server: cannot open /dev/parport1");
    EXPECT_TRUE(ProcessEventsUntil([&] { return messages->MessagesEdit->Text().contains(line); }, 5000))
        << messages->MessagesEdit->Text().toStdString();
    EXPECT_EQ(messages->MessagesEdit->Text().count(line), 1);
    EXPECT_TRUE(RecordedMessages().empty());  // no box
}

}  // namespace
