/*
 * Reads NMEA sentences from a byte stream and keeps the latest position, time and fix state. Feed
 * collects one sentence up to its carriage return, Accepted checks it and splits it into the
 * shared field list A, and parseRMC, parseGGA or parseGSA turns those fields into stored values.
 * All three set fFixValid, so Accepted compares the state before and after parsing to decide which
 * callbacks to run. TGPS connects this to a serial port, passing received bytes to Feed and using
 * a timer to notice when sentences stop.
 */
#include "GPS.h"
#include "radio/drivers/ComPort.h"
#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <cmath>

namespace {
// "GPRMC", "GNRMC", ... -> "RMC" for the talkers read here.
QString sentenceKind(const QString& name)
{
    static const QStringList talkers = {"GP", "GN", "GL", "GA", "GB"};
    // Other names give an empty kind, which Accepted passes on to OnSentence without parsing.
    if (name.size() == 5 && talkers.contains(name.left(2)))
        return name.mid(2);
    return {};
}

bool toDouble(const QString& s, double& v)
{
    bool ok = false;
    // v is written even when the text is no number, so callers must look at the result. QLocale
    // also reads "inf" and "nan", which the finite test turns away.
    v = QLocale::c().toDouble(s.trimmed(), &ok);  // "." whatever the system's separator
    return ok && std::isfinite(v);
}

bool toInt(const QString& s, int& v)
{
    bool ok = false;
    v = s.trimmed().toInt(&ok);
    return ok;
}

// "4916.45" + "N" -> 49.274166...; false for anything else.
// A latitude (at most 90 degrees) or longitude (at most 180) as ddmm.mmm
// or dddmm.mmm with its hemisphere.
bool coordinate(const QString& value, const QString& hemisphere, double maxDegrees, double& out)
{
    // The two digits before the dot belong to the minutes and whatever precedes them is the
    // degrees: "12131.5" splits into 121 and 31.5, giving 121.525. Without a dot the end of the
    // text takes its place.
    const int dot = value.indexOf(u'.') < 0 ? value.size() : value.indexOf(u'.');
    if (dot < 2)
        return false;
    double degrees = 0, minutes = 0;
    if (!toDouble(value.left(dot - 2), degrees) || !toDouble(value.mid(dot - 2), minutes) || minutes >= 60)
        return false;
    out = degrees + minutes / 60;
    if (!(std::fabs(out) <= maxDegrees))
        return false;
    if (hemisphere == QLatin1String("S") || hemisphere == QLatin1String("W"))
        out = -out;
    else if (hemisphere != QLatin1String("N") && hemisphere != QLatin1String("E"))
        return false;
    return true;
}
}  // namespace

void TNmeaReader::Feed(const QByteArray& bytes)
{
    // Buffer and overflow flag live in the object, so a sentence may arrive split over several
    // calls.
    for (const char c : bytes) {
        // A "$" drops whatever was collected, which brings the reader back in step after a
        // sentence cut short.
        if (c == '$') {
            fMsgBuffer = QByteArray(1, '$');
            fOverflow = false;
        } else if (c == '\n') {
        } else if (c == '\r') {
            if (!fOverflow && !fMsgBuffer.isEmpty())
                Accepted(QString::fromLatin1(fMsgBuffer));
        } else if (!fOverflow) {
            if (fMsgBuffer.size() >= MaxSentence) {
                fOverflow = true;  // no sentence is that long: wait for the next "$"
                fMsgBuffer.clear();
            } else {
                fMsgBuffer.append(c);
            }
        }
    }
}

