/*
 * Tests the caption bar on two levels. The free functions for colours, gradient stripes, title
 * text and button positions are called with plain numbers; after that a real bar is put on a form
 * and driven by mouse events, button clicks and menu actions, and the result is read back from the
 * form. The frameless flag, the minimum size and the top margin belong to the form: the bar
 * changes them while it is active and SetActive(false) gives them back.
 */
#include "controls/CaptionPanelZr.h"
#include "controls/ColorButtonZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {
std::unique_ptr<TCaptionPanelForm> makeForm(const QString& name, int width = 300, int height = 100)
{
    auto form = std::make_unique<TCaptionPanelForm>();
    form->setObjectName(name);
    form->resize(width, height);
    return form;
}

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Sends the double-click event alone, without the press and release a real mouse would send first.
// The point (20, 8) is half-way down the 16-pixel bar and left of the buttons.
void doubleClick(QWidget* target)
{
    const QPointF at(20, 8);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}
}  // namespace

TEST(CaptionBarDrawing, GradientTableStripesAndLightening)
{
    // Each channel is raised by 125 and stops at 255: 200 + 125 = 325 becomes 255, 100 becomes 225
    // and 50 becomes 175.
    EXPECT_EQ(LightenColor(QColor(200, 100, 50), 125), QColor(255, 225, 175));
    const auto table = CaptionGradientTable(QColor(0, 0, 0), QColor(255, 255, 255));
    EXPECT_EQ(table[0], qRgb(0, 0, 0));
    EXPECT_EQ(table[1], qRgb(1, 1, 1));
    EXPECT_EQ(table[128], qRgb(128, 128, 128));
    EXPECT_EQ(table[255], qRgb(255, 255, 255));
    const auto down = CaptionGradientTable(QColor(200, 0, 100), QColor(100, 0, 100));
    EXPECT_EQ(qRed(down[100]), 200 - int(100 * 100 / 255.0));  // 161: the step truncated

    // A width of 100 needs fewer stripes than the table has entries, so a stripe is one pixel
    // wide. To is exclusive: stripe 37 covers x = 37 alone.
    const auto narrow = CaptionGradientStripes(100);
    ASSERT_EQ(narrow.size(), 101u);
    EXPECT_EQ(narrow[37].From, 37);
    EXPECT_EQ(narrow[37].To, 38);
    // 510 / 255 = 2 pixels a stripe. The last one starts at 255 * 2 = 510, just past the final
    // pixel column, 509.
    const auto wide = CaptionGradientStripes(510);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0].From, 0);
    EXPECT_EQ(wide[0].To, 2);
    EXPECT_EQ(wide[255].From, 510);
}

TEST(CaptionBarDrawing, LongTitlesLoseTheirBeginningAndButtonsLineUp)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const QFontMetrics fm(font);
    const QString title = QStringLiteral("Worked and confirmed countries of the log UA3AAA_2026");
    const QRect textRect(1, 1, 120, 14);
    const TCaptionTextPlace left = CaptionTextPlace(title, fm, textRect, 200, ctaLeft);
    EXPECT_LE(fm.horizontalAdvance(left.Text), textRect.width());
    EXPECT_TRUE(title.endsWith(left.Text));  // the end of the text is shown
    EXPECT_TRUE(left.Flags & Qt::AlignLeft);

    // Text that fits gets one space on the side it is aligned to, or on both sides when it is
    // centred.
    const TCaptionTextPlace shortLeft = CaptionTextPlace(QStringLiteral("Log"), fm, textRect, 200, ctaLeft);
    EXPECT_EQ(shortLeft.Text, QStringLiteral(" Log"));
    const TCaptionTextPlace right = CaptionTextPlace(QStringLiteral("Log"), fm, textRect, 200, ctaRight);
    EXPECT_EQ(right.Text, QStringLiteral("Log "));
    EXPECT_TRUE(right.Flags & Qt::AlignRight);
    const TCaptionTextPlace centre = CaptionTextPlace(QStringLiteral("Log"), fm, textRect, 200, ctaCenter);
    EXPECT_EQ(centre.Text, QStringLiteral(" Log "));
    // QRect::center() rounds down for an even width, so a rectangle symmetric in 200 pixels
    // reports 99; the added 1 gives the middle, 100.
    EXPECT_EQ(centre.Rect.center().x() + 1, 100);  // symmetric about the middle
    EXPECT_TRUE(centre.Flags & Qt::AlignHCenter);

    // Right-aligned buttons go from the edge inwards: 300 - 1 - 14 = 285, then 14 less for each
    // next one. The first in the list is the outermost.
    EXPECT_EQ(CaptionButtonLefts({wbaRight, wbaRight, wbaRight}, 300, 1, 14, icoNone, 0),
              (std::vector<int>{285, 271, 257}));
    // Left and right buttons are counted separately, but the result keeps the order of the list:
    // the left ones stand at 20 and 20 + 14 = 34, with the right one's 285 between them.
    EXPECT_EQ(CaptionButtonLefts({wbaLeft, wbaRight, wbaLeft}, 300, 1, 14, icoOnLeft, 2),
              (std::vector<int>{20, 285, 34}));
    EXPECT_EQ(CaptionButtonLefts({wbaRight}, 300, 1, 14, icoOnRight, 0), (std::vector<int>{268}));
}

