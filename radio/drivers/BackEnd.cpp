/*
 * Puts a failure's kind and text into one TBackEndFailure and hands it to the owner's handler, or
 * to the debug output when no handler is set. Both ReportFailure overloads go through
 * ReportBackEndFailure, so that choice is made in one place.
 */
#include "BackEnd.h"
#include <QtDebug>

QString FailureKindName(TFailureKind kind)
{
    switch (kind) {
    case TFailureKind::NotSetUp: return QStringLiteral("NotSetUp");
    case TFailureKind::NotInstalled: return QStringLiteral("NotInstalled");
    case TFailureKind::CannotStart: return QStringLiteral("CannotStart");
    case TFailureKind::CannotOpen: return QStringLiteral("CannotOpen");
    case TFailureKind::AlreadyOpen: return QStringLiteral("AlreadyOpen");
    case TFailureKind::BadSetup: return QStringLiteral("BadSetup");
    case TFailureKind::Refused: return QStringLiteral("Refused");
    case TFailureKind::TimeOut: return QStringLiteral("TimeOut");
    case TFailureKind::BadReply: return QStringLiteral("BadReply");
    case TFailureKind::Lost: return QStringLiteral("Lost");
    case TFailureKind::Overrun: return QStringLiteral("Overrun");
    case TFailureKind::LineFault: return QStringLiteral("LineFault");
    case TFailureKind::PeerReport: return QStringLiteral("PeerReport");
    case TFailureKind::Internal: return QStringLiteral("Internal");
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case above, or its
    // name comes out empty.
    return QString();
}

void ReportBackEndFailure(const TBackEndFailureEvent& event, TFailureKind kind, const QString& text)
{
    const TBackEndFailure failure{kind, text};
    if (event)
        event(failure);
    else
        qWarning().noquote() << "Back-end failure nobody takes:" << FailureKindName(kind) << text;
}

void TBackEnd::ReportFailure(TFailureKind kind, const QString& text) const
{
    ReportBackEndFailure(OnFailure, kind, text);
}

void TBackEnd::ReportFailure(const TBackEndFailure& failure) const
{
    ReportBackEndFailure(OnFailure, failure.Kind, failure.Text);
}

// The handler keeps a bare this and looks up OnFailure at each call, so a handler the owner sets
// later is used too. The back end must outlive the part that holds it.
TBackEndFailureEvent TBackEnd::ReportingHere() const
{
    return [this](const TBackEndFailure& failure) { ReportFailure(failure); };
}
