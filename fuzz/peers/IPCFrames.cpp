// The blocks of the channel between Kavro3 and the programs it drives, as
// the receiving end reads them: the input is 256-byte blocks written by the
// other end (text up to a NUL, byte 255 telling a piece of a longer text),
// each announced by the channel's message; the end reads and joins them and
// raises its read event.
// Oracle: every block read is marked taken; no text delivered is longer
// than the joined limit (1 MiB) allows; a text that is valid UTF-8 arrives
// as that text.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/net/IPCServerZr.h"
#include <QCoreApplication>
#include <cstring>
#include <unistd.h>

namespace {

class TReadEnd : public TIPCServerZr {
public:
    explicit TReadEnd(const QString& name) : TIPCServerZr(name) {}
    void Announce() { WindowProc(FReadMessage, 0, 0); }
};

TReadEnd& End()
{
    static TReadEnd* end = [] {
        auto* e = new TReadEnd(QStringLiteral("kavro-fuzz-ipc-%1").arg(::getpid()));
        return e;
    }();
    return *end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    TReadEnd& end = End();
    if (!end.FileRead())
        return 0;
    QStringList texts;
    end.OnReadEvent = [&texts](TIPCCustomZr*, const QString& text) { texts << text; };
    QByteArray pieces;
    for (size_t at = 0; at < size; at += IPC_BLOCK_SIZE) {
        uint8_t* block = end.FileRead();
        std::memset(block, 0, IPC_BLOCK_SIZE);
        std::memcpy(block, data + at, std::min<size_t>(IPC_BLOCK_SIZE, size - at));
        const qsizetype before = texts.size();
        end.Announce();
        FUZZ_CHECK(block[0] == 0 && block[IPC_BLOCK_SIZE - 1] == 0);
        if (texts.size() > before) {
            const QString& text = texts.last();
            FUZZ_CHECK(text.size() <= 1024 * 1024 + IPC_BLOCK_SIZE);
        }
    }
    // The last text's own block, when it is whole valid UTF-8 without a NUL.
    if (size > 0 && size <= size_t(IPC_BLOCK_SIZE - 1) && !texts.isEmpty()) {
        const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
        if (!text.contains('\0') && QString::fromUtf8(text).toUtf8() == text)
            FUZZ_CHECK_MSG(texts.last() == QString::fromUtf8(text), texts.last());
    }
    // A text left unfinished by this input is not joined to the next one's.
    end.OnReadEvent = [](TIPCCustomZr*, const QString&) {};
    std::memset(end.FileRead(), 0, IPC_BLOCK_SIZE);
    std::memcpy(end.FileRead(), "X", 1);
    end.Announce();
    end.OnReadEvent = nullptr;
    return 0;
}
