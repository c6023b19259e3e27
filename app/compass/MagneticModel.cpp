/*
 * Evaluates the spherical harmonic model of the earth's magnetic field and returns the angle
 * between true and magnetic north. A request finds the coefficient file, takes its coefficients
 * from a cache or parses them again, and evaluates them at the position for today's UTC date. The
 * cache is one object guarded by a mutex and shared by both public entry points, which differ in
 * how they fail: GetMagneticVariation lets the exception out, MagneticVariationForFix returns
 * false and shows one message per distinct failure.
 */
#include "MagneticModel.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/station/MyData.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <cmath>
#include <optional>

namespace {
const QString kNotComputed = QStringLiteral(" Magnetic Variation was not computed");
const QString kMissing = QStringLiteral(" Magnetic File missing");

constexpr double kA2 = 40680924.9856;  // semi-major axis squared, km^2
constexpr double kB2 = 40408584.8306;  // semi-minor axis squared, km^2
constexpr double kRe = 6371.2;         // magnetic reference radius, km
constexpr int N = TMagneticModel::MaxOrder;
constexpr double kFirstEpoch = 1000, kLastEpoch = 3000;

double number(const QByteArray& s, bool& ok)
{
    bool good = false;
    const double v = s.toDouble(&good);
    ok = ok && good && std::isfinite(v);
    return v;
}
}  // namespace

TMagneticModel ParseMagneticModel(const QByteArray& text)
{
    TMagneticModel model;
    const QList<QByteArray> lines = text.split('\n');
    bool ok = !lines.isEmpty();
    // simplified() reduces runs of blanks to one space and drops a trailing carriage return, so
    // column-aligned files and CRLF line ends split into the same fields.
    const QList<QByteArray> head = ok ? lines[0].simplified().split(' ') : QList<QByteArray>();
    model.Epoch = head.isEmpty() ? 0 : number(head[0], ok);
    // A decimal year the date arithmetic holds; anything else is no model.
    ok = ok && model.Epoch >= kFirstEpoch && model.Epoch <= kLastEpoch;
    bool complete = false;
    for (int i = 1; ok && i < lines.size() && !complete; ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 6) {
            ok = false;
            break;
        }
        // Degree and order compared as read, before they become integers.
        const double dn = number(f[0], ok), dm = number(f[1], ok);
        // Keeps the indexes inside the 13 by 13 arrays and the triangle m <= n; n = 0 is refused
        // because the sum starts at degree 1.
        if (!ok || dn < 1 || dn > N || dm < 0 || dm > dn) {
            ok = false;
            break;
        }
        const int n = int(dn), m = int(dm);
        model.G[n][m] = number(f[2], ok);
        model.H[n][m] = number(f[3], ok);
        model.GDot[n][m] = number(f[4], ok);
        model.HDot[n][m] = number(f[5], ok);
        // Reaching n = 12, m = 12 ends the loop even if a coefficient on that line was bad, so the
        // test below needs ok as well as complete. Text that stops earlier leaves complete false.
        complete = n == N && m == N;
    }
    if (!ok || !complete)
        throw EZrException(kNotComputed);
    return model;
}

int JulianDayNumber(int y, int m, int d)
{
    // a is -1 for January and February and 0 for the other months, which counts those two with the
    // year before. 1 January 2000: a = -1, then 2483334 + 336 - 51 + 1 - 32075 = 2451545. The
    // divisions must stay integer divisions in this order.
    const int a = (m - 14) / 12;
    return 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 - 3 * ((y + 4900 + a) / 100) / 4 + d - 32075;
}

