/*
 * Decides how a back end's failure reaches the operator and delivers it. An owner subscribes with
 * a handler made here that remembers its source; when a failure arrives, source and kind are
 * looked up in one constant table, and the view found there leads either to MSG or to a
 * messages-window line. Handlers may run on worker threads, so lines are handed over to the main
 * thread. A Hamlib radio without a rig model additionally gets its setup opened afterwards.
 */
#include "RadioFailure.h"
#include "RadioHooks.h"
#include "radio/drivers/RigParam.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include <QCoreApplication>
#include <QTimer>
#include <QVariantList>
#include <vector>

namespace {

using K = TFailureKind;
using S = TBackEndSource;

// One table entry: Source and Kind together are the key, View is the answer.
struct TViewRow {
    S Source;
    K Kind;
    TFailureView View;
};

constexpr uint32_t ErrorBox = MB_OK | MB_ICONERROR;

// The defaults describe the commonest box, an error icon that waits, so a table row names just
// what differs from that.
TFailureView Box(const char* caption, uint32_t flags = ErrorBox, bool wait = true)
{
    return TFailureView{false, QString::fromLatin1(caption), flags, wait};
}

// A messages-window line uses neither caption, flags nor Wait, so they are left neutral.
TFailureView Line()
{
    return TFailureView{true, QString(), 0, false};
}

// Every failure the back ends report, as the operator sees it.
const std::vector<TViewRow>& ViewTable()
{
    // Built on the first call, which C++ makes safe when several threads arrive together, and
    // constant from then on, so workers can read it without a lock. The pairs must stay unique:
    // the lookup stops at the first match, and a second row for the same pair would have no
    // effect.
    static const std::vector<TViewRow> rows = {
        // The own CAT engine: a missing model and the start's own lines are
        // plain boxes, the port's and the rig file's errors carry the icon.
        {S::CatEngine, K::NotSetUp, Box("Error", MB_OK)},
        {S::CatEngine, K::CannotOpen, Box("Error!")},
        {S::CatEngine, K::CannotStart, Box("Error", MB_OK)},
        {S::CatEngine, K::BadSetup, Box("Error")},
        {S::CatEngine, K::Refused, Box("Error!", MB_OK)},
        {S::CatEngine, K::AlreadyOpen, Box("Error")},
        {S::OmniRig, K::NotInstalled, Box("Error!")},
        {S::OmniRig, K::CannotOpen, Box("Error!")},
        {S::TCI, K::Refused, Box("Error!")},
        // rigctld: what stops it starting is a box; a connection that goes
        // wrong while it runs is a messages-window line.
        {S::Hamlib, K::NotSetUp, Box("Error!")},
        {S::Hamlib, K::CannotStart, Box("Error!")},
        {S::Hamlib, K::Lost, Line()},
        {S::Hamlib, K::TimeOut, Line()},
        {S::Hamlib, K::BadReply, Line()},
        {S::Flrig, K::NotInstalled, Box("Flrig Error!")},
        {S::Flrig, K::CannotStart, Box("Flrig Error!")},
        {S::Flrig, K::Overrun, Line()},
        {S::CatEmulation, K::CannotOpen, Box("Error!")},
        {S::CatEmulation, K::AlreadyOpen, Box("Error")},
        {S::PttWatch, K::CannotOpen, Box("Error!")},
        {S::PttWatch, K::AlreadyOpen, Box("Error")},
        {S::KeyingPorts, K::NotSetUp, Box("Error")},
        {S::KeyingPorts, K::CannotOpen, Box("Error!")},
        {S::KeyingPorts, K::NotInstalled, Box("Error!")},
        {S::KeyingPorts, K::Refused, Box("Error!")},
        {S::KeyingPorts, K::LineFault, Line()},
        {S::KeyingPorts, K::Internal, Box("Error!", ErrorBox, false)},
        {S::KeyingPorts, K::CannotStart, Box("Error")},
        {S::WinKeyer, K::CannotOpen, Box("Error")},
        {S::WinKeyer, K::TimeOut, Box("Error!")},
        {S::WinKeyer, K::Internal, Box("Error!")},
        {S::CWServer, K::PeerReport, Line()},
        {S::Rotor, K::CannotOpen, Box("Error")},
        {S::Rotor, K::Lost, Box("Error", ErrorBox, false)},
        {S::Rotor, K::BadSetup, Box("Error send command to Rotor!")},
        {S::Rotor, K::Internal, Box("Error", ErrorBox, false)},
        {S::Rotor, K::AlreadyOpen, Box("Error")},
        {S::GPS, K::BadSetup, Box("Error")},
        {S::GPS, K::CannotOpen, Box("Error")},
        {S::GPS, K::AlreadyOpen, Box("Error")},
    };
    return rows;
}

// Without the hook the text is dropped. ShowBackEndFailure sees to it that this runs on the main
// thread.
void ShowLine(const QString& text)
{
    if (RadioHooks().ShowInMessagesWindow)
        RadioHooks().ShowInMessagesWindow(text);
}

}  // namespace

