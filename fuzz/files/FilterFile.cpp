// The filter window's saved filters (.fl files, shared between operators):
// the file loaded into the filter window as "Load filter" loads it (into a
// cleared window), then the window's filter applied as "Set filter" does
// (support/FuzzFilter.h, with its oracle), and the window's filter saved
// and loaded again as "Save filter" and "Load filter" do.
// Oracle: that of the filter applied; and a filter saved by the window
// loads back into a cleared window as the same filter.
#include "fuzz/support/FuzzFilter.h"
#include "qso/grid/FindForm.h"
#include "Utils/settings/ZrIniFile.h"

namespace {

// A filter's state in the form of its file.
QStringList FileForm(const TFindFilterState& state)
{
    TZrIniFile file;
    WriteFindFilterFile(state, file);
    QStringList out;
    for (int i = 0; i < file.Count(); ++i)
        out << file.Entry(i).FName + u'=' + file.Entry(i).FValue;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzLog& log = FuzzFilterLog();
    // Made once and kept to the end of the process, as the program's window.
    static TFindForm* const form = new TFindForm(*log.Module);
    const QString file = FuzzWriteFile(QStringLiteral("shared.fl"), FuzzBytes(data, size));
    form->ClearFormButtonClick();
    if (!form->LoadFilterFromFile(file))
        return 0;
    const TFindFilterState state = form->State();
    FuzzApplyFilter(state);

    const QString saved = FuzzInit() + QStringLiteral("fuzz/saved.fl");
    FUZZ_CHECK(form->SaveFilterToFile(saved));
    form->ClearFormButtonClick();
    FUZZ_CHECK(form->LoadFilterFromFile(saved));
    const QStringList a = FileForm(state), b = FileForm(form->State());
    FUZZ_CHECK_MSG(a == b, QStringLiteral("loaded: ") + a.join(u'|') + QStringLiteral("\n  saved and loaded again: ") + b.join(u'|'));
    return 0;
}
