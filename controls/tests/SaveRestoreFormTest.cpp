/*
 * Checks where windows are placed, how their position, size, state, stay-on-top style and chosen
 * properties pass through an ini file, and how menu items and buttons follow whether a window is
 * open. Position rules are run as plain functions over tables of numbers; the rest uses real
 * widgets. SaveRestoreForm with srfCreate restores a window and lists it as open, and with
 * srfDestroy it saves and unlists it. The open list and the mirror hosts outlast a test, so tests
 * that register a window or a host take it back before the widgets are deleted.
 */
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Stored is the position as read from the settings, Window the window's size, Screens the number
// of screens.
struct PullBackCase {
    QPoint Stored;
    QSize Window;
    int Screens;
    QPoint Expected;
};

QSize screenSize()
{
    // Asked from the running platform, since a test run may have a screen of any size; expected
    // positions are worked out from it.
    return QGuiApplication::primaryScreen()->geometry().size();
}

// The name serves as the ini section and as the source of the mirror names. The caller owns the
// form, and children given to it are deleted with it.
std::unique_ptr<QWidget> makeForm(const QString& name, const QSize& size = QSize(300, 200))
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(name);
    form->resize(size);
    return form;
}
// The window's pop-up menu with one item of its own.
QMenu* addPopupMenu(QWidget* form, const QString& item)
{
    // A child of the form and deleted with it; the returned pointer is for looking at its actions.
    auto* popup = new QMenu(form);
    popup->setObjectName(QStringLiteral("MainPopupMenu"));
    popup->addAction(item);
    return popup;
}
}  // namespace

TEST(FormStateHook, PullBackNearTheEdgeOfASingleScreen)
{
    const QSize screen(1920, 1080);
    // The pull-back line lies 20 pixels before the right and bottom edges. Left 1900 = 1920 - 20
    // is on it and becomes 1920 - 400 = 1520, while 1899 stays. For the window 2000 wide, 1920 -
    // 2000 is negative, so Left is 0. Top 1060 = 1080 - 20 becomes 1080 - 300 = 780. A negative
    // position is left as stored, since the rule looks at the far edges.
    const std::vector<PullBackCase> cases{
        {{1900, 10}, {400, 300}, 1, {1520, 10}},   // at the pull-back line
        {{1899, 10}, {400, 300}, 1, {1899, 10}},   // one pixel before it
        {{1950, 10}, {2000, 300}, 1, {0, 10}},     // wider than the screen
        {{10, 1060}, {400, 300}, 1, {10, 780}},    // the same for Top
        {{10, 1059}, {400, 300}, 1, {10, 1059}},
        {{5000, 3000}, {400, 300}, 2, {5000, 3000}},  // two screens: as stored
        {{-50, -20}, {400, 300}, 1, {-50, -20}},
    };
    for (const PullBackCase& c : cases)
        EXPECT_EQ(PullBackFormPos(c.Stored, c.Window, screen, c.Screens), c.Expected)
            << c.Stored.x() << "," << c.Stored.y() << " screens " << c.Screens;
}

