/*
 * Draws and runs a 16-pixel caption bar inside a top-level window in place of the system one. Free
 * functions do the colour, title and button arithmetic, and the bar feeds them its current state.
 * Items hold what a button should be, while a parallel vector holds the button widgets, so index i
 * means the same button in both. SetActive switches the window between its own frame and the bar,
 * and an event filter on the window then keeps placement, glyphs, title and colours in step.
 * Buttons, popup menu and double click act on the window itself.
 */
#include "CaptionPanelZr.h"
#include "ColorButtonZr.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/core/ZrException.h"
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {
QColor systemColor(int index)
{
    return ColorToQColor(clSystemColor | index);
}

// The 5 x 5 glyphs of the system buttons, black on clear.
QPixmap glyph(TWndSysCommand command, bool maximised)
{
    // A '#' becomes a black pixel and a '.' stays clear; the loops below read exactly 5 rows of 5
    // characters.
    static const char* const kMin[5] = {".....", ".....", ".....", ".....", "#####"};
    static const char* const kMax[5] = {"#####", "#####", "#...#", "#...#", "#####"};
    static const char* const kRestore[5] = {".####", ".#..#", "####.", "#..#.", "####."};
    static const char* const kClose[5] = {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"};
    const char* const* rows = nullptr;
    switch (command) {
    case wscMinimized:
        rows = kMin;
        break;
    case wscMaximized:
        rows = kMax;
        break;
    case wscMaximizeRestore:
        rows = maximised ? kRestore : kMax;
        break;
    case wscClose:
        rows = kClose;
        break;
    default:
        // Restore, size and custom have no drawing here and get a null pixmap.
        return {};
    }
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (rows[y][x] == '#')
                image.setPixel(x, y, qRgb(0, 0, 0));
    return QPixmap::fromImage(image);
}

// Indexed by the value of TWndSysCommand, so the texts must stay in the order of that enum.
const char* const kHints[] = {"Minimize", "Maximize", "Maximize/Restore", "Close", "Restore", "Size", "Custom"};
// Items are made in this order whatever the order of the set.
const TWndSysCommand kItemOrder[] = {wscCustom,          wscSize,      wscRestore,  wscClose,
                                     wscMaximizeRestore, wscMaximized, wscMinimized};
}  // namespace

// --- Drawing arithmetic ------------------------------------------------------------------

QColor LightenColor(const QColor& color, int n)
{
    // The upper end alone is limited: 200 raised by 125 gives 255, not 325. The result is opaque
    // whatever the alpha of the source.
    return QColor(std::min(255, color.red() + n), std::min(255, color.green() + n), std::min(255, color.blue() + n));
}

std::array<QRgb, 256> CaptionGradientTable(const QColor& start, const QColor& end)
{
    std::array<QRgb, 256> table{};
    // The cast truncates towards zero, so a step never runs ahead of the exact value. From 0 to
    // 125, entry 100 is 0 - int(-49.02) = 49.
    auto step = [](int s, int e, int i) { return s - int(double(i) * (s - e) / 255.0); };
    table[0] = start.rgb();
    for (int i = 1; i < 255; ++i)
        table[i] = qRgb(step(start.red(), end.red(), i), step(start.green(), end.green(), i),
                        step(start.blue(), end.blue(), i));
    // Both ends are stored directly rather than computed, so they match the given colours exactly.
    table[255] = end.rgb();
    return table;
}

std::vector<TGradientStripe> CaptionGradientStripes(int width)
{
    std::vector<TGradientStripe> stripes;
    if (width <= 0)
        return stripes;
    // Below 256 pixels an entry paints one pixel and the gradient is cut off, not squeezed: a bar
    // 200 wide shows entries 0 to 199. The stripe starting at x = width falls outside the bar.
    if (width < 256) {
        for (int i = 0; i <= width && i < 256; ++i)
            stripes.push_back({i, i, i + 1});
        return stripes;
    }
    // Here the step is above 1, so no stripe is empty. A stripe ends on the same rounded value at
    // which the next begins, which leaves no gaps: at width 510 the step is 2 and entry 1 covers 2
    // to 4.
    const double step = width / 255.0;
    for (int i = 0; i < 256; ++i)
        stripes.push_back({i, int(i * step), int((i + 1) * step)});
    return stripes;
}

// Picks blanks, rectangle and flags by alignment, then shortens the text to fit. The metrics must
// belong to the font the text is drawn with, or the fit is wrong.
TCaptionTextPlace CaptionTextPlace(const QString& windowText, const QFontMetrics& metrics, const QRect& textRect,
                                   int barWidth, TCaptionTextAlignment alignment)
{
    TCaptionTextPlace place;
    place.Rect = textRect;
    const int vertical = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (alignment) {
    case ctaLeft:
        place.Text = QLatin1Char(' ') + windowText;
        place.Flags = Qt::AlignLeft | vertical;
        break;
    case ctaRight:
        place.Text = windowText + QLatin1Char(' ');
        // A title too wide for the rectangle falls back to left alignment and is shortened by the
        // loop at the end.
        place.Flags = (metrics.horizontalAdvance(place.Text) <= textRect.width() ? Qt::AlignRight : Qt::AlignLeft) |
                      vertical;
        break;
    case ctaCenter: {
        place.Text = QLatin1Char(' ') + windowText + QLatin1Char(' ');
        const int middle = barWidth / 2;
        // The title is centred on the whole bar, not on the free space, so the usable half is the
        // shorter distance from the middle to either side of the text rectangle. For a bar of 200
        // with text from 1 and 150 wide, the middle is 100, the half min(99, 51) = 51 and the
        // rectangle 49 to 151. The lower limit of 0 covers a middle outside the text rectangle.
        const int half = std::max(0, std::min(middle - textRect.left(), textRect.left() + textRect.width() - middle));
        const QRect symmetric(middle - half, textRect.top(), 2 * half, textRect.height());
        if (metrics.horizontalAdvance(place.Text) <= symmetric.width()) {
            place.Rect = symmetric;
            place.Flags = Qt::AlignHCenter | vertical;
        } else {
            // Too wide for the centred rectangle: the title uses the full text rectangle from its
            // left.
            place.Flags = Qt::AlignLeft | vertical;
        }
        break;
    }
    }
    // Characters go from the front, so the end of a long title stays readable. The empty test ends
    // the loop when the rectangle has no width at all.
    while (!place.Text.isEmpty() && metrics.horizontalAdvance(place.Text) > place.Rect.width())
        place.Text.remove(0, 1);
    return place;
}

// Two cursors run towards each other, and an item moves just the cursor of its own side. With
// width 200, margin 1, buttons of 14 and no icon, three right-aligned items get 185, 171 and 157,
// so the first item stands furthest right.
std::vector<int> CaptionButtonLefts(const std::vector<TWndBtnAlignment>& alignments, int clientWidth, int margin,
                                    int buttonsWidth, TWndCapIcon icon, int indentIcon)
{
    // PaintBar reserves the same room beside the title for the icon; the two sums must change
    // together.
    const int iconRoom = margin + indentIcon + 16;
    int left = margin + (icon == icoOnLeft ? iconRoom : 0);
    int right = clientWidth - margin - buttonsWidth - (icon == icoOnRight ? iconRoom : 0);
    std::vector<int> lefts;
    for (TWndBtnAlignment a : alignments) {
        if (a == wbaLeft) {
            lefts.push_back(left);
            left += buttonsWidth;
        } else {
            lefts.push_back(right);
            right -= buttonsWidth;
        }
    }
    return lefts;
}

// --- Items ---------------------------------------------------------------------------------

void TColorButtonCollectionItem::Changed()
{
    // IndexOf gives -1 for an item outside the collection, and ApplyItem ignores that index.
    if (FBar)
        FBar->ApplyItem(FBar->Buttons().IndexOf(this));
}

void TColorButtonCollectionItem::SetCommand(TWndSysCommand c)
{
    // The glyph and the click connection are chosen from the command in BuildButtons, so
    // SetWindowSize sets the command before it builds.
    Assign(FCommand, c);
}

void TColorButtonCollectionItem::SetEnabled(bool v)
{
    Assign(FEnabled, v);
}

void TColorButtonCollectionItem::SetVisible(bool v)
{
    Assign(FVisible, v);
}

void TColorButtonCollectionItem::SetAlignment(TWndBtnAlignment a)
{
    // Applying an item does not move its button, so a changed side needs a new arrangement of the
    // whole row.
    if (Assign(FAlignment, a) && FBar)
        FBar->ArangeButtons();
}

void TColorButtonCollectionItem::SetCaption(const QString& c)
{
    Assign(FCaption, c);
}

void TColorButtonCollectionItem::SetHint(const QString& h)
{
    Assign(FHint, h);
}

void TColorButtonCollectionItem::SetShowHint(bool v)
{
    Assign(FShowHint, v);
}

TColorButtonCollectionItem* TColorButtonsCollection::Add()
{
    // Items live behind unique_ptr, so their addresses survive growth of the vector. IndexOf and
    // the click handlers rely on that; the pointers end with Clear.
    FItems.push_back(std::make_unique<TColorButtonCollectionItem>(FOwner));
    return FItems.back().get();
}

TColorButtonCollectionItem* TColorButtonsCollection::Item(int index) const
{
    // An index out of range gives null instead of failing, which ApplyItem counts on.
    return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

int TColorButtonsCollection::IndexOf(const TColorButtonCollectionItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == item)
            return i;
    return -1;
}

// --- The caption bar -------------------------------------------------------------------------

TCaptionPanelZr::TCaptionPanelZr(QWidget* window, const TSetOfWndSysCommand& windowSize)
    : QWidget(window), FWindow(window), FButtons(this)
{
    setObjectName(QStringLiteral("CaptionPanel"));
    // The height must be set before the buttons are built, since ButtonHeight is taken from it.
    setGeometry(0, 0, 200, BarHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    ColorActiveStart = systemColor(2);  // active caption
    ColorActiveEnd = LightenColor(ColorActiveStart, 125);
    ColorInactiveStart = systemColor(3);
    ColorInactiveEnd = LightenColor(ColorInactiveStart, 125);
    FontColorActive = systemColor(9);
    FontColorInactive = systemColor(19);

    SetWindowSize(windowSize);
    // Replaces the buttons of the call above, so the bar ends with these three whatever windowSize
    // holds; windowSize still decides the entries of the popup menu. Both calls must come before
    // SetActive(true), after which SetWindowSize throws.
    SetWindowSize({wscMinimized, wscMaximizeRestore, wscClose});
    FHideWindowCaption = true;
    FillPopupMenu(windowSize);
    if (auto* form = qobject_cast<TCaptionPanelForm*>(window))
        form->CaptionPanel = this;
    // Installed before SetActive, so the show and resize events that follow from it already reach
    // the bar.
    if (FWindow)
        FWindow->installEventFilter(this);
    SetActive(true);
}

TCaptionPanelZr::~TCaptionPanelZr()
{
    // FWindow is a QPointer and reads null once the window is gone. The form's pointer is cleared
    // only if it still names this bar, so a bar attached later keeps its place.
    if (FWindow) {
        FWindow->removeEventFilter(this);
        if (auto* form = qobject_cast<TCaptionPanelForm*>(FWindow.data()); form && form->CaptionPanel == this)
            form->CaptionPanel = nullptr;
    }
}

void TCaptionPanelZr::FillPopupMenu(const TSetOfWndSysCommand& windowSize)
{
    FPopupMenu = new QMenu(FWindow);
    FPopupMenu->setObjectName(QStringLiteral("CaptionPanelPopupMenu"));
    // The entry exists only if the window has an action named OntopMenu when the bar is made. The
    // handler keeps a plain pointer to that action, so it must outlive the menu entry.
    if (auto* ontop = FWindow ? FWindow->findChild<QAction*>(QStringLiteral("OntopMenu")) : nullptr) {
        auto* item = FPopupMenu->addAction(QStringLiteral("Stay on top"));
        item->setObjectName(QStringLiteral("OntopMenuCaptionPanel"));
        item->setCheckable(true);
        item->setChecked(ontop->isChecked());
        // The window's own item runs the handler, which ticks both.
        connect(item, &QAction::triggered, this, [item, ontop](bool checked) {
            // The click has already flipped the tick. It is put back with signals blocked, so the
            // window's handler starts from the state before the click.
            const bool blocked = item->blockSignals(true);
            item->setChecked(!checked);
            item->blockSignals(blocked);
            ontop->trigger();
        });
        FPopupMenu->addSeparator();
    }
    // The three entries come as a group, and wscMinimized alone decides whether they are there.
    if (windowSize.Contains(wscMinimized)) {
        connect(FPopupMenu->addAction(QStringLiteral("Maximize")), &QAction::triggered, this,
                [this] { WndSysCommand(wscMaximized); });
        connect(FPopupMenu->addAction(QStringLiteral("Restore")), &QAction::triggered, this,
                [this] { WndSysCommand(wscRestore); });
        connect(FPopupMenu->addAction(QStringLiteral("Minimize")), &QAction::triggered, this,
                [this] { WndSysCommand(wscMinimized); });
    }
    FPopupMenu->addSeparator();
    connect(FPopupMenu->addAction(QStringLiteral("Close")), &QAction::triggered, this,
            [this] { WndSysCommand(wscClose); });
}

void TCaptionPanelZr::SetWindowSize(const TSetOfWndSysCommand& windowSize)
{
    // Tested before anything is cleared, so a refused call leaves the existing buttons as they
    // were.
    if (FActive)
        throw EZrException(QStringLiteral("Change WinSizeButton only when Active = False!"));
    FButtons.Clear();
    // Right-aligned items are placed from the right edge inwards, so this order puts close right
    // of maximise/restore and that right of minimise.
    for (TWndSysCommand command : kItemOrder) {
        if (!windowSize.Contains(command))
            continue;
        TColorButtonCollectionItem* item = FButtons.Add();
        item->SetCommand(command);
        item->SetHint(QString::fromLatin1(kHints[command]));
        item->SetShowHint(true);
    }
    BuildButtons();
}

int TCaptionPanelZr::ButtonHeight() const
{
    return std::max(0, height() - 2 * FMargin);
}

// Deletes the button widgets and makes new ones from the items, which stay. Setters that change
// sizes or room call this, so pointers to button widgets must not be kept across them.
void TCaptionPanelZr::BuildButtons()
{
    for (TColorButtonZr* b : FButtonControls)
        delete b;
    FButtonControls.clear();
    // Automatic width makes the buttons square: a bar of 16 with margin 1 gives 14 by 14.
    if (FAutoButtonsWidth)
        FButtonsWidth = ButtonHeight();
    const bool maximised = FWindow && FWindow->isMaximized();
    for (int i = 0; i < FButtons.Count(); ++i) {
        TColorButtonCollectionItem* item = FButtons.Item(i);
        auto* button = new TColorButtonZr(this, QStringLiteral("CaptionPanelButton") + QString::number(item->Command()));
        // A click on the bar must not take the keyboard focus from the window's content.
        button->setFocusPolicy(Qt::NoFocus);
        button->SetSelectFocused(false);
        button->SetTransparent(false);
        button->SetStretchPicture(false);
        QFont f = button->font();
        f.setPointSize(14);
        button->setFont(f);
        if (item->Command() == wscCustom) {
            // OnClick is read at the time of the click, so it may be assigned after the button was
            // built. The item is captured by pointer and must live as long as the button;
            // SetWindowSize rebuilds right after clearing the items.
            connect(button, &QPushButton::clicked, this, [item, button] {
                if (item->OnClick)
                    item->OnClick(button);
            });
        } else {
            const TWndSysCommand command = item->Command();
            connect(button, &QPushButton::clicked, this, [this, command] { WndSysCommand(command); });
            button->SetPicture(glyph(command, maximised));
        }
        // The button must be in the vector before ApplyItem looks it up by index.
        FButtonControls.push_back(button);
        ApplyItem(i);
    }
    ArangeButtons();
}

void TCaptionPanelZr::ApplyItem(int index)
{
    TColorButtonCollectionItem* item = FButtons.Item(index);
    // While SetWindowSize fills the collection, an item may have no button yet; BuildButtons
    // applies it later.
    if (!item || index >= int(FButtonControls.size()))
        return;
    TColorButtonZr* button = FButtonControls[index];
    button->setEnabled(item->Enabled());
    // Also needed to show a new button: a child added to a parent that is already visible starts
    // hidden.
    button->setVisible(item->Visible());
    button->setToolTip(item->ShowHint() ? item->Hint() : QString());
    // Only custom buttons show their caption; the others carry a glyph instead.
    button->setText(item->Command() == wscCustom ? item->Caption() : QString());
}

void TCaptionPanelZr::UpdateGlyphs()
{
    // Run on a change of window state, so that the maximise/restore glyph follows changes made
    // outside the bar too.
    const bool maximised = FWindow && FWindow->isMaximized();
    for (int i = 0; i < FButtons.Count() && i < int(FButtonControls.size()); ++i)
        if (FButtons.Item(i)->Command() == wscMaximizeRestore)
            FButtonControls[i]->SetPicture(glyph(wscMaximizeRestore, maximised));
}

void TCaptionPanelZr::ArangeButtons()
{
    std::vector<TWndBtnAlignment> alignments;
    for (int i = 0; i < FButtons.Count(); ++i)
        alignments.push_back(FButtons.Item(i)->Alignment());
    // Measures the window rather than the bar, which PlaceInWindow keeps at the same width while
    // active.
    const int clientWidth = FWindow ? FWindow->width() : width();
    const std::vector<int> lefts =
        CaptionButtonLefts(alignments, clientWidth, FMargin, FButtonsWidth, FFormIcon, FIndentIcon);
    for (size_t i = 0; i < lefts.size() && i < FButtonControls.size(); ++i)
        FButtonControls[i]->setGeometry(lefts[i], FMargin, FButtonsWidth, ButtonHeight());
    // The title's rectangle depends on the button sides and widths, so the bar is painted again as
    // well.
    update();
}

void TCaptionPanelZr::InvalidateButton(int index)
{
    if (index >= 0 && index < int(FButtonControls.size()))
        FButtonControls[index]->update();
}

void TCaptionPanelZr::SetButtonsWidth(int w)
{
    // Lasts only with the automatic width off; otherwise BuildButtons replaces it by the button
    // height at once.
    FButtonsWidth = std::max(0, w);
    BuildButtons();
}

void TCaptionPanelZr::SetAutoButtonsWidth(bool v)
{
    FAutoButtonsWidth = v;
    BuildButtons();
}

void TCaptionPanelZr::SetMargin(int m)
{
    // At the upper limit, 8 for a bar of 16, the button height comes to 0 and not below.
    FMargin = std::clamp(m, 0, height() / 2);
    BuildButtons();
}

void TCaptionPanelZr::SetDrawStyle(TWndCapDrawStyle s)
{
    // The image has to be set before this style is chosen. If the style already was dsBackground
    // and its image has since been emptied, the gradient takes over.
    if (s == dsBackground && FBackground.isNull())
        s = FDrawStyle == dsBackground ? dsStartEndGradient : FDrawStyle;
    FDrawStyle = s;
    update();
}

void TCaptionPanelZr::SetFormIcon(TWndCapIcon i)
{
    FFormIcon = i;
    // The icon takes room from the buttons on its side, so they are placed anew.
    BuildButtons();
}

void TCaptionPanelZr::SetIndentIcon(int v)
{
    FIndentIcon = std::clamp(v, 0, 16);
    BuildButtons();
}

int TCaptionPanelZr::HeightToolBar() const
{
    // The size hint is known before the tool bar has been laid out, when its real height is not;
    // without a menu the result is 0.
    return FMenuToolBar ? FMenuToolBar->sizeHint().height() : 0;
}

void TCaptionPanelZr::WndSysCommand(TWndSysCommand command)
{
    if (!FWindow)
        return;
    switch (command) {
    case wscMinimized:
        FWindow->showMinimized();
        break;
    case wscMaximized:
        FWindow->showMaximized();
        break;
    case wscMaximizeRestore:
        if (FWindow->isMaximized())
            FWindow->showNormal();
        else
            FWindow->showMaximized();
        break;
    case wscClose:
        FWindow->close();
        break;
    case wscRestore:
        FWindow->showNormal();
        break;
    case wscSize:
        // There is no window handle until the native window exists. The resize is handed to the
        // window system and drags the bottom right corner.
        if (QWindow* handle = FWindow->windowHandle())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        break;
    case wscCustom:
        // Custom buttons run their item's OnClick and never come through here.
        break;
    }
}

// Saves the window's margins and minimum size on the way in and restores them on the way out.
// FActive changes first because PlaceInWindow, also reached through the event filter, does nothing
// while it is false.
void TCaptionPanelZr::SetActive(bool value)
{
    if (value == FActive || !FWindow)
        return;
    FActive = value;
    // Changing a window flag hides the window, so visibility and geometry are read beforehand and
    // put back at the end.
    const bool shown = FWindow->isVisible();
    const QRect geometry = FWindow->geometry();
    // A window of fixed size keeps its limits; raising just the minimum would make it differ from
    // the maximum.
    const bool fixedSize = FWindow->minimumSize() == FWindow->maximumSize();
    if (value) {
        FSavedMargins = FWindow->contentsMargins();
        FSavedMinimumSize = FWindow->minimumSize();
        // Must come before the minimum size is set, since HeightTotal includes the tool bar made
        // here.
        ShowMenuAsToolBar();
        if (FHideWindowCaption)
            FWindow->setWindowFlag(Qt::FramelessWindowHint, true);
        // No frame: at least 120 pixels wide and as high as the bar.
        if (!fixedSize)
            FWindow->setMinimumSize(std::max(FSavedMinimumSize.width(), 120),
                                    std::max(FSavedMinimumSize.height(), HeightTotal()));
        show();
    } else {
        HideMenuToolBar();
        FWindow->setWindowFlag(Qt::FramelessWindowHint, false);
        FWindow->setContentsMargins(FSavedMargins);
        if (!fixedSize)
            FWindow->setMinimumSize(FSavedMinimumSize);
        hide();
    }
    if (shown) {
        FWindow->setGeometry(geometry);
        FWindow->show();
    }
    // Covers a window that is not shown yet; after switching off it returns at once and the
    // restored margins stay.
    PlaceInWindow();
}

void TCaptionPanelZr::ShowMenuAsToolBar()
{
    // Only a menu bar that is a direct child with at least one action is taken over; otherwise the
    // bar stands alone.
    auto* menu = FWindow->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!menu || menu->actions().isEmpty())
        return;
    FMainMenu = menu;
    menu->hide();
    menu->setMaximumHeight(0);  // a layout's menu bar gives its room back
    FMenuToolBar = new QToolBar(FWindow);
    FMenuToolBar->setObjectName(QStringLiteral("CaptionPanelMenuToolBar"));
    FMenuToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FMenuToolBar->setMovable(false);
    for (QAction* top : menu->actions()) {
        if (top->isSeparator())
            continue;
        auto* button = new QToolButton(FMenuToolBar);
        // ReInitMainMenu finds the button by this name, so the top actions need distinct object
        // names.
        button->setObjectName(top->objectName() + QStringLiteral("_Button"));
        button->setAutoRaise(true);
        if (QMenu* sub = top->menu()) {
            // The sub-items travel with their actions into the button's menu.
            auto* popup = new QMenu(button);
            // The popup shares the same action objects, so ticks, enabling and handlers stay
            // common with the original menu. The list is copied once: an action added to the
            // submenu later does not appear here.
            popup->addActions(sub->actions());
            button->setMenu(popup);
            button->setPopupMode(QToolButton::InstantPopup);
        } else {
            connect(button, &QToolButton::clicked, top, &QAction::trigger);
        }
        FMenuToolBar->addWidget(button);
    }
    // Texts and enabled states come from here, so it has to run after the buttons exist.
    ReInitMainMenu();
    FMenuToolBar->show();
}

void TCaptionPanelZr::HideMenuToolBar()
{
    // The buttons and their popups go with the tool bar, but the shared actions belong elsewhere
    // and survive.
    delete FMenuToolBar;
    FMenuToolBar = nullptr;
    if (FMainMenu) {
        // Lifts the height limit of 0 set in ShowMenuAsToolBar; show alone would leave the menu
        // bar without height.
        FMainMenu->setMaximumHeight(QWIDGETSIZE_MAX);
        FMainMenu->show();
    }
    FMainMenu = nullptr;
}

void TCaptionPanelZr::ReInitMainMenu()
{
    if (!FMainMenu || !FMenuToolBar)
        return;
    // To be called after the text or enabled state of a top action has changed. It refreshes
    // existing buttons and makes no new ones.
    for (QAction* top : FMainMenu->actions()) {
        auto* button = FMenuToolBar->findChild<QToolButton*>(top->objectName() + QStringLiteral("_Button"));
        if (!button)
            continue;
        button->setText(top->text());
        button->setEnabled(top->isEnabled());
    }
}

void TCaptionPanelZr::PlaceInWindow()
{
    if (!FWindow || !FActive)
        return;
    const int w = FWindow->width();
    setGeometry(0, 0, w, BarHeight);
    if (FMenuToolBar)
        FMenuToolBar->setGeometry(0, BarHeight, w, HeightToolBar());
    QMargins margins = FSavedMargins;
    // Computed from the saved margins, not the current ones, so repeated calls do not add up. With
    // a saved top of 0 and a tool bar of 24 the content starts at 40.
    margins.setTop(FSavedMargins.top() + HeightTotal());
    FWindow->setContentsMargins(margins);
    raise();
    ArangeButtons();
}

void TCaptionPanelZr::UpdateWindowActive()
{
    const bool active = FWindow && FWindow->isActiveWindow();
    // Several activation events can arrive for one change; the bar is repainted only when the
    // state really differs.
    if (active != FWindowActive) {
        FWindowActive = active;
        update();
    }
}

bool TCaptionPanelZr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWindow) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            PlaceInWindow();
            break;
        case QEvent::WindowStateChange:
            UpdateGlyphs();
            break;
        case QEvent::WindowTitleChange:
            update();  // the bar draws the window's title (a caption clock changes it every second)
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
            UpdateWindowActive();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the window still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void TCaptionPanelZr::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    update();
}

