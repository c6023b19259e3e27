#pragma once
#include <QString>
#include <functional>

// The main window's caption: "Kavro3 (build N at YYYY-MM-DD)", the view's
// location in brackets, the profile in angle brackets, then a blank and the
// own call. Build number and date come from the build (CMake;
// SOURCE_DATE_EPOCH is honoured for the date).
QString MainFormCaptionText(int buildNumber, const QString& buildDate, const QString& viewLocation,
                            const QString& profile, const QString& ownCall);
int CaptionBuildNumber();
QString CaptionBuildDate();  // "YYYY-MM-DD"

struct TMainFormCaption {
    QString FProfile;
    // Sets the text on the main window (through its caption bar). Empty:
    // the caption is built and not set.
    std::function<void(const QString& text)> OnSetCaption;

    void SetProfile(const QString& name);
    // Builds the caption from the build, the current view's location, the
    // profile and the station data's own call, and sets it.
    void SetCaption();
    QString CaptionText() const;
    static QString GetViewFile();  // the current view's location name
};
