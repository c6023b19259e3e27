/*
 * Shows the latest GPS fix as a row of text labels above a heading dial, in a window of its own.
 * The constructor builds the widgets and registers the window in gCompasForm, which CompasForm()
 * reads. SetFix then feeds the labels and the dial, while FRestored links restoring the window's
 * place at the first show with saving it in the destructor.
 */
#include "CompasForm.h"
#include "CompassDial.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Null while no window exists, so callers of CompasForm() must test the result.
QPointer<TCompasForm> gCompasForm;
}

TCompasForm* CompasForm() { return gCompasForm.data(); }

TCompasForm::TCompasForm(QWidget* owner, TZrIniFile* viewIni) : QWidget(owner, Qt::Window), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("CompasForm"));
    setWindowTitle(QStringLiteral("No GPS Connection"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QHBoxLayout(panel);
    grid->setContentsMargins(4, 2, 4, 2);
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), panel);
        l->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l);
        return l;
    };
    DateLabel = label("DateLabel", "Date: ");
    TimeLabel = label("TimeLabel", "Time:");
    LatLabel = label("LatLabel", "Lat:");
    LonLabel = label("LonLabel", "Lon:");
    WWLocLabel = label("WWLocLabel", "WWLoc:");
    layout->addWidget(panel);
    Compass = new ThhAvComp(this);
    Compass->setObjectName(QStringLiteral("Compass"));
    Compass->setMinimumHeight(85);
    Compass->CardinalColor = QColor(0xFF, 0xFF, 0x00);  // yellow
    Compass->PointerColor = QColor(0xFF, 0x00, 0x00);   // red
    Compass->IsMagnetic = false;
    layout->addWidget(Compass, 1);
    resize(420, 130);
    gCompasForm = this;
}

TCompasForm::~TCompasForm()
{
    // A window that was never shown still has its default size, which must not replace the stored
    // place. The view file has to outlive the window.
    if (FViewIni && FRestored)
        SaveRestoreForm(this, FViewIni, srfDestroy);
    if (gCompasForm == this)
        gCompasForm = nullptr;
}

void TCompasForm::SetFix(const TCompassFix& fix)
{
    DateLabel->setText(QStringLiteral("Date: ") + fix.Date);
    TimeLabel->setText(QStringLiteral("Time: ") + fix.Time);
    LatLabel->setText(QStringLiteral("Lat: ") + fix.Lat);
    LonLabel->setText(QStringLiteral("Lon: ") + fix.Lon);
    WWLocLabel->setText(QStringLiteral("WWLoc: ") + fix.Locator);
    Compass->SetBearing(fix.Course);
    // Without a variation in the fix the dial keeps the last one.
    if (fix.HasMagVar)
        Compass->SetMagVar(fix.MagVar);
}

void TCompasForm::showEvent(QShowEvent* event)
{
    if (FViewIni && !FRestored) {
        // Set before the calls, so a show event raised during the restore does not start it again.
        FRestored = true;
        SaveRestoreForm(this, FViewIni, srfCreate);
        RestoreFormStateAndStyle(this, FViewIni);
    }
    QWidget::showEvent(event);
}

void TCompasForm::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown)
        OnKeyDown(event);
    else
        QWidget::keyPressEvent(event);
}
