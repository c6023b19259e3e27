/*
 * Shows the solar index record in a small frameless window that the operator can drag, recolour
 * and make see-through. The text reaches the label in two ways: the window reads the shared record
 * when it is shown, and the record pushes itself in through PropagationForm() after a download.
 * Colour, font and the Transparent tick are Qt properties that are restored in the constructor and
 * saved in the destructor or by SaveToView. Changes of colour and transparency both end in
 * ApplyLook, which sets the background.
 */
#include "PropagationForm.h"
#include "SolarIndex.h"
#include "X11Compositor.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {
QPointer<TPropagationForm> gPropagationForm;
}  // namespace

TPropagationForm* PropagationForm() { return gPropagationForm.data(); }

// The entries pair an object name with a property name, so they must stay in step with the
// setObjectName calls in the constructor and the Q_PROPERTY lines of the classes.
const QStringList& PropagationFormProperties()
{
    static const QStringList props = {QStringLiteral("PropagationForm.Color"), QStringLiteral("SunIndexLabel.Font"),
                                      QStringLiteral("TransparentMenu.Checked")};
    return props;
}

bool CompositorRuns()
{
    // Wayland always composes; on X11 the compositor owns its selection.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    return X11CompositorRuns(ApplicationX11Display());
}

TSolarIndexText SolarIndexText(const TSolarIndex& r)
{
    TSolarIndexText t;
    if (r.FSFI >= 0)
        t.Text = QStringLiteral("SFI=") + QString::number(r.FSFI);
    if (r.FA >= 0)
        t.Text += QStringLiteral(" A=") + QString::number(r.FA);
    if (r.FK >= 0)
        t.Text += QStringLiteral(" K=") + FloatToStrWithSeparator(r.FK, ProgramDecimalSeparator());
    // Reached with no text when all three values are negative; returning here keeps the unset time
    // out of the hint. With flux 150, A 8 and K unknown the text is "SFI=150 A=8".
    if (t.Text.isEmpty()) {
        t.Text = QStringLiteral("Solar indexes are not loaded!");
        return t;
    }
    t.Hint = QStringLiteral("Updated: ") + DateToStrByMask(QStringLiteral("DD-MMM-YYYY"), r.FUpdated) +
             QStringLiteral(" at ") + TimeToStrByMask(QStringLiteral("hh:mm"), r.FUpdated) + QStringLiteral("\r\n") +
             QStringLiteral("Updated by: ") + r.FUpdatedBy;
    return t;
}

TPropagationForm::TPropagationForm(QWidget* owner, TZrIniFile* viewIni)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("PropagationForm"));
    setWindowTitle(QStringLiteral("Propagation"));
    SunIndexLabel = new TSunIndexLabel(QStringLiteral("Solar indexes are not loaded!"), this);
    SunIndexLabel->setObjectName(QStringLiteral("SunIndexLabel"));
    SunIndexLabel->setContentsMargins(4, 2, 4, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the size the label asks for, so that it grows and shrinks with a new text
    // or font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(SunIndexLabel);

    PopupMenu = new QMenu(this);
    FontMenu = PopupMenu->addAction(QStringLiteral("Font"));
    FontMenu->setObjectName(QStringLiteral("FontMenu"));
    ColorMenu = PopupMenu->addAction(QStringLiteral("Color"));
    ColorMenu->setObjectName(QStringLiteral("ColorMenu"));
    TransparentMenu = new TPropagationCheckItem(QStringLiteral("Transparent"), PopupMenu);
    TransparentMenu->setObjectName(QStringLiteral("TransparentMenu"));
    TransparentMenu->setCheckable(true);
    PopupMenu->addAction(TransparentMenu);
    PopupMenu->addSeparator();
    CloseMenu = PopupMenu->addAction(QStringLiteral("Close"));
    CloseMenu->setObjectName(QStringLiteral("CloseMenu"));
    connect(FontMenu, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, SunIndexLabel->font(), this);
        if (ok)
            SunIndexLabel->setFont(f);
    });
    connect(ColorMenu, &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(FColor, this);
        if (c.isValid())
            SetColor(c);
    });
    connect(TransparentMenu, &QAction::toggled, this, [this] { ApplyTransparent(); });
    connect(CloseMenu, &QAction::triggered, this, &QWidget::close);

    ApplyLook();
    gPropagationForm = this;
    // The names, the menu items and the toggled connection must exist by now, because restoring
    // writes the kept properties into them. A restored tick that differs from the current one
    // already runs ApplyTransparent.
    if (FViewIni)
        SaveRestoreForm(this, FViewIni, srfCreate, {}, PropagationFormProperties());
    // The toggled signal comes only when the tick changes, so this call settles the background in
    // the other cases, also without a view file.
    ApplyTransparent();
}

TPropagationForm::~TPropagationForm()
{
    // The label and the menu are still alive here, since the base class deletes the children
    // later. The view file must therefore outlive this window.
    if (FViewIni)
        SaveRestoreForm(this, FViewIni, srfDestroy, {}, PropagationFormProperties());
    if (gPropagationForm == this)
        gPropagationForm = nullptr;
}

void TPropagationForm::SaveToView()
{
    if (!FViewIni)
        return;
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, PropagationFormProperties());
}

void TPropagationForm::SetColor(const QColor& color)
{
    if (!color.isValid())
        return;
    FColor = color;
    ApplyLook();
}

void TPropagationForm::ApplyLook()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, FColor);
    setPalette(p);
    // When the window is see-through the fill is switched off, as it would cover the desktop
    // behind the text with FColor.
    setAutoFillBackground(!IsTranslucent());
    update();
}

bool TPropagationForm::IsTranslucent() const { return testAttribute(Qt::WA_TranslucentBackground); }

void TPropagationForm::ApplyTransparent()
{
    // The tick itself is left alone when no compositor runs, so the operator's choice is still
    // saved and takes effect where one does.
    const bool see = TransparentMenu->isChecked() && CompositorRuns();
    if (see != IsTranslucent())
        setAttribute(Qt::WA_TranslucentBackground, see);
    ApplyLook();
}

void TPropagationForm::ShowSolarIndex(const TSolarIndex& record)
{
    const TSolarIndexText t = SolarIndexText(record);
    SunIndexLabel->setText(t.Text);
    SunIndexLabel->setToolTip(t.Hint);
}

void TPropagationForm::showEvent(QShowEvent* event)
{
    if (const QScreen* s = screen())
        setMaximumHeight(s->availableGeometry().height());
    // The constructor put in the "not loaded" text, and a download may have ended before this
    // window existed, so the current record is read here.
    ShowSolarIndex(SolarIndex());
    QWidget::showEvent(event);
}

void TPropagationForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        PopupMenu->popup(event->globalPosition().toPoint());
        return;
    }
    FDragging = false;
    // The lock stops dragging but not the menu, which the right button has opened above.
    if (WindowsLocked && WindowsLocked())
        return;
    // The window manager moves the window where it can; elsewhere the panel does.
    QWindow* handle = windowHandle();
    // The panel moves itself only when there is no native window or the system move is refused;
    // doing both would make them compete for the position.
    FDragging = !(handle && handle->startSystemMove());
    // The grip point within the window: pressed at (500, 300) with the window at (480, 290) it is
    // (20, 10), so a pointer at (510, 300) moves the window to (490, 290).
    FDragOffset = event->globalPosition().toPoint() - pos();
}

void TPropagationForm::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragging && (event->buttons() & ~Qt::RightButton))
        move(event->globalPosition().toPoint() - FDragOffset);
}

void TPropagationForm::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }
