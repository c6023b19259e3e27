// WMM.cof, the magnetic model's coefficients: the file in the data folder,
// read as a GPS fix reads it (GetMagneticVariation, MagneticVariationForFix)
// and by the parser alone, the declination taken at a few places (the
// poles and the equator among them, at and above the ellipsoid).
// Oracle: the fix and the parser agree on whether the file is a model; a
// declination is a finite bearing; the model written back as a file (every
// coefficient exactly) reads to the same coefficients and declinations.
#include "fuzz/support/FuzzSupport.h"
#include "app/compass/MagneticModel.h"
#include "Utils/core/ZrException.h"
#include <QDateTime>
#include <QFile>
#include <cmath>
#include <optional>

namespace {

struct TPlace {
    double Altitude, Latitude, Longitude;
};
constexpr TPlace Places[] = {{0, 52.5, 13.4}, {0, 90, 0}, {0.3, -90, 180}, {0, 0, 0}, {10, -33.9, -70.6}, {400, 64.1, -21.9}};

QByteArray ModelText(const TMagneticModel& m)
{
    QByteArray t = QByteArray::number(m.Epoch, 'g', 17) + " WMM-FUZZ\n";
    for (int n = 1; n <= TMagneticModel::MaxOrder; ++n)
        for (int k = 0; k <= n; ++k)
            t += QByteArray::number(n) + ' ' + QByteArray::number(k) + ' ' + QByteArray::number(m.G[n][k], 'g', 17) + ' ' +
                 QByteArray::number(m.H[n][k], 'g', 17) + ' ' + QByteArray::number(m.GDot[n][k], 'g', 17) + ' ' +
                 QByteArray::number(m.HDot[n][k], 'g', 17) + '\n';
    return t;
}

bool SameModel(const TMagneticModel& a, const TMagneticModel& b)
{
    return a.Epoch == b.Epoch && a.G == b.G && a.H == b.H && a.GDot == b.GDot && a.HDot == b.HDot;
}

// The declination as a caller gets it: a number, or none (an error).
std::optional<double> Declination(const TMagneticModel& model, const TPlace& p, int jdn)
{
    const double d = MagneticDeclination(model, p.Altitude, p.Latitude, p.Longitude, jdn);
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = FuzzInit();
    const QByteArray input = FuzzBytes(data, size);
    const QString file = folder + QStringLiteral("WMM.cof");
    {
        QFile f(file);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(input) == input.size());
        // The fix keeps a model until the file's time or size changes: each
        // input gets a time of its own.
        static qint64 stamp = 0;
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(1'000'000'000'000 + ++stamp * 1000, Qt::UTC), QFileDevice::FileModificationTime);
    }

    std::optional<TMagneticModel> model;
    try {
        model = ParseMagneticModel(input);
    } catch (const EZrException& e) {
        FUZZ_CHECK(e.Message() == QStringLiteral(" Magnetic Variation was not computed"));
    }
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const int jdn = JulianDayNumber(today.year(), today.month(), today.day());

    for (const TPlace& p : Places) {
        const std::optional<double> expected = model ? Declination(*model, p, jdn) : std::nullopt;
        if (expected)
            FUZZ_CHECK_MSG(*expected >= -180 && *expected <= 180, QString::number(*expected));
        std::optional<double> got;
        try {
            got = GetMagneticVariation(p.Altitude, p.Latitude, p.Longitude);
        } catch (const EZrException& e) {
            FUZZ_CHECK(e.Message() == QStringLiteral(" Magnetic Variation was not computed"));
        }
        double fix = 0;
        const bool fixed = MagneticVariationForFix(p.Altitude, p.Latitude, p.Longitude, fix);
        // The day may turn between the two readings: the results compare
        // only by whether there is one.
        FUZZ_CHECK_MSG(got.has_value() == expected.has_value() && fixed == expected.has_value(),
                       QStringLiteral("parser %1, variation %2, fix %3").arg(expected.has_value()).arg(got.has_value()).arg(fixed));
        if (got)
            FUZZ_CHECK(std::isfinite(*got) && *got >= -180 && *got <= 180);
    }

    if (model) {
        const TMagneticModel again = ParseMagneticModel(ModelText(*model));
        FUZZ_CHECK(SameModel(again, *model));
        for (const TPlace& p : Places) {
            const std::optional<double> a = Declination(*model, p, jdn), b = Declination(again, p, jdn);
            FUZZ_CHECK(a.has_value() == b.has_value() && (!a || *a == *b));
        }
    }
    return 0;
}
