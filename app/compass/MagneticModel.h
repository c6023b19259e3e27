#pragma once
// The magnetic declination of the World Magnetic Model (degree and order
// 12) from its coefficient file WMM.cof: the parser and the model are pure
// functions; GetMagneticVariation finds the file (data folder, then program
// folder) and keeps its coefficients until the file changes.
#include <QByteArray>
#include <QString>
#include <array>

struct TMagneticModel {
    static constexpr int MaxOrder = 12;
    double Epoch = 0;  // decimal year
    // Indexed [n][m]; g, h and their yearly changes.
    std::array<std::array<double, MaxOrder + 1>, MaxOrder + 1> G{}, H{}, GDot{}, HDot{};
};

// The file's text: the first line begins with the epoch; then "n m g h
// gdot hdot" lines up to and including n = 12, m = 12 (later lines are not
// read). Raises EZrException " Magnetic Variation was not computed" when
// the text is not such a file.
TMagneticModel ParseMagneticModel(const QByteArray& text);

// Julian day number of a calendar date (Fliegel-Van Flandern, integer
// arithmetic truncated toward zero).
int JulianDayNumber(int year, int month, int day);

// Declination in degrees (east positive) at the geodetic position
// (altitude km above the ellipsoid, latitude and longitude in degrees,
// north and east positive) on the Julian day jdn. 0 when the north or the
// east component is exactly 0.
double MagneticDeclination(const TMagneticModel& model, double altitudeKm, double latitude, double longitude,
                           int jdn);

// "WMM.cof" of the data folder, else of the program folder; empty when
// neither has one. Never the process's current folder.
QString FindMagneticModelFile(const QString& dataFolder, const QString& programFolder);

// Today's (UTC) declination with the found file. The coefficients are read
// once and again only when the file's time or size changes. Raises
// EZrException " Magnetic File missing" without a file, " Magnetic
// Variation was not computed" for a file that does not read.
double GetMagneticVariation(double altitudeKm, double latitude, double longitude);
// The same for a GPS fix: false instead of an error. A missing file is
// reported once (" Magnetic File missing", not waiting) until a file is
// found again; a bad file once until it changes.
bool MagneticVariationForFix(double altitudeKm, double latitude, double longitude, double& declination);