QString BackEndSourceName(TBackEndSource source)
{
    switch (source) {
    case S::CatEngine: return QStringLiteral("CatEngine");
    case S::OmniRig: return QStringLiteral("OmniRig");
    case S::TCI: return QStringLiteral("TCI");
    case S::Hamlib: return QStringLiteral("Hamlib");
    case S::Flrig: return QStringLiteral("Flrig");
    case S::CatEmulation: return QStringLiteral("CatEmulation");
    case S::PttWatch: return QStringLiteral("PttWatch");
    case S::KeyingPorts: return QStringLiteral("KeyingPorts");
    case S::WinKeyer: return QStringLiteral("WinKeyer");
    case S::CWServer: return QStringLiteral("CWServer");
    case S::Rotor: return QStringLiteral("Rotor");
    case S::GPS: return QStringLiteral("GPS");
    }
    // Reached just for a value outside the enumerators. The switch has no default label, so
    // compiler warnings can point out an enumerator added without a name.
    return QString();
}

TBackEndSource RadioBackEndSource(uint8_t catType)
{
    switch (catType) {
    case catOmniRig: return S::OmniRig;
    case catTCI: return S::TCI;
    case catHamlib: return S::Hamlib;
    case catFlrig: return S::Flrig;
    default: return S::CatEngine;
    }
}

TFailureView BackEndFailureView(TBackEndSource source, TFailureKind kind)
{
    // A pair missing from the table still produces a box, so a new failure kind is visible before
    // it has a row. For example, TCI with CannotOpen has none and gets the error box captioned
    // "Error".
    for (const TViewRow& row : ViewTable())
        if (row.Source == source && row.Kind == kind)
            return row.View;
    return Box("Error");
}

void ShowBackEndFailure(TBackEndSource source, const TBackEndFailure& failure)
{
    const TFailureView view = BackEndFailureView(source, failure.Kind);
    if (!view.MessagesWindow) {
        MSG(failure.Text, view.Caption, view.Flags, view.Wait);
        return;
    }
    // On the main thread the line appears at once, in order with the code around it. From a worker
    // the text travels as an argument of the queued call, because the lambda captures nothing and
    // the failure object may be gone by then.
    if (IsMainThread())
        ShowLine(failure.Text);
    else
        QueueAsyncCall([](const QVariantList& args) { ShowLine(args.value(0).toString()); }, {failure.Text});
}

TBackEndFailureEvent ShowingFailuresOf(TBackEndSource source)
{
    // The source is captured by value, so the handler stays valid after this call has returned.
    return [source](const TBackEndFailure& failure) { ShowBackEndFailure(source, failure); };
}

TBackEndFailureEvent ShowingRadioFailures(uint8_t catType, int trxNumber)
{
    // The type is translated once, at subscription; a radio that changes its CAT type needs a new
    // handler for its new back end.
    const TBackEndSource source = RadioBackEndSource(catType);
    return [source, trxNumber](const TBackEndFailure& failure) {
        ShowBackEndFailure(source, failure);
        // Without a rig model rigctld has nothing to drive: the operator
        // gets the radio's setup once the opening (and its boxes) has ended.
        if (source == S::Hamlib && failure.Kind == K::NotSetUp && RadioHooks().OpenRadioSetup &&
            QCoreApplication::instance())
            QTimer::singleShot(0, QCoreApplication::instance(), [trxNumber] {
                // Checked again because the hook may have been cleared between queuing and
                // running. The zero timer, tied to the application object, fires from its event
                // loop, after the current opening has returned there. Capturing the radio's number
                // instead of a pointer means nothing dangles if the radio is freed meanwhile.
                if (RadioHooks().OpenRadioSetup)
                    RadioHooks().OpenRadioSetup(trxNumber);
            });
    };
}
