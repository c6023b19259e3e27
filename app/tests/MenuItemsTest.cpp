// Menu items of the running main window that open their dialogs and run
// their commands: the backup on demand, the search, sort and about boxes,
// the messages window, new band review windows, the setup button's right
// click, and the log grid's "Copy QSOs to another log" and "Send spot
// via..." items.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/links/Links.h"
#include "app/commands/ProfileDialogs.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "controls/EditZr.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/exports/ExportForm.h"
#include "log/LogDataModule.h"
#include "qso/entrytools/ViewListForm.h"
#include "qso/grid/AdvSForm.h"
#include "qso/grid/ExpandedSortForm.h"
#include "qso/grid/GridForm.h"
#include "spots/window/BandReviewForm.h"
#include "spots/window/SendSpotForm.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QPushButton>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

class MenuItemsFixture : public TRunningMainFormFixture {
protected:
    void StoreQSO(const QString& call)
    {
        TLogDataModule& m = *Form->LogDataModule;
        m.LogConnection().Execute("INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO) VALUES (:c, '20M', 'CW', 45000, 0.5)",
                                  {{"c", call}});
        m.LogDataSetOpenAndSort(false);
    }
    // The entry names of a zip file.
    static QStringList ZipEntries(const QString& file)
    {
        QStringList names;
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!z)
            return names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            names << QString::fromUtf8(zip_get_name(z, uint64_t(i), 0));
        zip_discard(z);
        return names;
    }
};

// The modal dialog of class T that choosing the item opens, on the screen,
// closed again.
template <class T>
bool OpensModal(QAction* item)
{
    bool seen = false;
    WhenModalDialog<T>([&](T& d) {
        seen = d.isWindow() && d.isVisible();
        const QRect frame = d.frameGeometry();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        d.reject();
    });
    item->trigger();
    return seen;
}

}  // namespace

TEST_F(MenuItemsFixture, CreateBackupWritesTheArchiveIntoTheArchiveFolderAndKeepsTheWindowsOpen)
{
    StoreQSO(QStringLiteral("DL1ABC"));
    MainMenu()->RunWindowCommand(QStringLiteral("GridMenu"), true);
    ASSERT_NE(GridForm(), nullptr);
    const QString folder = FDir.path() + QStringLiteral("/archives");
    Form->MainIni->WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), folder);
    Form->MainIni->WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("DeletePrevBackup"), true);
    QAction* item = MainMenu()->Item(QStringLiteral("CreateBackupMenu"));
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    const QString archive = folder + QStringLiteral("/MyLog_Backup.zip");
    ASSERT_TRUE(QFile::exists(archive)) << QDir(folder).entryList().join(u' ').toStdString();
    const QStringList entries = ZipEntries(archive);
    EXPECT_TRUE(entries.contains(QStringLiteral("PathInfo.ini"))) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Log/Main.kvr2"))) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("INI/kavro.ini"))) << entries.join(u' ').toStdString();
    // The view was loaded again: the log window is back, on the same log.
    ASSERT_NE(GridForm(), nullptr);
    EXPECT_EQ(Form->LogDataModule->LogDataSet->RecordCount(), 1);
    // The messages window, shown, says where the archive went.
    TShowMessagesForm* messages = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TShowMessagesForm*>(w))
            messages = m;
    ASSERT_NE(messages, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return messages->isVisible(); }, 5000));
    EXPECT_TRUE(messages->MessagesEdit->Text().contains(QStringLiteral("ZIP-file created: ") + archive))
        << messages->MessagesEdit->Text().toStdString();
    // The second backup moves the first aside.
    item->trigger();
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/MyLog_Backup.old.zip")))
        << QDir(folder).entryList().join(u' ').toStdString();
}

