/*
 * Builds the four-page filter editor window, carries its edits to the filter files and the server,
 * and keeps the lists of active spotters current. The first show loads one ini file into each
 * frame and starts a one-second timer that polls the server's filters; Apply writes the files back
 * and has the server reload them. The window deletes itself on close, so opening it again builds a
 * new one from the files. Arrays count from 0, sources from 1 to 4.
 */
#include "SpotterCollectorForm.h"
#include "SetupSpotTelnetFrame.h"
#include "spotserver/SpotFilter.h"
#include "spotserver/SpotServer.h"
#include "Utils/settings/ZrIniFile.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A QPointer goes null by itself when the form is destroyed, so no caller is left with the address
// of a closed window.
QPointer<TSpotterCollectorForm>& OpenForm()
{
    static QPointer<TSpotterCollectorForm> form;
    return form;
}

const char* const kPageCaptions[4] = {"Telnet", "Telnet2", "Telnet3", "WWW"};
const char* const kFrameNames[4] = {"TelnetFrame_", "Telnet2Frame_", "Telnet3Frame_", "WWWFrame_"};
const char* const kSourceNames[4] = {"TELNET", "TELNET2", "TELNET3", "WWW"};

}  // namespace

TSpotterCollectorForm::TSpotterCollectorForm(TSpotServer& server, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), FServer(server)
{
    setObjectName(QStringLiteral("SpotterCollectorForm"));
    setWindowTitle(QStringLiteral("Spot Collector"));
    setAttribute(Qt::WA_DeleteOnClose);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const QString folder = FServer.FilterFolder();
    for (int i = 0; i < 4; ++i) {
        FFiles[size_t(i)] = std::make_unique<TZrIniFile>(folder + TSpotFilters::FilterFileName(uint8_t(i + 1)));
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(kPageCaptions[i]) + QStringLiteral("TabSheet"));
        auto* frame = new TSetupSpotTelnetFrame(page);
        frame->setObjectName(QLatin1String(kFrameNames[i]));
        frame->SetTopPanelText(frame->TopPanelText() + QLatin1String(kSourceNames[i]));
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->addWidget(frame);
        PageControl->addTab(page, QLatin1String(kPageCaptions[i]));
        FFrames[size_t(i)] = frame;
    }

    ApplyButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(OKButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    ActiveSpotterTimer = new QTimer(this);
    ActiveSpotterTimer->setObjectName(QStringLiteral("ActiveSpotterTimer"));
    ActiveSpotterTimer->setInterval(1000);
    connect(ActiveSpotterTimer, &QTimer::timeout, this, [this] { ActiveSpotterTimerTimer(); });

    resize(720, 540);
}

// Defined here because the unique_ptr members need the complete TZrIniFile to delete it, and the
// header only declares that class. The files go before the child frames, so a frame must not use
// its file while being destroyed.
TSpotterCollectorForm::~TSpotterCollectorForm() = default;

void TSpotterCollectorForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Show events also come when the window is restored or shown again; loading then would
    // overwrite edits not yet saved.
    if (!FShownOnce) {
        FShownOnce = true;
        FormShow();
    }
}

void TSpotterCollectorForm::FormShow()
{
    for (int i = 0; i < 4; ++i)
        FFrames[size_t(i)]->ShowSetup(FFiles[size_t(i)].get());
    setWindowTitle(QStringLiteral("<") + FServer.MyCall() + QStringLiteral("> Spot Collector (") + FServer.FilterFolder() +
                   QStringLiteral(")"));
    // The spotters seen so far, also when an earlier window took the
    // changed flags.
    ActiveSpotterTimerTimer(true);
    ActiveSpotterTimer->start();
}

bool TSpotterCollectorForm::ApplyButtonClick()
{
    bool saved = true;
    // SaveSetup stands left of &&, so a failure does not keep the later frames from being saved.
    // If the second of four fails, the third and fourth are still written and the result is false.
    for (TSetupSpotTelnetFrame* frame : FFrames)
        saved = frame->SaveSetup() && saved;
    // Done after a failed save too, so the files that were written take effect.
    FServer.ReloadSpotFilters();
    return saved;
}

void TSpotterCollectorForm::OKButtonClick()
{
    if (ApplyButtonClick())
        close();
}

void TSpotterCollectorForm::ActiveSpotterTimerTimer(bool always)
{
    for (int source = 1; source <= 4; ++source) {
        TSetupSpotTelnetFrame* frame = Frame(source);
        TSpotFilter* filter = FServer.Filters().Filter(uint8_t(source));
        // The focus test comes before `always`, so a list in use is left alone even then. Its
        // changed flag stays as it is, and a pending refill follows on a tick after the focus has
        // left.
        if (!filter || frame->ActiveSpotter_ListBox->hasFocus())
            continue;
        TActiveSpotters& spotters = filter->ActiveSpotters();
        if (!always && !spotters.Changed())
            continue;
        spotters.SetChanged(false);
        frame->SetActiveSpotters(spotters.Items());
    }
}

TSpotterCollectorForm* ShowSpotterCollectorForm(TSpotServer& server)
{
    QPointer<TSpotterCollectorForm>& form = OpenForm();
    if (!form) {
        form = new TSpotterCollectorForm(server);
        // Centred on the screen, the first time it opens.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The form has not been shown yet, so its layout is run now; a minimum size applied
            // later would shift it off centre.
            form->layout()->activate();
            QRect r = form->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            form->move(r.topLeft());
        }
    }
    form->show();
    // Clears only the minimized bit, so a maximized window stays maximized.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    form->activateWindow();
    return form;
}

TSpotterCollectorForm* SpotterCollectorForm() { return OpenForm(); }
