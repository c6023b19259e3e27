/*
 * Keeps the place, size, state and on-top style of windows in an ini file, one section per object
 * name, and a list of the open ones. SaveRestoreForm is called when a window is created and
 * destroyed: it restores properties and position and lists the window, or saves them and takes it
 * off. State and style come back separately through RestoreFormStateAndStyle, which also ticks the
 * menu items and buttons that mirror an open window in two host windows. The hosts are fetched
 * through getters set by SetFormMirrorHosts; until then nothing is mirrored. PlaceNewForm works
 * without the ini file and seeks free room among the visible windows.
 */
#include "SaveRestoreFormUnit.h"
#include "WaitForm.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMetaProperty>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <QVariant>
#include <QWindow>

namespace {
// These are the key names in the ini file; after a change, values stored under the old names are
// no longer found.
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");
const QString kFormStyle = QStringLiteral("FormStyle");
const QString kErrorCaption = QStringLiteral("Error!");
// Set on a window whose place came from its settings section.
const char* const kStoredPlace = "KavroStoredPlace";

// QPointer entries turn null when their window is deleted, so the list never holds a dangling
// pointer. OpenFormsList drops the null ones.
QList<QPointer<QWidget>>& openForms()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// A getter is kept rather than a pointer, so the host is asked for at each use and may be created
// late or replaced.
TFormGetter& mainFormGetter()
{
    static TFormGetter getter;
    return getter;
}

TFormGetter& entryFormGetter()
{
    static TFormGetter getter;
    return getter;
}

void errorBox(const QString& text)
{
    MSG(text, kErrorCaption, MB_OK | MB_ICONERROR, true);
}

// Runs one step; a failure shows `text` and the next step goes on.
template <class Step>
void trapped(const QString& text, Step step)
{
    try {
        step();
    } catch (...) {
        errorBox(text);
    }
}

// 0 normal, 1 minimised, 2 maximised.
int stateOrdinal(const QWidget* form)
{
    // Minimised is tested first, so a window that is both minimised and maximised counts as 1.
    const Qt::WindowStates s = form->windowState();
    if (s.testFlag(Qt::WindowMinimized))
        return 1;
    if (s.testFlag(Qt::WindowMaximized))
        return 2;
    return 0;
}

int styleOrdinal(const QWidget* form)
{
    return form->windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? fsFormStayOnTop : fsFormNormal;
}

// Calling an empty std::function would throw, so a getter not set counts as no host.
QWidget* host(const TFormGetter& getter)
{
    return getter ? getter() : nullptr;
}

// A menu item gets the tick, a button the down state.
void setMirror(QWidget* owner, const QString& name, bool on)
{
    if (!owner || name.isEmpty())
        return;
    // Searches all levels below the owner. A name that is not found is passed over, so a host need
    // not have an item for each window.
    QObject* target = owner->findChild<QObject*>(name);
    if (!target)
        return;
    if (auto* action = qobject_cast<QAction*>(target)) {
        // setChecked does nothing on an action that is not checkable, so this has to come first.
        action->setCheckable(true);
        action->setChecked(on);
        return;
    }
    // A class with its own "Down" property is served through it, even if it is also a
    // QAbstractButton.
    const int down = target->metaObject()->indexOfProperty("Down");
    if (down >= 0) {
        target->metaObject()->property(down).write(target, on);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        if (button->isCheckable())
            button->setChecked(on);
        else
            button->setDown(on);
    }
}

void checkOnTopItems(QWidget* form, bool on)
{
    for (const char* name : {"OntopMenu", "OntopMenuCaptionPanel"})
        if (auto* item = form->findChild<QAction*>(QLatin1String(name))) {
            item->setCheckable(true);
            item->setChecked(on);
        }
}

// One action of building the "Stay on top" item; a failure shows its text
// and the window's name (no icon) and ends the building.
template <class Action>
bool menuStep(const QString& failure, const QString& formName, Action action)
{
    // The result lets the caller chain steps with &&, so that the first failure stops the rest.
    try {
        action();
        return true;
    } catch (...) {
        MSG(failure + formName, kErrorCaption, MB_OK, true);
        return false;
    }
}

// Adds "Stay on top" and a separator at the top of the window's pop-up menu.
void addOnTopItem(QWidget* form, const TMenuClickEvent& onTopClick)
{
    auto* popup = form->findChild<QMenu*>(QStringLiteral("MainPopupMenu"));
    if (!popup)
        return;
    const QString name = form->objectName();
    QAction* item = nullptr;
    QAction* separator = nullptr;
    // Each step uses what the one before made, hence the && chain. The item belongs to the window
    // and the separator to the menu, and Qt deletes them with their owners.
    menuStep(QStringLiteral("Error Create OnTopMenu. "), name, [&] {
        item = new QAction(QStringLiteral("Stay on top"), form);
        item->setObjectName(QStringLiteral("OntopMenu"));
        item->setCheckable(true);
        // A checkable item ticks itself before its handler runs; the handler
        // flips the tick, so the automatic change is taken back first.
        QObject::connect(item, &QAction::triggered, form, [item, onTopClick](bool checked) {
            // An unticked item is ticked by the click, unticked again here and ticked for good by
            // the handler. Signals are blocked so that listeners do not see the step back.
            const bool blocked = item->blockSignals(true);
            item->setChecked(!checked);
            item->blockSignals(blocked);
            onTopClick(item);
        });
    }) && menuStep(QStringLiteral("Error Insert OnTopMenu. "), name,
                   [&] { popup->insertAction(popup->actions().value(0), item); }) &&
        menuStep(QStringLiteral("Error Create ---. "), name, [&] {
            // The new item is action 0 by now, so the separator goes before action 1, the former
            // first one. In a menu that was empty value(1) is null and insertAction appends.
            separator = new QAction(QStringLiteral("-"), popup);
            separator->setSeparator(true);
        }) &&
        menuStep(QStringLiteral("Error Insert ---. "), name,
                 [&] { popup->insertAction(popup->actions().value(1), separator); });
}
}  // namespace

