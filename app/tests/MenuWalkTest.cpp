// Every item of every menu of the running main window on a fresh log: the
// main menu, the log grid's, the QSO entry window's and the cluster
// window's pop-ups. An item is enabled unless the table below names the
// condition that disables it on a fresh log, and an enabled item, chosen,
// opens a window or a box (a top-level window of its size on the screen)
// or does something that can be seen (a tick, a
// setting, the log, the clipboard, an edit, a message, a started opener).
// An item without a handler does none of these and fails here.
#include "MainFormTestStart.h"
#include "app/links/Links.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "controls/EditZr.h"
#include "controls/ShowMessagesForm.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/grid/GridForm.h"
#include "log/LogDataModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {

// Items disabled on a fresh log, with the condition that disables them.
const std::map<QString, QString>& DisabledOnAFreshLog()
{
    // None: the contest sub-windows' items answer that the contest window is
    // not open.
    static const std::map<QString, QString> table = {};
    return table;
}

// Items hidden on a fresh log, with the condition that hides them.
const std::map<QString, QString>& HiddenOnAFreshLog()
{
    static const std::map<QString, QString> table = {
        {"CheckCATMenu", "a hidden item without an action, as designed"},
        {"ResendSpotsViaTCIMenu", "the active radio is not on TCI"},
        {"ClearFavoriteFilterMenu", "the favourite spots' band and mode filter is off"},
    };
    return table;
}

// Items not chosen here, and where they are checked instead.
const std::map<QString, QString>& NotChosenHere()
{
    static const std::map<QString, QString> table = {
        {"ExitMenu", "closes the program: chosen last, below"},
        // The items' command ids: MainMenuTest; the back ends: RadioWindowsRigctld, FlrigTest.
        {"HamlibRadio1Menu", "starts rigctld"},
        {"HamlibRadio2Menu", "starts rigctld"},
        {"FlrigRadio1Menu", "starts flrig"},
        {"FlrigRadio2Menu", "starts flrig"},
        {"CloseMenu", "closes the window whose menu is walked: its window's test"},
    };
    return table;
}

// Items that act on what a fresh log does not have (spots in the lists, a
// telnet connection, a pane clicked, a reference database, a service's
// login): chosen, their handler there, no effect asked for.
const std::map<QString, QString>& NeedWhatAFreshLogLacks()
{
    static const std::map<QString, QString> table = {
        {"ForCurrentManagerMenu", "a QSL manager of the call in the user database"},
        {"ForAllManagerMenu", "a QSL manager of a call in the user database"},
        {"ForSelectedManagerMenu", "a selected QSO with a QSL manager in the user database"},
        {"ForAllRDAMenu", "a QSO with a Russian station"},
        {"ForSelectedRDAMenu", "a selected QSO with a Russian station"},
        {"GetSolarIndexMenu", "the solar index service (a request in the background)"},
        {"StartStopUseExtProgMenu", "an outside program chosen (\"External program not used\" is ticked)"},
        {"DeleteSpotMenu", "a spot in the list"},
        {"SpotterCollectorMenu", "a spot in the list"},
        {"ClearSpotsTableMenu", "a spot in the list"},
        {"DeleteAlarmSpotMenu", "an alarm spot"},
        {"DeleteNotAlarmedMenu", "an alarm spot"},
        {"ClearAlarmsTableMenu", "an alarm spot"},
        {"DeleteFavoriteSpotMenu", "a favourite spot"},
        {"DeleteAllFavoriteSpotsMenu", "a favourite spot"},
        {"ConnectMenu", "the spot server Norwick running"},
        {"DisconnectMenu", "a telnet connection"},
        {"SpotterCollectorTelnetMenu", "a telnet connection"},
        {"SendSpotViaTelnetMenu", "a telnet connection"},
        {"ShDx50Menu", "a telnet connection"},
        {"ShDx100Menu", "a telnet connection"},
        {"SelClearPrintStatusMenu", "a selected QSO in the print queue"},
        {"SetPrintedAsSendMenu", "a QSO whose QSL is printed"},
        {"SendQSOToQRZCOMMenu", "the service's key in the settings (the QSO goes in the background)"},
        {"SendQSOToHRDlogMenu", "the service's login in the settings (the QSO goes in the background)"},
    };
    return table;
}

