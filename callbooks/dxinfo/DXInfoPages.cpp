/*
 * Turns the text of several web pages and one JSON answer into rows the DX information windows can
 * show, and builds the DX Summit request address. The HTML parsers look for literal markers and
 * move a position forward through the text, so they depend on the exact spelling of the page's
 * tags. Character references are decoded before the table cells are cut, while the non-breaking
 * space stays visible and is dealt with by each parser. The country mark goes from a text to its
 * leading call, then to a main prefix, then to the worked or confirmed state in the statistics.
 * Nothing here downloads or touches a window; the callers pass the page in and get values back.
 */
#include "DXInfoPages.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/net/HTTPSendThread.h"
#include "Utils/station/FndCall.h"
#include "callbooks/SearchInInternet.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {
// The text after `marker` up to the next "<", searched from `from` up to
// `end`; `from` moves behind the value. Empty and `from` kept without it.
QString dxinfoValueAfter(const QString& text, const QString& marker, qsizetype& from, qsizetype end)
{
    const qsizetype m = text.indexOf(marker, from);
    // A marker at or behind `end` belongs to a later row. It counts as missing, and `from` stays
    // where it was.
    if (m < 0 || m >= end)
        return {};
    const qsizetype start = m + marker.size();
    // A value without a closing "<" inside the range is cut at `end`, so it can't run into the
    // next row.
    qsizetype stop = text.indexOf(QLatin1Char('<'), start);
    if (stop < 0 || stop > end)
        stop = end;
    // `from` now stands on the "<" behind the value. A second call with the same marker therefore
    // finds the next cell, which is how a row's two date cells are told apart.
    from = stop;
    return text.mid(start, stop - start);
}

// At `pos` a link "<a href="...">": its address, and `pos` behind its ">".
QString dxinfoSkipLink(const QString& text, qsizetype& pos, qsizetype end)
{
    // Text that isn't a link leaves `pos` alone, so the caller reads a cell without a link from
    // its first character.
    if (!QStringView(text).mid(pos).startsWith(QLatin1String("<a href=")))
        return {};
    QString link;
    // Only a quoted address is returned. An unquoted one gives an empty link, but the tag is still
    // skipped so that the text behind it can be read.
    const QString href = QStringLiteral("<a href=\"");
    if (QStringView(text).mid(pos).startsWith(href)) {
        const qsizetype start = pos + href.size();
        const qsizetype quote = text.indexOf(QLatin1Char('"'), start);
        if (quote >= 0 && quote < end)
            link = text.mid(start, quote - start);
    }
    const qsizetype gt = text.indexOf(QLatin1Char('>'), pos);
    // When the tag doesn't close inside the row, `pos` goes to `end` and the text read after it is
    // empty.
    pos = gt < 0 || gt >= end ? end : gt + 1;
    return link;
}

// Works like the value search but without a marker: the caller already stands on the text, usually
// just behind a link.
QString dxinfoTextUpTo(const QString& text, qsizetype pos, qsizetype end)
{
    qsizetype stop = text.indexOf(QLatin1Char('<'), pos);
    if (stop < 0 || stop > end)
        stop = end;
    return text.mid(pos, stop - pos);
}

// Runs on a field that has already been cut and decoded once. A cell holding just a non-breaking
// space becomes empty, and the first "&amp;" still left, one that was encoded twice in the page,
// becomes "&".
void dxinfoCleanField(QString& field)
{
    if (field == QLatin1String("&nbsp;"))
        field.clear();
    const qsizetype amp = field.indexOf(QLatin1String("&amp;"));
    if (amp >= 0)
        field.replace(amp, 5, QStringLiteral("&"));
}
}  // namespace

QString DecodeWebCharacterReferences(const QString& text)
{
    // Only the five XML names and numeric references: "&nbsp;" and the
    // other names stay for the parsers to see. Text between references is
    // copied in runs.
    const qsizetype first = text.indexOf(QLatin1Char('&'));
    // Without an ampersand there is nothing to decode, and the text goes back without building a
    // copy.
    if (first < 0)
        return text;
    static const char* const kept[] = {"amp", "apos", "lt", "gt", "quot"};
    const QStringView all(text);
    QString r;
    r.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = first; i >= 0; i = text.indexOf(QLatin1Char('&'), i + 1)) {
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        // The first test covers a missing semicolon (-1) and an empty name. The second limits a
        // name to 11 characters, so a bare ampersand in running text isn't joined to a semicolon
        // far behind it.
        if (semi <= i + 1 || semi - i > 12)
            continue;
        const QStringView name = all.sliced(i + 1, semi - i - 1);
        bool take = name.startsWith(u'#');
        for (const char* k : kept)
            take = take || name == QLatin1String(k);
        if (!take)
            continue;
        const QString reference = all.sliced(i, semi - i + 1).toString();
        const QString decoded = DecodeHtmlEntities(reference);
        // A reference the decoder gives back unchanged isn't copied here; it stays part of the
        // pending run and is copied with it.
        if (decoded == reference)
            continue;
        // For "a&lt;b" the ampersand is at 1 and the semicolon at 4: "a" is copied, "<" is added
        // and `copied` becomes 5, so the last run is "b". The scan goes over the source and not
        // the result, so "&amp;lt;" gives "&lt;" and isn't decoded twice.
        r += all.sliced(copied, i - copied);
        r += decoded;
        copied = semi + 1;
        i = semi;
    }
    r += all.sliced(copied);
    return r;
}