int FormBorderStyle(const QWidget* form)
{
    if (!form)
        return bsFormSizeable;
    // A "BorderStyle" property on the window wins over what the flags suggest.
    const QVariant own = form->property("BorderStyle");
    if (own.isValid())
        return own.toInt();
    const Qt::WindowFlags flags = form->windowFlags();
    // Equal smallest and largest sizes mean that the user cannot resize the window.
    const bool fixed = form->minimumSize() == form->maximumSize();
    if (flags.testFlag(Qt::FramelessWindowHint))
        return bsFormNone;
    // Window types share bits: Qt::Tool holds those of Qt::Dialog and Qt::Popup. So the masked
    // value is compared as a whole, not flag by flag.
    if ((flags & Qt::WindowType_Mask) == Qt::Tool)
        return fixed ? bsFormToolWindow : bsFormSizeToolWin;
    if (fixed)
        return (qobject_cast<const QDialog*>(form) || (flags & Qt::WindowType_Mask) == Qt::Dialog) ? bsFormDialog
                                                                                                    : bsFormSingle;
    return bsFormSizeable;
}

// Without a property of its own, a window counts as sizing itself when its layout is fixed to the
// size hint.
bool FormAutoSize(const QWidget* form)
{
    if (!form)
        return false;
    const QVariant own = form->property("AutoSize");
    if (own.isValid())
        return own.toBool();
    return form->layout() && form->layout()->sizeConstraint() == QLayout::SetFixedSize;
}

// For these styles the stored size is neither written nor read. bsFormSingle is not among them,
// though it too is a fixed size.
bool FormKeepsSize(int borderStyle)
{
    return borderStyle == bsFormDialog || borderStyle == bsFormToolWindow;
}

// On a screen 1920 wide a window of 800 stored at 1910 is moved to 1120, while one at 1899 stays.
// A window wider than the screen goes to 0. Negative positions are kept, and with several screens
// nothing is changed, as the place may lie on another one.
QPoint PullBackFormPos(const QPoint& pos, const QSize& windowSize, const QSize& screenSize, int screenCount)
{
    if (screenCount != 1)
        return pos;
    auto pull = [](int at, int window, int screen) {
        if (at < screen - 20)
            return at;
        return screen - window > 0 ? screen - window : 0;
    };
    return {pull(pos.x(), windowSize.width(), screenSize.width()),
            pull(pos.y(), windowSize.height(), screenSize.height())};
}

// "LogForm" gives "Log", and FormMirrorNames makes "LogMenu", "LogButton" and "LogMenu2" of it.
// The first "Form" counts, with exact case.
QString FormMenuPrefix(const QString& formName)
{
    const qsizetype at = formName.indexOf(QLatin1String("Form"));
    return at < 0 ? QString() : formName.left(at);
}

TFormMirrorNames FormMirrorNames(const QString& formName)
{
    const QString prefix = FormMenuPrefix(formName);
    return {prefix + QLatin1String("Menu"), prefix + QLatin1String("Button"), prefix + QLatin1String("Menu"),
            prefix + QLatin1String("Menu2")};
}

