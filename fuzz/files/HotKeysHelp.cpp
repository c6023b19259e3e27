// help.zr, the hot-keys help: the program folder's file loaded into the
// help window's memo as the window does when it is shown.
// Oracle: the memo shows the file's text (UTF-8) line by line, whatever
// line ends the file uses.
#include "fuzz/support/FuzzSupport.h"
#include "qso/entrytools/ViewListForm.h"
#include <QPlainTextEdit>

namespace {

// One line end for all: CR LF, CR, LF and the Unicode line and paragraph
// separators are where a plain text view breaks its lines.
QString Lines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar c : {QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        text.replace(c, u'\n');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray input = FuzzBytes(data, size);
    // Made once and kept to the end of the process, as the program's window.
    static THotKeysHelpForm* const form = [] {
        auto* f = new THotKeysHelpForm(nullptr, FuzzWriteFile(QStringLiteral("help.zr"), QByteArray()));
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        return f;
    }();
    FuzzWriteFile(QStringLiteral("help.zr"), input);
    FUZZ_CHECK(form->LoadHelp());
    const QString shown = Lines(form->HelpMemo->toPlainText());
    const QString expected = Lines(QString::fromUtf8(input));
    FUZZ_CHECK_MSG(shown == expected, QStringLiteral("%1 characters shown of %2").arg(shown.size()).arg(expected.size()));
    return 0;
}
