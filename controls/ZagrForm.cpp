/*
 * Shows the start-up window: program name, version, a growing list of loading steps and a bar.
 * Each window saves its number of steps when it is destroyed, and the next one takes that as the
 * full length of its bar. ShowZagrForm creates the single shared window, AddLoadingInfo feeds it
 * and CloseZagrForm frees it. Without it, loading texts go to the wait window if one is open.
 */
#include "ZagrForm.h"
#include "EditZr.h"
#include "Language.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
TZagrForm* gZagrForm = nullptr;
// Kept apart from the window, so the last text can be read after it has closed.
QString gLastLoadingInfo;

const QString kSection = QStringLiteral("ZagrForm");
const QString kStepsKey = QStringLiteral("TotalCallsInformationForLoading");

QLabel* centredLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

// The settings may be null, and the default step count then applies. Otherwise they must outlive
// the window, whose destructor writes to them.
TZagrForm::TZagrForm(TZrIniFile* mainSettings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FSettings(mainSettings)
{
    setObjectName(QStringLiteral("ZagrForm"));
    setFixedSize(316, 341);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("MainPanel"));
    // The selector names the panel, so the border does not spread to the labels, which are frames
    // too.
    panel->setStyleSheet(QStringLiteral("#MainPanel { background: silver; border: 3px outset silver; }"));
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 6, 6, 6);

    ProgramNameLabel = centredLabel(panel, QStringLiteral("ProgramNameLabel"), QStringLiteral("Kavro3"));
    QFont big = ProgramNameLabel->font();
    big.setPointSize(24);
    big.setBold(true);
    ProgramNameLabel->setFont(big);
    layout->addWidget(ProgramNameLabel);
    VersionLabel = centredLabel(panel, QStringLiteral("VersionLabel"), QString());
    layout->addWidget(VersionLabel);
    AdminLabel = centredLabel(panel, QStringLiteral("AdminLabel"), QStringLiteral("Run as Administrator"));
    AdminLabel->setVisible(IsUserAdmin());
    layout->addWidget(AdminLabel);

    LoadingInfoEdit = new TEditZr(panel, QStringLiteral("LoadingInfoEdit"));
    LoadingInfoEdit->SetColor(clBlack);
    QFont system(QStringLiteral("System"));
    system.setStyleHint(QFont::System);
    system.setBold(true);
    LoadingInfoEdit->SetFont(system);
    LoadingInfoEdit->SetFontColor(clLime);
    LoadingInfoEdit->SetReadOnly(true);
    LoadingInfoEdit->SetBorderStyle(TZrBorderStyle::bsNone);
    LoadingInfoEdit->SetVerticalAlignment(TZrVerticalAlignment::taAlignBottom);
    LoadingInfoEdit->SetShowCaret(false);
    layout->addWidget(LoadingInfoEdit, 1);

    ProgressBar = new QProgressBar(panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, DefaultLoadingSteps);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);

    TranslateComponent(this, LanguageFilePath(), false);
    const int lastSteps = FSettings ? FSettings->ReadInteger(kSection, kStepsKey, DefaultLoadingSteps) : DefaultLoadingSteps;
    // A stored 0, left by a run without steps, keeps the default. A bar with both limits at 0
    // would turn into Qt's busy indicator.
    if (lastSteps > 0)
        ProgressBar->setMaximum(lastSteps);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TZagrForm::~TZagrForm()
{
    // After a run of 42 steps the next bar has a maximum of 42.
    if (FSettings)
        FSettings->WriteInteger(kSection, kStepsKey, FCount);
    if (gZagrForm == this)
        gZagrForm = nullptr;
}

void TZagrForm::AddStep(const QString& text)
{
    ++FCount;
    // With more steps than last time the bar stays full, while the count goes on for the next run.
    if (FCount <= ProgressBar->maximum())
        ProgressBar->setValue(FCount);
    LoadingInfoEdit->BeginUpdate();
    // An empty editor holds one empty line: the first step takes it.
    if (LoadingInfoEdit->LineCount() == 1 && LoadingInfoEdit->GetStrings(0).isEmpty())
        LoadingInfoEdit->SetStrings(0, text);
    else
        LoadingInfoEdit->AddLine(text);
    LoadingInfoEdit->ScrollToLeft();
    LoadingInfoEdit->ScrollToBottom();
    LoadingInfoEdit->EndUpdate();
    // Paints at once, since loading code may not return to the event loop between steps.
    repaint();
}

// Sets the version text on each show, also when the window comes back after stepping aside for a
// box.
void TZagrForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    VersionLabel->setText(TranslateString(QStringLiteral("Version")) + QLatin1Char(' ') + GetProgramVersionText());
}

TZagrForm* ZagrForm()
{
    return gZagrForm;
}

QString LastLoadingInfo()
{
    return gLastLoadingInfo;
}

void ShowZagrForm(TZrIniFile* mainSettings)
{
    if (gZagrForm)
        return;
    gZagrForm = new TZagrForm(mainSettings);
    MarkStepsAsideForBoxes(gZagrForm);
    // A widget holding the mouse would go on receiving its events although its window is about to
    // be disabled.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Before show(), so that the earlier active window and focus are the ones recorded.
    gZagrForm->ModalState.Enter(gZagrForm);
    gZagrForm->show();
    gZagrForm->activateWindow();
}

void AddLoadingInfo(const QString& text)
{
    gLastLoadingInfo = text;
    // The start-up window comes first. The wait window is only updated if already open, because
    // ShowWaitForm would otherwise create one.
    if (gZagrForm)
        gZagrForm->AddStep(text);
    else if (WaitForm())
        ShowWaitForm(text, false);
}

void CloseZagrForm()
{
    // The destructor run by this call saves the step count and clears gZagrForm, so a second call
    // does nothing.
    if (gZagrForm)
        FreeBusyWindow(gZagrForm, gZagrForm->ModalState);
}