void SetFormMirrorHosts(TFormGetter mainForm, TFormGetter qsoEntryForm)
{
    mainFormGetter() = std::move(mainForm);
    entryFormGetter() = std::move(qsoEntryForm);
}

// Returns the live list, which changes as windows open and close; copy it before closing windows
// in a loop.
const QList<QPointer<QWidget>>& OpenFormsList()
{
    QList<QPointer<QWidget>>& list = openForms();
    list.removeAll(QPointer<QWidget>());
    return list;
}

// Any mode but the two known ones does nothing. On creation each restoring step is trapped by
// itself, so the window gets listed even if one fails. On destruction a failure skips the
// remaining steps and is shown once.
void SaveRestoreForm(QWidget* form, TZrIniFile* iniFile, int mode, const TMenuClickEvent& onTopClick,
                     const QStringList& propList)
{
    if (!form || (mode != srfCreate && mode != srfDestroy))
        return;
    try {
        if (mode == srfCreate) {
            // Qt places a window where it is moved to, on whichever screen
            // that is: there is no default monitor to switch off.
            if (!propList.isEmpty() && iniFile)
                trapped(QStringLiteral("CreateForm: Can not RestoreCompProp"),
                        [&] { iniFile->RestoreCompProp(form, propList); });
            trapped(QStringLiteral("CreateForm: Can not RestoreFormPos"),
                    [&] { RestoreFormPos(form, iniFile, onTopClick); });
            // A second call for the same window must not list it twice.
            if (!openForms().contains(form))
                openForms().append(form);
        } else {
            SaveFormPos(form, iniFile);
            if (!propList.isEmpty() && iniFile)
                iniFile->SaveCompProp(form, propList);
            openForms().removeAll(form);
        }
    } catch (...) {
        errorBox(QStringLiteral("Error ") + (mode == srfCreate ? QStringLiteral("Create") : QStringLiteral("Destroy")) +
                 QLatin1Char(' ') + form->objectName());
    }
}

void RestoreFormPos(QWidget* form, TZrIniFile* iniFile, const TMenuClickEvent& onTopClick)
{
    if (!form)
        return;
    const QString section = form->objectName();
    // Done first, so that the size and position below apply to the normal window, not to a
    // maximised one.
    form->setWindowState(Qt::WindowNoState);
    if (iniFile) {
        // Tells a missing key from a stored 0, which ReadInteger with a default cannot do.
        auto stored = [&](const QString& key) { return !iniFile->ReadString(section, key, QString()).isEmpty(); };
        // One stored value is enough: the missing one keeps the window's present width or height.
        if (!FormKeepsSize(FormBorderStyle(form)) && !FormAutoSize(form) && (stored(kWidth) || stored(kHeight)))
            form->resize(iniFile->ReadInteger(section, kWidth, form->width()),
                         iniFile->ReadInteger(section, kHeight, form->height()));
        if (stored(kLeft) || stored(kTop)) {
            // If only one of the two is stored, the other becomes 0. The pull-back below measures
            // the window, so it has to come after the resize.
            QPoint pos(iniFile->ReadInteger(section, kLeft, 0), iniFile->ReadInteger(section, kTop, 0));
            const QList<QScreen*> screens = QGuiApplication::screens();
            if (!screens.isEmpty())
                pos = PullBackFormPos(pos, form->frameGeometry().size(), screens.first()->geometry().size(),
                                      int(screens.size()));
            form->move(pos);
            // A window shown before and hidden (the main window over a view
            // reload) keeps its native window: moved to where it stands, Qt
            // tells the window manager nothing, and the manager places it
            // anew when it is shown again. The place is marked the program's.
            if (QWindow* native = form->windowHandle())
                native->setGeometry(form->geometry());
            form->setProperty(kStoredPlace, true);
        }
    }
    // The menu item does not depend on the ini file and is added without one too.
    if (onTopClick)
        addOnTopItem(form, onTopClick);
}

bool FormHasStoredPlace(const QWidget* form)
{
    return form && form->property(kStoredPlace).toBool();
}

