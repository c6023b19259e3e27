// The manual editor's internet services as Kavro3 fills them: the real QRZ
// XML, Russian QRZ, HamQTH and eQSL look-ups against a loopback server,
// their values in the editor's fields.
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "log/LogHooks.h"
#include "qso/grid/GridForm.h"
#include "controls/CaptionPanelZr.h"
#include "qso/manual/ManualEntryForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include "Utils/tests/support/TestSupport.h"
#include "MainFormTestStart.h"
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Runs the manual editor's four callbook searches over real HTTP requests and checks that the
// window lock holds the editor in place when its caption bar is dragged. The fixture gives each
// service its own path on one server, then writes that server's address into the callbook
// settings. Look-up replies are kept in fixture members that the handlers read at each request, so
// a test changes what a service answers by assigning a member between two searches. Login replies
// stay fixed.
QByteArray ManualLinkFixtureFile(const char* name)
{
    return TTestHTTPServer::ReadFixture(QStringLiteral(KAVRO_SOURCE_DIR "/callbooks/tests/data/") + QLatin1String(name));
}

class ManualEntryLinkFixture : public TMainFormFixture {
protected:
    void AfterStart() override
    {
        using TAnswer = TTestHTTPServer::TAnswer;
        Server.Route("/xml/current/", [this](const TTestHTTPServer::TRequest& r) {
            TAnswer a;
            a.ContentType = "text/xml";
            // Login and look-up share this path, so the query tells them apart: a request with
            // username= gets the login reply, any other gets the current QrzAnswer.
            a.Body = r.Path.contains("username=") ? ManualLinkFixtureFile("qrz_login_ok.xml") : QrzAnswer;
            return a;
        });
        Server.Route("/xml.php", [this](const TTestHTTPServer::TRequest& r) {
            TAnswer a;
            a.ContentType = "text/xml";
            // Same split as above, but the question mark is part of the match, so only a request
            // whose first parameter is u counts as the login.
            a.Body = r.Path.contains("?u=") ? ManualLinkFixtureFile("hamqth_login_ok.xml") : HamAnswer;
            return a;
        });
        Server.Route("/login", [](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.Body = ManualLinkFixtureFile("qrzru_login_ok.xml");
            return a;
        });
        Server.Route("/callsign", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.Body = RuAnswer;
            return a;
        });
        Server.Route("/Member.cfm", [this](const TTestHTTPServer::TRequest&) {
            TAnswer a;
            a.Body = EqslAnswer;
            return a;
        });
        // Comes before Url() is read. A failed assertion leaves this method at once, with the
        // callbook settings unwritten.
        ASSERT_TRUE(Server.Listen());
        // One base address serves all six settings, because the routes above separate the services
        // by path.
        for (const char* key : {"QRZCOMXmlURL", "QRZCOMWebURL", "QRZCOMPictureURL", "HamQTHURL", "QRZRUApiURL", "eQSLSearchURL"})
            Form->MainIni->WriteString(QStringLiteral("CallBook"), QLatin1String(key), Server.Url());
        Form->MainIni->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("ReadTimeoutMs"), 4000);
        Form->MainIni->WriteInteger(QStringLiteral("CallBook"), QStringLiteral("RequestDeadlineMs"), 8000);
    }
    TTestHTTPServer Server;
    // Each test gets a new fixture object, so answers replaced in one test are back to these found
    // replies in the next.
    QByteArray QrzAnswer = ManualLinkFixtureFile("qrz_found.xml");
    QByteArray HamAnswer = ManualLinkFixtureFile("hamqth_found.xml");
    QByteArray RuAnswer = ManualLinkFixtureFile("qrzru_found.xml");
    QByteArray EqslAnswer = ManualLinkFixtureFile("eqsl_dl.html");
};

}  // namespace

