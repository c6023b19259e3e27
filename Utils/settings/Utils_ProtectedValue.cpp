/*
 * Passes protected settings through a replaceable decoder on reading and an encoder on writing.
 * Both are program-wide and guarded by one lock, and they must be installed before the first
 * protected value is read or written.
 */
#include "Utils_ProtectedValue.h"
#include "SecretStore.h"
#include "ZrIniFile.h"
#include <QMutex>

namespace {

QMutex& CoderLock()
{
    // Created on first use, so it exists even for a call made during static initialisation.
    static QMutex lock;
    return lock;
}

TProtectedValueDecoder& Decoder()
{
    static TProtectedValueDecoder decoder;
    return decoder;
}

TProtectedValueEncoder& Encoder()
{
    static TProtectedValueEncoder encoder;
    return encoder;
}

}  // namespace

void SetProtectedValueDecoder(TProtectedValueDecoder decoder)
{
    QMutexLocker lock(&CoderLock());
    Decoder() = std::move(decoder);
}

void SetProtectedValueEncoder(TProtectedValueEncoder encoder)
{
    QMutexLocker lock(&CoderLock());
    Encoder() = std::move(encoder);
}

QString ReadProtectedIniString(const TZrIniFile& file, const QString& section, const QString& ident)
{
    const QString stored = file.ReadString(section, ident, QString());
    // Copied under the lock but called after it is released, so a decoder may itself use these
    // functions without blocking.
    TProtectedValueDecoder decoder;
    {
        QMutexLocker lock(&CoderLock());
        decoder = Decoder();
    }
    // An empty entry never reaches the decoder.
    return decoder && !stored.isEmpty() ? decoder(stored) : stored;
}

void WriteProtectedIniString(TZrIniFile& file, const QString& section, const QString& ident, const QString& value)
{
    TProtectedValueEncoder encoder;
    {
        QMutexLocker lock(&CoderLock());
        encoder = Encoder();
    }
    if (!encoder) {
        file.WriteString(section, ident, value);
        return;
    }
    // The old entry is read before it is overwritten, because the encoder needs it.
    file.WriteString(section, ident, encoder(value, file.ReadString(section, ident, QString())));
}

bool IsProtectedIniValue(const QString& stored)
{
    return IsSecretReference(stored);
}
