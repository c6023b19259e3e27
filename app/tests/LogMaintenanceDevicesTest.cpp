/*
 * Tests GPS fixes, the GPS menu command with its port settings, and label printing, with the
 * application's global hooks replaced by fakes. The fixture clears the GPS and label hooks and the
 * recorded messages before a test, then stops GPS and puts the station's locator and home
 * coordinate back after it. GPS tests pass fixes in directly or click the menu command, whose fake
 * receiver reports into counters held by the test. Label tests point the station hooks at a
 * temporary folder with its own settings file, then compare the recorded boxes and what reached
 * the start hook.
 */
#include "app/commands/LogMaintenanceDevices.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A receiver that records its port and is driven by the test.
struct LmdFakeReceiver : TGPSReceiver {
    // These point at the test's own variables: the receiver is handed over as a unique_ptr, and
    // the counts must stay readable after it has been destroyed.
    int* Connects;
    int* Disconnects;
    TGPSPortSettings* Settings;
    bool Opens;  // false: the port cannot be opened
    LmdFakeReceiver(int* c, int* d, TGPSPortSettings* s, bool opens = true) : Connects(c), Disconnects(d), Settings(s), Opens(opens) {}
    bool ConnectComPort(const TGPSPortSettings& s) override
    {
        // The attempt is counted and its settings are copied before the result is given, so a port
        // that refuses to open is recorded too.
        ++*Connects;
        *Settings = s;
        return Opens;
    }
    void DisconnectComPort() override { ++*Disconnects; }
};

struct LogMaintenanceDevicesFixture : ::testing::Test {
    TCoordinate SavedHome;
    QString SavedLocator;
    void SetUp() override
    {
        SavedHome = MyData().HomeCoordinate;
        SavedLocator = MyData().GetLocator();
        GPSHooks() = TGPSHooks();
        LabelHooks() = TLabelHooks();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        GPSHooks() = TGPSHooks();  // the tests' handlers capture their locals
        StopGPS();
        LabelHooks() = TLabelHooks();
        // The coordinate is written last, so its saved value stands whatever setting the locator
        // does to the home position.
        MyData().SetLocator(SavedLocator);
        MyData().HomeCoordinate = SavedHome;
    }
};

}  // namespace

TEST_F(LogMaintenanceDevicesFixture, FixFarFromHomeSetsTheLocator)
{
    MyData().SetLocator("KO85UR");
    // Read back instead of reusing the literal, so the comparison holds for the form in which the
    // locator is stored.
    const QString start = MyData().GetLocator();
    const TCoordinate home{55.7312, 37.6212};  // off the square's centre
    MyData().HomeCoordinate = home;
    QStringList entryLines;
    GPSHooks().SetQSOEntryMyLocator = [&](const QString& l) { entryLines << l; };

    GPSValidFix(home.Lat + 0.01, home.Lon - 0.01, 0, 90);  // within 0.02 degrees: kept
    EXPECT_EQ(MyData().GetLocator(), start);
    EXPECT_EQ(MyData().HomeCoordinate.Lat, home.Lat);
    EXPECT_EQ(MyData().HomeCoordinate.Lon, home.Lon);

    GPSValidFix(home.Lat + 0.03, home.Lon, 0, 90);  // latitude alone moved far enough
    QString want;
    // The expected locator is worked out from the fix itself, latitude 55.7612 and longitude
    // 37.6212.
    CoordinatesToLocator(6, want, home.Lat + 0.03, home.Lon);
    // Guards the next check: had the move stayed inside the same square, it would pass without the
    // locator having changed.
    EXPECT_NE(want, start);
    EXPECT_EQ(MyData().GetLocator(), want);
    // The entry form is told the locator on both fixes, the old one when home is kept and the new
    // one when it moves.
    EXPECT_EQ(entryLines, QStringList({start, want}));

    // Both axes are off by 0.019, a diagonal of about 0.027, yet home stays: latitude and
    // longitude are each held against 0.02 on their own.
    EXPECT_FALSE(GPSFixMovesHome(1.019, 2.019, {1.0, 2.0}));
    EXPECT_TRUE(GPSFixMovesHome(1.021, 2.0, {1.0, 2.0}));
    // The longitude is 0.021 below home, so a move in the negative direction counts as well.
    EXPECT_TRUE(GPSFixMovesHome(1.0, 1.979, {1.0, 2.0}));
}

