/*
 * Shows the active radio's transmit frequency, mode, band and CW speed at the top of the QSO entry
 * window, and gives access to its menu, its band and mode form and wheel tuning.
 * InstallQSOEntryRadio builds the panel and connects it; GlobalCatProc then refreshes the labels
 * from the radio, and each text change ends in LayoutPanel, which measures the labels and places
 * them through RadioPanelGeometry. The radio is looked up anew on every use, so no TTrxData
 * pointer is kept. Other windows are reached through the shared QSOEntryRadioHooks.
 */
#include "QSOEntryRadioPanel.h"
#include "qso/radio/BandModeSelectForm.h"
#include "qso/radio/QSOEntryRadio.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "qso/dialogs/ValueInput.h"
#include "QSOEntryForm.h"
#include "radio/TrxData.h"
#include <QAction>
#include <QDialog>
#include <cmath>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QVBoxLayout>

// One shared instance, built on the first call. Calling an empty std::function throws
// std::bad_function_call, so each use tests the member first.
TQSOEntryRadioHooks& QSOEntryRadioHooks()
{
    static TQSOEntryRadioHooks hooks;
    return hooks;
}

// Frequency is anchored left, band right, and the mode group is centred in the gap. With a panel
// of 300 and widths 30, 50, 35, 20, speed 0, 32, 25, the gap runs from 85 to 238; the mode group
// needs 57 of those 153, so ModeCaptionX is 85 + 96 / 2 = 133. A speed 30 wide raises the need to
// 89 and moves it to 117.
TRadioPanelGeometry RadioPanelGeometry(int panelWidth, int freqCaption, int freq, int modeCaption, int mode,
                                       int speed, int bandCaption, int band, int textHeight)
{
    TRadioPanelGeometry g{};
    g.FreqCaptionX = 3;
    g.FreqX = g.FreqCaptionX + freqCaption + 2;
    g.BandX = panelWidth - 3 - band;
    g.BandCaptionX = g.BandX - 2 - bandCaption;
    // "Mode:", its value and the speed centred between frequency and "Band:".
    const int freeLeft = g.FreqX + freq, freeRight = g.BandCaptionX;
    const int modeWidth = modeCaption + 2 + mode + (speed > 0 ? 2 + speed : 0);
    g.ModeCaptionX = freeLeft + (freeRight - freeLeft - modeWidth) / 2;
    g.ModeX = g.ModeCaptionX + modeCaption + 2;
    g.SpeedX = speed > 0 ? g.ModeX + mode + 2 : 0;
    g.Height = textHeight + 12;
    return g;
}

namespace {

TTrxData* panelRadio() { return Trx() ? &Trx()->Active() : nullptr; }

QLabel* panelLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

TQSOEntryRadioPanel::TQSOEntryRadioPanel(TZrIniFile* viewIni, QWidget* parent) : QWidget(parent), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("FreqPanel"));
    FreqCaptionLabel = panelLabel(this, "FreqCaptionLabel", QStringLiteral("Freq:"));
    FreqLabel = panelLabel(this, "FreqLabel", QString());
    ModeCaptionLabel = panelLabel(this, "ModeCaptionLabel", QStringLiteral("Mode:"));
    ModeLabel = panelLabel(this, "ModeLabel", QString());
    BandCaptionLabel = panelLabel(this, "BandCaptionLabel", QStringLiteral("Band:"));
    BandLabel = panelLabel(this, "BandLabel", QString());
    CWSpeedLabel = panelLabel(this, "CWSpeedLabel", QStringLiteral("[120]"));
    // The "Set field" dialog may change these captions.
    ModeCaptionLabel->setProperty("Tag", 1000);
    BandCaptionLabel->setProperty("Tag", 1000);
    if (viewIni)
        FStepFreq = std::max(1, viewIni->ReadInteger("QSOEntryForm", "StepFreq", 100, false));

    RadioMenu = new QMenu(this);
    for (int r = 1; r <= 2; ++r) {
        QMenu* sub = RadioMenu->addMenu(QStringLiteral("Radio%1").arg(r));
        QAction* active = sub->addAction(QStringLiteral("Set Active Radio%1").arg(r));
        // SetRadioMenu finds the action by this name, so both patterns must stay the same.
        active->setObjectName(QStringLiteral("SetActiveRadio%1Menu").arg(r));
        active->setCheckable(true);
        connect(active, &QAction::triggered, this, [r] {
            if (Trx())
                Trx()->SetActive(r);
        });
        static const int types[] = {catCatZr, catOmniRig, catTCI, catHamlib, catFlrig, catNoRadio};
        for (int type : types) {
            QAction* a = sub->addAction(type == catNoRadio ? QStringLiteral("No Radio") : CATTypeToName(type));
            // Named as the main window's item of this back end, whose caption and tick it takes.
            a->setObjectName(CATTypeToName(type) + QStringLiteral("Radio%1Menu").arg(r));
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [r, type] {
                if (QSOEntryRadioHooks().SelectBackEnd)
                    QSOEntryRadioHooks().SelectBackEnd(r, type);
            });
        }
    }
    // Runs last because it writes to the labels made above; a radio that already reports a mode
    // can make it call the SetReports hook during construction.
    GlobalCatProc();
}

