// The DX information pages' parsers on generated pages of 20,000 and
// 40,000 rows: announced DX operations, the 425 DX News calendar, Velmor's
// managers, DX Summit's JSON and the Club Log QSO table. Each page should
// take at most 100 ms at 20,000 rows, and twice the rows at most 2.2 times
// as long (the parsers walk positions; none cuts the rest of the page).
#include "callbooks/Clublog.h"
#include "callbooks/dxinfo/DXInfoPages.h"
#include <benchmark/benchmark.h>

namespace {

// The row number goes into both the link and the call, so row 7 carries 3B8X7 twice. The QSL cell
// is escaped twice and needs two decodings to become a plain ampersand, the info cell only one.
QString adxoPage(int rows)
{
    QString page = QStringLiteral("<table><tr align=\"center\"><td class=\"month\" colspan=\"6\">January</td></tr>\n");
    for (int i = 0; i < rows; ++i)
        page += QStringLiteral("<tr class=\"adxoitem\"><td class=\"date\">2026 Jan01</td><td class=\"date\">2026 Jan20</td>"
                               "<td class=\"cty\">Mauritius</td><td><span class=\"call\"><a href=\"https://example.org/%1\">3B8X%1</a>"
                               "</span></td><td class=\"qsl\">F4ABC &amp;amp; LoTW</td><td class=\"rep\">DL1ABC</td>"
                               "<td class=\"info\">CW &amp; SSB</td></tr>\n")
                    .arg(i);
    return page + QStringLiteral("</table>");
}

QString calendarPage(int rows)
{
    // This heading is never passed through arg, which is applied to each row's text alone, so its
    // percent signs stay as they are.
    QString page = QStringLiteral("<table><tr><td><b>Period</b></td><td width=80% align=center><b>Operation</b></td>"
                                  "<td width=5% align=center><b>Bulletin</b></td></tr>\n");
    for (int i = 0; i < rows; ++i)
        page += QStringLiteral("<tr><td>Jan 01-Jan 20</td><td><b>3B8X%1</b>Mauritius by F4ABC<br>QSL via F4ABC</td><td>%1</td></tr>\n")
                    .arg(i);
    return page + QStringLiteral("</table><!-- Footer -->");
}

QString velmorPage(int rows)
{
    // The call in the heading is the one the benchmark hands to ParseVelmorPage; change both
    // together.
    QString page = QStringLiteral("<h1><span class=\"rosso\">3B8XYZ</span> Qsl info</h1><table>");
    for (int i = 0; i < rows; ++i)
        page += QStringLiteral("<tr><td height=25 class=\"rosso80b\">F4A%1&nbsp;</td><td height=25 class=\"blu80b\">2026</td>"
                               "<td height=25 class=\"blu70b\">DL1ABC</td></tr>\n")
                    .arg(i);
    return page + QStringLiteral("</table>");
}

QByteArray summitAnswer(int rows)
{
    QByteArray a = "[";
    // The comma goes before each object but the first, which keeps the array valid JSON, and zero
    // rows give "[]".
    for (int i = 0; i < rows; ++i)
        a += (i ? "," : "") + QByteArray("{\"de_call\":\"DL1ABC\",\"dx_call\":\"3B8X") + QByteArray::number(i) +
             "\",\"frequency\":14025.5,\"info\":\"CW up 2\",\"time\":\"2026-01-02T12:34:56\"}";
    return a + "]";
}

QString clublogPage(int rows)
{
    // Two band columns are declared, so each row below carries a label and two status cells, one
    // in bold and one plain.
    QString page = QStringLiteral("<form></form><table><tr><th>Band</th><th>160</th><th>80</th></tr>");
    for (int i = 0; i < rows; ++i)
        page += QStringLiteral("<tr><td>CW%1</td><td><b>Confirmed</b></td><td>Worked</td></tr>").arg(i);
    return page + QStringLiteral("</table>");
}

void BM_ADXOPage(benchmark::State& state)
{
    // The page is built before the loop, so generating it is not timed.
    const QString page = adxoPage(int(state.range(0)));
    qsizetype n = 0;
    for (auto _ : state)
        n = ParseADXORows(ADXOTableText(page)).size();
    state.counters["rows"] = double(n);
}
// The two sizes are there to be compared: 40 ms at 20,000 rows would allow at most 88 ms at
// 40,000.
BENCHMARK(BM_ADXOPage)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DX425Calendar(benchmark::State& state)
{
    const QString page = calendarPage(int(state.range(0)));
    QList<TDX425Row> rows;
    for (auto _ : state)
        ParseDX425Calendar(page, rows);
    // The same list is passed on each iteration, so this equals the page's row count only if every
    // call replaces the earlier content and no row is lost.
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_DX425Calendar)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_VelmorPage(benchmark::State& state)
{
    // Character references are decoded ahead of the loop, so the parser receives the text without
    // &nbsp; and the decoding is not timed.
    const QString page = DecodeWebCharacterReferences(velmorPage(int(state.range(0))));
    QList<TVelmorRow> rows;
    for (auto _ : state)
        ParseVelmorPage(page, QStringLiteral("3B8XYZ"), rows);
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_VelmorPage)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DXSummitAnswer(benchmark::State& state)
{
    const QByteArray answer = summitAnswer(int(state.range(0)));
    QList<TDXSummitSpot> spots;
    for (auto _ : state)
        ParseDXSummitSpots(answer, spots);
    state.counters["rows"] = double(spots.size());
}
BENCHMARK(BM_DXSummitAnswer)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ClublogPage(benchmark::State& state)
{
    const QString page = clublogPage(int(state.range(0)));
    qsizetype n = 0;
    for (auto _ : state)
        n = ParseClublogPage(page, QStringLiteral("https://clublog.org/charts/")).Rows.size();
    // Shows that the parser really took the rows: 20,000 are expected for the smaller page, and a
    // lower figure would make the time meaningless.
    state.counters["rows"] = double(n);
}
BENCHMARK(BM_ClublogPage)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

// This main creates no Qt application object, so whatever is benchmarked here must work without an
// event loop.
BENCHMARK_MAIN();
