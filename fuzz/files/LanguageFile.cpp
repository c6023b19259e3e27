// Language files: read as the translation editor reads them (loaded, saved
// in the encoding they came in, loaded again) and as the program reads them
// (the sorted list, its look-ups, and a small window translated by it).
// Oracle: the second load gives the lines of the first, and every line's
// source is found by its name.
#include "fuzz/support/FuzzSupport.h"
#include "controls/Language.h"
#include "translate/LanguageEntries.h"
#include "Utils/core/Utils_Ansi.h"
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QWidget& SmallWindow()
{
    static QWidget* window = [] {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("TFuzzForm"));
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel(w);
        label->setObjectName(QStringLiteral("Label1"));
        auto* button = new QPushButton(w);
        button->setObjectName(QStringLiteral("Button1"));
        layout->addWidget(label);
        layout->addWidget(button);
        return w;
    }();
    return *window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = FuzzWriteFile(QStringLiteral("Fuzz.lng"), bytes);
    const QString saved = FuzzInit() + QStringLiteral("fuzz/Fuzz-saved.lng");

    TLanguageEntries entries;
    FUZZ_CHECK(entries.LoadFile(file));
    const QStringList first = entries.Lines();
    for (int i = 0; i < entries.Count(); ++i) {
        entries.Key(i);
        entries.Translation(i);
        entries.FindKeyPrefix(entries.Key(i).left(3));
    }
    FUZZ_CHECK(entries.SaveFile(saved));
    TLanguageEntries again;
    FUZZ_CHECK(again.LoadFile(saved));
    // Bytes that would read back as other text go out in UTF-8 with its mark.
    FUZZ_CHECK(again.Encoding() == entries.Encoding() || again.Encoding() == TTextEncoding::Utf8Bom);
    FUZZ_CHECK_MSG(again.Lines() == first,
                   QStringLiteral("first: %1\nagain: %2").arg(first.join(u'|'), again.Lines().join(u'|')));

    TLanguageList list;
    FUZZ_CHECK(list.AddFile(file));
    for (int i = 0; i < list.Count(); ++i) {
        const QString line = list.Lines()[i];
        const QString name = LanguageLineSource(line);
        if (name.isEmpty())
            continue;
        const int found = list.IndexOfName(name);
        FUZZ_CHECK_MSG(found >= 0 && list.NameAt(found).compare(name, Qt::CaseInsensitive) == 0, name);
        LookUpTranslation(list, name);
        LookUpTranslation(list, name + QStringLiteral(": x"));
    }

    // The window's texts become sources of the file, so that the walk
    // replaces them.
    QWidget& window = SmallWindow();
    const QStringList lines = list.Lines();
    window.findChild<QLabel*>(QStringLiteral("Label1"))->setText(lines.isEmpty() ? QString() : LanguageLineSource(lines.first()));
    window.findChild<QPushButton*>(QStringLiteral("Button1"))->setText(lines.isEmpty() ? QString() : LanguageLineSource(lines.last()));
    TranslateComponent(&window, file, true);
    RestoreOriginalTexts(&window);
    ClearTranslationState();
    return 0;
}