TEST_F(MenuItemsFixture, CreateBackupIntoAFolderThatCannotBeMadeSaysSoAndWritesNothing)
{
    const QString blocker = FDir.path() + QStringLiteral("/file");
    ASSERT_TRUE(WriteTestFile(blocker, "x"));
    Form->MainIni->WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), blocker + QStringLiteral("/sub"));
    ClearRecordedMessages();
    EXPECT_TRUE(Form->CreateBackup().isEmpty());
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.contains(QStringLiteral("Can not create directory:\r\n") + blocker));
    EXPECT_EQ(RecordedMessages().back().Caption, QStringLiteral("Error!"));
}

TEST_F(MenuItemsFixture, SearchSortAndAboutOpenTheirBoxesAndHelpShowsTheMessagesWindow)
{
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(OpensModal<TAdvSForm>(MainMenu()->Item(QStringLiteral("AdvSearchMenu"))));
    EXPECT_TRUE(OpensModal<TExpandedSortForm>(MainMenu()->Item(QStringLiteral("ExpandedSortMenu"))));
    EXPECT_TRUE(OpensModal<TAboutForm>(MainMenu()->Item(QStringLiteral("AboutMenu"))));
    TShowMessagesForm* messages = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TShowMessagesForm*>(w))
            messages = m;
    ASSERT_NE(messages, nullptr);
    messages->hide();
    MainMenu()->Item(QStringLiteral("MessagesWindowMenu"))->trigger();
    EXPECT_TRUE(messages->isVisible());
}

TEST_F(MenuItemsFixture, OpenNewBandReviewWindowAddsOneWindowEachTime)
{
    QAction* item = MainMenu()->Item(QStringLiteral("OpenBandReviewMenu"));
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(item->isEnabled());
    const size_t before = BandReviewWindows().size();
    item->trigger();
    item->trigger();
    ASSERT_EQ(BandReviewWindows().size(), before + 2);
    for (const auto& w : BandReviewWindows())
        EXPECT_TRUE(w && w->isVisible());
}

TEST_F(MenuItemsFixture, RightClickOnTheSetupButtonChoosesTheActiveProfile)
{
    int chosen = 0;
    RegisterMainMenuCommand(QStringLiteral("SelectActiveProfileMenu"), [&](QAction*) { ++chosen; });
    auto* button = Form->MainToolBar->findChild<QToolButton*>(QStringLiteral("SetupButton"));
    ASSERT_NE(button, nullptr);
    emit button->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(chosen, 1);
    InstallProfileCommands(*Form);  // the profile commands as the program has them
}

// The calls stored in the MyLog table of another log file, in order.
QStringList CallsInOtherLog(const QString& file)
{
    auto connection = CreateADOConnection(file);
    TZrQuery query(*connection);
    query.SetSQL(QStringLiteral("SELECT Call FROM MyLog ORDER BY Call"));
    query.Exec();
    QStringList calls;
    while (query.Next())
        calls << query.Value(0).toString();
    return calls;
}

// The grid's "copy to another log" command with the other log chosen.
QAction* CopyToOtherLogMenu(const QString& other)
{
    GridFormHooks().SelectBaseAndLog = [other](QString& file, QString& table) {
        file = other;
        table = QStringLiteral("MyLog");
        return true;
    };
    MainMenu()->RunWindowCommand(QStringLiteral("GridMenu"), true);
    return GridForm() ? GridForm()->findChild<QAction*>(QStringLiteral("CopyToLogMenu")) : nullptr;
}

TEST_F(MenuItemsFixture, GridCopiesTheQSOsTheExportWindowChoseIntoAnotherLog)
{
    // The other log: a copy of this one's empty file.
    const QString other = FDir.path() + QStringLiteral("/Other.kvr2");
    ASSERT_TRUE(QFile::copy(Data + QStringLiteral("Log/Main.kvr2"), other));
    StoreQSO(QStringLiteral("DL1ABC"));
    StoreQSO(QStringLiteral("F5XYZ"));
    auto* copy = CopyToOtherLogMenu(other);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    bool asked = false;
    WhenModalDialog<TExportForm>([&](TExportForm& d) {
        asked = true;
        d.SelectedQSOCheckBox->setChecked(false);  // every QSO
        d.OKButtonClick();
    });
    copy->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(CallsInOtherLog(other), QStringList({"DL1ABC", "F5XYZ"}));
}

