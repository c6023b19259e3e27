// New spots to a TCI radio's panorama: the radio pair's TCI back end talks
// to a scripted TCI server on 127.0.0.1.
#include "spots/norwick/NorwickHooks.h"
#include "spots/norwick/ReadSpotThread.h"
#include "spots/norwick/TciPanorama.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/RigParam.h"
#include "radio/drivers/TCI.h"
#include "radio/TrxData.h"
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A TCI server that records every text message of its one client.
struct TPanoramaTciServer {
    TPanoramaTciServer() : Server(QStringLiteral("tci"), QWebSocketServer::NonSecureMode)
    {
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* s = Server.nextPendingConnection()) {
                QObject::connect(s, &QWebSocket::textMessageReceived, [this](const QString& text) { Received << text; });
                QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QStringList Spots() const { return Received.filter(QStringLiteral("SPOT")); }
    QWebSocketServer Server;
    QStringList Received;
};

struct TciPanoramaFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Folder;
    std::unique_ptr<TZrIniFile> Main;
    TPanoramaTciServer Server;
    std::unique_ptr<TTrx> Radios;
    std::function<QString()> SavedFolder;
    std::function<TZrIniFile*()> SavedIni;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path() + "/";
        QDir().mkpath(Folder + "INI/CAT");
        SavedFolder = StationHooks().DataFolder;
        SavedIni = StationHooks().MainIni;
        StationHooks().DataFolder = [this] { return Folder; };
        Main = std::make_unique<TZrIniFile>(Folder + "INI/kavro.ini");
        StationHooks().MainIni = [this] { return Main.get(); };
        if (ProgramState() != psWorking) {
            SetProgramState(psLoaded);
            SetProgramState(psWorking);
        }
    }
    void TearDown() override
    {
        RemoveTciSpotHooks();
        SetTrx(nullptr);
        Radios.reset();
        StationHooks().DataFolder = SavedFolder;
        StationHooks().MainIni = SavedIni;
    }
    // Radio 1 on TCI, its settings file as the setup dialog writes it.
    void OpenTciRadio(bool showSpots)
    {
        TZrIniFile f(Folder + "INI/CAT/TCI1.ini");
        f.WriteString(QString(), "Address", "127.0.0.1");
        f.WriteInteger(QString(), "Port", Server.Server.serverPort());
        f.WriteInteger(QString(), "RadioNumber", 1);
        f.WriteBool(QString(), "ShowSpots", showSpots);
        ASSERT_TRUE(f.SaveAnyWay());
        Radios = std::make_unique<TTrx>();
        SetTrx(Radios.get());
        Radios->TrxData(1).OpenRadio(catTCI);
        ASSERT_TRUE(ProcessEventsUntil(
            [this] {
                auto* tci = dynamic_cast<TTCI*>(Radios->TrxData(1).Driver());
                return tci && tci->Connected();
            },
            5000));
        InstallTciSpotHooks();
    }
};

}  // namespace

// One "SPOT:" command for a new-country spot whose comment holds ";", ","
// and ":"; radio 2, without TCI, gets nothing.
TEST_F(TciPanoramaFixture, NewSpotReachesThePanoramaAsOneCommand)
{
    OpenTciRadio(true);
    TTciSpotColours colours;
    ASSERT_TRUE(NorwickHooks().TciShowsSpots(1, colours));
    EXPECT_EQ(colours.NewCountry, 0xFF0000u);  // the default red of the settings file
    EXPECT_FALSE(NorwickHooks().TciShowsSpots(2, colours));
    SendSpotToTCI("K1ABC", "CW", 14025300, 0x2000, "up 5; x;trx:0,true");
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Server.Spots().isEmpty(); }, 5000));
    // A later command shows nothing else was sent in between.
    auto* tci = dynamic_cast<TTCI*>(Radios->TrxData(1).Driver());
    tci->AddCommandToTCI("CW_MACROS_STOP", QString());
    ASSERT_TRUE(ProcessEventsUntil([this] { return Server.Received.filter("CW_MACROS_STOP").size() == 1; }, 5000));
    EXPECT_EQ(Server.Spots(), QStringList{"SPOT:K1ABC,CW,14025300,16711680,up 5 xtrx0true;"});
}

// A panorama switched off in the radio's settings gets no spots.
TEST_F(TciPanoramaFixture, NoSpotsWhenThePanoramaDoesNotShowThem)
{
    OpenTciRadio(false);
    TTciSpotColours colours;
    EXPECT_FALSE(NorwickHooks().TciShowsSpots(1, colours));
    SendSpotToTCI("K1ABC", "CW", 14025300, 0x2000, "CQ");
    auto* tci = dynamic_cast<TTCI*>(Radios->TrxData(1).Driver());
    tci->AddCommandToTCI("CW_MACROS_STOP", QString());
    ASSERT_TRUE(ProcessEventsUntil([this] { return Server.Received.filter("CW_MACROS_STOP").size() == 1; }, 5000));
    EXPECT_TRUE(Server.Spots().isEmpty());
}
