// The settings dialog's ADIF page (INI/ADIF.ini, its load/save items, the
// map applied at OK) and the General page's country list and coordinate /
// locator edits, on the real dialog over a temporary data folder.
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "app/tests/SetupPageTestSupport.h"
#include "app/log/LogFields.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

namespace {

QByteArray adifGeneralReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SetupADIFGeneralFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(Data + "INI"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro.ini", "[MainSetup]\r\nCall=R1ABC\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro_view.ini", "[Grid]\r\nWidth=100\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/ADIF.ini",
                                  "[Call]\r\nFromADIFName=my_call\r\n[Keep]\r\nThis=1\r\n"));
        SavedDataFolder = StationHooks().DataFolder;
        StationHooks().DataFolder = [this] { return Data; };
        InitLogFieldTable();
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        RegisterProgramSetupPages();
        Params = SetupTestParams(*Main, *View, Data);
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        SetupFileChooser() = nullptr;
        StationHooks().DataFolder = SavedDataFolder;
        InitLogFieldTable();
    }

    template <typename W>
    W* widget(TSetupForm& form, const char* name)
    {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAbstractItemModel* adifModel(TSetupForm& form) { return widget<QTableView>(form, "ADIFGrid")->model(); }
    static int adifRow(QAbstractItemModel* m, const QString& field)
    {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == field)
                return r;
        return -1;
    }
    static const TFieldTag& entry(const char* name) { return LogFieldTable()[IndexOfLogField(name)]; }

    QTemporaryDir Dir;
    QString Data;
    std::function<QString()> SavedDataFolder;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
};

TEST_F(SetupADIFGeneralFixture, ADIFPageShowsTheMapAndOKWritesAndAppliesIt)
{
    TSetupForm form(Params);
    form.show();
    QAbstractItemModel* m = adifModel(form);
    int inMap = 0;
    for (int i = 1; i < LogFieldCountConst; ++i)
        inMap += LogFieldTable()[i].ADIFVisible ? 1 : 0;
    ASSERT_EQ(m->rowCount(), inMap);
    for (int r = 1; r < m->rowCount(); ++r)
        EXPECT_LT(QString::compare(m->index(r - 1, 0).data().toString(), m->index(r, 0).data().toString(),
                                   Qt::CaseInsensitive),
                  0);
    const int call = adifRow(m, "Call");
    const int bandType = adifRow(m, "BandType");
    ASSERT_GE(call, 0);
    ASSERT_GE(bandType, 0);
    EXPECT_EQ(m->index(call, 1).data().toString(), QString("MY_CALL"));  // from the file, upper case
    EXPECT_EQ(m->index(call, 2).data().toString(), QString("CALL"));     // the entry's value
    EXPECT_EQ(m->index(bandType, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_FALSE(m->flags(m->index(call, 0)) & Qt::ItemIsEditable);  // the field name stays
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QString("Log Field Name"));

    EXPECT_TRUE(m->setData(m->index(call, 2), " call_x ", Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(bandType, 3), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_TRUE(m->setData(m->index(bandType, 4), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_FALSE(m->setData(m->index(call, 0), "Other", Qt::EditRole));
    // Nothing reaches the file or the field table before OK.
    EXPECT_EQ(entry("Call").ToADIFName, QByteArray("CALL"));
    form.OKButtonClick();

    const TZrIniFile adif(Data + "INI/ADIF.ini");
    EXPECT_EQ(adif.ReadString("Call", "FromADIFName", ""), QString("MY_CALL"));
    EXPECT_EQ(adif.ReadString("Call", "ToADIFName", ""), QString("CALL_X"));
    EXPECT_EQ(adif.ReadString("BandType", "ExportToADIFFile", ""), QString("True"));
    EXPECT_EQ(adif.ReadString("BandType", "SendToServers", ""), QString("False"));
    EXPECT_EQ(adif.ReadString("Name", "ToADIFName", ""), QString("NAME"));  // every row written
    EXPECT_EQ(adif.ReadString("Keep", "This", ""), QString("1"));         // other sections stay
    EXPECT_FALSE(adif.SectionExists("KeyField"));                          // not in the map
    // Applied to the log field table at once.
    EXPECT_EQ(entry("Call").ToADIFName, QByteArray("CALL_X"));
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("MY_CALL"));
    EXPECT_TRUE(entry("BandType").ExportToADIFFile);
    EXPECT_FALSE(entry("BandType").SendToServers);
}

TEST_F(SetupADIFGeneralFixture, ADIFFileItemsAndCancel)
{
    const QByteArray before = adifGeneralReadFile(Data + "INI/ADIF.ini");
    std::vector<TSetupFileChoice> asked;
    QString answer;
    SetupFileChooser() = [&](QWidget*, const TSetupFileChoice& c) {
        asked.push_back(c);
        return answer;
    };
    ASSERT_TRUE(WriteTestFile(Data + "other.ini", "[Call]\r\nFromADIFName=zzz\r\n[Name]\r\nSendToServers=False\r\n"));
    {
        TSetupForm form(Params);
        form.show();
        QAbstractItemModel* m = adifModel(form);
        const int call = adifRow(m, "Call");
        m->setData(m->index(call, 2), "edited", Qt::EditRole);
        // Save: a name without a suffix gets ".ini"; the edited row goes out.
        answer = Data + "exported";
        widget<QAction>(form, "SaveADIFMenu")->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].Save);
        EXPECT_EQ(asked[0].Title, QString("Save ADIF setup to file"));
        EXPECT_EQ(asked[0].Folder, Data + "INI");
        EXPECT_EQ(asked[0].Filter, QString("ADIF setup file (*.ini)"));
        const TZrIniFile exported(Data + "exported.ini");
        EXPECT_EQ(exported.ReadString("Call", "ToADIFName", ""), QString("EDITED"));
        // Cancel in the file box: nothing.
        answer.clear();
        widget<QAction>(form, "LoadADIFMenu")->trigger();
        EXPECT_EQ(m->index(call, 2).data().toString(), QString("EDITED"));
        // Load: the rows come from the file, the entries fill what it lacks.
        answer = Data + "other.ini";
        widget<QAction>(form, "LoadADIFMenu")->trigger();
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_FALSE(asked[2].Save);
        EXPECT_EQ(asked[2].Title, QString("Load ADIF setup form file"));
        EXPECT_EQ(m->index(call, 1).data().toString(), QString("ZZZ"));
        EXPECT_EQ(m->index(call, 2).data().toString(), QString("CALL"));
        EXPECT_EQ(m->index(adifRow(m, "Name"), 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        form.CancelButtonClick();
    }
    // Cancel: the map file and the field table as they were.
    EXPECT_EQ(adifGeneralReadFile(Data + "INI/ADIF.ini"), before);
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("MY_CALL"));

    // The loaded rows are stored by the next OK.
    TSetupForm form(Params);
    form.show();
    answer = Data + "other.ini";
    widget<QAction>(form, "LoadADIFMenu")->trigger();
    form.OKButtonClick();
    EXPECT_EQ(TZrIniFile(Data + "INI/ADIF.ini").ReadString("Call", "FromADIFName", ""), QString("ZZZ"));
    EXPECT_EQ(entry("Call").FromADIFName, QByteArray("ZZZ"));
    EXPECT_FALSE(entry("Name").SendToServers);
}

TEST_F(SetupADIFGeneralFixture, CoordinatesAndLocatorFollowEachOther)
{
    TSetupForm form(Params);
    form.show();
    const char* names[6] = {"LatGrEdit", "LatMinEdit", "LatSecEdit", "LonGrEdit", "LonMinEdit", "LonSecEdit"};
    QLineEdit* c[6];
    for (int i = 0; i < 6; ++i)
        c[i] = widget<QLineEdit>(form, names[i]);
    QLineEdit* loc = widget<QLineEdit>(form, "LOCEdit");
    QComboBox* len = widget<QComboBox>(form, "LocLenCombobox");
    QLabel* wrong = widget<QLabel>(form, "WrongLabel");
    QLabel* wrongLoc = widget<QLabel>(form, "WrongLocatorLabel");
    // Loaded: all "0", the locator computed from them.
    EXPECT_EQ(loc->text(), QString("JJ00AA"));
    auto setCoordinates = [&](const QStringList& v) {
        for (int i = 0; i < 6; ++i)
            c[i]->setText(v[i]);
    };

    struct {
        QStringList coordinates;
        int lengthIndex;
        const char* locator;  // nullptr: wrong coordinates, locator kept
    } cases[] = {
        {{"51", "28", "40", "-0", "0", "5"}, 0, "IO91XL"},          // west of Greenwich by the "-" on 0
        {{"51", "28", "40", "-0", "0", "5"}, 1, "IO91XL94"},
        {{"51", "28", "40", "-0", "0", "5"}, 2, "IO91XL94UQ"},
        {{"-33", "52", "4", "151", "12", "26"}, 0, "QF56OD"},       // south
        {{"95", "0", "0", "10", "0", "0"}, 0, nullptr},             // latitude out of range
        {{"10", "61", "0", "10", "0", "0"}, 0, nullptr},            // minutes out of range
        {{"10", "0", "0", "abc", "0", "0"}, 0, nullptr},            // no number
    };
    for (const auto& k : cases) {
        len->setCurrentIndex(k.lengthIndex);
        loc->setText("KO85");  // a known start
        setCoordinates(k.coordinates);
        if (k.locator) {
            EXPECT_EQ(loc->text(), QString(k.locator)) << k.coordinates.join(' ').toStdString();
            EXPECT_TRUE(wrong->isHidden());
            EXPECT_TRUE(wrongLoc->isHidden());
        } else {
            EXPECT_FALSE(wrong->isHidden()) << k.coordinates.join(' ').toStdString();
        }
    }
    // The length box sets the edit's limit and recomputes from the coordinates.
    setCoordinates({"51", "28", "40", "-0", "0", "5"});
    len->setCurrentIndex(2);
    EXPECT_EQ(loc->maxLength(), 10);
    EXPECT_EQ(loc->text(), QString("IO91XL94UQ"));
    len->setCurrentIndex(0);
    EXPECT_EQ(loc->maxLength(), 6);
    EXPECT_EQ(loc->text(), QString("IO91XL"));

    // A typed locator fills the coordinates with its centre and stays as typed.
    struct {
        const char* locator;
        const char* latDeg;
        const char* latMin;
        const char* lonDeg;
        const char* lonMin;
    } typed[] = {{"KO85ts", "55", "46", "37", "37"}, {"QF56OD", "-33", "51", "151", "12"}, {"IO91", "51", "31", "-0", "57"}};
    for (const auto& t : typed) {
        loc->setText(t.locator);
        EXPECT_EQ(loc->text(), QString(t.locator));
        EXPECT_EQ(c[0]->text(), QString(t.latDeg)) << t.locator;
        EXPECT_EQ(c[1]->text(), QString(t.latMin)) << t.locator;
        EXPECT_EQ(c[3]->text(), QString(t.lonDeg)) << t.locator;
        EXPECT_EQ(c[4]->text(), QString(t.lonMin)) << t.locator;
        bool whole = false;
        c[2]->text().toInt(&whole);
        EXPECT_TRUE(whole) << c[2]->text().toStdString();
        EXPECT_TRUE(wrongLoc->isHidden());
        // Recomputing from these coordinates gives the cell typed.
        TDegMinSec lat, lon;
        ASSERT_TRUE(StrToCoordinate(c[0]->text(), c[1]->text(), c[2]->text(), lat, false));
        ASSERT_TRUE(StrToCoordinate(c[3]->text(), c[4]->text(), c[5]->text(), lon, true));
        QString back;
        CoordinatesToLocator(int(qstrlen(t.locator)), back, CoordinateToDegrees(lat), CoordinateToDegrees(lon));
        EXPECT_EQ(back, QString(t.locator).toUpper());
    }
    const QString latBefore = c[0]->text();
    loc->setText("ZZ99");
    EXPECT_FALSE(wrongLoc->isHidden());
    EXPECT_EQ(c[0]->text(), latBefore);

    // OK stores the coordinates the locator gave; an emptied edit is "0".
    loc->setText("QF56OD");
    c[5]->setText("");
    len->setCurrentIndex(1);
    form.OKButtonClick();
    EXPECT_EQ(Main->ReadString("MainSetup", "LatitudeGr", ""), QString("-33"));
    EXPECT_EQ(Main->ReadString("MainSetup", "LongitudeMin", ""), QString("12"));
    EXPECT_EQ(Main->ReadString("MainSetup", "LongitudeSec", ""), QString("0"));
    EXPECT_EQ(Main->ReadInteger("MainSetup", "LocatorLen", -1), 1);
}

TEST_F(SetupADIFGeneralFixture, CountryListAndTheCallsCountry)
{
    if (!QFile::exists(SystemCountryFilesFolder() + "/cty.dat"))
        GTEST_SKIP() << "hamradio-files is not installed";
    ASSERT_TRUE(LoadCountryFiles(SystemCountryFilesFolder()));
    struct {
        const char* storedCall;
        const char* storedCountry;
        const char* shown;
    } cases[] = {{"DL1ABC", "", "DL"},   // empty: the call's country
                 {"DL1ABC", "F", "F"},   // stored: kept, the load changes nothing
                 {"", "", ""}};
    for (const auto& k : cases) {
        Main->WriteString("MainSetup", "Call", k.storedCall);
        Main->WriteString("MainSetup", "Country", k.storedCountry);
        TSetupForm form(Params);
        form.show();
        QComboBox* country = widget<QComboBox>(form, "CountryComboBox");
        EXPECT_EQ(country->currentText(), QString(k.shown)) << k.storedCall << "/" << k.storedCountry;
        EXPECT_GE(country->findText("JA"), 0);
        EXPECT_GE(country->findText("UA9"), 0);
        form.CancelButtonClick();
    }
    TSetupForm form(Params);
    form.show();
    widget<QLineEdit>(form, "CallEdit")->setText("JA1XYZ");
    EXPECT_EQ(widget<QComboBox>(form, "CountryComboBox")->currentText(), QString("JA"));
    form.OKButtonClick();
    EXPECT_EQ(Main->ReadString("MainSetup", "Country", ""), QString("JA"));
    ClearCountryTables();
}

}  // namespace