bool TNmeaReader::ChecksumOk(const QString& s)
{
    const int star = s.indexOf(u'*');
    if (star < 0)
        return false;
    int start = s.indexOf(u'$');
    if (start < 0)
        start = s.indexOf(u'!');
    if (start < 0 || start > star)
        return false;
    // XOR of the characters between the start sign and "*", compared as two upper-case hex digits:
    // "$AB*03" passes, since 0x41 ^ 0x42 = 0x03. Lower-case digits do not match.
    uint8_t sum = 0;
    for (int i = start + 1; i < star; ++i)
        sum ^= uint8_t(s[i].toLatin1());
    return s.mid(star + 1, 2) == QStringLiteral("%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper();
}

bool TNmeaReader::Accepted(const QString& sNmea)
{
    // Comes before the checksum test, so a damaged sentence also restarts the timer in TGPS.
    SentenceSeen();
    // Remembered before parsing, so that the callbacks below report changes and not every
    // sentence.
    const int prevProg = fFixProgIdx, prevQual = fFixQalIdx;
    const bool prevValid = fFixValid;
    bool result = false;
    QString kind;
    if (!ChecksumOk(sNmea)) {
        fError = QStringLiteral("Checksum failed");
    } else {
        fNmeaSen = sNmea;
        int start = sNmea.indexOf(u'$');
        if (start < 0)
            start = sNmea.indexOf(u'!');
        const QString body = sNmea.mid(start + 1, sNmea.indexOf(u'*') - start - 1);
        // Cut or padded to exactly 21 fields, so the parsers can index A without checking its
        // size; a field absent from a short sentence reads as empty.
        A = body.split(u',').mid(0, 21);
        while (A.size() < 21)
            A << QString();
        kind = sentenceKind(A[0]);
        if (kind == QLatin1String("RMC"))
            result = parseRMC();
        else if (kind == QLatin1String("GSA"))
            result = parseGSA();
        else if (kind == QLatin1String("GGA"))
            result = parseGGA();
        else
            result = true;
    }
    // Runs once when the fix goes from valid to invalid, whichever sentence caused it. A failed
    // checksum leaves fFixValid alone and so cannot cause it.
    if (prevValid && !fFixValid) {
        if (OnFixLoss)
            OnFixLoss(this);
        if (FixLossAlarm) {
            beep(750, 500);
            beep(1000, 700);
            beep(750, 500);
        }
    }
    if (!result) {
        if (OnError)
            OnError(this, fError);
        if (ErrorBeep)
            beep(0, 0);
    } else {
        if (OnSentence)
            OnSentence(this, A[0], A);
        // Only RMC triggers this, as it is the sentence that fills position, speed and course
        // together.
        if (kind == QLatin1String("RMC") && fFixValid && OnValidFix)
            OnValidFix(this, Latitude(), Longitude(), Speed(), fCOG);
    }
    // Tested apart from result, because parseGSA stores the new type before it has checked its
    // last fields. The range test keeps a number from the receiver from indexing outside texts.
    if (fFixProgIdx != prevProg && OnFixProgress) {
        static const char* texts[] = {"Fix not available", "2D Fix", "3D Fix"};
        OnFixProgress(this, fFixProgIdx >= 1 && fFixProgIdx <= 3 ? QString::fromLatin1(texts[fFixProgIdx - 1])
                                                                 : QStringLiteral("--"),
                      fFixProgIdx);
    }
    if (fFixQalIdx != prevQual && OnFixQuality) {
        QString text = QStringLiteral("--");
        // Numbers without a case, such as 4 and 5, are reported as "--".
        switch (fFixQalIdx) {
        case 0: text = QStringLiteral("Fix Not Valid"); break;
        case 1: text = QStringLiteral("GPS Fix (SPS)"); break;
        case 2: text = QStringLiteral("DGPS"); break;
        case 3: text = QStringLiteral("PPS Fix"); break;
        case 6: text = QStringLiteral("Estimated"); break;
        case 7: text = QStringLiteral("Manual Input"); break;
        case 8: text = QStringLiteral("Simulation Mode"); break;
        }
        OnFixQuality(this, text, fFixQalIdx);
    }
    return result;
}

bool TNmeaReader::parseRMC()
{
    // A status other than "A" is a well-formed sentence without a fix: it returns true and leaves
    // the last position and time in place.
    fFixValid = A[2] == QLatin1String("A");
    if (!fFixValid)
        return true;
    double lat = 0, lon = 0, sog = 0, cog = 0, var = 0;
    int hh = 0, mi = 0, dd = 0, mo = 0, yy = 0;
    double ss = 0;
    // Everything is read into locals and stored only after all checks pass, so a bad sentence
    // cannot leave a mix of old and new values. "123519.50" gives 12, 35 and 19.5, of which whole
    // seconds are kept. An empty course counts as 0, but an empty speed is an error.
    bool ok = A[1].size() >= 6 && toInt(A[1].left(2), hh) && toInt(A[1].mid(2, 2), mi) && toDouble(A[1].mid(4), ss) &&
              A[9].size() == 6 && toInt(A[9].left(2), dd) && toInt(A[9].mid(2, 2), mo) && toInt(A[9].mid(4, 2), yy) &&
              coordinate(A[3], A[4], 90, lat) && coordinate(A[5], A[6], 180, lon) && toDouble(A[7], sog) &&
              (A[8].isEmpty() || toDouble(A[8], cog));
    // The seconds range-checked as read: only then do they become an integer.
    ok = ok && ss >= 0 && ss < 60;
    // The two-digit year is counted from 2000. A date such as 30 February makes the result invalid
    // and rejects the sentence.
    const QDateTime time = ok ? QDateTime(QDate(2000 + yy, mo, dd), QTime(hh, mi, int(ss)), Qt::UTC) : QDateTime();
    ok = ok && time.isValid();
    const bool hasVar = !A[10].isEmpty();
    ok = ok && (!hasVar || toDouble(A[10], var));
    if (!ok) {
        fFixValid = false;
        fError = QStringLiteral("GPRMC is invalid");
        return false;
    }
    fDateTime = time;
    fLatInDeg = lat;
    fLonInDeg = lon;
    fSOG = sog;
    fCOG = cog;
    // West is stored as negative. Without a variation field the previous value stays.
    if (hasVar) {
        fMagVar = A[11] == QLatin1String("W") ? -var : var;
        fHasMagVar = true;
    }
    return true;
}

bool TNmeaReader::parseGGA()
{
    int quality = 0;
    if (!toInt(A[6], quality)) {
        fError = QStringLiteral("GPGGA is invalid");
        return false;
    }
    // Quality and validity are stored before the other fields are checked; if one of those is bad,
    // satellites and altitude keep their earlier values.
    fFixQalIdx = quality;
    fFixValid = quality != 0;
    if (!fFixValid)
        return true;
    int sats = 0;
    double alt = 0, geoid = 0, age = 0;
    int station = 0;
    bool ok = toInt(A[7], sats) && toDouble(A[9], alt);
    const bool hasGeoid = !A[11].isEmpty();
    ok = ok && (!hasGeoid || toDouble(A[11], geoid));
    // Counts as differential only when age and station are both present; one alone is ignored.
    const bool dgps = !A[13].isEmpty() && !A[14].isEmpty();
    ok = ok && (!dgps || (toDouble(A[13], age) && toInt(A[14], station)));
    if (!ok) {
        fError = QStringLiteral("GPGGA is invalid");
        return false;
    }
    fFixSatCount = sats;
    fAltitude = alt;
    fAltUnits = A[10].isEmpty() ? QChar(u'M') : A[10][0];
    // When the field is empty only this flag changes and the old fGeoidDelta remains, so the flag
    // must be consulted first.
    fHasGeoidDelta = hasGeoid;
    if (hasGeoid) {
        fGeoidDelta = geoid;
        fDeltaUnits = A[12].isEmpty() ? QChar(u'M') : A[12][0];
    }
    fIsDGPS = dgps;
    if (dgps) {
        fAgeDGPS = age;
        fStnDGPS = station;
    }
    return true;
}

bool TNmeaReader::parseGSA()
{
    fFixMode = A[1] == QLatin1String("A")   ? QStringLiteral("Automatic")
               : A[1] == QLatin1String("M") ? QStringLiteral("Manual")
                                            : QStringLiteral("Not defined");
    int type = 0;
    if (!toInt(A[2], type)) {
        fError = QStringLiteral("GPGSA is invalid");
        return false;
    }
    fFixProgIdx = type;
    fFixValid = type > 1;
    // Reset ahead of the return below, so a lost fix does not keep the satellites and dilution
    // values of the previous one.
    fFixPrnSet = 0;
    fPDOP = fHDOP = fVDOP = 99;
    if (!fFixValid)
        return true;
    // Twelve satellite fields, each setting the bit of its number: 5 sets 0x20. Empty fields fail
    // toInt and are skipped; numbers above 31 have no bit, and shifting 1u that far would be
    // undefined.
    for (int i = 3; i <= 14; ++i) {
        int prn = 0;
        if (toInt(A[i], prn) && prn >= 0 && prn <= 31)
            fFixPrnSet |= 1u << prn;
    }
    if (!toDouble(A[15], fPDOP) || !toDouble(A[16], fHDOP) || !toDouble(A[17], fVDOP)) {
        fError = QStringLiteral("GPGSA is invalid");
        return false;
    }
    return true;
}

double TNmeaReader::inUnits(double degrees) const
{
    switch (PosUnits) {
    case Min: return degrees * 60;
    case Sec: return degrees * 3600;
    case Rad: return degrees * M_PI / 180;
    case Deg: break;
    }
    return degrees;
}

double TNmeaReader::Speed() const
{
    // fSOG is in knots: 10 gives 18.52 km/h or 11.50779 mph.
    return Units == Statute ? fSOG * 1.150779 : Units == Metric ? fSOG * 1.852 : fSOG;
}

double TNmeaReader::Altitude() const
{
    return fAltUnits == u'M' && Units == Metric ? fAltitude : fAltitude * 3.2808;
}

QString TNmeaReader::positionText(double degrees, bool latitude) const
{
    if (!fFixValid)
        return QStringLiteral("--");
    // Calculated in seconds of arc, where 648000 is 180 degrees and 1296000 a full turn, so 190
    // degrees becomes -170.
    double v = degrees * 3600;
    if (v > 648000)
        v -= 1296000;
    const QString letter = latitude ? (v > 0 ? QStringLiteral("N") : QStringLiteral("S"))
                                    : (v > 0 ? QStringLiteral("E") : QStringLiteral("W"));
    // Rounding the total before splitting it lets a carry reach minutes and degrees, so 60 seconds
    // are never shown. 49.274166 degrees gives 177387 seconds, split into 49, 16 and 27.
    const int64_t s = std::llround(std::fabs(v));
    const int64_t deg = s / 3600, min = (s % 3600) / 60, sec = s % 60;
    switch (StrFormat) {
    case DDMMSS: return QString::asprintf("%s %lld %.2lld %.2lld", qPrintable(letter), (long long)deg, (long long)min, (long long)sec);
    case DDMMmm:
        // Turns seconds into hundredths of a minute: 27 gives 45, shown as 16.45. The largest, 59,
        // gives 98, so two digits are enough.
        return QString::asprintf("%s %lld %.2lld.%.2lld", qPrintable(letter), (long long)deg, (long long)min,
                                 (long long)std::llround(double(sec) * 1.667));
    case DDddd: return QString::asprintf("%s %.4f", qPrintable(letter), std::fabs(v) / 3600);
    }
    return {};
}

void TNmeaReader::beep(int hz, int ms)
{
    // Without a Tone callback the pitch and length are lost and the application's plain beep
    // sounds.
    if (Tone)
        Tone(hz, ms);
    else
        QApplication::beep();
}

// --- On the serial port -----------------------------------------------------------

const QList<int32_t>& GPSBaudRates()
{
    static const QList<int32_t> rates = {110,   300,   600,   1200,  2400,  4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return rates;
}

TGPS::TGPS() : CPort(std::make_unique<TComPort>(nullptr, true))
{
    CPort->OnFailure = ReportingHere();
}

// Closing the port also removes the read callback, which holds a pointer to this object.
TGPS::~TGPS() { DisconnectComPort(); }

bool TGPS::ConnectComPort(const QString& portName, int baudRate, int byteSize, int stopBits, int parity,
                          int controlDTR, int controlRTS)
{
    // The previous connection is closed even if the new settings are then refused.
    DisconnectComPort();
    int rate = -1;
    // Finds the enum value whose real rate equals baudRate; rate stays -1 when there is none.
    for (int i = br110; i <= br115200; ++i)
        if (BaudRateValue(TBaudRate(i)) == baudRate)
            rate = i;
    // 128000 and 256000 are in the dialog's list; the serial layer has no such rate.
    if (rate < 0 || byteSize < 5 || byteSize > 8 || stopBits < 0 || stopBits > 2 || parity < 0 || parity > 4 ||
        controlDTR < 0 || controlDTR > 2 || controlRTS < 0 || controlRTS > 3) {
        ReportFailure(TFailureKind::BadSetup, QStringLiteral("GPS: Error open COM port!"));
        return false;
    }
    CPort->SetPortName(portName);
    CPort->SetBaudRate(TBaudRate(rate));
    // Data bits 5..8 map to 0..3, while the other settings are cast as they are, which is why
    // their ranges are checked above.
    CPort->SetByteSize(TByteSize(byteSize - 5));
    CPort->SetStopbits(TStopbits(stopBits));
    CPort->SetParity(TParity(parity));
    CPort->SetControlDTR(TDTRFlowControl(controlDTR));
    CPort->SetControlRTS(TRTSFlowControl(controlRTS));
    // Set before Connect, so the first bytes received already have somewhere to go.
    CPort->OnReadByte = [this](uint32_t) { Feed(CPort->ReadAll()); };
    if (!CPort->Connect(true, 5000)) {
        ReportFailure(TFailureKind::CannotOpen, QStringLiteral("GPS: Error open COM port!"));
        return false;
    }
    // Each connection starts again at 5000 ms, so SetComTimeOut has a lasting effect only when
    // called after connecting.
    fTimeout = 5000;
    fTimer = std::make_unique<QTimer>();
    // Fires once per silence; the next sentence arms it again through SentenceSeen.
    fTimer->setSingleShot(true);
    QObject::connect(fTimer.get(), &QTimer::timeout, [this] {
        if (OnComLoss)
            OnComLoss(this);
    });
    fTimer->start(fTimeout);
    return true;
}

void TGPS::DisconnectComPort()
{
    if (!CPort->Connected())
        return;
    // The timer goes first, so a deliberate close is not followed by OnComLoss.
    fTimer.reset();
    CPort->OnReadByte = nullptr;
    CPort->Close();
}

bool TGPS::Connected() const { return CPort->Connected(); }

void TGPS::SendStr(const QString& s)
{
    // Text sent while the port is closed is dropped without a report.
    if (CPort->Connected())
        CPort->WriteString(s.toLatin1());
}

void TGPS::SetComTimeOut(int ms)
{
    fTimeout = ms;
    if (fTimer)
        fTimer->setInterval(ms);
}

QString TGPS::COMPort() const { return CPort->PortName(); }

void TGPS::SentenceSeen()
{
    // Starting a running timer begins its interval anew, so OnComLoss needs fTimeout ms without a
    // sentence. There is no timer until a port has been opened.
    if (fTimer)
        fTimer->start(fTimeout);
}