// The copy of the QSOs the log filter gives runs the filter's own SQL
// under its bound: grown slow since it was set (a QSO got a name), it
// stops there, the export window says why and nothing is copied; one that
// answers in time copies its QSOs.
TEST_F(MenuItemsFixture, GridCopiesTheFilteredQSOsOnlyWhenTheFilterAnswersWithinItsBound)
{
    const QString other = FDir.path() + QStringLiteral("/Other.kvr2");
    ASSERT_TRUE(QFile::copy(Data + QStringLiteral("Log/Main.kvr2"), other));
    StoreQSO(QStringLiteral("DL1ABC"));
    StoreQSO(QStringLiteral("F5XYZ"));
    TLogDataModule& m = *Form->LogDataModule;
    m.LogConnection().Execute("UPDATE MyLog SET Name = NULL");
    TFilterData& filter = m.Filter.MainFilter;
    filter.FilterStr = QStringLiteral(
        "Name IS NULL OR EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000) "
        "SELECT 1 FROM c WHERE x < 0)");
    filter.RunBound = TSqlRunBound{};
    filter.RunBound->TimeLimitMs = 300;
    m.LogDataSetOpenAndSort(false);
    m.LogConnection().Execute("UPDATE MyLog SET Name = 'Jean' WHERE Call = 'F5XYZ'");
    auto* copy = CopyToOtherLogMenu(other);
    ASSERT_NE(copy, nullptr);
    auto filtered = [](TExportForm& d) {
        d.SelectedQSOCheckBox->setChecked(false);
        d.LogFilterCheckBox->setChecked(true);
        d.OKButtonClick();
        if (d.isVisible())
            d.CancelButtonClick();
    };
    ClearRecordedMessages();
    WhenModalDialog<TExportForm>(filtered);
    copy->trigger();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("did not end")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(CallsInOtherLog(other), QStringList());

    filter.FilterStr = QStringLiteral("Name IS NOT NULL");
    WhenModalDialog<TExportForm>(filtered);
    copy->trigger();
    EXPECT_EQ(CallsInOtherLog(other), QStringList({"F5XYZ"}));
}

TEST_F(MenuItemsFixture, GridSendSpotViaOpensTheSpotWindowPresetToTheItemsTarget)
{
    MainMenu()->RunWindowCommand(QStringLiteral("GridMenu"), true);
    ASSERT_NE(GridForm(), nullptr);
    auto* via = GridForm()->findChild<QMenu*>(QStringLiteral("SendSpotViaMenu"));
    ASSERT_NE(via, nullptr);
    QStringList captions;
    for (QAction* a : via->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"Spot via Telnet", "Spot via Telnet2", "Spot via Telnet3", "Local Spot"}));
    // Send via index: 0 local, 1..3 the telnet connections.
    for (const auto& [caption, index] : {std::pair{"Spot via Telnet2", 2}, {"Local Spot", 0}, {"Spot via Telnet3", 3}}) {
        SCOPED_TRACE(caption);
        QAction* item = nullptr;
        for (QAction* a : via->actions())
            if (a->text() == QLatin1String(caption))
                item = a;
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
        auto* spot = qobject_cast<TSendSpotForm*>(MainMenu()->FormReference(QStringLiteral("SendSpot")).data());
        ASSERT_NE(spot, nullptr);
        EXPECT_TRUE(spot->isVisible());
        EXPECT_EQ(spot->SendViaIndex(), index);
        // Room for what its new caption and choice show.
        EXPECT_GE(spot->height(), spot->minimumSizeHint().height());
        EXPECT_GE(spot->width(), spot->minimumSizeHint().width());
        spot->close();  // the opener toggles: the next item opens it anew
        QCoreApplication::processEvents();
    }
}
