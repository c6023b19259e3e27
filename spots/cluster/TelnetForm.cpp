/*
 * Shows the text of three telnet connections in a frameless window with one tab and one read-only
 * pane for each. Norwick's listener calls RefreshTelnetText, which refills a pane from Norwick's
 * list unless that pane is paused. Mouse events of the panes pass through eventFilter to
 * MouseDown, which opens the menu, takes a spot from a line, or moves or sizes the window.
 * Connections are numbered 1 to 3 while the arrays start at 0. The constructor reads the view
 * settings and the destructor writes them back, so the window must be destroyed, not just hidden,
 * for them to be kept.
 */
#include "TelnetForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/window/SpotListForm.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/EditZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString kTelnetSection = QStringLiteral("TelnetForm");
constexpr int kEdge = 5;  // pixels of the sizing border

// Connection 1 has no digit: 1 gives "TelnetMemo", 2 gives "Telnet2Memo". The names also form the
// ini keys for font and colour, so changing them loses the saved settings.
QString memoName(int n) { return n == 1 ? QStringLiteral("TelnetMemo") : QStringLiteral("Telnet%1Memo").arg(n); }

}  // namespace

// The lambdas handed to TTelnetPanes use the menu and panes that the body creates, so they may run
// only after those exist.
TTelnetForm::TTelnetForm(TNorwickForm& norwick, QWidget* owner, TZrIniFile* viewIni)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), FNorwick(norwick), FViewIni(viewIni),
      FTelnetPanes(std::make_unique<TTelnetPanes>(
          TelnetColours, [this] { return HightlightDXCallsMenu->isChecked(); }, [this](int n) { RefreshTelnetText(n); }))
{
    setObjectName(kTelnetSection);
    setWindowTitle(QStringLiteral("Telnet window"));
    // Closing deletes the object, which runs the destructor and saves the view. A pointer to the
    // window is invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    // The margin keeps the child widgets off the border strip, so presses there reach the form
    // itself and EdgesAt can find an edge.
    layout->setContentsMargins(kEdge, kEdge, kEdge, kEdge);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    QAction* close = MainPopupMenu->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("CloseMenu"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    QMenu* setup = MainPopupMenu->addMenu(QStringLiteral("Setup..."));
    setup->setObjectName(QStringLiteral("SetupMenu"));
    QAction* font = setup->addAction(QStringLiteral("Set font"));
    font->setObjectName(QStringLiteral("SetFontMenu"));
    QAction* color = setup->addAction(QStringLiteral("Set color"));
    color->setObjectName(QStringLiteral("SetColorMenu"));
    HightlightDXCallsMenu = MainPopupMenu->addAction(QStringLiteral("Hightlight DX calls"));
    HightlightDXCallsMenu->setObjectName(QStringLiteral("HightlightDXCallsMenu"));
    HightlightDXCallsMenu->setCheckable(true);
    HightlightDXCallsMenu->setChecked(true);
    ShowHintsMenu = MainPopupMenu->addAction(QStringLiteral("Show Hints"));
    ShowHintsMenu->setObjectName(QStringLiteral("ShowHintsMenu"));
    ShowHintsMenu->setCheckable(true);
    ShowHintsMenu->setChecked(true);
    // Applies only to the pane the menu was opened on; opened elsewhere, the action does nothing.
    connect(font, &QAction::triggered, this, [this] {
        if (TEditZr* pane = MenuPane()) {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, pane->Font(), this);
            if (ok)
                pane->SetFont(f);
        }
    });
    connect(color, &QAction::triggered, this, [this] {
        if (TEditZr* pane = MenuPane()) {
            // A cancelled dialog returns an invalid colour, which leaves the pane as it was.
            const QColor c = QColorDialog::getColor(pane->Color(), this);
            if (c.isValid())
                pane->SetColor(c);
        }
    });
    // Recolours the lines already shown. The signal is triggered, not toggled, so restoring the
    // saved tick with setChecked does not run this.
    connect(HightlightDXCallsMenu, &QAction::triggered, this, [this] {
        for (TEditZr* pane : TelnetMemo)
            for (int i = 0; i < pane->LineCount(); ++i)
                ColourTelnetLine(*pane, i, HightlightDXCallsMenu->isChecked(), TelnetColours);
    });

    for (int n = 1; n <= 3; ++n) {
        auto* page = new QWidget;
        page->setObjectName(n == 1 ? QStringLiteral("TelnetTabSheet") : QStringLiteral("Telnet%1TabSheet").arg(n));
        page->setProperty("Tag", n);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* pane = new TEditZr(page, memoName(n));
        pane->SetReadOnly(true);
        pane->SetShowCaret(false);
        pane->SetScrollBars(TZrScrollStyle::ssVertical);
        pane->SetColor(Qt::white);
        // A scroll area receives its mouse events at the viewport, so the filter goes there and
        // not on the pane.
        pane->viewport()->installEventFilter(this);
        // Without tracking, moves arrive only while a button is held, and the line hints need them
        // at all times.
        pane->viewport()->setMouseTracking(true);
        // MouseDown opens MainPopupMenu on a right press, so the pane must not add a menu of its
        // own.
        pane->setContextMenuPolicy(Qt::NoContextMenu);
        pageLayout->addWidget(pane);
        TelnetMemo[size_t(n - 1)] = pane;
        ScrollTelnetButton[size_t(n - 1)] = FTelnetPanes->Attach(n, pane);
        PageControl->addTab(page, n == 1 ? QStringLiteral("Telnet") : QStringLiteral("Telnet%1").arg(n));
    }
    resize(480, 260);

    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); });
        PageControl->setCurrentIndex(view->ReadInteger(kTelnetSection, QStringLiteral("PageControl.TabIndex"), 0));
        for (int n = 1; n <= 3; ++n) {
            TEditZr* pane = TelnetMemo[size_t(n - 1)];
            QFont f = pane->Font();
            view->ReadFont(f, kTelnetSection, memoName(n) + QStringLiteral(".Font"), pane->Font());
            pane->SetFont(f);
            pane->SetColor(view->ReadColor(kTelnetSection, memoName(n) + QStringLiteral(".Color"), Qt::white));
        }
        HightlightDXCallsMenu->setChecked(view->ReadBool(kTelnetSection, QStringLiteral("HightlightDXCallsMenu.Checked"), true));
        ShowHintsMenu->setChecked(view->ReadBool(kTelnetSection, QStringLiteral("ShowHintsMenu.Checked"), true));
        // These colours come from the ClusterForm section; the destructor does not write them
        // back.
        TelnetColours.Announce = view->ReadInteger(QStringLiteral("ClusterForm"), QStringLiteral("TelnetMemo_AnnounceColor"), clGreen);
        TelnetColours.Messages = view->ReadInteger(QStringLiteral("ClusterForm"), QStringLiteral("TelnetMemo_MessagesColor"), clBlue);
        TelnetColours.WWV = view->ReadInteger(QStringLiteral("ClusterForm"), QStringLiteral("TelnetMemo_WWVColor"), clRed);
    }
    // Registered last, because the callbacks use the panes.
    TNorwickListener l;
    l.RefreshTelnetText = [this](int n) { RefreshTelnetText(n); };
    l.ClearSpots = [this] {
        for (TEditZr* pane : TelnetMemo)
            pane->ClearAll();
    };
    FListener = FNorwick.AddListener(std::move(l));
}

