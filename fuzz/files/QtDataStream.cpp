// Qt's binary data stream fields (Utils_QtDataStream), as the WSJT-X
// protocol and the log network carry them. The input's first byte says how
// many of the next bytes choose the readers; the rest is the datagram,
// read field after field with them.
// Oracle: a reader moves forward; a field that does not fit gives the
// empty value and a position past the end; a field that fits writes back
// to the bytes it was read from.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/core/ZrException.h"
#include "Utils/net/Utils_QtDataStream.h"
#include <cstring>

namespace {

// The bytes from..to of the datagram, or empty when they do not lie in it.
QByteArray Span(const QByteArray& b, qsizetype from, qsizetype to)
{
    return to <= b.size() ? b.mid(from, to - from) : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    if (size < 1)
        return 0;
    const size_t ops = std::min<size_t>(data[0] % 32, size - 1);
    const uint8_t* op = data + 1;
    const QByteArray datagram(reinterpret_cast<const char*>(data + 1 + ops), qsizetype(size - 1 - ops));
    qsizetype pos = 0;
    for (size_t i = 0; i < ops && pos <= datagram.size(); ++i) {
        const qsizetype from = pos;
        QByteArray written;
        bool fits = false;
        switch (op[i] % 9) {
        case 0: {
            uint8_t v = 1;
            pos = ReadQtUInt8(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            written = QByteArray(1, char(v));
            break;
        }
        case 1: {
            bool v = true;
            pos = ReadQtBool(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || !v);
            if (fits)
                FUZZ_CHECK(v == (datagram[from] != 0));
            fits = false;  // any non-zero byte is true: not written back alike
            break;
        }
        case 2: {
            int32_t v = 1;
            pos = ReadQtInt32(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            WriteQtInt32(written, v);
            break;
        }
        case 3: {
            uint32_t v = 1;
            pos = ReadQtUInt32(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            WriteQtUInt32(written, v);
            break;
        }
        case 4: {
            uint64_t v = 1;
            pos = ReadQtUInt64(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            WriteQtUInt64(written, v);
            break;
        }
        case 5: {
            int64_t v = 1;
            pos = ReadQtInt64(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            WriteQtUInt64(written, uint64_t(v));
            break;
        }
        case 6: {
            double v = 1;
            pos = ReadQtInt64(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            WriteQtUInt64(written, bits);
            break;
        }
        case 7: {
            QByteArray v("x");
            pos = ReadQtByteArray(datagram, pos, v);
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v.isEmpty());
            // Length 0 and the null length both read empty; the writer
            // writes an empty array as the null length.
            fits = fits && !v.isEmpty();
            WriteQtByteArray(written, v);
            break;
        }
        default: {
            TDateTime v = 1;
            try {
                pos = ReadQtDateTime(datagram, pos, v);
            } catch (const EZrException&) {
                return 0;  // no date of the years 1 to 9999: refused as it should be
            }
            fits = pos <= datagram.size();
            FUZZ_CHECK(fits || v == 0);
            fits = false;  // an offset or zone that follows is skipped
            break;
        }
        }
        FUZZ_CHECK(pos > from);
        if (fits)
            FUZZ_CHECK_MSG(written == Span(datagram, from, pos),
                           QString::fromLatin1(written.toHex() + " / " + Span(datagram, from, pos).toHex()));
    }
    return 0;
}
