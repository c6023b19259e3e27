// The names of the channel between Kavro3 and a program it drives: the
// channel name made of the program's full path, and the files of the
// runtime folder its blocks and mutexes live in. The input is the path
// (UTF-8; a path holds no NUL).
// Oracle: every file name is one name in the runtime folder (no "/", not
// "." or "..", at most 255 bytes) and the same for the same path.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/net/IPCServerZr.h"
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArray bytes = FuzzBytes(data, size);
    if (bytes.contains('\0'))
        return 0;
    const QString channel = IPCChannelName(QString::fromUtf8(bytes));
    FUZZ_CHECK(!channel.contains(u'\\') && !channel.contains(u':'));
    for (const char* suffix : {".ZrReadMapFile", ".ZrWriteMapFile", ".ZrServerHandle", ".ZrMutexRead", ".ZrMutexWrite"}) {
        const QString object = channel + QLatin1String(suffix);
        const QString name = SafeObjectName(object);
        FUZZ_CHECK(name == SafeObjectName(object));
        for (const char* kind : {".map", ".lock"}) {
            const QString file = name + QLatin1String(kind);
            const QByteArray encoded = QFile::encodeName(file);
            FUZZ_CHECK_MSG(!file.contains(u'/') && file != QLatin1String(".") && file != QLatin1String("..") &&
                               encoded.size() <= 255 && !encoded.contains('\0'),
                           file);
        }
    }
    return 0;
}