// The constructor's list decides what the bar's menu offers, not which buttons it has: with
// wscClose alone there are still three buttons, while the menu holds just a separator and Close.
TEST(CaptionBar, AlwaysTheThreeSystemButtonsAndTheMenuOfTheCaller)
{
    auto dialog = makeForm(QStringLiteral("AboutForm"));
    auto* bar = new TCaptionPanelZr(dialog.get(), {wscClose});
    EXPECT_EQ(dialog->CaptionPanel, bar);
    EXPECT_EQ(bar->objectName(), QStringLiteral("CaptionPanel"));
    EXPECT_TRUE(bar->Active());
    ASSERT_EQ(bar->Buttons().Count(), 3);
    EXPECT_EQ(bar->Buttons().Item(0)->Command(), wscClose);
    EXPECT_EQ(bar->Buttons().Item(1)->Command(), wscMaximizeRestore);
    EXPECT_EQ(bar->Buttons().Item(2)->Command(), wscMinimized);
    EXPECT_EQ(bar->Buttons().Item(1)->Hint(), QStringLiteral("Maximize/Restore"));
    // The number in the object name is not the position in Buttons(): CaptionPanelButton3 closes
    // the window, yet the close command is item 0.
    auto* close = bar->findChild<TColorButtonZr*>(QStringLiteral("CaptionPanelButton3"));
    ASSERT_NE(close, nullptr);
    EXPECT_NE(bar->findChild<TColorButtonZr*>(QStringLiteral("CaptionPanelButton0")), nullptr);
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(menuTexts(bar->PopupMenu()), (QStringList{QStringLiteral("-"), QStringLiteral("Close")}));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));

    // The commands may be changed only while the bar is inactive. ADD_FAILURE is reached only when
    // nothing is thrown, so a missing exception fails the test too.
    try {
        bar->SetWindowSize({wscClose});
        ADD_FAILURE() << "changed while active";
    } catch (const EZrException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Change WinSizeButton only when Active = False!"));
    }
    bar->SetActive(false);
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    // On an inactive bar the list is taken as given and in its order; it is not filled up to three
    // buttons.
    bar->SetWindowSize({wscCustom, wscClose});
    EXPECT_EQ(bar->Buttons().Count(), 2);
    EXPECT_EQ(bar->Buttons().Item(0)->Command(), wscCustom);

    auto tool = makeForm(QStringLiteral("ClusterForm"));
    auto* toolBar = new TCaptionPanelZr(tool.get(), {wscMinimized, wscMaximizeRestore, wscClose});
    EXPECT_EQ(menuTexts(toolBar->PopupMenu()),
              (QStringList{QStringLiteral("Maximize"), QStringLiteral("Restore"), QStringLiteral("Minimize"),
                           QStringLiteral("-"), QStringLiteral("Close")}));
}

// A double click, the button and WndSysCommand all work the same maximise/restore switch. Each
// step flips the state the one before it left, so their order matters.
TEST(CaptionBar, DoubleClickMaximisesAndRestores)
{
    auto form = makeForm(QStringLiteral("BandMapForm"));
    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    form->show();
    doubleClick(bar);
    EXPECT_TRUE(form->isMaximized());
    doubleClick(bar);
    EXPECT_FALSE(form->isMaximized());
    bar->findChild<TColorButtonZr*>(QStringLiteral("CaptionPanelButton2"))->click();  // maximise/restore
    EXPECT_TRUE(form->isMaximized());
    bar->WndSysCommand(wscMaximizeRestore);
    EXPECT_FALSE(form->isMaximized());
    bar->findChild<TColorButtonZr*>(QStringLiteral("CaptionPanelButton3"))->click();
    EXPECT_FALSE(form->isVisible());  // closed
}

