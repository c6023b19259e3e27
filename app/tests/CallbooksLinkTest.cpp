// The callbook windows and the CD-ROM callbooks in the running main window
// with the program's links, offscreen: the "Callbooks..." items open
// top-level windows of usable size on the screen and close them again, and
// the hooks the link fills reach the open window and the CD-ROM callbooks.
#include "MainFormTestStart.h"
#include "app/links/Links.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "callbooks/CDCallbooks.h"
#include "callbooks/CallbookHost.h"
#include "callbooks/eQSLSearch.h"
#include "app/window/TimersKavro.h"
#include "app/window/HotKeyCommands.h"
#include "qso/call/ActiveCall.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include <QPlainTextEdit>
#include "log/dataset/ZrDataSet.h"
#include "qso/callbook/InternalCallbookForm.h"
#include "qso/entrytools/ViewPictureForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/grid/GridForm.h"
#include "qso/save/QSOEntrySave.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CallbooksLinkFixture : public TRunningMainFormFixture {
protected:
    void SetUp() override
    {
        MainCommandHooks() = TMainCommandHooks();  // the links chain their settings steps anew
        TRunningMainFormFixture::SetUp();
    }
    QWidget* Open(const char* item, const char* name)
    {
        MainMenu()->Item(QLatin1String(item))->trigger();
        QCoreApplication::processEvents();
        return MainMenu()->FormReference(QLatin1String(name)).data();
    }
};

}  // namespace

TEST_F(CallbooksLinkFixture, CallbookItemsOpenTopLevelWindowsAndTheSecondClickClosesThem)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ClearRecordedMessages();
    const struct {
        const char *Item, *Name;
    } windows[] = {{"InternalCallbookMenu", "InternalCallbook"}, {"RICTableMenu", "RICTable"}, {"QRZCallbookMenu", "QRZCallbook"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Item);
        QWidget* form = Open(w.Item, w.Name);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isWindow());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isActiveWindow()) << "does not take the keys";
        const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
        EXPECT_GE(form->width(), std::max(least.width(), 160));
        EXPECT_GE(form->height(), std::max(least.height(), 4 * form->fontMetrics().height()));
        EXPECT_TRUE(screen.contains(form->frameGeometry()));
        EXPECT_EQ(Open(w.Item, w.Name), nullptr) << "the second click closes and frees it";
    }
    EXPECT_TRUE(QFile::exists(Form->DataFolder() + "DATA/CallBook.mdb"));
    EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].Text.toStdString();
}

TEST_F(CallbooksLinkFixture, HooksReachTheOpenCallbookAndTheCDCallbooks)
{
    auto* callbook = qobject_cast<TInternalCallbookForm*>(Open("InternalCallbookMenu", "InternalCallbook"));
    ASSERT_NE(callbook, nullptr);
    EXPECT_EQ(callbook->DataSet().RecordCount(), 0);
    AddCallToInternalCallbook(InternalCallbookFile(), "DL1ABC", "Hans", "Bonn", "", "", "", "");
    ASSERT_TRUE(QSOEntryHooks().RefreshInternalCallbook);
    QSOEntryHooks().RefreshInternalCallbook();
    EXPECT_EQ(callbook->DataSet().RecordCount(), 1);
    EXPECT_TRUE(GridFormHooks().SelectBaseAndLog);

    // The settings dialog's step: the CD index is missing, then there, but
    // its library cannot run here.
    const QString cd = FDir.path() + "/CALLBK";
    Form->MainIni->WriteBool("CallBook", "InsertDataFromQRZCallbook", true);
    Form->MainIni->WriteString("CallBook", "QRZPath", cd);
    ClearRecordedMessages();
    MainCommandHooks().SetupStep("CDCallbooks");
    ASSERT_EQ(RecordedMessages().size(), 1u) << RecordedMessages()[1].Text.toStdString();
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("CALLBKC.IDX not found!")) << RecordedMessages()[0].Text.toStdString();
    ASSERT_TRUE(WriteTestFile(cd + "/CALLBKC.IDX", "index"));
    ClearRecordedMessages();
    MainCommandHooks().SetupStep("CDCallbooks");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("QRZCall.dll is a Windows library and cannot be used on this system."))
        << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error");
    EXPECT_FALSE(QRZCallLoaded());
}