// Takes the call from the start of the text, so a cell with words behind the call can be passed as
// it is. The country is looked up for the current UTC day, as a whole day number.
QString MainPrefixOfLeadingCall(const QString& text)
{
    const QString call = ExtractLeadingCall(text);
    if (call.isEmpty())
        return {};
    TCountryData data;
    GetCountryDataForCall(call, static_cast<int32_t>(QDateToDateTime(CallbookUTCNow().date())), data);
    return data.MainPref;
}

QString CfmOfCall(const QString& call) { return CfmOfMainPrefix(MainPrefixOfLeadingCall(call)); }

// Only an empty prefix gives an empty mark. With a prefix but no statistic loaded the answer is
// "New", the same as for a country without contacts.
QString CfmOfMainPrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return {};
    const TStatistic* statistic = CountryStatistic();
    switch (statistic ? statistic->AreaStatistic(prefix) : TAreaStatistic::asNew) {
    case TAreaStatistic::asCfm: return QStringLiteral("Cfm");
    case TAreaStatistic::asWkd: return QStringLiteral("Wkd");
    case TAreaStatistic::asNew: break;
    }
    return QStringLiteral("New");
}

// --- Announced DX operations ----------------------------------------------------------

QString ADXOTableText(const QString& page)
{
    // Decoding comes before the marker search, so the row parser gets text that is already decoded
    // and must not decode it again.
    const QString text = DecodeWebCharacterReferences(page);
    const qsizetype month = text.indexOf(QLatin1String("<tr align=\"center\"><td class=\"month\""));
    if (month < 0)
        return {};
    const qsizetype tr = text.indexOf(QLatin1String("</tr>"), month);
    // The 5 is the length of "</tr>": the result starts right behind the month row.
    return tr < 0 ? QString() : text.mid(tr + 5);
}

// Expects the text from ADXOTableText. Each row is cut out by its start marker and its end, and
// its cells are then looked up by class; a missing cell leaves its field empty.
QList<TADXORow> ParseADXORows(const QString& text)
{
    QList<TADXORow> rows;
    const QString rowStart = QStringLiteral("<tr class=\"adxoitem\"");
    qsizetype pos = text.indexOf(rowStart);
    while (pos >= 0) {
        pos += rowStart.size();
        // One row is its text up to its "</tr>": a missing cell never reads the next row's.
        qsizetype end = text.indexOf(QLatin1String("</tr>"), pos);
        if (end < 0)
            end = text.size();
        TADXORow r;
        // Both dates share one marker, so `p` must carry on from the first to the second: the
        // first cell is the begin, the next one the end. A row with one date cell gets an empty
        // end date.
        qsizetype p = pos;
        r.BeginDate = dxinfoValueAfter(text, QStringLiteral("<td class=\"date\">"), p, end);
        r.EndDate = dxinfoValueAfter(text, QStringLiteral("<td class=\"date\">"), p, end);
        // Going back to the row's start makes the lookup of the other cells independent of their
        // order in the row.
        p = pos;
        r.DXCCName = dxinfoValueAfter(text, QStringLiteral("<td class=\"cty\">"), p, end);
        const QString callMarker = QStringLiteral("<span class=\"call\">");
        const qsizetype call = text.indexOf(callMarker, pos);
        if (call >= 0 && call < end) {
            qsizetype c = call + callMarker.size();
            // The link must be skipped before the call is read, because the call is the text
            // behind the link's tag.
            r.Link = dxinfoSkipLink(text, c, end);
            r.DXCall = dxinfoTextUpTo(text, c, end);
        }
        p = pos;
        r.QSLVia = dxinfoValueAfter(text, QStringLiteral("<td class=\"qsl\">"), p, end);
        const QString repMarker = QStringLiteral("<td class=\"rep\">");
        const qsizetype rep = text.indexOf(repMarker, pos);
        if (rep >= 0 && rep < end) {
            qsizetype c = rep + repMarker.size();
            // The address of this link is dropped; the call only moves `c` to the name.
            dxinfoSkipLink(text, c, end);
            r.ReportedBy = dxinfoTextUpTo(text, c, end);
        }
        p = pos;
        r.Info = dxinfoValueAfter(text, QStringLiteral("<td class=\"info\">"), p, end);
        for (QString* f : {&r.BeginDate, &r.EndDate, &r.DXCCName, &r.DXCall, &r.Link, &r.QSLVia, &r.ReportedBy, &r.Info})
            dxinfoCleanField(*f);
        rows << r;
        // The search goes on from the row's end. For a last row without "</tr>" that is the end of
        // the text, so nothing is found and the loop stops.
        pos = text.indexOf(rowStart, end);
    }
    return rows;
}