TEST(CaptionBar, DraggingTheBarMovesTheWindow)
{
    auto form = makeForm(QStringLiteral("MapForm"));
    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    form->move(100, 100);
    form->show();
    EXPECT_GE(form->minimumWidth(), 120);
    EXPECT_GE(form->minimumHeight(), TCaptionPanelZr::BarHeight);
    const QPoint start = form->pos();
    // Points are local to the bar and become global at the moment of sending. Once the window has
    // moved, the same local point (60, 28) has another global position, so the release does not
    // repeat the move's coordinates.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, {20, 8}, Qt::LeftButton);
    // Where the window manager moves the window itself the position follows
    // it; here (offscreen) the bar does the moving.
    send(QEvent::MouseMove, {60, 28}, Qt::LeftButton);
    // The release must not move the window again: the expected shift of (60 - 20, 28 - 8) = (40,
    // 20) comes from the move alone.
    send(QEvent::MouseButtonRelease, {60, 28}, Qt::NoButton);
    EXPECT_EQ(form->pos(), start + QPoint(40, 20));
    bar->SetActive(false);
    EXPECT_EQ(form->minimumWidth(), 0);  // given back
}

// Two checkable items stand for one window state: OntopMenu of the form and its counterpart in the
// bar's menu. Each is triggered once, and the other item and the window flag have to follow.
TEST(CaptionBar, StayOnTopItemFollowsTheWindowsOwn)
{
    TZrIniFile ini;
    auto form = makeForm(QStringLiteral("SpotForm"));
    auto* popup = new QMenu(form.get());
    popup->setObjectName(QStringLiteral("MainPopupMenu"));
    QWidget* self = form.get();
    // Runs before the bar is made, so that the form's own item is there for the bar to find. The
    // lambda keeps a plain pointer to the form and is good only while the form lives.
    SaveRestoreForm(form.get(), &ini, srfCreate, [self](QAction* item) { SwitchFormOnTop(self, item); });
    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    QAction* own = form->findChild<QAction*>(QStringLiteral("OntopMenu"));
    ASSERT_NE(own, nullptr);
    QAction* barItem = bar->PopupMenu()->actions().at(0);
    EXPECT_EQ(barItem->objectName(), QStringLiteral("OntopMenuCaptionPanel"));
    EXPECT_EQ(barItem->text(), QStringLiteral("Stay on top"));
    EXPECT_TRUE(bar->PopupMenu()->actions().at(1)->isSeparator());
    form->show();
    barItem->trigger();
    EXPECT_TRUE(own->isChecked());
    EXPECT_TRUE(barItem->isChecked());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    own->trigger();
    EXPECT_FALSE(barItem->isChecked());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    SaveRestoreForm(form.get(), &ini, srfDestroy);
}

TEST(CaptionBar, MainMenuBecomesAToolBarAndComesBack)
{
    auto form = makeForm(QStringLiteral("GridForm"));
    auto* menu = new QMenuBar(form.get());
    QMenu* file = menu->addMenu(QStringLiteral("File"));
    // A toolbar button is named after its action's object name plus "_Button", so both actions get
    // their names before the bar is built.
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));
    QAction* exportItem = file->addAction(QStringLiteral("Export"));
    // Help has no submenu, unlike File, so its button has to trigger the action itself; helpClicks
    // counts that.
    QAction* help = menu->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    int helpClicks = 0;
    QObject::connect(help, &QAction::triggered, [&] { ++helpClicks; });

    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    form->show();
    ASSERT_NE(bar->MenuToolBar(), nullptr);
    EXPECT_FALSE(menu->isVisible());
    auto* fileButton = bar->MenuToolBar()->findChild<QToolButton*>(QStringLiteral("FileMenu_Button"));
    auto* helpButton = bar->MenuToolBar()->findChild<QToolButton*>(QStringLiteral("HelpMenu_Button"));
    ASSERT_NE(fileButton, nullptr);
    ASSERT_NE(helpButton, nullptr);
    EXPECT_EQ(fileButton->text(), QStringLiteral("File"));
    ASSERT_NE(fileButton->menu(), nullptr);
    EXPECT_TRUE(fileButton->menu()->actions().contains(exportItem));
    helpButton->click();
    EXPECT_EQ(helpClicks, 1);
    EXPECT_EQ(bar->HeightTotal(), TCaptionPanelZr::BarHeight + bar->MenuToolBar()->sizeHint().height());
    EXPECT_EQ(form->contentsMargins().top(), bar->HeightTotal());

    help->setText(QStringLiteral("Hilfe"));  // after a translation
    help->setEnabled(false);
    // Takes text and enabled state from the actions again. The buttons are updated in place:
    // helpButton, fetched before the call, shows the new values.
    bar->ReInitMainMenu();
    EXPECT_EQ(helpButton->text(), QStringLiteral("Hilfe"));
    EXPECT_FALSE(helpButton->isEnabled());

    bar->SetActive(false);
    EXPECT_EQ(bar->MenuToolBar(), nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(form->contentsMargins().top(), 0);
}

