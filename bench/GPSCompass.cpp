// The magnetic declination from cached coefficients (target: under 20 µs a
// fix) and one second of a 10 Hz GPS receiver into the compass window:
// sentences parsed, the fix's texts, the declination, the window's labels
// and the dial drawn (target: under 0.5 % of one core, i.e. under 5 ms for
// the ten fixes of a second).
#include "QtBenchmarkMain.h"
#include "app/compass/CompasForm.h"
#include "app/compass/CompassDial.h"
#include "app/compass/MagneticModel.h"
#include "radio/gps/GPS.h"
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {
// A full-degree model with coefficients of the size of the real field.
TMagneticModel benchModel()
{
    QByteArray t = "2020.0            WMM-BENCH        12/10/2019\n";
    for (int n = 1; n <= 12; ++n)
        for (int m = 0; m <= n; ++m)
            t += QString::asprintf("%2d %2d %10.1f %10.1f %8.1f %8.1f\n", n, m, 30000.0 / (n * n * n) * std::cos(n + m),
                                   m ? 20000.0 / (n * n * n) * std::sin(n * m) : 0.0, 10.0 / n, m ? -5.0 / n : 0.0)
                     .toLatin1();
    return ParseMagneticModel(t);
}

QByteArray nmea(const QByteArray& body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

void BM_Declination(benchmark::State& state)
{
    const TMagneticModel model = benchModel();
    const int jdn = JulianDayNumber(2024, 6, 1);
    double lat = 55.75, lon = 37.6;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MagneticDeclination(model, 0.2, lat, lon, jdn));
        lon = lon > 179 ? -179 : lon + 0.37;
    }
}
BENCHMARK(BM_Declination);

void BM_TenFixesToCompass(benchmark::State& state)
{
    const TMagneticModel model = benchModel();
    const int jdn = JulianDayNumber(2024, 6, 1);
    TNmeaReader reader;
    TCompasForm form(nullptr, nullptr);
    form.show();
    int course = 0;
    reader.OnValidFix = [&](TNmeaReader* r, double lat, double lon, double, double cog) {
        TCompassFix fix;
        const QDateTime t = r->UTCTime();
        fix.Date = t.toString(QStringLiteral("dd.MM.yyyy"));
        fix.Time = t.toString(QStringLiteral("hh:mm:ss"));
        fix.Lat = r->LatAsStr();
        fix.Lon = r->LonAsStr();
        fix.Locator = QStringLiteral("KO85UR");
        fix.Course = cog;
        fix.MagVar = MagneticDeclination(model, 0.2, lat, lon, jdn);
        fix.HasMagVar = true;
        form.SetFix(fix);
        form.Compass->repaint();  // drawn now, as the event loop would
    };
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            const QByteArray course3 = QByteArray::number(course).rightJustified(3, '0');
            reader.Feed(nmea("GPGGA,1235" + QByteArray::number(10 + i) + ",5545.000,N,03736.000,E,1,08,0.9,150.0,M,14.0,M,,"));
            reader.Feed(nmea("GNRMC,1235" + QByteArray::number(10 + i) + ",A,5545.000,N,03736.000,E,012.0," + course3 +
                             ".0,010624,,"));
            course = (course + 7) % 360;
        }
    }
    state.SetLabel("one second of a 10 Hz receiver");
}
BENCHMARK(BM_TenFixesToCompass)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return RunQtWidgetBenchmarks(argc, argv); }