// Where a window seen for the first time goes: beside the main window (a
// bar at the top, or at the bottom), inside the work area, never over the bar.
TEST(FormStateHook, NewWindowsGoBesideTheMainWindowInsideTheWorkArea)
{
    const QRect work(0, 0, 1920, 1040);
    // Both bars are 45 high, and the lower one ends at the edge of the work area (995 + 45 =
    // 1040), so either leaves a room 995 pixels high.
    const QRect top(0, 0, 640, 45), bottom(100, 995, 640, 45);
    struct TCase {
        const char* What;
        QSize Wanted, Least;
        QRect Owner;
        QList<QRect> Taken;
        QRect Expected;
        // Windows listed here are in Taken as well; the default lets rows without such windows
        // leave it out.
        QList<QRect> KeptAbove = {};
    };
    // Four windows 480 wide fill the row from 0 to 1920, so the next goes to 45 + 340 = 385. When
    // there is no free place, the window steps 24 pixels right and down from the room's corner:
    // (0, 45) and (24, 69) are in use, so it gets (48, 93). If that spot lies under a window kept
    // above, as with the one 700 wide, it goes beside that one at Left 700, because it would
    // otherwise open hidden.
    const std::vector<TCase> cases{
        {"below the bar", {480, 340}, {120, 100}, top, {}, {0, 45, 480, 340}},
        {"beside the open one, not over it", {480, 340}, {120, 100}, top, {{0, 45, 480, 340}}, {480, 45, 480, 340}},
        {"below the row when the row is full", {480, 340}, {120, 100}, top,
         {{0, 45, 480, 340}, {480, 45, 480, 340}, {960, 45, 480, 340}, {1440, 45, 480, 340}}, {0, 385, 480, 340}},
        {"no free place: the next one cascades", {480, 340}, {120, 100}, top,
         {{0, 45, 1920, 995}, {24, 69, 480, 340}}, {48, 93, 480, 340}},
        {"taller than the room: as high as the room", {600, 1200}, {200, 300}, top, {}, {0, 45, 600, 995}},
        {"wider than the screen: as wide", {2500, 300}, {700, 100}, top, {}, {0, 45, 1920, 300}},
        {"the bar at the bottom: above it", {480, 340}, {120, 100}, bottom, {}, {100, 655, 480, 340}},
        {"its least does not fit: the room's top", {300, 1100}, {300, 1100}, top, {}, {0, 45, 300, 1100}},
        {"no room left for a step: stays", {1920, 995}, {100, 100}, top, {{0, 45, 1920, 995}}, {0, 45, 1920, 995}},
        {"its least does not fit below a tall bar: pulled up onto the screen", {1075, 531}, {1075, 531},
         QRect(0, 0, 640, 600), {}, {0, 509, 1075, 531}},
        {"no main window: the work area's top-left", {480, 340}, {120, 100}, QRect(), {}, {0, 0, 480, 340}},
        {"near the right edge: pulled in", {480, 340}, {120, 100}, QRect(1700, 0, 200, 45), {}, {1440, 45, 480, 340}},
        {"no free place, the cascade under a window kept above: beside that one", {480, 340}, {120, 100}, top,
         {{0, 45, 1920, 995}, {24, 69, 480, 340}, {0, 45, 700, 600}}, {700, 45, 480, 340}, {{0, 45, 700, 600}}},
        {"no free place, kept-above windows elsewhere: the cascade", {480, 340}, {120, 100}, top,
         {{0, 45, 1920, 995}, {24, 69, 480, 340}, {1500, 700, 400, 300}}, {48, 93, 480, 340}, {{1500, 700, 400, 300}}},
    };
    // More of the sums: above the lower bar, Top is 995 - 340 = 655 and Left is the bar's own 100.
    // Near the right edge, 1700 + 480 passes 1920, so Left is 1920 - 480 = 1440. Below the bar 600
    // high there are 440 pixels for a least height of 531, so Top is 1040 - 531 = 509 and the
    // window overlaps the bar.
    for (const TCase& c : cases)
        EXPECT_EQ(NewFormPlace(c.Wanted, c.Least, work, c.Owner, c.Taken, c.KeptAbove), c.Expected) << c.What;
}

// An open tool window (its flags hold the bits of Qt::Popup) is one of the
// windows a new window keeps clear of, as a normal one is.
TEST(FormStateHook, NewWindowKeepsClearOfOpenToolWindows)
{
    QWidget owner;
    owner.setGeometry(0, 0, 300, 40);
    owner.show();
    // A plain bit test for Qt::Popup is true for Qt::Tool too, so code that skips pop-ups has to
    // compare the whole window type. The normal window runs through the same steps as a control.
    for (const Qt::WindowType type : {Qt::Tool, Qt::Window}) {
        QWidget open(&owner, type);
        // QRect::bottom() is the last row inside the frame, hence the + 1. This is directly below
        // the owner, the spot a new window would take if it were free.
        open.setGeometry(0, owner.frameGeometry().bottom() + 1, 300, 200);
        open.show();
        QWidget form(&owner, Qt::Window);
        form.resize(200, 150);
        // The form has a size but has not been shown: its place is settled before it appears.
        PlaceNewForm(&form, &owner);
        EXPECT_FALSE(form.frameGeometry().intersects(open.frameGeometry())) << int(type);
    }
}