// Sums the field in geocentric components (br outward, bt southward, bp eastward), turns them to
// the geodetic frame, and takes the angle from north and east. The model is only read; the tables
// are the only state kept between calls.
double MagneticDeclination(const TMagneticModel& model, double alt, double latitude, double longitude, int jdn)
{
    // Built once, on the first call, since the values depend only on n and m.
    static const struct TTables {
        // Schmidt semi-normalisation factors and the Legendre recursion constants.
        double snorm[N + 1][N + 1]{};
        double k[N + 1][N + 1]{};
        TTables()
        {
            snorm[0][0] = 1;
            for (int n = 1; n <= N; ++n) {
                snorm[n][0] = snorm[n - 1][0] * double(2 * n - 1) / n;
                // The factor 2 under the root belongs to the step from m = 0 to m = 1 only. For n
                // = 2 the row is 1.5, 1.732, 0.866.
                int j = 2;
                for (int m = 1; m <= n; ++m) {
                    snorm[n][m] = snorm[n][m - 1] * std::sqrt(double((n - m + 1) * j) / (n + m));
                    j = 1;
                }
                for (int m = 0; m <= n; ++m)
                    if (n > 1)
                        k[n][m] = double((n - 1) * (n - 1) - m * m) / double((2 * n - 1) * (2 * n - 3));
            }
        }
    } t;

    const double rlat = latitude * M_PI / 180, rlon = longitude * M_PI / 180;
    const double slat = std::sin(rlat), clat = std::cos(rlat);
    const double slat2 = slat * slat, clat2 = clat * clat;
    // Geodetic to geocentric.
    const double q = std::sqrt(kA2 * clat2 + kB2 * slat2);
    // Both coordinates carry the same extra factor q, which cancels when they are divided by rho.
    const double zc = (q * alt + kB2) * slat, xc = (q * alt + kA2) * clat;
    const double rho = std::sqrt(zc * zc + xc * xc);
    const double ct = zc / rho;  // cosine of the geocentric colatitude
    const double st = xc / rho;  // its sine
    const double a4 = kA2 * kA2, b4 = kB2 * kB2;
    const double r = std::sqrt(alt * alt + 2 * q * alt + (a4 - (a4 - b4) * slat2) / (kA2 - (kA2 - kB2) * slat2));
    // Cosine and sine of the angle between the geodetic and the geocentric vertical. On the
    // equator at altitude 0, q and r are both 6378.16, so ca = 1 and sa = 0 and the rotation
    // changes nothing.
    const double ca = (alt + q) / r, sa = (kA2 - kB2) * clat * slat / (r * q);

    const int epochYear = int(std::lround(model.Epoch));
    // Years since 1 January of the rounded epoch year, negative for earlier dates. Epoch 2020 and
    // 1 January 2025 give 1827 / 365.25 = 5.002.
    const double dt = double(jdn - JulianDayNumber(epochYear, 1, 1)) / 365.25;

    double sp[N + 1], cp[N + 1];
    sp[0] = 0;
    cp[0] = 1;
    sp[1] = std::sin(rlon);
    cp[1] = std::cos(rlon);
    // Sine and cosine of m times the longitude, built by the angle addition formulas from the m =
    // 1 pair.
    for (int m = 2; m <= N; ++m) {
        sp[m] = sp[1] * cp[m - 1] + cp[1] * sp[m - 1];
        cp[m] = cp[1] * cp[m - 1] - sp[1] * sp[m - 1];
    }
    // Legendre functions (Gauss normalised; the factors go on the coefficients).
    double p[N + 1][N + 1]{}, dp[N + 1][N + 1]{};
    p[0][0] = 1;
    const double aor = kRe / r;
    // Starts at the square because the loop multiplies before use: degree n gets (kRe / r) to the
    // power n + 2.
    double ar = aor * aor;
    double br = 0, bt = 0, bp = 0, bpp = 0;
    double pp[N + 1];
    pp[0] = 1;
    const double invSt = st == 0 ? 0 : 1 / st;
    for (int n = 1; n <= N; ++n) {
        ar *= aor;
        for (int m = 0; m <= n; ++m) {
            if (n == m) {
                p[n][m] = st * p[n - 1][m - 1];
                dp[n][m] = st * dp[n - 1][m - 1] + ct * p[n - 1][m - 1];
            } else if (n == 1 && m == 0) {
                p[n][m] = ct * p[n - 1][m];
                dp[n][m] = ct * dp[n - 1][m] - st * p[n - 1][m];
            } else {
                // The term two degrees lower exists only for m <= n - 2; outside that triangle it
                // counts as 0.
                const double p2 = m > n - 2 ? 0 : p[n - 2][m];
                const double dp2 = m > n - 2 ? 0 : dp[n - 2][m];
                p[n][m] = ct * p[n - 1][m] - t.k[n][m] * p2;
                dp[n][m] = ct * dp[n - 1][m] - st * p[n - 1][m] - t.k[n][m] * dp2;
            }
            // Each coefficient is moved linearly from the epoch to the date, then normalised.
            // Doing it here lets p and dp stay free of the factors.
            const double g = t.snorm[n][m] * (model.G[n][m] + dt * model.GDot[n][m]);
            const double h = t.snorm[n][m] * (model.H[n][m] + dt * model.HDot[n][m]);
            const double par = ar * p[n][m];
            const double temp1 = g * cp[m] + h * sp[m];
            const double temp2 = g * sp[m] - h * cp[m];
            // The field is minus the gradient of the potential: the colatitude derivative gives
            // dp, the longitude derivative the factor m, the radial one n + 1. Terms with m = 0
            // add nothing to the east component.
            bt -= ar * temp1 * dp[n][m];
            bp += m * temp2 * par;
            br += (n + 1) * temp1 * par;
            // At a geographic pole the east component comes from the m = 1 terms.
            if (st == 0 && m == 1) {
                // pp[n] is p[n][1] with its factor st taken out, so the east component needs no
                // division by st. Higher orders keep a factor st and vanish there.
                pp[n] = n == 1 ? pp[n - 1] : ct * pp[n - 1] - t.k[n][m] * pp[n - 2];
                bpp += ar * pp[n] * temp2;
            }
        }
    }
    bp = st == 0 ? bpp : bp * invSt;
    // Rotate to the geodetic frame.
    const double bx = -bt * ca - br * sa;  // north
    const double by = bp;                  // east
    if (bx == 0 || by == 0)
        return 0;
    // atan2 keeps the quadrant, giving -180 to 180: equal positive north and east components give
    // 45.
    return std::atan2(by, bx) * 180 / M_PI;
}

