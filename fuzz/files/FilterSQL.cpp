// The filter window's custom SQL (typed, or read from a shared .fl filter
// file) against a real log. The input is the custom WHERE text, then
// optionally a line "--" and the row's GROUP BY fields, then optionally a
// line "--" and a digit for the dupe list's item. The filter is built,
// checked and tried as "Set filter" does, then the log view is opened on it.
// Oracle: nothing the filter runs reads another table than the log, writes,
// attaches or changes a setting of the connection; the trial keeps to its
// time bound; and the view's kept keys (with its in-memory groups) are the
// rows the plain SQL of the filter selects (support/FuzzFilter.h).
#include "fuzz/support/FuzzFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = FuzzSplit(FuzzBytes(data, size), QByteArrayLiteral("\n--\n"), 3);
    TFindFilterState state;
    TFindFrameState& row = state.Rows[0];
    row.Use = row.Custom = true;
    row.Where = QString::fromUtf8(parts[0]);
    if (parts.size() > 1)
        row.GroupBy = QString::fromUtf8(parts[1]).trimmed();
    if (parts.size() > 2 && !parts[2].isEmpty())
        state.DupesIndex = uint8_t(parts[2][0]) % DupesItemTexts().size();

    FuzzApplyFilter(state);
    return 0;
}
