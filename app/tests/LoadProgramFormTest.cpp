// The "Load program on start" dialog on a real Programs.lst in a temporary
// data folder.
#include "app/commands/LoadProgramForm.h"
#include "tables/VolgaDataset.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

namespace {
using TLpRows = QList<QStringList>;  // name, path, parameters

// Builds the table in memory and saves it in one go. Each row needs three strings, since r[0] to
// r[2] are read unchecked. The folder is made first because a view's folder may not exist yet.
void lpWriteList(const QString& file, const TLpRows& rows)
{
    using enum Volga::TFieldType;
    QDir().mkpath(QFileInfo(file).absolutePath());
    Volga::TVolgaTable t;
    // The columns are defined before Open, and their names must match the ones lpReadList asks
    // for.
    t.FieldDefs = {{"ProgramName", ftString, 100}, {"ProgramPath", ftString, 255}, {"ProgramParametrs", ftString, 200}};
    t.Open();
    for (const QStringList& r : rows) {
        t.Append();
        t.FieldByName("ProgramName")->SetAsString(r[0]);
        t.FieldByName("ProgramPath")->SetAsString(r[1]);
        t.FieldByName("ProgramParametrs")->SetAsString(r[2]);
        t.Post();
    }
    t.SaveToFile(file);
}

// Loads the file into a fresh table, so a comparison shows what reached the disk and not what a
// form still holds.
TLpRows lpReadList(const QString& file)
{
    TLpRows rows;
    Volga::TVolgaTable t;
    t.LoadFromFile(file);
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
        rows.append({t.FieldByName("ProgramName")->AsString(), t.FieldByName("ProgramPath")->AsString(),
                     t.FieldByName("ProgramParametrs")->AsString()});
    return rows;
}

class LoadProgramFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + u'/';
        QDir().mkpath(Data + "INI/Views/GeneralViews");
        // The hook captures this fixture, so TearDown must replace it before the fixture goes
        // away.
        StationHooks().DataFolder = [this] { return Data; };
        // The current view is shared by the whole process: each test starts, and leaves, with no
        // view name set.
        CurrentView().SetName(QString());
        // The INI folder has to exist by now; the mkpath above makes it along with the views
        // folder.
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        CurrentView().SetName(QString());
        StationHooks() = TStationHooks();
    }
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TZrIniFile> Main;
};
}  // namespace

TEST_F(LoadProgramFormFixture, ShowsTheListAndKeysAndCloseWritesEditsAndDeletions)
{
    lpWriteList(Data + "INI/Programs.lst", {{"Rig", "/opt/rig/rigprog", "-v"}, {"Map", "/opt/map/map", ""}});
    // Stored as true so that the ticked box below is known to come from the settings.
    Main->WriteBool("ExternalProgs", "CloseOnExit", true);
    TLoadProgramForm form(*Main, Data);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString("Load program on start"));
    EXPECT_FALSE(form.LinkToViewCheckBox->isChecked());
    EXPECT_TRUE(form.CloseProgramsCheckBox->isChecked());
    QAbstractItemModel* model = form.Grid->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString("ProgramPath"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QString("ProgramParametrs"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QString("Map"));

    // Row 1 is edited before row 0 is deleted: "Map" then moves up to row 0 and must keep its new
    // parameters when the list is saved.
    ASSERT_TRUE(model->setData(model->index(1, 2), "--full", Qt::EditRole));
    // The delete button works on the grid's current row, so the row is chosen first.
    form.Grid->setCurrentIndex(model->index(0, 0));
    form.DeleteButton->click();
    ASSERT_EQ(model->rowCount(), 1);
    form.CloseProgramsCheckBox->setChecked(false);
    form.CloseButton->click();

    EXPECT_EQ(lpReadList(Data + "INI/Programs.lst"), TLpRows({{"Map", "/opt/map/map", "--full"}}));
    // Each default passed here is the opposite of the expected value: a key that was not written
    // would read as true and fail the test.
    EXPECT_FALSE(Main->ReadBool("ExternalProgs", "CloseOnExit", true));
    EXPECT_FALSE(Main->ReadBool("ExternalProgs", "LinkToViews", true));
}

