/*
 * Converts between QString and bytes, in the process's current code page or in a Unicode encoding.
 * The current codec, its name and its ASCII flag are shared state under gCodecLock, and
 * conversions fetch the codec through codec(). Whole texts are decoded by their byte order mark
 * first, then as UTF-8 where the function allows it, and by the code page last.
 */
#include "Utils_Ansi.h"
#include <algorithm>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QTextCodec>
#include <cstring>

namespace {
QMutex gCodecLock;
QTextCodec* gCodec = nullptr;
QByteArray gCodecName = "windows-1251";

bool gAsciiTransparent = false;  // bytes 0-127 are the characters 0-127 both ways

bool IsAsciiTransparent(QTextCodec* c)
{
    // Tries all 128 values in both directions. A two-byte encoding such as UTF-16 fails here, so
    // its text can't take the ASCII shortcut.
    QByteArray ascii(128, '\0');
    for (int i = 0; i < 128; ++i)
        ascii[i] = char(i);
    return c && c->toUnicode(ascii) == QString::fromLatin1(ascii) && c->fromUnicode(QString::fromLatin1(ascii)) == ascii;
}

QTextCodec* codec(bool* asciiTransparent = nullptr)
{
    QMutexLocker lock(&gCodecLock);
    if (!gCodec) {
        // Looked up on first use; an unknown name leaves gCodec null, and the next call tries
        // again.
        gCodec = QTextCodec::codecForName(gCodecName);
        gAsciiTransparent = IsAsciiTransparent(gCodec);
    }
    // Copied under the same lock as the pointer, so the flag belongs to the codec returned even if
    // SetAnsiCodePage runs right after.
    if (asciiTransparent)
        *asciiTransparent = gAsciiTransparent;
    return gCodec;
}

// The cast in the test matters where char is signed: byte 0xC0 would be negative and pass as
// ASCII.
bool IsAscii(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

bool IsAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
}

void SetAnsiCodePage(const QByteArray& codecName)
{
    QTextCodec* c = QTextCodec::codecForName(codecName);
    // An unknown name leaves the current code page as it was.
    if (!c)
        return;
    const bool transparent = IsAsciiTransparent(c);
    QMutexLocker lock(&gCodecLock);
    gCodec = c;
    gCodecName = codecName;
    gAsciiTransparent = transparent;
}

QByteArray AnsiCodePage()
{
    QMutexLocker lock(&gCodecLock);
    return gCodecName;
}

// Plain ASCII, the bulk of cluster text and calls, skips the codec, which
// costs a converter per call.
QString AnsiToString(const QByteArray& bytes)
{
    bool transparent = false;
    QTextCodec* c = codec(&transparent);
    // Without a codec each byte becomes the character of the same number, so 0xC0 gives U+00C0.
    if (!c || (transparent && IsAscii(bytes.constData(), bytes.size())))
        return QString::fromLatin1(bytes);
    return c->toUnicode(bytes);
}

QString AnsiToString(const char* bytes, int length)
{
    // The text ends at the first NUL or at length: 8 bytes holding "ab" and then NULs give "ab".
    // length must not be negative.
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(length));
    int n = nul ? static_cast<int>(static_cast<const char*>(nul) - bytes) : length;
    return AnsiToString(QByteArray(bytes, n));
}

QByteArray StringToAnsi(const QString& text)
{
    bool transparent = false;
    QTextCodec* c = codec(&transparent);
    if (!c || (transparent && IsAscii(text)))
        return text.toLatin1();
    return c->fromUnicode(text);
}

bool AnsiCanHold(const QString& text)
{
    if (IsAscii(text))
        return true;
    // With no codec only ASCII text counts as holdable.
    QTextCodec* c = codec();
    return c && c->canEncode(text);
}

QString DecodeTextBytes(const QByteArray& bytes, TTextEncoding* found)
{
    auto set = [&](TTextEncoding e) { if (found) *found = e; };
    // Past the file's own mark a U+FEFF is text (Qt's plain decoders would
    // drop it as a second mark).
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        set(TTextEncoding::Utf8Bom);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(bytes).sliced(3));
    }
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        set(TTextEncoding::Utf16LE);
        QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        // Halving and doubling drops an odd last byte: of 7 bytes, 2 are the mark and 4 of the
        // other 5 are decoded.
        return utf16(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) / 2 * 2));
    }
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
        set(TTextEncoding::Utf16BE);
        QString s;
        s.resize((bytes.size() - 2) / 2);
        // The high byte comes first: 0x04 0x10 gives U+0410.
        for (int i = 0; i < s.size(); ++i)
            s[i] = QChar(static_cast<char16_t>((static_cast<uint8_t>(bytes[2 + 2 * i]) << 8) | static_cast<uint8_t>(bytes[3 + 2 * i])));
        return s;
    }
    set(TTextEncoding::Ansi);
    return AnsiToString(bytes);
}

QString DecodeTextBytesOrUtf8(const QByteArray& bytes, TTextEncoding* found)
{
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // ASCII reads the same either way, so it goes on to DecodeTextBytes and is reported as Ansi,
    // not Utf8.
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (!marked && !ascii) {
        // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
        // call. Code page bytes such as 0xCF 0xF0 are malformed UTF-8 and fall through.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            if (found)
                *found = TTextEncoding::Utf8;
            return text;
        }
    }
    return DecodeTextBytes(bytes, found);
}

QByteArray EncodeTextBytes(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return text.toUtf8();
    case TTextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TTextEncoding::Utf16LE: {
        QByteArray out("\xFF\xFE", 2);
        // Works on 16-bit units, so a surrogate pair goes out as two units in order; U+0410 is
        // written 0x10 0x04.
        for (QChar ch : text) {
            out.append(static_cast<char>(ch.unicode() & 0xFF));
            out.append(static_cast<char>(ch.unicode() >> 8));
        }
        return out;
    }
    case TTextEncoding::Utf16BE: {
        QByteArray out("\xFE\xFF", 2);
        for (QChar ch : text) {
            out.append(static_cast<char>(ch.unicode() >> 8));
            out.append(static_cast<char>(ch.unicode() & 0xFF));
        }
        return out;
    }
    case TTextEncoding::Ansi:
        break;
    }
    // No mark is written for the code page, so a reader can't tell it from the bytes alone.
    return StringToAnsi(text);
}

QString Utf8OrAnsiToString(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One malformed sequence sends the whole text to the code page; the two are never mixed.
    if (!utf8.hasError())
        return text;
    return AnsiToString(bytes);
}