// --- 425 DX News ---------------------------------------------------------------------------

bool ParseDX425Calendar(const QString& page, QList<TDX425Row>& rows, int* skipped)
{
    // Cleared before the markers are checked, so a false result comes with an empty list and a
    // count of 0.
    rows.clear();
    if (skipped)
        *skipped = 0;
    const QString header = QStringLiteral(
        "<b>Period</b></td><td width=80% align=center><b>Operation</b></td><td width=5% align=center><b>Bulletin</b></td></tr>");
    const qsizetype h = page.indexOf(header);
    if (h < 0)
        return false;
    const qsizetype footer = page.indexOf(QLatin1String("<!-- Footer -->"), h + header.size());
    if (footer < 0)
        return false;
    // Only the part between header and footer is decoded and parsed, which keeps the tables around
    // the calendar out of the rows.
    QString text = DecodeWebCharacterReferences(page.mid(h + header.size(), footer - h - header.size()));
    // A line break in a cell becomes a space, because line feeds are the separators between a
    // row's values from here on.
    text.replace(QLatin1String("<br>"), QLatin1String(" "));
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1String("</tr>"), pos);
        if (end < 0)
            break;
        QString row = text.mid(pos, end - pos).trimmed();
        pos = end + 5;
        // A row with cells "May", "<b>AB</b> team" and "1234" becomes the lines "May", "AB", "
        // team", "1234" and an empty one. The end of a cell and the end of bold text both split,
        // so the call and its description, which share a cell, get lines of their own.
        row.replace(QLatin1String("</td>"), QLatin1String("\n"));
        for (const char* gone : {"<tr>", "<td>", "<code>", "</code>", "<b>"})
            row.remove(QLatin1String(gone));
        row.replace(QLatin1String("</b>"), QLatin1String("\n"));
        row.remove(QLatin1String("<p>"));
        row.remove(QLatin1String("</p>"));
        row.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        const QStringList lines = row.split(QLatin1Char('\n'));
        bool number = false;
        // The bulletin number has to be on the fourth line. If the bold call is missing, the
        // values move up one line, the fourth is no number and the row is skipped.
        const int ref = lines.size() >= 4 ? lines[3].trimmed().toInt(&number) : 0;
        if (!number) {
            // A row left empty once its tags are gone isn't counted as skipped.
            if (skipped && !row.trimmed().isEmpty())
                ++*skipped;
            continue;
        }
        rows << TDX425Row{lines[0].trimmed(), lines[1].trimmed(), lines[2].trimmed(), ref};
    }
    return true;
}

QString DX425SearchResult(const QString& page)
{
    const qsizetype at = page.indexOf(QLatin1String("Search results for:"));
    return at < 0 ? QString() : page.mid(at);
}

// --- DX Summit -------------------------------------------------------------------------------

