#include "Utils_ProtectedValue.h"
#include "ZrIniFile.h"
#include <QMutex>

namespace {

QMutex& DecoderLock()
{
    static QMutex lock;
    return lock;
}

TProtectedValueDecoder& Decoder()
{
    static TProtectedValueDecoder decoder;
    return decoder;
}

}  // namespace

void SetProtectedValueDecoder(TProtectedValueDecoder decoder)
{
    QMutexLocker lock(&DecoderLock());
    Decoder() = std::move(decoder);
}

QString ReadProtectedIniString(const TZrIniFile& file, const QString& section, const QString& ident)
{
    const QString stored = file.ReadString(section, ident, QString());
    TProtectedValueDecoder decoder;
    {
        QMutexLocker lock(&DecoderLock());
        decoder = Decoder();
    }
    return decoder && !stored.isEmpty() ? decoder(stored) : stored;
}
