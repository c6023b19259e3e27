/*
 * Loads the colours and level thresholds of spectrum and waterfall panels from the view settings,
 * keeps a list of open panels, and provides the dialog that edits these values. The dialog keeps
 * no copy of its own: the buttons hold the colours and the x positions of six markers hold the
 * thresholds. Saving writes them all to the settings file, after which the registered panels read
 * them back from it, so the file is the path from the dialog to the panels. Panels have to leave
 * the registry before they are deleted.
 */
#include "FFTColors.h"
#include "FFTPanelZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/ColorButtonZr.h"
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kFFTColors = QStringLiteral("FFTColors");
const QString kWaterColors = QStringLiteral("WaterColors");
const QString kWaterLevels = QStringLiteral("WaterLevels");
// The strip is wider than the 256 levels, so neighbouring levels are more than a pixel apart and a
// level survives the trip to a marker position and back.
constexpr int kLevelPanelWidth = 293;
constexpr int kShapeWidth = 5;

// Holds plain pointers and owns none of the panels. As a static inside the function the list is
// created on first use.
QList<TFFTPanelZr*>& registry()
{
    static QList<TFFTPanelZr*> panels;
    return panels;
}

TZrIniFile* currentViewIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

QColor* fftColor(TFFTPanelZr& p, int i)
{
    // The order is that of the keys FFTColors1 to FFTColors5. ShowPanelValues, the dialog's labels
    // and SaveFFTColors repeat it and have to change with it.
    QColor* colors[5] = {&p.FFTColor_Background, &p.FFTColor_Signal, &p.FFTColor_Character, &p.FFTColor_Scale,
                         &p.FFTColor_SignalBackground};
    return colors[i];
}

}  // namespace

void ApplyFFTColors(TFFTPanelZr* panel, const TZrIniFile* ini)
{
    if (!panel || !ini)
        return;
    for (int i = 0; i < 5; ++i) {
        // The panel's present colour doubles as the default of the read, so a key absent from the
        // file leaves it as it is. The reads below follow the same pattern.
        QColor* c = fftColor(*panel, i);
        *c = ini->ReadColor(kFFTColors, QStringLiteral("FFTColors%1").arg(i + 1), *c);
    }
    panel->WaterFallColor_Background =
        ini->ReadColor(kWaterColors, QStringLiteral("WaterColors0"), panel->WaterFallColor_Background);
    for (int i = 1; i <= 7; ++i)
        panel->SetWaterFallLevelColors(
            i, ini->ReadColor(kWaterColors, QStringLiteral("WaterColors%1").arg(i), panel->WaterFallLevelColors(i)));
    panel->WaterFallColor_Character =
        ini->ReadColor(kWaterColors, QStringLiteral("WaterColors8"), panel->WaterFallColor_Character);
    for (int i = 1; i <= 6; ++i) {
        const int level = ini->ReadInteger(kWaterLevels, QStringLiteral("WaterLevel%1").arg(i), panel->WaterFallLevels(i));
        // The clamp comes before the narrowing cast: a stored 300 becomes 255, and -1 becomes 0
        // where the cast alone would give 65535.
        panel->SetWaterFallLevels(i, uint16_t(std::clamp(level, 0, 255)));
    }
    // Called after the setters above, so that it works with the new colours and levels rather than
    // a mix of old and new.
    panel->CreateWaterFallColors();
    panel->update();
}

void ApplyFFTColors(TFFTPanelZr* panel)
{
    ApplyFFTColors(panel, currentViewIni());
}

void JoinFFTPanelRegistry(TFFTPanelZr* panel)
{
    // A window may join its panel on each show, so a panel already listed is not added again; a
    // duplicate would be updated twice.
    if (panel && !registry().contains(panel))
        registry().append(panel);
}

void LeaveFFTPanelRegistry(TFFTPanelZr* panel)
{
    // Does nothing for a panel that never joined, so a window that was never shown can call it
    // too.
    registry().removeAll(panel);
}

const QList<TFFTPanelZr*>& FFTPanelRegistry()
{
    return registry();
}

void ApplyFFTColorsToOpenPanels()
{
    for (TFFTPanelZr* panel : registry())
        ApplyFFTColors(panel);
}

void SetWaterfallSpeedOfOpenPanels(int speed)
{
    for (TFFTPanelZr* panel : registry())
        panel->SetWaterfallSpeed(speed);
}

// --- The window ---------------------------------------------------------------------------------