// The bar repaints when its window's title changes (QSO Entry's caption
// clock sets it every second).
TEST(CaptionBar, RepaintsWhenTheTitleChanges)
{
    auto form = makeForm(QStringLiteral("QSOEntryForm"), 300, 100);
    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->isVisible() && bar->width() == 300; }));
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Adds 1 for a paint event and 0 for another. Returning false lets the event go on to
            // the bar, which still has to paint itself.
            Count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // Handles paint events left over from showing the form before the filter is installed, so that
    // the count starts with the title change.
    QCoreApplication::processEvents();
    bar->installEventFilter(&paints);
    form->setWindowTitle(QStringLiteral("Radio1 (17.12.2026 04:45:01)"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return paints.Count > 0; }, 2000));
    bar->removeEventFilter(&paints);
}

TEST(CaptionBar, ScreenshotShowsTheBarAndItsButtonsAtTheRight)
{
    auto form = makeForm(QStringLiteral("ClusterForm"), 300, 100);
    form->setProperty("Caption", QStringLiteral("Cluster"));  // as a translation sets it
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cluster"));
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, Qt::white);
    form->setPalette(palette);
    form->setAutoFillBackground(true);
    auto* bar = new TCaptionPanelZr(form.get(), {wscMinimized});
    form->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->isVisible() && bar->width() == 300; }));

    const QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), 300);
    // Whether the window becomes active depends on the platform, so the expected colours follow
    // the state the bar reports.
    const QColor start = bar->WindowActive() ? bar->ColorActiveStart : bar->ColorInactiveStart;
    const QColor end = bar->WindowActive() ? bar->ColorActiveEnd : bar->ColorInactiveEnd;
    const auto table = CaptionGradientTable(start, end);
    const auto stripes = CaptionGradientStripes(300);
    // Finds the stripe that holds x and returns its table colour without the alpha byte. A result
    // of 0 means that no stripe holds x.
    auto gradientAt = [&](int x) {
        for (const TGradientStripe& s : stripes)
            if (x >= s.From && x < s.To)
                return table[s.Entry] & 0xFFFFFF;
        return 0u;
    };

    // The bar is 16 pixels high: gradient down to row 15, the window below.
    for (int y : {0, 8, 15})
        EXPECT_EQ(image.pixel(250, y) & 0xFFFFFF, gradientAt(250)) << y;
    EXPECT_EQ(image.pixel(250, 16) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(0, 8) & 0xFFFFFF, start.rgb() & 0xFFFFFF);

    // Three 14-pixel buttons from x 257 to 298, one pixel of margin around them.
    const QRgb face = ColorToQColor(clBtnFace).rgb() & 0xFFFFFF;
    for (int left : {257, 271, 285})
        EXPECT_EQ(image.pixel(left + 10, 1 + 10) & 0xFFFFFF, face) << left;
    // Columns 256 and 299 and rows 0 and 15 are the margin around the buttons, where the gradient
    // must still show.
    EXPECT_EQ(image.pixel(256, 8) & 0xFFFFFF, gradientAt(256));
    EXPECT_EQ(image.pixel(299, 8) & 0xFFFFFF, gradientAt(299));
    EXPECT_EQ(image.pixel(270, 0) & 0xFFFFFF, gradientAt(270));
    EXPECT_EQ(image.pixel(270, 15) & 0xFFFFFF, gradientAt(270));
    // Glyphs at (5, 3) of each face: the bottom line of minimise, the top of
    // maximise, the corner of close.
    EXPECT_EQ(image.pixel(257 + 5 + 2, 1 + 3 + 4) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(271 + 5 + 2, 1 + 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(285 + 5, 1 + 3) & 0xFFFFFF, 0u);
    EXPECT_NE(image.pixel(285 + 5 + 1, 1 + 3) & 0xFFFFFF, 0u);
}