TEST_F(LogMaintenanceDevicesFixture, StartStopAndPortSettings)
{
    int connects = 0, disconnects = 0;
    TGPSPortSettings used;
    QStringList captions;
    GPSHooks().SetMenuCaption = [&](const QString& c) { captions << c; };
    EXPECT_FALSE(StartGPSMenuClick());  // no receiver factory: nothing starts
    GPSHooks().CreateReceiver = [&] { return std::make_unique<LmdFakeReceiver>(&connects, &disconnects, &used); };
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("GPS.ini"));
    ini.WriteString("GPSSettingForm", "PortComboBox_Text", "/dev/ttyUSB0");
    ini.WriteInteger("GPSSettingForm", "BaudRateComboBox_ItemIndex", 12);
    ini.WriteInteger("GPSSettingForm", "StopBitsComboBox_ItemIndex", 9);  // out of the list: the default
    ini.WriteString("GPSSettingForm", "TimeOutEdit_Text", "2000");
    GPSHooks().GPSIni = [&]() -> const TZrIniFile* { return &ini; };
    // The result tells whether GPS runs after the click, so the click that stops it returns false
    // just as a failed start does.
    EXPECT_TRUE(StartGPSMenuClick());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(used.Port, "/dev/ttyUSB0");
    // The file stores the position in the dialog's list, not the rate: index 12 is read as 115200.
    EXPECT_EQ(used.BaudRate, 115200);
    // The file has no entry for data bits or DTR, so 8 and 1 are the defaults.
    EXPECT_EQ(used.DataBits, 8);
    EXPECT_EQ(used.StopBits, 1.0);
    EXPECT_EQ(used.DTRControl, 1);
    EXPECT_EQ(used.TimeoutMs, 2000);
    // The timeout as the dialog keeps it: a text, its default 3000.
    for (const char* text : {"abc", "0", "-5", ""}) {
        ini.WriteString("GPSSettingForm", "TimeOutEdit_Text", text);
        EXPECT_EQ(ReadGPSPortSettings(ini).TimeoutMs, 3000) << text;
    }
    // Blanks around the number are accepted: " 750 " gives 750 and not the default.
    ini.WriteString("GPSSettingForm", "TimeOutEdit_Text", " 750 ");
    EXPECT_EQ(ReadGPSPortSettings(ini).TimeoutMs, 750);
    EXPECT_FALSE(StartGPSMenuClick());
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(captions, QStringList({"Stop GPS", "Start GPS"}));

    // A port that does not open: GPS stays stopped and the menu says "Start GPS".
    captions.clear();
    connects = 0;
    GPSHooks().CreateReceiver = [&] { return std::make_unique<LmdFakeReceiver>(&connects, &disconnects, &used, false); };
    EXPECT_FALSE(StartGPSMenuClick());
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(GPSRunning());
    // A refused port sends no "Stop GPS" caption first, so the menu does not pass through a
    // running state.
    EXPECT_EQ(captions, QStringList({"Start GPS"}));
    EXPECT_FALSE(StartGPSMenuClick());  // the next click tries again, not "stop"
    EXPECT_EQ(connects, 2);

    GPSComLoss();
    const std::vector<TRecordedMsg> shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.endsWith(QStringLiteral("No GPS Connection")));
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Error!"));
}

// A data folder with its main settings file, as the label commands read them.
struct TLabelStation {
    // Declared first because Folder and Ini are built from its path; it is also destroyed last,
    // after the settings file object.
    QTemporaryDir Dir;
    QString Folder = Dir.path() + "/";
    TZrIniFile Ini{Dir.filePath("kavro.ini")};
    // Both saved hooks are taken by member initialisers, which run before the constructor body
    // installs the replacements.
    decltype(StationHooks().MainIni) SavedIni = StationHooks().MainIni;
    decltype(StationHooks().DataFolder) SavedFolder = StationHooks().DataFolder;
    TLabelStation()
    {
        StationHooks().MainIni = [this] { return &Ini; };
        StationHooks().DataFolder = [this] { return Folder; };
    }
    ~TLabelStation()
    {
        StationHooks().MainIni = SavedIni;
        StationHooks().DataFolder = SavedFolder;
    }
};