// Prefers the room below the main window, else the one above, and there the free place nearest to
// the start. With a work area of 1920x1040 at 0,0, an owner of 1000x300 in its corner and a
// 400x300 window, it starts at 0,300. If a window of the same size is there, 400,300 costs 400 and
// 0,600 costs 1200, so it goes beside it.
QRect NewFormPlace(const QSize& wanted, const QSize& least, const QRect& available, const QRect& owner,
                   const QList<QRect>& taken, const QList<QRect>& keptAbove)
{
    // The free room below and above the main window, within the work area.
    const QRect below(QPoint(available.left(), std::max(available.top(), owner.bottom() + 1)), available.bottomRight());
    // QRect's right and bottom are the last pixels inside, hence the -1 here and the +1 elsewhere.
    // A null owner has bottom -1, which leaves `below` the whole of a work area that starts at 0
    // or further down.
    const QRect above(available.topLeft(), QPoint(available.right(), std::min(available.bottom(), owner.top() - 1)));
    const QSize size = wanted.expandedTo(least);
    auto fits = [&](const QRect& room) { return room.height() > 0 && size.height() <= room.height(); };
    // Goes above only if the height does not fit below and above either holds it or is at least
    // higher.
    const bool up = !fits(below) && (fits(above) || above.height() > below.height());
    const QRect& room = up ? above : below;
    // Shrinks the window to the room but not under `least`, so the result can still be larger than
    // the room.
    const QSize s = size.boundedTo(room.size()).expandedTo(least);
    // Lines up with the owner's left edge as far as the room allows. The std::max keeps the upper
    // limit from falling below the lower one, which std::clamp does not permit.
    const QPoint first(std::clamp(owner.isValid() ? owner.left() : room.left(), room.left(),
                                  std::max(room.left(), room.right() - s.width() + 1)),
                       up ? std::max(room.top(), room.bottom() - s.height() + 1) : room.top());
    auto inRoom = [&](const QPoint& p) {
        return p.x() >= room.left() && p.y() >= room.top() && p.x() + s.width() - 1 <= room.right() &&
               p.y() + s.height() - 1 <= room.bottom();
    };
    auto clearOf = [&](const QList<QRect>& rects, const QPoint& p) {
        const QRect r(p, s);
        return std::none_of(rects.cbegin(), rects.cend(), [&](const QRect& t) { return t.intersects(r); });
    };
    auto free = [&](const QPoint& p) { return clearOf(taken, p); };
    QPoint at = first;
    if (!taken.isEmpty() && !free(at)) {
        // The first free place of the room, nearest to the main window's
        // side: the candidates are the room's edges and the edges beside
        // the windows already open.
        QList<int> xs{first.x(), room.left()}, ys{first.y()};
        // Each open window offers the places right after its right and bottom edges and those
        // where the new window would end just before its left and top edges.
        for (const QRect& t : taken) {
            xs << t.right() + 1 << t.left() - s.width();
            ys << t.bottom() + 1 << t.top() - s.height();
        }
        // Moving down or up costs four times as much as moving sideways, so places beside an open
        // window come before those under it.
        auto distance = [&](const QPoint& p) { return std::abs(p.y() - first.y()) * 4 + std::abs(p.x() - first.x()); };
        // Tries each x with each y and gives nothing when no place lies in the room and passes the
        // test. On equal distance the earlier candidate stays. `fits` is the parameter here, not
        // the height test above.
        auto nearest = [&](const std::function<bool(const QPoint&)>& fits) {
            std::optional<QPoint> best;
            for (int y : ys)
                for (int x : xs) {
                    const QPoint p(x, y);
                    if (inRoom(p) && fits(p) && (!best || distance(p) < distance(*best)))
                        best = p;
                }
            return best;
        };
        if (const std::optional<QPoint> best = nearest(free)) {
            at = *best;
        } else {
            // No free place: cascade from the first place past the windows
            // whose top-left is there.
            auto cornerTaken = [&](const QPoint& p) {
                return std::any_of(taken.cbegin(), taken.cend(), [&](const QRect& t) {
                    return std::abs(t.left() - p.x()) < 8 && std::abs(t.top() - p.y()) < 8;
                });
            };
            // A step of 24 is more than the tolerance of 8, so each one leaves the corner it was
            // too close to. It stops at a free corner, after 32 steps or before leaving the room.
            for (int step = 0; step < 32 && cornerTaken(at); ++step) {
                const QPoint next = at + QPoint(24, 24);
                if (!inRoom(next))
                    break;
                at = next;
            }
            // Under a window kept above the others it would not be seen.
            if (!clearOf(keptAbove, at))
                if (const std::optional<QPoint> clear = nearest([&](const QPoint& p) { return clearOf(keptAbove, p); }))
                    at = *clear;
        }
    }
    // Never off the work area where the window fits in it (over the main
    // window rather than below the screen).
    if (s.width() <= available.width())
        at.setX(std::clamp(at.x(), available.left(), available.right() - s.width() + 1));
    // Like the width above, clamped only if it fits, since otherwise the upper limit would lie
    // below the lower one.
    if (s.height() <= available.height())
        at.setY(std::clamp(at.y(), available.top(), available.bottom() - s.height() + 1));
    return QRect(at, s);
}