QString DXSummitURL(const QString& base, const TDXSummitQuery& q)
{
    // A template whose placeholders are filled one by one; the band and mode parts can also be
    // taken out whole.
    QString url = base + QStringLiteral(
                             "/api/v1/spots?include=%BAND%&include_modes=%MODE%&%CALL%&limit=%COUNT%&from_time=%START%&to_time=%END%");
    url.replace(QLatin1String("%CALL%"), (q.DE ? QStringLiteral("de_calls=") : QStringLiteral("dx_calls=")) + EncodeURLParam(q.Call));
    // An open start falls back to the end of 1995 and an open end to the current UTC day, so the
    // request has both limits in any case.
    const QDate from = q.From.isValid() ? q.From : QDate(1995, 12, 31);
    const QDate to = q.To.isValid() ? q.To : CallbookUTCNow().date();
    const qint64 start = QDateTime(from, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // 86399 seconds lead to 23:59:59 of the last day, so both days count in full. With 2 January
    // 1970 as both dates the range is 86400 to 172799.
    const qint64 stop = QDateTime(to, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + 86399;
    url.replace(QLatin1String("%START%"), QString::number(start));
    url.replace(QLatin1String("%END%"), QString::number(stop));
    // Each item is encoded by itself, and the commas are put in afterwards so that they stay
    // separators.
    const auto joined = [](const QStringList& items) {
        QStringList encoded;
        for (const QString& i : items)
            encoded << EncodeURLParam(i);
        return encoded.join(QLatin1Char(','));
    };
    // An empty choice removes the parameter together with its "&", so no band filter is sent
    // instead of an empty one. The modes work the same way.
    if (q.Bands.isEmpty())
        url.remove(QLatin1String("include=%BAND%&"));
    else
        url.replace(QLatin1String("%BAND%"), joined(q.Bands));
    if (q.Modes.isEmpty())
        url.remove(QLatin1String("include_modes=%MODE%&"));
    else
        url.replace(QLatin1String("%MODE%"), joined(q.Modes));
    url.replace(QLatin1String("%COUNT%"), EncodeURLParam(q.Count));
    return url;
}

bool ParseDXSummitSpots(const QByteArray& answer, QList<TDXSummitSpot>& spots)
{
    spots.clear();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    QJsonArray list;
    if (doc.isArray())
        list = doc.array();
    else if (doc.isObject())
        list.append(doc.object());
    else
        return false;
    for (const QJsonValue& v : list) {
        // An element that isn't an object is passed over, and the other spots are still read.
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        TDXSummitSpot s;
        s.Info = o.value(QLatin1String("info")).toString().trimmed();
        s.SpotterCall = o.value(QLatin1String("de_call")).toString().trimmed();
        s.DXCall = o.value(QLatin1String("dx_call")).toString().trimmed();
        const QJsonValue f = o.value(QLatin1String("frequency"));
        // The frequency is taken as a JSON number or as text. With any other type, or none,
        // HasFreq stays false, which tells a missing frequency from 0.
        if (f.isDouble()) {
            s.HasFreq = true;
            s.FreqKHz = f.toDouble();
        } else if (f.isString()) {
            s.HasFreq = true;
            s.FreqKHz = StrToFloatAnySeparator(f.toString().trimmed(), 0);
        }
        // "YYYY-MM-DDThh:mm:ss", read by position.
        const QString t = o.value(QLatin1String("time")).toString();
        if (t.size() >= 19) {
            // "01:02:03" in the time part gives 3723 seconds of the day. An impossible time leaves
            // -1, while the date is kept.
            s.Date = QDate(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
            const QTime time(t.mid(11, 2).toInt(), t.mid(14, 2).toInt(), t.mid(17, 2).toInt());
            if (time.isValid())
                s.SecondsOfDay = time.msecsSinceStartOfDay() / 1000;
        } else if (t.size() >= 10) {
            s.Date = QDate(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
        }
        spots << s;
    }
    return true;
}

// --- Velmor ----------------------------------------------------------------------------------

bool ParseVelmorPage(const QString& page, const QString& call, QList<TVelmorRow>& rows)
{
    rows.clear();
    // "#" holds the place of the call. The header must carry the same call as the request, spelled
    // alike, or the page counts as having no answer.
    QString header = QStringLiteral("<h1><span class=\"rosso\">#</span> Qsl info</h1>");
    header.replace(QLatin1Char('#'), call);
    qsizetype pos = page.indexOf(header);
    if (pos < 0)
        return false;
    pos += header.size();
    // The next cell after `pos`: false when there is none.
    const auto cell = [&page, &pos](const QString& marker, QString& value) {
        // `pos` moves only when the whole cell was found, so the cells are read in page order, one
        // call after another.
        const qsizetype m = page.indexOf(marker, pos);
        if (m < 0)
            return false;
        const qsizetype start = m + marker.size();
        const qsizetype end = page.indexOf(QLatin1String("</td>"), start);
        if (end < 0)
            return false;
        value = page.mid(start, end - start).remove(QLatin1String("&nbsp;"));
        pos = end + 5;
        return true;
    };
    for (;;) {
        TVelmorRow row;
        // A missing or empty manager cell ends the list. A page with the header but no manager
        // therefore gives true with no rows.
        if (!cell(QStringLiteral("<td height=25 class=\"rosso80b\">"), row.Manager) || row.Manager.isEmpty())
            break;
        const bool year = cell(QStringLiteral("<td height=25 class=\"blu80b\">"), row.Year);
        const bool by = year && cell(QStringLiteral("<td height=25 class=\"blu70b\">"), row.InfoBy);
        // The row is stored before the check, so a last row that lacks its year or source cell
        // still keeps its manager.
        rows << row;
        if (!by)
            break;
    }
    return true;
}

bool VelmorManagerInsertable(const QString& cell)
{
    return !cell.isEmpty() && cell != QLatin1String("NOT FOUND") && cell != VelmorNotFoundText();
}