QString FindMagneticModelFile(const QString& dataFolder, const QString& programFolder)
{
    for (const QString& folder : {dataFolder, programFolder}) {
        // An empty folder would otherwise turn into "/WMM.cof", a file in the root directory.
        if (folder.isEmpty())
            continue;
        const QString file = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("WMM.cof");
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

namespace {
// File, Time and Size identify the file state Model was read from; the initial Size of -1 matches
// no file. Reported is separate from ReportedFor because a missing file has an empty key, the same
// as the initial value.
struct TModelCache {
    QMutex Lock;
    QString File;
    QDateTime Time;
    qint64 Size = -1;
    std::optional<TMagneticModel> Model;
    QString ReportedFor;  // the file (or "" for none) whose failure was reported
    bool Reported = false;
};
TModelCache& cache()
{
    static TModelCache c;
    return c;
}

QString dataFolder()
{
    const auto& h = StationHooks().DataFolder;
    return h ? h() : QString();
}

// The model of the found file, read again only when it changed.
TMagneticModel currentModel(QString& file)
{
    file = FindMagneticModelFile(dataFolder(), QCoreApplication::applicationDirPath());
    if (file.isEmpty())
        throw EZrException(kMissing);
    TModelCache& c = cache();
    QMutexLocker lock(&c.Lock);
    const QFileInfo info(file);
    if (!c.Model || c.File != file || c.Time != info.lastModified() || c.Size != info.size()) {
        // The old model is dropped and the new key stored before the file is read. If opening or
        // parsing throws, Model stays empty, so old coefficients are not served for a changed file
        // and the next call tries again.
        c.Model.reset();
        c.File = file;
        c.Time = info.lastModified();
        c.Size = info.size();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EZrException(kNotComputed);
        c.Model = ParseMagneticModel(f.readAll());
    }
    // Returns a copy made under the lock, so the caller can evaluate it after the lock is gone.
    return *c.Model;
}

int todayJdn()
{
    const QDate d = QDateTime::currentDateTimeUtc().date();
    return JulianDayNumber(d.year(), d.month(), d.day());
}
}  // namespace

double GetMagneticVariation(double altitudeKm, double latitude, double longitude)
{
    QString file;
    const TMagneticModel model = currentModel(file);
    const double d = MagneticDeclination(model, altitudeKm, latitude, longitude, todayJdn());
    if (!std::isfinite(d))
        throw EZrException(kNotComputed);
    return d;
}

bool MagneticVariationForFix(double altitudeKm, double latitude, double longitude, double& declination)
{
    QString file;
    try {
        const TMagneticModel model = currentModel(file);
        // Written before the finite test, so the caller may use declination only when the result
        // is true.
        declination = MagneticDeclination(model, altitudeKm, latitude, longitude, todayJdn());
        if (!std::isfinite(declination))
            throw EZrException(kNotComputed);
        QMutexLocker lock(&cache().Lock);
        // A success rearms the message: a later failure is shown even if it has the same key as
        // the last one.
        cache().Reported = false;
        return true;
    } catch (const std::exception& e) {
        TModelCache& c = cache();
        // file is empty here when none was found, because currentModel assigns it before it
        // throws. For a bad file the time and size are part of the key, so an edited file that
        // still fails is reported again.
        QString key = file.isEmpty() ? QString() : file + c.Time.toString(Qt::ISODateWithMs) + QString::number(c.Size);
        {
            // The lock covers only the check and the update of the flag; it is released before the
            // message is shown.
            QMutexLocker lock(&c.Lock);
            if (c.Reported && c.ReportedFor == key)
                return false;
            c.Reported = true;
            c.ReportedFor = key;
        }
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR, false);
        return false;
    }
}
