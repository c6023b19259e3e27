#include "ContestLink.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/spots/SpotsLink.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestScoreForm.h"
#include "log/LogListener.h"
#include "digital/ExtProgData.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "radio/TrxData.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "spots/norwick/NorwickForm.h"
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
// In the view file: QSO Entry was open when the contest window took its place.
const QString kContestSection = QStringLiteral("ContestMainForm");
const QString kEntryHadThePlace = QStringLiteral("QSOEntryHadThePlace");

// The contest window's call field takes the focus; false when the window is not open.
bool focusContestCall()
{
    TContestMainForm* w = TContestMainForm::Instance();
    if (!w)
        return false;
    w->activateWindow();
    w->CallContestEdit->setFocus();
    return true;
}
}  // namespace

TLogListener ContestRecalculation()
{
    TLogListener l;
    l.Posted = [](const TLogPosted& p) {
        if (p.Kind != TLogPosted::TKind::Deleted || !StationHooks().ContestOpen || !StationHooks().ContestOpen())
            return;
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->RecalculateContest();
    };
    return l;
}

void InstallContestLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    InstallContestWindowHooks();
    TContestWindowHooks& h = ContestWindowHooks();
    h.CloseSpotConnections = [] {
        if (TNorwickForm* n = NorwickForm()) {
            n->CloseConnect();
            n->ClearSpots();
            n->ClearAlarmSpots();
        }
    };
    h.RequestToConnect = [] {
        if (TNorwickForm* n = NorwickForm())
            n->RequestToConnect();
    };
    h.InsertLocalSpot = InsertLocalSpot;
    h.NewDataBaseMenuClick = [] {
        if (TMainCommands* c = MainCommands())
            c->NewDataBaseMenuClick();
    };
    // The contest window takes QSO Entry's place while it is open; an entry
    // window that was open comes back when the contest window goes while the
    // program works (a view change or the exit opens what its view holds).
    // QSO Entry's item is unticked while it is closed, so the view keeps
    // that it had the place: a view opened with the contest window gives it
    // back too.
    h.CloseQSOEntryForm = [main] {
        TQSOEntryForm* f = QSOEntryForm();
        bool wasOpen = f && f->isVisible();
        if (TZrIniFile* view = main->ViewIni.get()) {
            if (!wasOpen && ProgramState() != psWorking)
                wasOpen = view->ReadBool(kContestSection, kEntryHadThePlace, false);
            view->WriteBool(kContestSection, kEntryHadThePlace, wasOpen);
        }
        if (f)
            f->close();
        if (!wasOpen)
            return;
        // The contest window is known once its constructor has run.
        QTimer::singleShot(0, main, [main] {
            TContestMainForm* w = TContestMainForm::Instance();
            if (!w)
                return;
            // Opened once the contest window is gone, not inside its destructor.
            QObject::connect(w, &QObject::destroyed, main, [main] {
                QTimer::singleShot(0, main, [main] {
                    if (ProgramState() != psWorking)
                        return;
                    if (main->ViewIni)
                        main->ViewIni->WriteBool(kContestSection, kEntryHadThePlace, false);
                    if (!QSOEntryForm() && MainMenu())
                        MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), false);
                });
            });
        });
    };
    // Typing a call stops an automatic CQ and reaches the outside program.
    h.StopAutoCQ = ::StopAutoCQ;
    h.SetExtProgQSOField = ::SetExtProgQSOField;
    EntryToolsHooks().FocusContestCallEdit = focusContestCall;
    h.SetGrabFocus = [main](bool on, int intervalMs) {
        if (on && intervalMs > 0 && main->Timers)
            main->Timers->GrabFocusOnChangeFreqTimer.setInterval(intervalMs);
        RadioFanOutState().IsGrabFocusOnChangeFreq = on;
    };
    h.RepaintScore = [] {
        if (TContestScoreForm* f = ContestScoreForm())
            f->UpdateScoreTable();
    };
    TContestScoreHooks& score = ContestScoreHooks();
    score.ActiveBandMode = [] {
        return Trx() ? Trx()->Active().TrxBandTx() + QLatin1Char(' ') + Trx()->Active().TrxModeName() : QString();
    };
    score.TuneToBandMode = [](const QString& band, const QString& mode) {
        if (!Trx())
            return;
        uint64_t hz = 0;
        QString lastMode;
        GetLastFreqMode(band, hz, lastMode, true);
        if (hz)
            Trx()->Active().SetTrxFreqTx(hz);
        Trx()->Active().SetModeName(mode, Trx()->Active().TrxFreqTx());
    };
    score.FocusContestCall = [] { focusContestCall(); };
    QSOEntryHooks().ContestWindowOpen = [] { return TContestMainForm::Instance() != nullptr; };
    // Letters typed in a window without an edit go into the visible contest window's call.
    MainCommandHooks().ContestCallEdit = []() -> QWidget* {
        TContestMainForm* w = TContestMainForm::Instance();
        return w && w->isVisible() ? w->CallContestEdit : nullptr;
    };
    QSOEntryHooks().ContestWindowVisible = [] { return TContestMainForm::Instance() && TContestMainForm::Instance()->isVisible(); };
    QSOEntryHooks().ContestKeyDown = [](int key, Qt::KeyboardModifiers modifiers) {
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->FormKeyDown(key, modifiers);
    };
    // One window at a time: a second creation hands back the one there is.
    RegisterFormClass(QStringLiteral("TContestMainForm"), [](QWidget* owner) -> QWidget* {
        if (TContestMainForm* w = TContestMainForm::Instance())
            return w;
        auto* w = new TContestMainForm(owner);
        w->setWindowFlag(Qt::Tool);
        return w;
    });

    // The radio fan-out's contest slots: the window's options exist only
    // while it is open, which is how the fan-out knows it is there.
    TRadioWindowSlots& windowSlots = RadioWindowSlots();
    windowSlots.ContestOptions = []() -> std::optional<TCallFollowOptions> {
        TContestMainForm* w = TContestMainForm::Instance();
        if (!w)
            return std::nullopt;
        auto ticked = [w](const char* name) {
            const QAction* a = w->findChild<QAction*>(QLatin1String(name));
            return a && a->isChecked();
        };
        TCallFollowOptions o;
        o.AutoInsertCallToSpot = ticked("AutoInsertCallToSpotMenu");
        o.AutoClearCallField = ticked("AutoClearCallFieldMenu");
        return o;
    };
    windowSlots.ContestCatProc = [] {
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->GlobalCatProc();
    };
    windowSlots.ContestBand = [] {
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->BandChangeProc();
    };
    windowSlots.ContestMode = [] {
        if (TContestMainForm* w = TContestMainForm::Instance())
            w->ModeChangeProc();
    };
    FocusTargets().ContestCallEditFocus = [] {
        TContestMainForm* w = TContestMainForm::Instance();
        return w && w->isVisible() && w->CallContestEdit && w->CallContestEdit->hasFocus();
    };
}
