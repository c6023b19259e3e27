// Zip backups handed to Dunmere: the archive opened and every entry
// restored into the chosen folder as Dunmere's "Restore" does with all
// entries ticked (the free space checked for all first, then one entry
// after another until one fails), then each entry restored on its own.
// (Dunmere's window is not linked: its class name is the main window's
// of Kavro3, which the replay links too.) The chosen folder holds links
// beforehand (to a folder and a file outside it, and a dangling one), as a
// data folder may; the free space is 1 MiB.
// Oracle: nothing is written outside the chosen folder, whatever names,
// links or sizes the archive holds: the folder beside it is as it was, the
// links are still the links they were, and no link was written through;
// an entry restored without error holds the bytes the archive gives for it.
#include "fuzz/support/FuzzSupport.h"
#include "restore/BackupArchive.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <zip.h>

namespace {

// Every path under `root` with what it is: a link and its target, a folder,
// or a file and its bytes. Links are not followed.
std::map<QString, QByteArray> Tree(const QString& root)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = path.mid(root.size());
        if (info.isSymLink())
            out[name] = "link " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            out[name] = "folder";
        else {
            QFile f(path);
            out[name] = f.open(QIODevice::ReadOnly) ? "file " + f.readAll() : QByteArray("unreadable");
        }
    }
    return out;
}

// The entry's bytes as the archive gives them; false when it cannot.
bool EntryBytes(const QString& archive, const QString& entry, QByteArray& bytes)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!z)
        return false;
    const zip_int64_t index = zip_name_locate(z, entry.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(z, zip_uint64_t(index), 0);
    bool ok = f != nullptr;
    bytes.clear();
    char buffer[65536];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(f, buffer, sizeof buffer)) > 0 && bytes.size() <= (1 << 20))
        bytes.append(buffer, qsizetype(n));
    ok = ok && n == 0;
    if (f)
        zip_fclose(f);
    zip_discard(z);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Three folders down: a name that climbs out of the chosen folder lands
    // in one that is watched.
    const QString dataFolder = FuzzInit(), base = dataFolder + QStringLiteral("restore/a/b/");
    static const bool freeSpace = [] {
        SetFreeSpaceQuery([](const QString&) { return int64_t(1) << 20; });
        return true;
    }();
    (void)freeSpace;
    const QString archive = dataFolder + QStringLiteral("fuzz/backup.zip");
    {
        QFile f(archive);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QDir(dataFolder + QStringLiteral("restore/")).removeRecursively();
    const QString chosen = base + QStringLiteral("Kavro/"), beside = base + QStringLiteral("Beside/");
    FUZZ_CHECK(QDir().mkpath(chosen + QStringLiteral("Log")) && QDir().mkpath(beside + QStringLiteral("Log")));
    {
        QFile victim(beside + QStringLiteral("Log/Main.kvr2"));
        FUZZ_CHECK(victim.open(QIODevice::WriteOnly) && victim.write("the other log") == 13);
    }
    FUZZ_CHECK(QFile::link(QStringLiteral("../Beside/Log"), chosen + QStringLiteral("LinkedLog")));
    FUZZ_CHECK(QFile::link(QStringLiteral("../../Beside/Log/Main.kvr2"), chosen + QStringLiteral("Log/Linked.kvr2")));
    FUZZ_CHECK(QFile::link(QStringLiteral("../Beside/Missing"), chosen + QStringLiteral("Dangling")));
    const std::map<QString, QByteArray> outside = Tree(beside);
    const QStringList levels = {dataFolder, dataFolder + QStringLiteral("fuzz/"), dataFolder + QStringLiteral("restore/"),
                                dataFolder + QStringLiteral("restore/a/")};
    std::vector<QStringList> listed;
    for (const QString& level : levels)
        listed.push_back(QDir(level).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    std::map<QString, QByteArray> links;
    for (const auto& [name, what] : Tree(chosen))
        if (what.startsWith("link "))
            links[name] = what;

    TBackupArchive backup;
    if (backup.Open(archive)) {
        QString error;
        if (backup.CheckFreeSpace(backup.Entries(), chosen, error))
            for (const QString& entry : backup.Entries())
                if (!backup.Extract(entry, chosen, error))
                    break;
    }
    // Each entry on its own, after a failing one too.
    if (backup.Open(archive))
        for (const QString& entry : backup.Entries()) {
            QString error;
            if (!backup.Extract(entry, chosen, error))
                continue;
            const QString target = TBackupArchive::TargetPath(entry, chosen);
            FUZZ_CHECK_MSG(!target.isEmpty() && QDir::cleanPath(target).startsWith(QDir::cleanPath(chosen) + u'/'), entry);
            const QFileInfo written(target);
            FUZZ_CHECK_MSG(!written.isSymLink(), entry);
            if (entry.endsWith(u'/') || entry.endsWith(u'\\'))
                continue;
            QByteArray expected;
            QFile f(target);
            FUZZ_CHECK_MSG(EntryBytes(archive, entry, expected) && f.open(QIODevice::ReadOnly) && f.readAll() == expected, entry);
        }

    FUZZ_CHECK(Tree(beside) == outside);
    const std::map<QString, QByteArray> after = Tree(chosen);
    for (const auto& [name, what] : links) {
        const auto it = after.find(name);
        // A link may be replaced by a restored file of its name, never written through.
        FUZZ_CHECK_MSG(it == after.end() || it->second == what || it->second.startsWith("file "), name);
    }
    for (const auto& [name, what] : after)
        FUZZ_CHECK_MSG(!what.startsWith("link ") || links.count(name), name);
    const QStringList top = QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK_MSG(top == (QStringList{QStringLiteral("Beside"), QStringLiteral("Kavro")}), top.join(u','));
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const QStringList now = QDir(levels[i]).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        FUZZ_CHECK_MSG(now == listed[size_t(i)], levels[i] + QStringLiteral(": ") + now.join(u','));
    }
    return 0;
}