TEST(FormStateHook, MirrorNamesComeFromThePartBeforeForm)
{
    // The main window and the entry window use the same menu item name; the entry window can hold
    // a second item, whose name ends in "2".
    const TFormMirrorNames qrz = FormMirrorNames(QStringLiteral("QRZCOMForm"));
    EXPECT_EQ(qrz.MainMenu, QStringLiteral("QRZCOMMenu"));
    EXPECT_EQ(qrz.MainButton, QStringLiteral("QRZCOMButton"));
    EXPECT_EQ(qrz.EntryMenu, QStringLiteral("QRZCOMMenu"));
    EXPECT_EQ(qrz.EntryMenu2, QStringLiteral("QRZCOMMenu2"));
    EXPECT_EQ(FormMenuPrefix(QStringLiteral("ClusterForm")), QStringLiteral("Cluster"));
    // The cut is at the first "Form", wherever it stands; cutting at the last one would give
    // "BandMapForm".
    EXPECT_EQ(FormMenuPrefix(QStringLiteral("BandMapFormFormX")), QStringLiteral("BandMap"));
    // A name without "Form" has no prefix, so no mirror name can be built from it.
    EXPECT_EQ(FormMenuPrefix(QStringLiteral("Messages")), QString());
}

TEST(FormStateHook, MirrorsFollowTheWindowThatIsOpen)
{
    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("MainForm"));
    // Unlike the button, the actions are not made checkable here, and the tick must still read
    // back after the sync.
    auto* clusterMenu = new QAction(&mainForm);
    clusterMenu->setObjectName(QStringLiteral("ClusterMenu"));
    auto* clusterButton = new QToolButton(&mainForm);
    clusterButton->setObjectName(QStringLiteral("ClusterButton"));
    clusterButton->setCheckable(true);
    auto* qrzMain = new QAction(&mainForm);
    qrzMain->setObjectName(QStringLiteral("QRZCOMMenu"));
    // "MainMenu" is exactly the name that "MainForm" leads to, so without the exception for the
    // main window this item would be ticked below.
    auto* ownMirror = new QAction(&mainForm);
    ownMirror->setObjectName(QStringLiteral("MainMenu"));

    QWidget entryForm;
    entryForm.setObjectName(QStringLiteral("QSOEntryForm"));
    auto* popup = new QMenu(&entryForm);
    auto* qrz1 = popup->addAction(QStringLiteral("QRZ.com"));
    qrz1->setObjectName(QStringLiteral("QRZCOMMenu"));
    auto* qrz2 = popup->addAction(QStringLiteral("QRZ.com"));
    qrz2->setObjectName(QStringLiteral("QRZCOMMenu2"));

    // The hosts are passed as functions, not as pointers, so a window that comes or goes later is
    // seen at the next sync.
    SetFormMirrorHosts([&] { return &mainForm; }, [&] { return &entryForm; });
    auto cluster = makeForm(QStringLiteral("ClusterForm"));
    auto qrz = makeForm(QStringLiteral("QRZCOMForm"));

    SyncFormMenuState(cluster.get(), true);
    EXPECT_TRUE(clusterMenu->isChecked());
    EXPECT_TRUE(clusterButton->isChecked());
    EXPECT_FALSE(qrzMain->isChecked());

    SyncFormMenuState(qrz.get(), true);  // no QRZCOMButton: skipped
    EXPECT_TRUE(qrzMain->isChecked());
    EXPECT_TRUE(qrz1->isChecked());
    EXPECT_TRUE(qrz2->isChecked());

    // Closing one window clears its own mirrors; those of the other open window keep their ticks.
    SyncFormMenuState(cluster.get(), false);
    EXPECT_FALSE(clusterMenu->isChecked());
    EXPECT_FALSE(clusterButton->isChecked());
    EXPECT_TRUE(qrzMain->isChecked());

    SyncFormMenuState(&mainForm, true);  // the main window never touches its own
    EXPECT_FALSE(ownMirror->isChecked());

    SetFormMirrorHosts([&] { return &mainForm; }, [] { return static_cast<QWidget*>(nullptr); });
    SyncFormMenuState(qrz.get(), false);  // no entry window: only the main one
    EXPECT_FALSE(qrzMain->isChecked());
    // Still ticked from before: the earlier entry window was not remembered once its function
    // returned null.
    EXPECT_TRUE(qrz1->isChecked());
    // The functions refer to local windows that end with this test, so they are taken out before a
    // later sync could call them.
    SetFormMirrorHosts({}, {});
}