// File > Print with the label program not installed: the box names it and
// what to do, not a bare path that failed to start.
TEST_F(LogMaintenanceDevicesFixture, PrintWithoutTheLabelProgramNamesIt)
{
    TLabelStation station;
    // Starting succeeds only if the program file exists, which imitates a missing program without
    // launching a process.
    LabelHooks().Start = [](const QString& p, const QStringList&) { return QFileInfo::exists(p); };
    LabelHooks().SelectAndExport = [](const QString&) { return true; };
    // A fresh install: neither the program nor its print forms.
    PrintLabelsMenuClick(false);
    std::vector<TRecordedMsg> shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    // With both files absent the form is reported first, and the text adds the install hint; the
    // test below, with the program present, gets the shorter setup hint.
    EXPECT_TRUE(shown[0].Text.endsWith("File not found:\r\n" + station.Folder +
                                       "Labels/Log_form.lxq\r\nThe label program Tolvane and its print forms are not part of "
                                       "Kavro: install them and set their paths in the label setup."))
        << shown[0].Text.toStdString();
    EXPECT_EQ(shown[0].Caption, "Error!");
    ClearRecordedMessages();
    ASSERT_TRUE(WriteTestFile(station.Folder + "Labels/Log_form.lxq", "x"));
    PrintLabelsMenuClick(false);
    shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.endsWith("Can not find Tolvane!\r\nInstall the label program and set its path in the label setup."))
        << shown[0].Text.toStdString();
}

TEST_F(LogMaintenanceDevicesFixture, LabelProgramGetsAnArgumentList)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TZrIniFile ini(dir.filePath("kavro.ini"));
    auto savedIni = StationHooks().MainIni;
    auto savedFolder = StationHooks().DataFolder;
    StationHooks().MainIni = [&] { return &ini; };
    StationHooks().DataFolder = [&] { return folder; };
    QString program;
    QStringList arguments;
    LabelHooks().Start = [&](const QString& p, const QStringList& a) { program = p; arguments = a; return true; };
    QString exported;
    LabelHooks().SelectAndExport = [&](const QString& adi) { exported = adi; return true; };

    // The label program there, no form file: the message, nothing started.
    ASSERT_TRUE(WriteTestFile(folder + "Tolvane.exe", "x"));
    PrintLabelsMenuClick(false);
    // Removed for the later program check. The print in between still reaches the start hook,
    // which accepts a program that does not exist.
    QFile::remove(folder + "Tolvane.exe");
    std::vector<TRecordedMsg> shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.endsWith("File not found:\r\n" + folder + "Labels/Log_form.lxq\r\nGoto setup and check file name!"));
    EXPECT_TRUE(program.isEmpty());

    // A form name with quotes and blanks goes as one argument.
    const QString form = folder + "my \"qsl\" form.lxq";
    ASSERT_TRUE(WriteTestFile(form, "x"));
    ini.WriteString("LabelSetup", "QSLForm", form);
    PrintLabelsMenuClick(true);
    EXPECT_EQ(exported, folder + "Temp/TmpPrint.adi");
    EXPECT_EQ(program, folder + "Tolvane.exe");
    // Compared element by element: the form's quotes and blanks arrive unescaped, and the exported
    // file is a separate second argument.
    EXPECT_EQ(arguments, QStringList({form, folder + "Temp/TmpPrint.adi"}));

    ClearRecordedMessages();
    EXPECT_FALSE(CheckLabelProgram());
    shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.contains("Can not find Tolvane!")) << shown[0].Text.toStdString();
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Error"));
    StationHooks().MainIni = savedIni;
    StationHooks().DataFolder = savedFolder;
}