void TCaptionPanelZr::mousePressEvent(QMouseEvent* e)
{
    if (!FWindow)
        return;
    if (e->button() == Qt::RightButton) {
        if (!FWindow->isMinimized())
            FPopupMenu->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton || FWindow->isMaximized())
        return;
    // The window manager moves the window where it can; elsewhere the bar does.
    QWindow* handle = FWindow->windowHandle();
    // Without a native handle, or where the system refuses the move, the bar drags the window
    // itself.
    FDragging = !(handle && handle->startSystemMove());
    // Keeps the pointer at the same spot of the window: pressed at (310, 205) with the window at
    // (300, 200) the offset is (10, 5), so a pointer at (350, 225) puts the window at (340, 220).
    FDragOffset = e->globalPosition().toPoint() - FWindow->pos();
}

void TCaptionPanelZr::mouseMoveEvent(QMouseEvent* e)
{
    if (FDragging && FWindow && (e->buttons() & Qt::LeftButton))
        FWindow->move(e->globalPosition().toPoint() - FDragOffset);
}

void TCaptionPanelZr::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
}

void TCaptionPanelZr::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !FWindow)
        return;
    // Ends a drag begun by the press, so moving the pointer before the release does not shift the
    // window.
    FDragging = false;
    if (FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        FWindow->showNormal();
    else
        FWindow->showMaximized();
}