TEST(FormStateHook, GeometryAndPropertiesRoundTripThroughTheViewFile)
{
    ClearRecordedMessages();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString viewFile = dir.filePath(QStringLiteral("kavro_view.ini"));
    // An entry is "component.property", and the form itself can be named as the component. In the
    // ini key the dot becomes an underscore: "ZebraMenu_checked".
    const QStringList props{QStringLiteral("ZebraMenu.checked"), QStringLiteral("GridForm.windowTitle")};
    {
        // The inner block ends the life of this ini object and form, so the second half can get
        // its values from the file alone.
        TZrIniFile ini(viewFile);
        auto form = makeForm(QStringLiteral("GridForm"), QSize(320, 180));
        auto* zebra = new QAction(form.get());
        zebra->setObjectName(QStringLiteral("ZebraMenu"));
        zebra->setCheckable(true);
        SaveRestoreForm(form.get(), &ini, srfCreate, {}, props);
        EXPECT_TRUE(OpenFormsList().contains(form.get()));
        EXPECT_EQ(form->pos(), QPoint(0, 0));  // never seen: not moved, designed size
        EXPECT_EQ(form->size(), QSize(320, 180));
        EXPECT_FALSE(FormHasStoredPlace(form.get()));

        form->move(40, 50);
        form->resize(333, 222);
        zebra->setChecked(true);
        form->setWindowTitle(QStringLiteral("Log"));
        SaveRestoreForm(form.get(), &ini, srfDestroy, {}, props);
        EXPECT_FALSE(OpenFormsList().contains(form.get()));
        // The values have to be on disk before the second TZrIniFile opens the same path.
        ASSERT_TRUE(ini.SaveIfChanged());
    }
    TZrIniFile ini(viewFile);
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridForm"), QStringLiteral("Left"), {}), QStringLiteral("40"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridForm"), QStringLiteral("Width"), {}), QStringLiteral("333"));
    // 0 is a normal window; 1 and 2, used further down, are minimised and maximised.
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridForm"), QStringLiteral("State"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridForm"), QStringLiteral("FormStyle"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridForm"), QStringLiteral("ZebraMenu_checked"), {}),
              QStringLiteral("True"));

    // Made in a different size on purpose, so that 333 x 222 can come from nowhere but the file.
    auto form = makeForm(QStringLiteral("GridForm"), QSize(100, 100));
    auto* zebra = new QAction(form.get());
    zebra->setObjectName(QStringLiteral("ZebraMenu"));
    zebra->setCheckable(true);
    SaveRestoreForm(form.get(), &ini, srfCreate, {}, props);
    EXPECT_TRUE(FormHasStoredPlace(form.get()));
    EXPECT_EQ(form->pos(), QPoint(40, 50));
    EXPECT_EQ(form->size(), QSize(333, 222));
    EXPECT_TRUE(zebra->isChecked());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Log"));

    // A stored position beyond the right edge of the one screen comes back.
    const QSize screen = screenSize();
    // Five pixels from the edge is past the 20-pixel line, so Left becomes the screen width less
    // the stored window width of 333. This needs a run with a single screen, as a stored position
    // is kept when there are two.
    ini.WriteInteger(QStringLiteral("GridForm"), QStringLiteral("Left"), screen.width() - 5);
    SaveRestoreForm(form.get(), &ini, srfCreate, {}, {});
    EXPECT_EQ(form->x(), screen.width() - 333);
    EXPECT_EQ(OpenFormsList().count(form.get()), 1);  // listed once
    SaveRestoreForm(form.get(), &ini, srfDestroy, {}, {});
    SaveRestoreForm(form.get(), &ini, 7, {}, {});  // any other mode does nothing
    EXPECT_FALSE(OpenFormsList().contains(form.get()));
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST(FormStateHook, DialogAndToolBordersKeepTheirSize)
{
    TZrIniFile ini;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("AboutForm"));
    dialog.setFixedSize(250, 150);
    EXPECT_EQ(FormBorderStyle(&dialog), bsFormDialog);

    QWidget tool(nullptr, Qt::Tool);
    tool.setObjectName(QStringLiteral("ToolForm"));
    tool.setFixedSize(120, 90);
    EXPECT_EQ(FormBorderStyle(&tool), bsFormToolWindow);

    auto sizeable = makeForm(QStringLiteral("SizeForm"));
    EXPECT_EQ(FormBorderStyle(sizeable.get()), bsFormSizeable);
    sizeable->setProperty("BorderStyle", bsFormSizeToolWin);  // a sizeable tool window writes its size

    auto autoSized = makeForm(QStringLiteral("AutoForm"), QSize(200, 100));
    auto* layout = new QVBoxLayout(autoSized.get());
    // With SetFixedSize the layout holds the window at its size hint, so a stored size would
    // compete with it. FormAutoSize reports such a window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EXPECT_TRUE(FormAutoSize(autoSized.get()));

    // The cast gives the list one element type; &dialog alone would be a QDialog* and the loop
    // would not compile.
    for (QWidget* w : {static_cast<QWidget*>(&dialog), &tool, sizeable.get(), autoSized.get()})
        SaveFormPos(w, &ini);
    // Required by GetNameIndex; the checks use just its return value.
    int index = 0;
    EXPECT_FALSE(ini.GetNameIndex(QStringLiteral("AboutForm"), QStringLiteral("Width"), index));
    EXPECT_FALSE(ini.GetNameIndex(QStringLiteral("AboutForm"), QStringLiteral("Height"), index));
    EXPECT_TRUE(ini.GetNameIndex(QStringLiteral("AboutForm"), QStringLiteral("Left"), index));
    EXPECT_TRUE(ini.GetNameIndex(QStringLiteral("AboutForm"), QStringLiteral("FormStyle"), index));
    EXPECT_FALSE(ini.GetNameIndex(QStringLiteral("ToolForm"), QStringLiteral("Width"), index));
    EXPECT_TRUE(ini.GetNameIndex(QStringLiteral("SizeForm"), QStringLiteral("Width"), index));
    // A window that sizes itself still writes its width; it is at the restore that the value is
    // passed over.
    EXPECT_TRUE(ini.GetNameIndex(QStringLiteral("AutoForm"), QStringLiteral("Width"), index));

    // Stored sizes are not applied to a dialog nor to a window that sizes itself.
    ini.WriteInteger(QStringLiteral("AboutForm"), QStringLiteral("Width"), 900);
    ini.WriteInteger(QStringLiteral("AutoForm"), QStringLiteral("Width"), 900);
    RestoreFormPos(&dialog, &ini, {});
    RestoreFormPos(autoSized.get(), &ini, {});
    EXPECT_EQ(dialog.width(), 250);
    // The width the layout picks depends on style and hints, so the check is just that 900 was not
    // taken.
    EXPECT_NE(autoSized->width(), 900);
}