TColorFFTForm::TColorFFTForm(QWidget* parent, TZrIniFile* viewIni)
    : QDialog(parent), FViewIni(viewIni ? viewIni : currentViewIni())
{
    setObjectName(QStringLiteral("ColorFFTForm"));
    setWindowTitle(QStringLiteral("Color FFT"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A replaceable function, so that another colour source can stand in for the system dialog. It
    // returns an invalid colour when the user cancels.
    ChooseColor = [this](const QColor& current) { return QColorDialog::getColor(current, this); };

    auto makeButton = [this](const QString& name) {
        auto* b = new TColorButtonZr(this, name);
        b->setText(QStringLiteral("Set Color"));
        connect(b, &QPushButton::clicked, this, [this, b] { PickColor(b); });
        return b;
    };
    auto* fftGroup = new QGroupBox(QStringLiteral("Color FFT"), this);
    auto* fftGrid = new QGridLayout(fftGroup);
    const char* fftLabels[5] = {"Background", "Signal", "Character", "Scale line", "Signal (inside)"};
    for (int i = 0; i < 5; ++i) {
        FFTButtons[size_t(i)] = makeButton(QStringLiteral("Button%1").arg(i + 1));
        fftGrid->addWidget(new QLabel(QString::fromLatin1(fftLabels[i]), fftGroup), i, 0);
        fftGrid->addWidget(FFTButtons[size_t(i)], i, 1);
    }
    auto* waterGroup = new QGroupBox(QStringLiteral("Color waterfall"), this);
    auto* waterGrid = new QGridLayout(waterGroup);
    WaterBackgroundButton = makeButton(QStringLiteral("Button6"));
    waterGrid->addWidget(new QLabel(QStringLiteral("Background"), waterGroup), 0, 0);
    waterGrid->addWidget(WaterBackgroundButton, 0, 1);
    // The grid rows match the numbers of the stored keys: row 0 is WaterColors0, rows 1 to 7 are
    // the signal levels and row 8 is WaterColors8.
    for (int i = 0; i < 7; ++i) {
        LevelColorButtons[size_t(i)] = makeButton(QStringLiteral("ButtonLevelColor%1").arg(i + 1));
        waterGrid->addWidget(new QLabel(QStringLiteral("Signal level %1").arg(i + 1), waterGroup), i + 1, 0);
        waterGrid->addWidget(LevelColorButtons[size_t(i)], i + 1, 1);
    }
    WaterCharacterButton = makeButton(QStringLiteral("Button14"));
    waterGrid->addWidget(new QLabel(QStringLiteral("Character"), waterGroup), 8, 0);
    waterGrid->addWidget(WaterCharacterButton, 8, 1);

    LevelPanel = new QFrame(this);
    LevelPanel->setObjectName(QStringLiteral("LevelPanel"));
    LevelPanel->setFrameShape(QFrame::NoFrame);
    LevelPanel->setAutoFillBackground(true);
    LevelPanel->setStyleSheet(QStringLiteral("#LevelPanel { background: #202020; }"));
    LevelPanel->setFixedSize(kLevelPanelWidth, 24);
    for (int k = 0; k < 6; ++k) {
        auto* shape = new QFrame(LevelPanel);
        shape->setObjectName(QStringLiteral("Shape%1").arg(k + 1));
        shape->setProperty("Tag", k + 1);
        shape->setGeometry(0, 0, kShapeWidth, 24);
        shape->setAutoFillBackground(true);
        shape->setCursor(Qt::SizeHorCursor);
        // The markers are plain frames without mouse handling of their own; the dialog's
        // eventFilter does the dragging.
        shape->installEventFilter(this);
        Shapes[size_t(k)] = shape;
    }
    LevelsLabel = new QLabel(QStringLiteral("Levels value:"), this);
    LevelsLabel->setObjectName(QStringLiteral("LevelsLabel"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    DefaultButton = new QPushButton(QStringLiteral("Set default value"), this);
    DefaultButton->setObjectName(QStringLiteral("DefaultButton"));
    connect(OKButton, &QPushButton::clicked, this, [this] {
        SaveFFTColors();
        accept();
    });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { SetDefaultValues(); });

    auto* groups = new QHBoxLayout;
    groups->addWidget(fftGroup, 0, Qt::AlignTop);
    groups->addWidget(waterGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(DefaultButton);
    buttons->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(LevelPanel);
    layout->addWidget(LevelsLabel);
    layout->addLayout(buttons);
    LoadValues();
}

void TColorFFTForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read again on each show, so changes made to the file since construction appear.
    LoadValues();
}

void TColorFFTForm::ShowPanelValues(const TFFTPanelZr& panel)
{
    const QColor fft[5] = {panel.FFTColor_Background, panel.FFTColor_Signal, panel.FFTColor_Character,
                           panel.FFTColor_Scale, panel.FFTColor_SignalBackground};
    for (int i = 0; i < 5; ++i)
        FFTButtons[size_t(i)]->SetColor(fft[i]);
    WaterBackgroundButton->SetColor(panel.WaterFallColor_Background);
    for (int i = 0; i < 7; ++i)
        LevelColorButtons[size_t(i)]->SetColor(panel.WaterFallLevelColors(i + 1));
    WaterCharacterButton->SetColor(panel.WaterFallColor_Character);
    const int width = LevelPanel->width();
    // Level 128 gives 128 * 293 / 256 = 146.5, which nearbyint rounds to the even 146 in the
    // default rounding mode. MarkerLevel turns 146 back into 128.
    for (int k = 0; k < 6; ++k)
        Shapes[size_t(k)]->move(int(std::nearbyint(panel.WaterFallLevels(k + 1) * double(width) / 256.0)), 0);
    RefreshMarkerFills();
}

void TColorFFTForm::LoadValues()
{
    // A fresh panel supplies the defaults.
    TFFTPanelZr panel;
    // Without a settings file this call changes nothing, and the dialog shows the panel's
    // defaults.
    ApplyFFTColors(&panel, FViewIni);
    ShowPanelValues(panel);
}

void TColorFFTForm::SetDefaultValues()
{
    // Shows the defaults without saving them. They reach the file with OK, or with the next picked
    // colour or finished drag, since each of these saves all values.
    TFFTPanelZr panel;
    ShowPanelValues(panel);
}

void TColorFFTForm::RefreshMarkerFills()
{
    for (int k = 0; k < 6; ++k) {
        QPalette pal = Shapes[size_t(k)]->palette();
        // Marker k takes the colour of level k + 1. There are six markers for seven level colours,
        // so the seventh has none.
        pal.setColor(QPalette::Window, LevelColorButtons[size_t(k)]->Color());
        Shapes[size_t(k)]->setPalette(pal);
    }
}

void TColorFFTForm::PickColor(TColorButtonZr* button)
{
    const QColor chosen = ChooseColor ? ChooseColor(button->Color()) : QColor();
    if (!chosen.isValid())
        return;
    button->SetColor(chosen);
    // The button may belong to a signal level, in which case its marker has to change colour too.
    RefreshMarkerFills();
    SaveFFTColors();
}

int TColorFFTForm::MarkerLevel(int shape) const
{
    // `shape` is an index from 0 to 5 here, not the number in the marker's name.
    return int(std::nearbyint(Shapes[size_t(shape)]->x() * 256.0 / LevelPanel->width()));
}

void TColorFFTForm::MoveMarker(int k, int left)
{
    // A marker stays between its neighbours, which keeps the levels in rising order while
    // dragging. Loaded levels can leave less than a marker's width between them: with neighbours
    // at 100 and 107, low is 105 and high is 102. std::clamp requires low <= high, so the upper
    // bound is raised to 105.
    const int low = k == 0 ? 0 : Shapes[size_t(k - 1)]->geometry().right() + 1;
    const int high = (k == 5 ? LevelPanel->contentsRect().width() : Shapes[size_t(k + 1)]->x()) - Shapes[size_t(k)]->width();
    Shapes[size_t(k)]->move(std::clamp(left, low, std::max(low, high)), 0);
    ShowLevelText(k);
}

void TColorFFTForm::ShowLevelText(int k)
{
    const int level = int(std::nearbyint(256.0 / LevelPanel->contentsRect().width() * Shapes[size_t(k)]->x()));
    LevelsLabel->setText(QStringLiteral("Level %1: %2").arg(k + 1).arg(level));
}

bool TColorFFTForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = std::find(Shapes.begin(), Shapes.end(), watched);
    if (it == Shapes.end())
        return QDialog::eventFilter(watched, event);
    const int k = int(it - Shapes.begin());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) {
            FDragShape = k;
            FDragStartX = int(m->position().x());
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // The mouse position is relative to the marker, which itself moves. A marker at 100
        // gripped at 2 and seen at 12 goes to 100 + 12 - 2 = 110, and the mouse is then back at 2
        // within it.
        if (FDragShape == k && (m->buttons() & Qt::LeftButton))
            MoveMarker(k, Shapes[size_t(k)]->x() + int(m->position().x()) - FDragStartX);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (FDragShape == k) {
            FDragShape = -1;
            // Saving waits for the end of the drag, so the file is not written and the panels are
            // not rebuilt on each mouse move.
            SaveFFTColors();
        }
        return true;
    case QEvent::Enter:
        ShowLevelText(k);
        break;
    case QEvent::Leave:
        LevelsLabel->setText(QStringLiteral("Levels value:"));
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TColorFFTForm::SaveFFTColors()
{
    if (FViewIni) {
        for (int i = 0; i < 5; ++i)
            FViewIni->WriteColor(kFFTColors, QStringLiteral("FFTColors%1").arg(i + 1), FFTButtons[size_t(i)]->Color());
        FViewIni->WriteColor(kWaterColors, QStringLiteral("WaterColors0"), WaterBackgroundButton->Color());
        for (int i = 0; i < 7; ++i)
            FViewIni->WriteColor(kWaterColors, QStringLiteral("WaterColors%1").arg(i + 1),
                                 LevelColorButtons[size_t(i)]->Color());
        FViewIni->WriteColor(kWaterColors, QStringLiteral("WaterColors8"), WaterCharacterButton->Color());
        for (int k = 0; k < 6; ++k)
            FViewIni->WriteInteger(kWaterLevels, QStringLiteral("WaterLevel%1").arg(k + 1), MarkerLevel(k));
    }
    // Runs after the writes because the panels take their values from the file. Without a file
    // ApplyFFTColors returns at once and the open panels keep their colours.
    for (TFFTPanelZr* panel : registry())
        ApplyFFTColors(panel, FViewIni);
}