void TCaptionPanelZr::paintEvent(QPaintEvent*)
{
    // Painted whole into one bitmap and copied in one block: no flicker.
    if (FBitmap.size() != size())
        FBitmap = QPixmap(size());
    {
        // The inner block ends this painter before the bitmap is drawn to the screen.
        QPainter p(&FBitmap);
        PaintBar(p);
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, FBitmap);
}

// Paints from back to front: background, icon, then title. The title's rectangle starts as the bar
// less its margins and shrinks by what the visible buttons and the icon take.
void TCaptionPanelZr::PaintBar(QPainter& p)
{
    const int w = width();
    const int h = height();
    const bool active = FWindowActive;
    const QColor start = active ? ColorActiveStart : ColorInactiveStart;
    TWndCapDrawStyle style = FDrawStyle;
    // SetBackground can empty the image after the style was chosen, so the test is repeated when
    // painting.
    if (style == dsBackground && FBackground.isNull())
        style = dsStartEndGradient;
    switch (style) {
    case dsStartColorOnly:
        p.fillRect(rect(), ColorActiveStart);
        break;
    case dsStartEndGradient:
    case dsStartLightGradient: {
        const QColor end = style == dsStartLightGradient ? LightenColor(start, 125)
                                                         : (active ? ColorActiveEnd : ColorInactiveEnd);
        const std::array<QRgb, 256> table = CaptionGradientTable(start, end);
        for (const TGradientStripe& s : CaptionGradientStripes(w))
            p.fillRect(QRect(s.From, 0, std::max(1, s.To - s.From), h), QColor(table[s.Entry]));
        break;
    }
    case dsBackground:
        for (int x = 0; x < w; x += std::max(1, FBackground.height()))
            p.drawPixmap(x, 0, FBackground);
        break;
    }

    // At width 200 with margin 1 this spans 1 to 198; three right-aligned buttons of 14 bring the
    // right end to 156, just before the leftmost button at 157.
    QRect textRect = rect().adjusted(FMargin, FMargin, -FMargin, -FMargin);
    for (int i = 0; i < FButtons.Count(); ++i) {
        if (!FButtons.Item(i)->Visible())
            continue;
        if (FButtons.Item(i)->Alignment() == wbaLeft)
            textRect.setLeft(textRect.left() + FButtonsWidth);
        else
            textRect.setRight(textRect.right() - FButtonsWidth);
    }
    if (FFormIcon != icoNone && FWindow && !FWindow->windowIcon().isNull()) {
        const int x = FFormIcon == icoOnLeft ? FMargin + FIndentIcon : w - FMargin - FIndentIcon - 16;
        const QRect iconRect(x, (h - 16) / 2, 16, 16);
        // Clear parts of the icon show the button face colour instead of the gradient.
        p.fillRect(iconRect, ColorToQColor(clBtnFace));
        FWindow->windowIcon().paint(&p, iconRect);
        // With margin 1 and indent 2 the icon covers 3 to 18 and the title starts at 20, where
        // CaptionButtonLefts also puts the first left-aligned button if there is one.
        if (FFormIcon == icoOnLeft)
            textRect.setLeft(textRect.left() + FIndentIcon + 16 + FMargin);
        else
            textRect.setRight(textRect.right() - FIndentIcon - 16 - FMargin);
    }
    p.setFont(font());
    p.setPen(active ? FontColorActive : FontColorInactive);
    const QString title = FWindow ? FWindow->windowTitle() : QString();
    // Measured with the same font that the painter was given, so the shortened title fits when
    // drawn.
    const TCaptionTextPlace place = CaptionTextPlace(title, QFontMetrics(font()), textRect, w, FCaptionAlignment);
    p.drawText(place.Rect, place.Flags, place.Text);
}

// --- The base form ---------------------------------------------------------------------------

TCaptionPanelForm::TCaptionPanelForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TCaptionPanelForm::SetCaption(const QString& text)
{
    if (text == windowTitle())
        return;
    setWindowTitle(text);
    // The bar enters itself here when it is made and clears the pointer when it is destroyed; a
    // form without a bar just changes its title.
    if (CaptionPanel)
        CaptionPanel->update();
}