TQSOEntryRadioPanel::~TQSOEntryRadioPanel()
{
    // FStepFreq reaches the ini file only here, so the file object must outlive the panel.
    if (FViewIni)
        FViewIni->WriteInteger("QSOEntryForm", "StepFreq", FStepFreq);
}

void TQSOEntryRadioPanel::GlobalCatProc()
{
    TTrxData* radio = panelRadio();
    const uint64_t tx = radio ? radio->TrxFreqTx() : 0;
    FreqLabel->setText(QSOEntryRadioHooks().FromFreqToVisibleStr ? QSOEntryRadioHooks().FromFreqToVisibleStr(tx)
                                                                 : QString::number(tx / 1e6, 'f', 3));
    BandLabel->setText(radio ? radio->TrxBandTx() : QString());
    ModeChangeProc();
    // Ends in LayoutPanel, which also covers the new frequency and band widths when ModeChangeProc
    // returns early.
    SetCWSpeedLabel();
}

// The label's text doubles as the record of the last mode seen. If the mode goes from CW to empty
// and back to CW, the return counts as a change and the default report is set again, while the
// empty mode itself only clears the label.
void TQSOEntryRadioPanel::ModeChangeProc()
{
    TTrxData* radio = panelRadio();
    const QString mode = radio ? radio->TrxModeName() : QString();
    if (ModeLabel->text() == mode)
        return;  // the same mode reported again keeps a typed report
    ModeLabel->setText(mode);
    if (!mode.isEmpty()) {
        const QString report = GetDefaultReport(mode);
        if (!report.isEmpty() && QSOEntryRadioHooks().SetReports)
            QSOEntryRadioHooks().SetReports(report);
    }
    LayoutPanel();
}

void TQSOEntryRadioPanel::BandChangeProc()
{
    if (QSOEntryRadioHooks().ReEvaluateCall)
        QSOEntryRadioHooks().ReEvaluateCall();
}

void TQSOEntryRadioPanel::SetCWSpeedLabel()
{
    TTrxData* radio = panelRadio();
    const bool show = radio && radio->TrxModeName() == QLatin1String("CW") && QSOEntryRadioHooks().ShowCWSpeed &&
                      QSOEntryRadioHooks().ShowCWSpeed();
    CWSpeedLabel->setVisible(show);
    if (QSOEntryRadioHooks().CWWindowSpeed) {
        const int speed = QSOEntryRadioHooks().CWWindowSpeed();
        if (speed > 0)
            CWSpeedLabel->setText(QStringLiteral("[%1]").arg(speed));
    }
    LayoutPanel();
}

void TQSOEntryRadioPanel::SetRadioMenu()
{
    const int active = Trx() ? Trx()->ActiveNumber() : 1;
    const QString name = QSOEntryRadioHooks().BackEndName ? QSOEntryRadioHooks().BackEndName(active) : QString();
    FreqCaptionLabel->setText(name.isEmpty() ? QStringLiteral("Freq:") : name + ':');
    for (int r = 1; r <= 2; ++r)
        if (auto* a = RadioMenu->findChild<QAction*>(QStringLiteral("SetActiveRadio%1Menu").arg(r)))
            a->setChecked(r == active);
    LayoutPanel();
}

void TQSOEntryRadioPanel::LayoutPanel()
{
    // The widths are input to the geometry, so each label must first take the size of its current
    // text.
    for (QLabel* l : {FreqCaptionLabel, FreqLabel, ModeCaptionLabel, ModeLabel, BandCaptionLabel, BandLabel,
                      CWSpeedLabel})
        l->adjustSize();
    const int textHeight = fontMetrics().height();
    const TRadioPanelGeometry g = RadioPanelGeometry(
        width(), FreqCaptionLabel->width(), FreqLabel->width(), ModeCaptionLabel->width(), ModeLabel->width(),
        CWSpeedLabel->isVisible() ? CWSpeedLabel->width() : 0, BandCaptionLabel->width(), BandLabel->width(),
        textHeight);
    const int y = 6;
    FreqCaptionLabel->move(g.FreqCaptionX, y);
    FreqLabel->move(g.FreqX, y);
    ModeCaptionLabel->move(g.ModeCaptionX, y);
    ModeLabel->move(g.ModeX, y);
    CWSpeedLabel->move(g.SpeedX, y);
    BandCaptionLabel->move(g.BandCaptionX, y);
    BandLabel->move(g.BandX, y);
    // Called from resizeEvent, this can cause one more resize; the height depends only on the
    // font, so the second pass changes nothing.
    setFixedHeight(g.Height);
}