TEST_F(LoadProgramFormFixture, SwitchingLinkToViewSavesUnderTheViewFolderAndEscapeSavesToo)
{
    CurrentView().SetName("Field");
    const QString viewList = CurrentView().FPath + "Programs.lst";
    // If both paths were the same, the comparisons of the two lists below would prove nothing.
    ASSERT_NE(viewList, Data + "INI/Programs.lst");
    lpWriteList(Data + "INI/Programs.lst", {{"Rig", "/opt/rig/rigprog", ""}});
    TLoadProgramForm form(*Main, Data);
    form.show();
    ASSERT_EQ(form.Grid->model()->rowCount(), 1);
    // The view has no list file yet. The row on show comes from the common list, and closing must
    // write it to the view's list while the common one keeps its content.
    form.LinkToViewCheckBox->setChecked(true);
    form.reject();  // Escape or the window's close
    EXPECT_TRUE(Main->ReadBool("ExternalProgs", "LinkToViews", false));
    EXPECT_EQ(lpReadList(viewList), TLpRows({{"Rig", "/opt/rig/rigprog", ""}}));
    EXPECT_EQ(lpReadList(Data + "INI/Programs.lst"), TLpRows({{"Rig", "/opt/rig/rigprog", ""}}));

    // Opened again, the view's list is the one shown.
    lpWriteList(viewList, {{"A", "/a", ""}, {"B", "/b", ""}});
    // The view's list now has two rows and the common one still has one, so the row count tells
    // which was loaded.
    TLoadProgramForm again(*Main, Data);
    again.show();
    EXPECT_TRUE(again.LinkToViewCheckBox->isChecked());
    EXPECT_EQ(again.Grid->model()->rowCount(), 2);
}

TEST_F(LoadProgramFormFixture, PathButtonTakesTheChosenFileAndRemembersItsFolder)
{
    // The second argument is where the file choice starts until a folder has been remembered.
    TLoadProgramForm form(*Main, "/program/");
    form.show();
    ASSERT_EQ(form.Grid->model()->rowCount(), 0);  // no list yet: an empty table
    form.AppendRow();
    ASSERT_EQ(form.Grid->model()->rowCount(), 1);
    QStringList starts;
    QString answer;  // empty: cancelled
    // Takes the place of the file dialog. It holds answer by reference, so changing the variable
    // later changes what the next click is told.
    form.ChooseProgramFile = [&](QWidget*, const QString& start) {
        starts << start;
        return answer;
    };
    // A cancelled choice must leave both the cell and the remembered folder untouched.
    form.ProgramPathButtonClick(0);
    EXPECT_EQ(form.Grid->model()->index(0, 1).data().toString(), QString());
    EXPECT_TRUE(Main->ReadString("MainSetup", "LastOpenPath", "").isEmpty());
    answer = Data + "tools/my prog";
    form.ProgramPathButtonClick(0);
    // The second choice also began in "/program/", because the folder is stored after a file is
    // chosen. The third click below starts in the "tools/" folder.
    EXPECT_EQ(starts, QStringList({"/program/", "/program/"}));
    EXPECT_EQ(form.Grid->model()->index(0, 1).data().toString(), answer);
    EXPECT_EQ(Main->ReadString("MainSetup", "LastOpenPath", ""), Data + "tools/");
    form.ProgramPathButtonClick(0);
    EXPECT_EQ(starts.last(), Data + "tools/");
    form.CloseButton->click();
    EXPECT_EQ(lpReadList(Data + "INI/Programs.lst"), TLpRows({{"", answer, ""}}));
}

TEST_F(LoadProgramFormFixture, AnUnreadableListIsReportedAndNotOverwritten)
{
    const QByteArray garbage("not a table file at all");
    ASSERT_TRUE(WriteTestFile(Data + "INI/Programs.lst", garbage));
    {
        // The form is closed and destroyed before the file is read, so a write made by either step
        // would show up in the comparison.
        TLoadProgramForm form(*Main, Data);
        form.show();
        EXPECT_EQ(RecordedMessages().size(), 1);
        EXPECT_EQ(form.Grid->model()->rowCount(), 0);
        form.CloseButton->click();
    }
    QFile f(Data + "INI/Programs.lst");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}