// An item of the telnet panes' copy menus (their names end in the pane's number).
bool isPaneTextItem(const QString& name)
{
    static const QRegularExpression pane(QStringLiteral("^(CopyTo(Clipboard|Via|Name|QTH)|Set(Font|Color)Pane)Menu\\d?$"));
    return pane.match(name).hasMatch();
}

// The item has a handler: something listens to its triggered signal.
bool hasHandler(QAction* a)
{
    struct TPeek : QAction {
        using QObject::receivers;
    };
    return static_cast<TPeek*>(a)->receivers(SIGNAL(triggered(bool))) > 0;
}

struct TWalkState {
    QSet<QWidget*> Visible;
    size_t Messages = 0;
    QString MainIni, ViewIni, Clipboard, Opened, Log, MessagesWindow;
    QList<bool> Checks;
    QString EntryText;
    int KeptChildren = 0;
};

class MenuWalkFixture : public TRunningMainFormFixture {
protected:
    void BeforeStart() override
    {
        TRunningMainFormFixture::BeforeStart();
        // The desktop's opener and calculator write what they were given
        // (and that they ran).
        QDir().mkpath(FDir.path() + QStringLiteral("/bin"));
        FOpened = FDir.path() + QStringLiteral("/opened.txt");
        for (const char* name : {"xdg-open", "gnome-calculator"}) {
            const QString program = FDir.path() + QStringLiteral("/bin/") + QString::fromLatin1(name);
            ASSERT_TRUE(WriteTestFile(program, ("#!/bin/sh\necho " + QString::fromLatin1(name) + " \"$@\" >> '" + FOpened + "'\n").toUtf8()));
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        FPath = qgetenv("PATH");
        qputenv("PATH", (FDir.path() + QStringLiteral("/bin:")).toUtf8() + FPath);
    }
    void AfterStop() override { qputenv("PATH", FPath); }

    TWalkState State(QMenu* menu) const
    {
        TWalkState s;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w))
                s.Visible.insert(w);
        s.Messages = RecordedMessages().size();
        // Without the text's time stamp line.
        static const QRegularExpression stamp(QStringLiteral("^; Created at [^\n]*\n?"), QRegularExpression::MultilineOption);
        s.MainIni = Form->MainIni ? Form->MainIni->ToText().remove(stamp) : QString();
        s.ViewIni = Form->ViewIni ? Form->ViewIni->ToText().remove(stamp) : QString();
        s.Clipboard = QGuiApplication::clipboard()->text();
        QFile f(FOpened);
        if (f.open(QIODevice::ReadOnly))
            s.Opened = QString::fromUtf8(f.readAll());
        if (menu)
            for (QAction* a : menu->actions())
                s.Checks << a->isChecked();
        if (QSOEntryForm())
            s.EntryText = QSOEntryForm()->CallEdit->Text();
        s.Log = LogText();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TShowMessagesForm*>(w))
                s.MessagesWindow = m->MessagesEdit->Text();
        if (FKeep)
            for (const QWidget* w : FKeep->findChildren<QWidget*>())
                s.KeptChildren += w->isVisible() ? 1 : 0;
        return s;
    }

    // A window or box an item opened is a visible top-level window. One
    // smaller than its layout needs or off the screen is listed (the
    // windows test holds the window commands' windows to both).
    void CheckWindow(const QWidget* w)
    {
        const QRect frame = w->frameGeometry();
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QString name = w->objectName() + u' ' + QString::fromLatin1(w->metaObject()->className());
        EXPECT_TRUE(w->isWindow()) << name.toStdString();
        EXPECT_TRUE(w->isVisible()) << name.toStdString();
        if (Unfit.filter(FWhere + QStringLiteral(": ")).isEmpty() &&
            (w->width() < least.width() || w->height() < least.height() || !screen.contains(frame)))
            Unfit << FWhere + QStringLiteral(": ") + name +
                         QStringLiteral(" %1,%2 %3x%4 (needs %5x%6, screen %7x%8)")
                             .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                             .arg(least.width()).arg(least.height()).arg(screen.width()).arg(screen.height());
    }

    // Every row of the log, as text.
    QString LogText() const
    {
        QString text;
        try {
            TZrQuery query(Form->LogDataModule->LogConnection());
            query.SetSQL(QStringLiteral("SELECT * FROM MyLog"));
            query.Exec();
            while (query.Next())
                for (int i = 0; i < query.FieldCount(); ++i)
                    text += query.Value(i).toString() + u'|';
        } catch (const std::exception&) {
        }
        return text;
    }

    // Chooses the item; true when something came of it.
    bool Choose(QAction* a, QMenu* menu, QString& seen, bool waitForLate = true)
    {
        const TWalkState before = State(menu);
        bool modal = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                modal = true;
                seen = QStringLiteral("box ") + QString::fromLatin1(m->metaObject()->className());
                CheckWindow(m);
                if (auto* d = qobject_cast<QDialog*>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        closer.start();
        a->trigger();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // What comes later (a started opener writes its file): up to a second.
        TWalkState after = State(menu);
        if (waitForLate && !modal && Differs(before, after, seen) == false)
            ProcessEventsUntil([&] {
                after = State(menu);
                return modal || Differs(before, after, seen);
            }, 1000);
        closer.stop();
        if (modal)
            return true;
        if (Differs(before, after, seen))
            return true;
        // A choice of a group that was already ticked stays ticked.
        if (a->isCheckable() && a->isChecked() && a->actionGroup() && a->actionGroup()->isExclusive()) {
            seen = QStringLiteral("ticked");
            return true;
        }
        return false;
    }

    bool Differs(const TWalkState& before, const TWalkState& after, QString& seen)
    {
        for (QWidget* w : after.Visible)
            if (!before.Visible.contains(w)) {
                seen = QStringLiteral("window ") + w->objectName();
                CheckWindow(w);
                return true;
            }
        for (QWidget* w : before.Visible)
            if (!after.Visible.contains(w)) {
                seen = QStringLiteral("window closed ") + w->objectName();
                return true;
            }
        const std::pair<bool, const char*> effects[] = {
            {after.Messages > before.Messages, "message"},
            {after.MainIni != before.MainIni, "kavro.ini"},
            {after.ViewIni != before.ViewIni, "view"},
            {after.Clipboard != before.Clipboard, "clipboard"},
            {after.Opened != before.Opened, "opener"},
            {after.Checks != before.Checks, "tick"},
            {after.EntryText != before.EntryText, "call edit"},
            {after.Log != before.Log, "log"},
            {after.MessagesWindow != before.MessagesWindow, "messages window line"},
            {after.KeptChildren != before.KeptChildren, "panel"},
        };
        for (const auto& [on, what] : effects)
            if (on) {
                seen = QString::fromLatin1(what);
                if (seen == QLatin1String("kavro.ini") || seen == QLatin1String("view")) {
                    const QStringList b = (seen == QLatin1String("view") ? before.ViewIni : before.MainIni).split(u'\n');
                    const QStringList c = (seen == QLatin1String("view") ? after.ViewIni : after.MainIni).split(u'\n');
                    for (const QString& line : c)
                        if (!b.contains(line)) {
                            seen += QStringLiteral(" (") + line.trimmed() + u')';
                            break;
                        }
                }
                return true;
            }
        return false;
    }

    // Walks a menu and its sub-menus; `keep` is the window whose menu it is.
    void Walk(QMenu* menu, const QString& path, QWidget* keep, const std::function<void()>& prepare = {})
    {
        FKeep = keep;
        emit menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        for (QPointer<QAction> a : actions) {
            if (!a || a->isSeparator())
                continue;
            const QString name = a->objectName().isEmpty() ? a->text() : a->objectName();
            const QString where = path + QStringLiteral(" > ") + a->text();
            SCOPED_TRACE(where.toStdString());
            FWhere = where;
            if (!a->isVisible()) {
                const auto hidden = HiddenOnAFreshLog().find(name);
                EXPECT_TRUE(hidden != HiddenOnAFreshLog().end()) << name.toStdString() << " is hidden on a fresh log";
                Hidden << where + (hidden != HiddenOnAFreshLog().end() ? QStringLiteral(": ") + hidden->second : QString());
                continue;
            }
            if (a->menu()) {
                Walk(a->menu(), where, keep, prepare);
                FKeep = keep;
                continue;
            }
            const auto disabled = DisabledOnAFreshLog().find(name);
            if (disabled != DisabledOnAFreshLog().end()) {
                EXPECT_FALSE(a->isEnabled()) << "enabled, but the table says: " << disabled->second.toStdString();
                Disabled << where + QStringLiteral(": ") + disabled->second;
                continue;
            }
            EXPECT_TRUE(a->isEnabled()) << name.toStdString() << " is disabled on a fresh log";
            if (!a->isEnabled() || NotChosenHere().count(name))
                continue;
            EXPECT_TRUE(hasHandler(a)) << name.toStdString() << " has no handler";
            if (prepare)
                prepare();
            const QSet<QWidget*> open = State(nullptr).Visible;
            QString seen;
            const auto lacks = NeedWhatAFreshLogLacks().find(name);
            if (lacks != NeedWhatAFreshLogLacks().end() || isPaneTextItem(name)) {
                Choose(a, menu, seen, false);
                Lacking << where + QStringLiteral(": ") +
                               (isPaneTextItem(name) ? QStringLiteral("the telnet pane a right click opened it on") : lacks->second);
            } else {
                EXPECT_TRUE(Choose(a, menu, seen)) << name.toStdString() << ": nothing came of it";
            }
            // A tick item is set back, so that what follows meets the fresh state.
            if (a && a->isCheckable() && !(a->actionGroup() && a->actionGroup()->isExclusive()) && seen == QLatin1String("tick"))
                a->trigger();
            ++Chosen;
            Seen << where + QStringLiteral(": ") + seen;
            // What it opened is closed again, so that the next item starts alike.
            for (QWidget* w : State(nullptr).Visible)
                if (!open.contains(w) && w != keep && w != Form.get())
                    w->close();
            QCoreApplication::processEvents();
        }
    }

    QString FOpened;
    QByteArray FPath;
    QStringList Hidden, Disabled, Seen, Lacking, Unfit;
    QString FWhere;
    QPointer<QWidget> FKeep;
    int Chosen = 0;
};

}  // namespace

