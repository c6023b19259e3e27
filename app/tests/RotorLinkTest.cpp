// The rotor in the running program: a Yaesu-protocol rotor on a
// pseudo-terminal, turned by a call typed into QSO entry, and the
// rotors of each view loaded at a view change.
#include "MainFormTestStart.h"
#include "app/window/MainCommands.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/TrxData.h"
#include "radio/rotors/Rotor.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A pseudo-terminal for a rotor: the rotor opens its terminal end (Path),
// the test reads what the program wrote from the other end.
class TRotorPort {
public:
    TRotorPort()
    {
        if (::openpty(&FMaster, &FSlave, nullptr, nullptr, nullptr) != 0)
            return;
        ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        Path = QString::fromLocal8Bit(::ttyname(FSlave));
    }
    ~TRotorPort()
    {
        for (int fd : {FMaster, FSlave})
            if (fd >= 0)
                ::close(fd);
    }
    bool Ok() const { return FMaster >= 0 && !Path.isEmpty(); }
    // Everything written so far, the events run meanwhile for `ms`.
    QByteArray Take(int ms)
    {
        QByteArray bytes;
        ProcessEventsUntil(
            [&] {
                char buffer[256];
                ssize_t n;
                while ((n = ::read(FMaster, buffer, sizeof buffer)) > 0)
                    bytes.append(buffer, n);
                return false;
            },
            ms);
        return bytes;
    }
    QString Path;

private:
    int FMaster = -1, FSlave = -1;
};

QByteArray RotorsIni(const QString& port, int autoCall)
{
    return "[Rotor1]\r\nRotorType=1\r\nCOMPort=" + port.toUtf8() + "\r\nBaudRate=6\r\nAutoRotationSpot=0\r\nAutoRotationCall=" +
           QByteArray::number(autoCall) + "\r\nAutoRotationCallAfter=3\r\nRotationAfterDegree=0\r\n";
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class RotorLinkFixture : public TRunningMainFormFixture {
protected:
    void BeforeStart() override
    {
        TRunningMainFormFixture::BeforeStart();
        ASSERT_TRUE(Port.Ok());
        WriteFile(Data + QStringLiteral("INI/Rotors.ini"), RotorsIni(Port.Path, AutoCall));
    }
    void AfterStop() override { MyData().HomeCoordinate = TCoordinate{}; }
    // The Yaesu command of the short-path bearing from home to the call's country.
    QByteArray TurnTo(const QString& call) const
    {
        TCountryData d;
        GetCountryDataForCall(call, int32_t(std::floor(NowUTCDateTime())), d);
        const TCoordinate home = MyData().HomeCoordinate;
        return RotorTurnCommand(trYaesu, RotorBearing(int(std::lround(GetAzimuth(home.Lat, home.Lon, d.Lat, d.Lon))), 0));
    }
    int AutoCall = 1;
    TRotorPort Port;
};

TEST_F(RotorLinkFixture, ACallTypedIntoQSOEntryTurnsTheRotorOnceLongEnough)
{
    TRotorPort& port = Port;
    EXPECT_EQ(port.Take(300), QByteArray("C\r"));  // the start command: the rotor of INI/Rotors.ini opened at start
    MyData().HomeCoordinate = TCoordinate{42.36, -71.06};
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    entry->activateWindow();
    entry->CallEdit->setFocus();
    const QByteArray turn = TurnTo(QStringLiteral("JA1ABC"));
    ASSERT_TRUE(turn.endsWith("M337\r")) << turn.toStdString();  // north-north-west from Boston
    QTest::keyClicks(entry->CallEdit, QStringLiteral("JA1ABC"));
    ASSERT_EQ(entry->CallEdit->Text(), QStringLiteral("JA1ABC"));
    // "J" and "JA" are shorter than the three letters asked; JA1 .. JA1ABC turn.
    EXPECT_EQ(port.Take(500), turn + turn + turn + turn);
    // The short-path hot key sends the same bearing.
    ASSERT_TRUE(MainCommands()->MainHotKey(nullptr, 40));
    EXPECT_EQ(port.Take(300), turn);
}

class RotorLinkWithoutAutoRotationFixture : public RotorLinkFixture {
protected:
    void BeforeStart() override
    {
        AutoCall = 0;
        RotorLinkFixture::BeforeStart();
    }
};

TEST_F(RotorLinkWithoutAutoRotationFixture, ATypedCallLeavesTheRotorWhereItIs)
{
    TRotorPort& port = Port;
    EXPECT_EQ(port.Take(300), QByteArray("C\r"));
    MyData().HomeCoordinate = TCoordinate{42.36, -71.06};
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    entry->CallEdit->setFocus();
    QTest::keyClicks(entry->CallEdit, QStringLiteral("JA1ABC"));
    EXPECT_EQ(port.Take(300), QByteArray());
}

TEST_F(RotorLinkFixture, RotorsLinkedToViewsAreLoadedAtEachViewChange)
{
    EXPECT_EQ(Port.Take(300), QByteArray("C\r"));
    // Not linked to views: a view change keeps the rotors.
    const QString views = Data + QStringLiteral("INI/Views/GeneralViews/");
    TRotorPort secondPort;
    ASSERT_TRUE(secondPort.Ok());
    WriteFile(views + QStringLiteral("Second/Rotors.ini"), RotorsIni(secondPort.Path, 1));
    Form->MainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("ViewSetupFile"), QStringLiteral("Second"));
    ASSERT_TRUE(Form->ChangeView(false, true));
    EXPECT_EQ(secondPort.Take(300), QByteArray());
    ASSERT_EQ(Rotors().size(), 1u);
    EXPECT_TRUE(Rotors().front()->Connected());

    // Linked: the view's own file is loaded.
    Form->MainIni->WriteInteger(QStringLiteral("Rotors"), QStringLiteral("LinkToViews"), 1);
    ClearRecordedMessages();
    ASSERT_TRUE(Form->ChangeView(true, true));
    EXPECT_EQ(secondPort.Take(300), QByteArray("C\r"));
    ASSERT_EQ(Rotors().size(), 1u);
    EXPECT_TRUE(Rotors().front()->Connected());
    EXPECT_TRUE(RecordedMessages().empty());
    // Both radios took the new rotor (it serves both and every band).
    ASSERT_NE(Trx(), nullptr);
    EXPECT_EQ(Trx()->TrxData(1).Rotor(), Rotors().front().get());
    EXPECT_EQ(Trx()->TrxData(2).Rotor(), Rotors().front().get());

    // A Rotors.ini that cannot be read: said once, and the view loads.
    QDir().mkpath(views + QStringLiteral("Third/Rotors.ini"));
    Form->MainIni->WriteString(QStringLiteral("MainSetup"), QStringLiteral("ViewSetupFile"), QStringLiteral("Third"));
    EXPECT_TRUE(Form->ChangeView(false, true));
    EXPECT_TRUE(Rotors().empty());
    EXPECT_EQ(Trx()->TrxData(1).Rotor(), nullptr);
    bool said = false;
    for (const TRecordedMsg& m : RecordedMessages())
        said = said || (m.Text.endsWith(QStringLiteral("Can not open Rotor!")) && m.Caption == QStringLiteral("Error"));
    EXPECT_TRUE(said);
    EXPECT_EQ(CurrentView().Fkavro_view, views + QStringLiteral("Third/kavro_view.ini"));
}

}  // namespace
