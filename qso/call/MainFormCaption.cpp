/*
 * Puts together the main window's title text and hands it to a callback. SetProfile stores the
 * name and goes through SetCaption, which reads the view's location and the own call anew. A
 * change of either therefore shows after the next call of one of the two.
 */
#include "MainFormCaption.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/MyData.h"

#ifndef KAVRO_BUILD_DATE
#error "KAVRO_BUILD_DATE comes from qso/CMakeLists.txt"
#endif

QString MainFormCaptionText(int buildNumber, const QString& buildDate, const QString& viewLocation,
                            const QString& profile, const QString& ownCall)
{
    // Build 12 of date D, no location, profile "home" and call "X1X" give "Kavro3 (build 12 at D)
    // <home> X1X"; the blank before the call stays even when the call is empty.
    QString text = QStringLiteral("Kavro3 (build %1 at %2)").arg(buildNumber).arg(buildDate);
    if (!viewLocation.isEmpty())
        text += QStringLiteral(" [") + viewLocation + QLatin1Char(']');
    if (!profile.isEmpty())
        text += QStringLiteral(" <") + profile + QLatin1Char('>');
    return text + QLatin1Char(' ') + ownCall;
}

int CaptionBuildNumber() { return ProgramBuildNumber(); }

QString CaptionBuildDate() { return QStringLiteral(KAVRO_BUILD_DATE); }

void TMainFormCaption::SetProfile(const QString& name)
{
    FProfile = name;
    SetCaption();
}

void TMainFormCaption::SetCaption()
{
    const QString text = CaptionText();
    if (OnSetCaption)
        OnSetCaption(text);
}

QString TMainFormCaption::CaptionText() const
{
    return MainFormCaptionText(CaptionBuildNumber(), CaptionBuildDate(), GetViewFile(), FProfile,
                               MyData().GetCallsign());
}

QString TMainFormCaption::GetViewFile() { return CurrentView().Fkavro_view_location; }