// The listener goes first, since its callbacks hold this object. The settings can still be read
// from the widgets here, as Qt deletes the children later, in the base destructor.
TTelnetForm::~TTelnetForm()
{
    FNorwick.RemoveListener(FListener);
    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfDestroy);
        view->WriteInteger(kTelnetSection, QStringLiteral("PageControl.TabIndex"), PageControl->currentIndex());
        for (int n = 1; n <= 3; ++n) {
            TEditZr* pane = TelnetMemo[size_t(n - 1)];
            view->WriteFont(kTelnetSection, memoName(n) + QStringLiteral(".Font"), pane->Font());
            view->WriteColor(kTelnetSection, memoName(n) + QStringLiteral(".Color"), pane->Color());
        }
        view->WriteBool(kTelnetSection, QStringLiteral("HightlightDXCallsMenu.Checked"), HightlightDXCallsMenu->isChecked());
        view->WriteBool(kTelnetSection, QStringLiteral("ShowHintsMenu.Checked"), ShowHintsMenu->isChecked());
    }
}

// An ini given to the constructor wins over the station hook. The result may be null, and callers
// then skip loading or saving.
TZrIniFile* TTelnetForm::ViewIni() const
{
    if (FViewIni)
        return FViewIni;
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

// Ignores numbers outside 1 to 3. A paused pane keeps its text, so what is being read does not
// move.
void TTelnetForm::RefreshTelnetText(int n)
{
    if (n < 1 || n > 3 || FTelnetPanes->Paused(n))
        return;
    FTelnetPanes->Refill(*TelnetMemo[size_t(n - 1)], FNorwick.TelnetList(n));
}

void TTelnetForm::ContinueScroll(int n) { FTelnetPanes->Continue(n); }

bool TTelnetForm::IsPanePaused(int n) const { return FTelnetPanes->Paused(n); }

void TTelnetForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (TZrIniFile* view = ViewIni())
        RestoreFormStateAndStyle(this, view);
    // Each showing resumes scrolling in all three panes, including one paused before the window
    // was hidden.
    for (int n = 1; n <= 3; ++n)
        ContinueScroll(n);
}

void TTelnetForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    QWidget::closeEvent(event);
}

void TTelnetForm::keyPressEvent(QKeyEvent* event)
{
    // Shortcuts act on the visible tab: index 0 is connection 1.
    const int tag = PageControl->currentIndex() + 1;
    if ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_C) {
        FNorwick.Connect(tag);
        return;
    }
    if ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_D) {
        FNorwick.Disconnect(tag);
        return;
    }
    // The main program's handler comes after the window's own shortcuts; when it returns true the
    // key counts as used.
    if (ClusterHooks().MainFormKeyDown && ClusterHooks().MainFormKeyDown(event->key(), event->modifiers()))
        return;
    QWidget::keyPressEvent(event);
}

// Two edges may combine into a corner: in a window 480 wide, (2, 2) gives left and top, and x from
// 475 on gives right. Inside the border the result is empty.
Qt::Edges TTelnetForm::EdgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (pos.x() < kEdge)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kEdge)
        edges |= Qt::RightEdge;
    if (pos.y() < kEdge)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

// Looks FMenuPane up among the panes by address, giving null when the menu was opened outside
// them.
TEditZr* TTelnetForm::MenuPane() const
{
    for (TEditZr* pane : TelnetMemo)
        if (pane == FMenuPane)
            return pane;
    return nullptr;
}

// Handles presses from both the form and the panes; pane is null for the form's own area.
void TTelnetForm::MouseDown(QMouseEvent* event, TEditZr* pane)
{
    if (event->button() == Qt::RightButton) {
        FMenuPane = pane;
        MainPopupMenu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (pane) {
        TZrIniFile* view = ViewIni();
        const bool doubleClickMode =
            view ? view->ReadBool(QStringLiteral("ClusterForm"), QStringLiteral("DoubleClickMenu_Checked"), true) : true;
        // In double-click mode only the double click takes the spot, and otherwise only the plain
        // press. Qt sends the second click as a double click, so single-click mode does not take
        // the same spot twice. The setting is read at each click, so a change applies at once.
        if ((event->type() == QEvent::MouseButtonDblClick) == doubleClickMode) {
            const QPoint p = event->position().toPoint();
            pane->SetCaretXY(pane->MouseToCursor(p.x(), p.y()));
            TakeSpotFromTelnetLine(*pane, event->modifiers());
        }
    }
    // Dragging anywhere moves the window; its border sizes it.
    if (WindowsLocked && WindowsLocked())
        return;
    // The handle is null until the window has a native one.
    QWindow* handle = window()->windowHandle();
    if (!handle)
        return;
    // The event may carry coordinates of a pane's viewport, so the global position is mapped back
    // to the form.
    const Qt::Edges edges = EdgesAt(mapFromGlobal(event->globalPosition().toPoint()));
    if (edges)
        handle->startSystemResize(edges);
    else
        handle->startSystemMove();
}

void TTelnetForm::mousePressEvent(QMouseEvent* event) { MouseDown(event, nullptr); }

bool TTelnetForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    for (TEditZr* pane : TelnetMemo) {
        // Events can arrive while the constructor is still filling the array, so empty entries are
        // passed over.
        if (!pane || watched != pane->viewport())
            continue;
        if (type == QEvent::MouseMove)
            ShowTelnetLineHint(*pane, static_cast<QMouseEvent*>(event)->position().toPoint(), ShowHintsMenu->isChecked());
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            MouseDown(static_cast<QMouseEvent*>(event), pane);
            // The press stops here, so the pane does not start a selection while the window is
            // being dragged.
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