TEST(FormStateHook, ShowStepRestoresStateAndStyle)
{
    TZrIniFile ini;
    auto form = makeForm(QStringLiteral("SpotForm"));
    QMenu* popup = addPopupMenu(form.get(), QStringLiteral("Clear"));
    QAction* clicked = nullptr;
    // Passing a handler makes srfCreate put "Stay on top" and a separator above the window's own
    // items, so one action becomes three. The switching is left to the handler, here through
    // SwitchFormOnTop.
    SaveRestoreForm(form.get(), &ini, srfCreate, [&](QAction* item) {
        clicked = item;
        SwitchFormOnTop(form.get(), item);
    });
    ASSERT_EQ(popup->actions().size(), 3);
    QAction* ontop = popup->actions().at(0);
    EXPECT_EQ(ontop->objectName(), QStringLiteral("OntopMenu"));
    EXPECT_EQ(ontop->text(), QStringLiteral("Stay on top"));
    EXPECT_TRUE(popup->actions().at(1)->isSeparator());
    EXPECT_EQ(popup->actions().at(2)->text(), QStringLiteral("Clear"));

    form->show();
    // A checkable QAction toggles itself when triggered; if the handler flipped it as well, the
    // tick would end up where it began. So one trigger has to tick it and the next has to clear
    // it.
    ontop->trigger();  // the handler flips the tick once
    EXPECT_EQ(clicked, ontop);
    EXPECT_TRUE(ontop->isChecked());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    SaveFormPos(form.get(), &ini);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("SpotForm"), QStringLiteral("FormStyle"), -1), fsFormStayOnTop);
    // This changes the window but not the ini, which still holds fsFormStayOnTop from the save
    // above; the restore below depends on that.
    ontop->trigger();
    EXPECT_FALSE(ontop->isChecked());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Stored: minimised (opens normal) and on top.
    ini.WriteInteger(QStringLiteral("SpotForm"), QStringLiteral("State"), 1);
    RestoreFormStateAndStyle(form.get(), &ini);
    EXPECT_FALSE(form->isMinimized());
    // 300 is the default width from makeForm, so a minimised state has not spoilt the size.
    EXPECT_EQ(form->width(), 300);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(ontop->isChecked());

    ini.WriteInteger(QStringLiteral("SpotForm"), QStringLiteral("State"), 2);
    // Both values are replaced together: the restore has to take the style off again as well as
    // maximise.
    ini.WriteInteger(QStringLiteral("SpotForm"), QStringLiteral("FormStyle"), fsFormNormal);
    RestoreFormStateAndStyle(form.get(), &ini);
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(ontop->isChecked());
    SaveRestoreForm(form.get(), &ini, srfDestroy);
}

TEST(FormStateHook, NoStayOnTopItemWithoutHandlerOrPopupMenu)
{
    TZrIniFile ini;
    auto withMenu = makeForm(QStringLiteral("BandMapForm"));
    QMenu* popup = addPopupMenu(withMenu.get(), QStringLiteral("Zoom"));
    SaveRestoreForm(withMenu.get(), &ini, srfCreate);  // no handler
    // Still one action, so no separator was added either.
    EXPECT_EQ(popup->actions().size(), 1);
    EXPECT_EQ(withMenu->findChild<QAction*>(QStringLiteral("OntopMenu")), nullptr);

    auto withoutMenu = makeForm(QStringLiteral("MapForm"));
    // With a handler but no pop-up menu there is no place for the item, and none is created.
    SaveRestoreForm(withoutMenu.get(), &ini, srfCreate, [](QAction*) {});
    EXPECT_EQ(withoutMenu->findChild<QAction*>(QStringLiteral("OntopMenu")), nullptr);
    // Takes both windows off the open list before they are deleted.
    SaveRestoreForm(withMenu.get(), &ini, srfDestroy);
    SaveRestoreForm(withoutMenu.get(), &ini, srfDestroy);
}