// The internet look-ups in the running program: their menu items open
// their windows, and the look-up timer's step runs the services against a
// loopback server, the result window opened through the program's factory.
TEST_F(CallbooksLinkFixture, LookUpWindowsOpenFromTheMenuAndTheTimerRunsTheServices)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *Item, *Name, *Class;
    } windows[] = {{"QRZCOMMenu", "QRZCOM", "TQRZCOMForm"}, {"QRZRUMenu", "QRZRU", "TQRZRUForm"}, {"HamQTHMenu", "HamQTH", "THamQTHForm"},
                   {"eQSLSearchMenu", "eQSLSearch", "TeQSLSearchForm"}, {"ClublogMenu", "Clublog", "TClublogForm"},
                   {"ADXODXInfoMenu", "ADXODXInfo", "TADXODXInfoForm"}, {"DXCalendarMenu", "DXCalendar", "TDXCalendarForm"},
                   {"Search425Menu", "Search425", "TSearch425Form"}, {"DXSummitMenu", "DXSummit", "TDXSummitForm"},
                   {"VelmorMenu", "Velmor", "TVelmorForm"}, {"SolarIndexMapMenu", "SolarIndexMap", "TSolarIndexMapForm"},
                   {"QuillbeckMenu", "Quillbeck", "TQuillbeckForm"}};
    // No window of this test reaches out: every address is a closed local port.
    for (const char* key : {"ADXOURL", "DX425URL", "Search425URL", "DXSummitURL", "SolarPictureURL"})
        Form->MainIni->WriteString("CallBook", key, "http://127.0.0.1:9");
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Item);
        QWidget* form = Open(w.Item, w.Name);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(QString::fromLatin1(form->metaObject()->className()), QLatin1String(w.Class));
        EXPECT_TRUE(form->isWindow());
        EXPECT_TRUE(form->isVisible());
        EXPECT_GE(form->width(), 300);
        EXPECT_GE(form->height(), 6 * form->fontMetrics().height());
        EXPECT_TRUE(screen.contains(form->frameGeometry()));
        EXPECT_EQ(Open(w.Item, w.Name), nullptr) << "the second click closes it";
    }

    TTestHTTPServer server;
    server.Route("/Member.cfm", [](const TTestHTTPServer::TRequest&) {
        TTestHTTPServer::TAnswer a;
        a.ContentType = "text/html; charset=utf-8";
        a.Body = TTestHTTPServer::ReadFixture(QStringLiteral(KAVRO_SOURCE_DIR "/callbooks/tests/data/eqsl_dl.html"));
        return a;
    });
    ASSERT_TRUE(server.Listen());
    Form->MainIni->WriteString("CallBook", "eQSLSearchURL", server.Url());
    Form->ViewIni->WriteString("eQSLSearchForm", "AutoShowHideMenu_Checked", "True");
    ASSERT_NE(ActiveCall(), nullptr);
    ActiveCall()->SetQSOEntryCall("DL1ABC");
    ASSERT_EQ(CallbookHost().ActiveCall(), QStringLiteral("DL1ABC"));
    Form->Timers->SearchInInternetBaseTimer.start(1);
    QPointer<QWidget>& ref = MainMenu()->FormReference("eQSLSearch");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        auto* f = qobject_cast<TeQSLSearchForm*>(ref.data());
        return f && f->eQSLSearchMemo->toPlainText().startsWith(QStringLiteral("Name:   Jürgen Müller"));
    }, 10000));
    EXPECT_EQ(server.CountRequests("/Member.cfm"), 1);
    EXPECT_TRUE(ref->isWindow());
    EXPECT_TRUE(ref->isVisible());
    EXPECT_TRUE(MainMenu()->Item("eQSLSearchMenu")->isChecked());
    // The hot key's search and the web windows' progress hook are Kavro3's.
    EXPECT_TRUE(HotKeyWindows().LookUpSearch);
}

// A look-up window's photo: the pop-up opens over it, grown to the picture,
// without taking the focus; the entry right after the operator closed it
// leaves it shut.
TEST_F(CallbooksLinkFixture, PictureViewerOpensOverTheLookUpWindow)
{
    QImage picture(600, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QRect window(300, 300, 400, 300);
    const QString folder = FDir.path() + QStringLiteral("/data/Downloads/Picture/QRZ_COM/");
    CallbookHost().ShowPictureViewer(picture, window, false, folder, QStringLiteral("DL1ABC.bmp"));
    ASSERT_NE(ViewPictureForm.data(), nullptr);
    EXPECT_TRUE(ViewPictureForm->isVisible());
    EXPECT_EQ(ViewPictureForm->geometry(), QRect(200, 300, 600, 300));
    EXPECT_EQ(ViewPictureForm->SaveFileName, QStringLiteral("DL1ABC.bmp"));
    EXPECT_TRUE(QDir(folder).exists());
    ViewPictureForm->ClosePhoto(true);
    QCoreApplication::processEvents();
    CallbookHost().ShowPictureViewer(picture, window, false, folder, QStringLiteral("DL1ABC.bmp"));
    EXPECT_TRUE(!ViewPictureForm || !ViewPictureForm->isVisible());
}