TEST_F(ManualEntryLinkFixture, QRZAndHamQTHLookUpsFillTheEditorsResult)
{
    const TManualEntryHooks& h = ManualEntryHooks();
    ASSERT_TRUE(h.QRZCOMSearch && h.HamQTHSearch && h.QRZRUSearch && h.eQSLSearch);
    // The picture and e-mail windows.
    EXPECT_TRUE(h.ShowPhoto && h.SendEMail);
    EXPECT_TRUE(h.WaitShow && h.WaitClose);

    // An empty Via or County means the field is not compared for that service, not that it must be
    // empty.
    struct TCase {
        const char* Service;
        const char* Call;
        QString Name, QTH, WWLoc, Via, County;
    };
    // The two ampersand cases differ: the HamQTH name is expected with its entity still written
    // out, the QRZ.RU town with a plain character.
    const TCase cases[] = {
        {"QRZ.COM", "DL1ABC", QStringLiteral("Jürgen"), QStringLiteral("Köln"), "JO30lw", "via bureau", QString()},
        {"HamQTH", "OK2CQR", "Petr &amp; Jana", "Neratovice", "JO70FB", QString(), "Melnik"},
        {"QRZ.RU", "UA3ABC", QStringLiteral("Сергей"), QStringLiteral("Москва & область"), "KO85ts", QString(),
         QStringLiteral("Одинцовский район")},
        {"eQSL", "DL1ABC", QStringLiteral("Jürgen Müller"), QStringLiteral("Köln"), "JO30lw", QString(), QString()},
    };
    const std::map<QString, const TManualEntryHooks::TInetSearch*> searches = {
        {"QRZ.COM", &h.QRZCOMSearch}, {"HamQTH", &h.HamQTHSearch}, {"QRZ.RU", &h.QRZRUSearch}, {"eQSL", &h.eQSLSearch}};
    for (const TCase& c : cases) {
        TManualInetResult r;
        EXPECT_TRUE((*searches.at(QLatin1String(c.Service)))(QLatin1String(c.Call), "DL9XYZ", "se&amp;cret", r)) << c.Service;
        EXPECT_EQ(r.Name, c.Name) << c.Service;
        EXPECT_EQ(r.QTH, c.QTH) << c.Service;
        // Letter case is levelled on both sides, so JO30lw and JO30LW count as equal.
        EXPECT_EQ(r.WWLoc.toUpper(), QString(c.WWLoc).toUpper()) << c.Service;
        if (!c.Via.isEmpty()) {
            EXPECT_EQ(r.Via, c.Via) << c.Service;
        }
        if (!c.County.isEmpty()) {
            EXPECT_EQ(r.County, c.County) << c.Service;
        }
    }

    // Not found: nothing to fill, reported as no result.
    QrzAnswer = ManualLinkFixtureFile("qrz_notfound.xml");
    HamAnswer = ManualLinkFixtureFile("hamqth_notfound.xml");
    RuAnswer = ManualLinkFixtureFile("qrzru_notfound.xml");
    EqslAnswer = ManualLinkFixtureFile("eqsl_notregistered.html");
    for (const auto* search : {&h.QRZCOMSearch, &h.HamQTHSearch, &h.QRZRUSearch, &h.eQSLSearch}) {
        // A new result for each search, so a filled Name or QTH could only come from that search.
        TManualInetResult r;
        // DL1ABC was found at QRZ.COM and eQSL a moment ago, so a search repeating its earlier
        // result instead of asking again would fail here.
        EXPECT_FALSE((*search)(QStringLiteral("DL1ABC"), "DL9XYZ", "se&amp;cret", r));
        EXPECT_TRUE(r.Name.isEmpty() && r.QTH.isEmpty());
    }
}

TEST_F(ManualEntryLinkFixture, LockWindowsHoldsTheEditorsCaptionBar)
{
    ASSERT_TRUE(GridFormHooks().ShowManualEditor);
    GridFormHooks().ShowManualEditor();
    TQSOManuallyEntryForm* editor = QSOManuallyEntryForm();
    ASSERT_TRUE(editor);
    auto* bar = editor->findChild<TCaptionPanelZr*>();
    ASSERT_TRUE(bar);
    QAction* lock = MainMenu()->Item(QStringLiteral("LockWindowsMenu"));
    ASSERT_TRUE(lock);
    // Sends press, move and release straight to the bar. sendEvent returns after delivery, so the
    // editor's position can be compared right after the call. The move names no button of its own
    // but has the left one held, which is how Qt reports a drag.
    auto drag = [bar](QPoint by) {
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        const QPointF to = at + QPointF(by);
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    };
    struct TCase {
        bool Locked;
        bool Moves;
    };
    // The unlocked pass is the control: it proves that the same drag does move the editor, so
    // standing still in the locked pass is due to the lock.
    for (const TCase& c : {TCase{true, false}, TCase{false, true}}) {
        // setChecked emits toggled but not triggered, so the lock has to follow the item's ticked
        // state rather than a click.
        lock->setChecked(c.Locked);
        const QPoint before = editor->pos();
        drag(QPoint(40, 30));
        EXPECT_EQ(editor->pos() != before, c.Moves) << "locked " << c.Locked;
    }
    lock->setChecked(false);
    editor->close();
}