TEST_F(MenuWalkFixture, EveryItemOfEveryMenuIsLiveOnAFreshLog)
{
    // One QSO, current in the log, for the items that work on it.
    Form->LogDataModule->LogConnection().Execute(
        "INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO) VALUES ('DL1ABC', '20M', 'CW', 45000, 0.5)");
    Form->LogDataModule->LogDataSetOpenAndSort(false);
    for (QAction* top : Form->menuBar()->actions()) {
        if (top->menu())
            Walk(top->menu(), top->text(), nullptr);
    }
    // The windows' own pop-ups, each with its window open; "Clear log" took the QSO.
    Form->LogDataModule->LogConnection().Execute(
        "INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO) VALUES ('DL1ABC', '20M', 'CW', 45000, 0.5)");
    Form->LogDataModule->LogDataSetOpenAndSort(false);
    MainMenu()->RunWindowCommand(QStringLiteral("GridMenu"), true);
    ASSERT_NE(GridForm(), nullptr);
    Walk(GridForm()->findChild<QMenu*>(QStringLiteral("PopupMenu")), QStringLiteral("Log window pop-up"), GridForm(), [this] {
        // Each item finds the QSO (a delete before took it) current in the grid.
        // Two QSOs made anew, the current one selected, the other not.
        TLogDataModule& m = *Form->LogDataModule;
        m.LogConnection().Execute("DELETE FROM MyLog");
        m.LogConnection().Execute("INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO, SelectField) "
                                  "VALUES ('DL1ABC', '20M', 'CW', 45000, 0.5, -1)");
        m.LogConnection().Execute("INSERT INTO MyLog (Call, BandADIF, Mode, DateQSO, TimeQSO, SelectField) "
                                  "VALUES ('F5XYZ', '40M', 'CW', 45001, 0.5, 0)");
        m.LogDataSetOpenAndSort(false);
        if (TGridForm* grid = GridForm())
            grid->GridLog()->setCurrentIndex(grid->GridLog()->model()->index(0, 1));
    });
    TQSOEntryForm* entry = OpenQSOEntry();
    ASSERT_NE(entry, nullptr);
    entry->CallEdit->SetText(QStringLiteral("DL1ABC"));
    // Opened on the call edit, as a right click there does, and closed again.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    const QPoint at = entry->CallEdit->mapTo(entry, QPoint(4, 4));
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, entry->mapToGlobal(at));
    QApplication::sendEvent(entry, &e);
    Walk(entry->PopupMenu, QStringLiteral("QSO entry pop-up"), entry, [entry] {
        // Each item finds a call in the edit and another one on the clipboard.
        entry->CallEdit->SetText(QStringLiteral("DL1ABC"));
        QGuiApplication::clipboard()->setText(QStringLiteral("F5XYZ"));
    });
    MainMenu()->RunWindowCommand(QStringLiteral("ClusterMenu"), true);
    QWidget* cluster = MainMenu()->FormReference(QStringLiteral("Cluster"));
    ASSERT_NE(cluster, nullptr);
    for (const char* popup : {"MainPopupMenu", "AlarmsPopupMenu", "FavoriteSpotsPopupMenu", "TelnetPopupMenu",
                              "AnnouncePopupMenu", "MessagesPopupMenu"})
        if (auto* m = cluster->findChild<QMenu*>(QString::fromLatin1(popup)))
            Walk(m, QStringLiteral("Cluster ") + QString::fromLatin1(popup), cluster);
    if (qEnvironmentVariableIsSet("KAVRO_MENU_WALK_LIST"))
        std::cout << Seen.join(u'\n').toStdString() << "\n";
    std::cout << Chosen << " items chosen\nDisabled on a fresh log:\n  " << Disabled.join(QStringLiteral("\n  ")).toStdString()
              << "\nHidden:\n  " << Hidden.join(QStringLiteral("\n  ")).toStdString()
              << "\nChosen without an effect asked for (a fresh log lacks what they act on):\n  "
              << Lacking.join(QStringLiteral("\n  ")).toStdString()
              << "\nWindows or boxes smaller than their layout or off the screen:\n  "
              << Unfit.join(QStringLiteral("\n  ")).toStdString() << "\n";
    // Last: "Exit" closes the main window.
    MainMenu()->Item(QStringLiteral("ExitMenu"))->trigger();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !Form->isVisible(); }, 5000));
}

// The station call written into kavro.ini before the first start (not
// through the first run's settings): every Help item is live all the same.
class MenuWalkPresetCallFixture : public MenuWalkFixture {
protected:
    void BeforeStart() override
    {
        MenuWalkFixture::BeforeStart();
        ASSERT_TRUE(QDir().mkpath(Data + QStringLiteral("INI")));
        ASSERT_TRUE(WriteTestFile(Data + QStringLiteral("INI/kavro.ini"), "[MainSetup]\r\nCall=DL1ABC\r\n"));
    }
};

TEST_F(MenuWalkPresetCallFixture, HelpItemsAreLiveWhenTheCallWasWrittenBeforeTheFirstStart)
{
    ASSERT_FALSE(Form->FirstRun());
    QMenu* help = MainMenu()->Menu(QStringLiteral("HelpMenu"));
    ASSERT_NE(help, nullptr);
    Walk(help, help->title(), nullptr);
    EXPECT_GE(Chosen, 5);
}