bool TQSOEntryRadioPanel::WheelStep(bool up)
{
    TTrxData* radio = panelRadio();
    return radio && QSOEntryWheelStep(*radio, up, FStepFreq);
}

void TQSOEntryRadioPanel::SetFreqStepClick()
{
    // Cancel leaves the step as it was. An accepted value is rounded to whole Hz: 12.6 gives 13,
    // and 0.4 would round to 0 and be raised to 1.
    double value = FStepFreq;
    if (InputFloatValue(QStringLiteral("Mouse Wheel Step Freq"), QStringLiteral("Enter step freq\r\nfor mouse wheel\r\n( in Hz )"),
                        0, 1, 1000000, 1, FStepFreq, FStepFreq, value) == QDialog::Accepted)
        FStepFreq = std::max(1, int(std::lround(value)));
}

void TQSOEntryRadioPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Only a left press on the frequency caption or value opens the radio menu; any other button
    // or place opens the modal band and mode form, provided there is a Trx.
    if (event->button() == Qt::LeftButton &&
        (FreqCaptionLabel->geometry().contains(p) || FreqLabel->geometry().contains(p))) {
        RadioMenu->popup(event->globalPosition().toPoint());
        return;
    }
    if (Trx()) {
        TZrIniFile* view = FViewIni;
        TBandModeSelectForm form(*Trx(), view, window());
        form.exec();
    }
}

void TQSOEntryRadioPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanel();
}

namespace {

// The window's wheel: inside its rectangle one step of the panel's step.
class TQSOEntryWheelFilter : public QObject {
public:
    TQSOEntryWheelFilter(QWidget* window, TQSOEntryRadioPanel* panel) : QObject(window), FWindow(window), FPanel(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint global = wheel->globalPosition().toPoint();
        if (!FWindow->rect().contains(FWindow->mapFromGlobal(global)) || wheel->angleDelta().y() == 0)
            return false;
        // One step per event however large the delta: 240 tunes as far as 120. The event is
        // consumed even if WheelStep returns false.
        FPanel->WheelStep(wheel->angleDelta().y() > 0);
        return true;
    }

private:
    QWidget* FWindow;
    TQSOEntryRadioPanel* FPanel;
};

}  // namespace

TQSOEntryRadioPanel* InstallQSOEntryRadio(TQSOEntryForm& form, TZrIniFile* viewIni)
{
    auto* panel = new TQSOEntryRadioPanel(viewIni, &form);
    // The window's column of panels may sit inside an outer row (the button
    // panel beside it): the panel goes on top of that column.
    QLayout* top = form.layout();
    // If the form's own layout is not a QVBoxLayout, the first one directly inside it is taken;
    // items that hold widgets give a null layout and are passed over. Without a match the panel
    // remains a child of the form but is in no layout.
    auto* column = qobject_cast<QVBoxLayout*>(top);
    for (int i = 0; !column && top && i < top->count(); ++i)
        column = qobject_cast<QVBoxLayout*>(top->itemAt(i)->layout());
    if (column)
        column->insertWidget(0, panel);
    if (form.PopupMenu) {
        // Null for an empty menu, in which case insertActions appends.
        QAction* before = form.PopupMenu->actions().value(0);
        QAction* step = new QAction(QStringLiteral("Set freq step"), form.PopupMenu);
        step->setObjectName(QStringLiteral("SetFreqStepMenu"));
        QObject::connect(step, &QAction::triggered, panel, [panel] { panel->SetFreqStepClick(); });
        QAction* cwModes = new QAction(QStringLiteral("Setup CW modes"), form.PopupMenu);
        cwModes->setObjectName(QStringLiteral("SetupCWModesMenu"));
        QObject::connect(cwModes, &QAction::triggered, &form, [target = QPointer<TQSOEntryForm>(&form)] {
            TZrIniFile* file = QSOEntryRadioHooks().CWMacroFile ? QSOEntryRadioHooks().CWMacroFile() : nullptr;
            if (!file || !target)
                return;
            TEditCWModesForm dialog(*file, target);
            dialog.exec();
        });
        form.PopupMenu->insertActions(before, {step, cwModes});
    }
    form.installEventFilter(new TQSOEntryWheelFilter(&form, panel));
    QPointer<TQSOEntryForm> target = &form;
    // The hook is stored outside the window and can outlive it, so it holds a QPointer and returns
    // false once the form is gone. Installing for a second form replaces it. Text that is not
    // taken as a command stays in the edit.
    QSOEntryHooks().CallEditCommand = [target](const QString& text) {
        TTrxData* radio = panelRadio();
        if (!target || !radio || !QSOEntryCallEditCommand(text, *radio))
            return false;
        target->EmptyCallEdit();
        return true;
    };
    return panel;
}