void PlaceNewForm(QWidget* form, const QWidget* owner)
{
    if (!form)
        return;
    // Applies the style now, because the size hints read next depend on it and the window may not
    // have been shown yet.
    form->ensurePolished();
    const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
    // WA_Resized is set once a size was given explicitly, and that size is kept. Otherwise the
    // size hint counts, or the present size if there is no valid hint.
    QSize wanted = form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint();
    if (!wanted.isValid())
        wanted = form->size();
    // The maximum is applied last and so wins over the least size.
    wanted = wanted.expandedTo(least).boundedTo(form->maximumSize());
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame is not known before the window is shown:
    // room for its title bar is kept.
    const int title =
        form->windowFlags().testFlag(Qt::FramelessWindowHint) ? 0 : form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // `taken` holds all windows to keep clear of, `keptAbove` those of them that would cover the
    // new window. It stays empty if the new window is kept on top as well.
    QList<QRect> taken, keptAbove;
    for (QWidget* w : QApplication::topLevelWidgets())
        // By the type: a tool window's flags hold the bits of Qt::Popup.
        if (w != form && w != owner && w->isVisible() && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip && !IsBusyWindow(w)) {
            taken << w->frameGeometry();
            if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && !form->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                keptAbove << w->frameGeometry();
        }
    // The title bar's height is added for the search and taken off again for the resize: 400x300
    // with a bar of 30 is placed as 400x330 and sized 400x300.
    const QRect place = NewFormPlace(wanted + QSize(0, title), least.boundedTo(form->maximumSize()) + QSize(0, title),
                                     screen->availableGeometry(), owner ? owner->frameGeometry() : QRect(), taken, keptAbove);
    form->resize(place.size() - QSize(0, title));
    form->move(place.topLeft());
}

void SaveFormPos(QWidget* form, TZrIniFile* iniFile)
{
    if (!form || !iniFile)
        return;
    const QString section = form->objectName();
    // The frame's position and the window's own size: what move and resize
    // take back (the frame belongs to the window manager).
    const QPoint pos = form->pos();
    const QSize size = form->size();
    iniFile->WriteInteger(section, kLeft, pos.x());
    iniFile->WriteInteger(section, kTop, pos.y());
    iniFile->WriteInteger(section, kState, stateOrdinal(form));
    // Matches the test in RestoreFormPos, which does not read a size for these styles.
    if (!FormKeepsSize(FormBorderStyle(form))) {
        iniFile->WriteInteger(section, kWidth, size.width());
        iniFile->WriteInteger(section, kHeight, size.height());
    }
    iniFile->WriteInteger(section, kFormStyle, styleOrdinal(form));
}

void RestoreFormStateAndStyle(QWidget* form, TZrIniFile* iniFile)
{
    if (!form)
        return;
    if (iniFile) {
        const QString section = form->objectName();
        // Only maximised is brought back; a window saved as minimised opens as a normal one. A
        // missing key stands for the window's present state.
        if (iniFile->ReadInteger(section, kState, stateOrdinal(form)) == 2) {
            form->setWindowState(Qt::WindowMaximized);
        } else {
            const int width = form->width();
            form->setWindowState(Qt::WindowNoState);
            form->resize(width, form->height());
        }
        const int style = iniFile->ReadInteger(section, kFormStyle, styleOrdinal(form));
        // The ticks of the on-top items are set right after the style, so that menu and window
        // agree.
        SetFormStyleSilently(form, style == fsFormStayOnTop ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
        checkOnTopItems(form, style == fsFormStayOnTop);
    }
    // Runs without an ini file too, since it shows that the window is open, not what was stored.
    SyncFormMenuState(form, true);
}

// `open` sets or clears the marks in both hosts. The main window is left out, as it has no mark
// for itself, and a host that does not exist is passed over.
void SyncFormMenuState(QWidget* form, bool open)
{
    if (!form)
        return;
    QWidget* mainForm = host(mainFormGetter());
    if (form == mainForm)
        return;
    const TFormMirrorNames names = FormMirrorNames(form->objectName());
    if (mainForm) {
        setMirror(mainForm, names.MainMenu, open);
        setMirror(mainForm, names.MainButton, open);
    }
    if (QWidget* entry = host(entryFormGetter())) {
        setMirror(entry, names.EntryMenu, open);
        setMirror(entry, names.EntryMenu2, open);
    }
}
