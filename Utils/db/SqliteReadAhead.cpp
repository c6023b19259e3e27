/*
 * Wraps SQLite's default VFS so that small forward reads of a main database file fetch a larger
 * block, from which the reads after it are copied. SqliteReadAheadVfsName registers the layer, and
 * a connection must be opened under the name it returns. VfsOpen then pairs each file with the
 * real one, and FileRead decides between kept bytes, a read ahead and a plain read. Calls that may
 * change the file, or let another connection change it, drop the kept bytes before they are passed
 * on.
 */
#include "SqliteReadAhead.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sqlite3.h>

namespace {

// Set before the layer is registered, so the callbacks can use it without a check.
sqlite3_vfs* GRealVfs = nullptr;

// A file of the layer: the real file follows it in the same block.
struct TReadAheadFile {
    // Must stay the first member: SQLite holds a pointer to it, which Of casts back to the whole
    // block.
    sqlite3_file Base;
    sqlite3_file* Real;
    bool MainDb;
    unsigned char* Kept;  // SqliteReadAheadBytes, main database only
    sqlite3_int64 KeptOffset;
    int KeptBytes;              // 0: nothing kept
    sqlite3_int64 LastReadEnd;  // where the last read SQLite asked for ended, -1 at first
    TSqliteReadAheadCounts Counts;
};

TReadAheadFile* Of(sqlite3_file* f) { return reinterpret_cast<TReadAheadFile*>(f); }
sqlite3_file* RealOf(sqlite3_file* f) { return Of(f)->Real; }
// Only the length is cleared. The buffer stays for reuse, and LastReadEnd stays so that a walk is
// still recognised after a drop.
void Drop(sqlite3_file* f) { Of(f)->KeptBytes = 0; }

// The real file's block sits after ours, aligned for any member.
constexpr size_t RealFileOffset = (sizeof(TReadAheadFile) + 15) / 16 * 16;

// Frees the buffer but not the block, which belongs to SQLite and holds both files.
int FileClose(sqlite3_file* f)
{
    TReadAheadFile* p = Of(f);
    const int rc = p->Real->pMethods ? p->Real->pMethods->xClose(p->Real) : SQLITE_OK;
    sqlite3_free(p->Kept);
    p->Kept = nullptr;
    return rc;
}

int FileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset)
{
    TReadAheadFile* p = Of(f);
    sqlite3_file* real = p->Real;
    // Other files, a failed buffer allocation and large reads go straight through, without
    // touching the counts or LastReadEnd. The limit lets one full read ahead cover at least four
    // reads of the largest size.
    if (!p->Kept || amount <= 0 || amount > SqliteReadAheadBytes / 4)
        return real->pMethods->xRead(real, out, amount, offset);
    ++p->Counts.Reads;
    const sqlite3_int64 lastEnd = p->LastReadEnd;
    // Moved on for reads served from memory too, so the read that follows the last kept byte still
    // counts as forward.
    p->LastReadEnd = offset + amount;
    // The whole range must be kept; a partial overlap is not pieced together. With 8192 bytes kept
    // from 4096, a 4096-byte read at 8192 is a hit and one at 12288 is not.
    if (p->KeptBytes > 0 && offset >= p->KeptOffset && offset + amount <= p->KeptOffset + p->KeptBytes) {
        std::memcpy(out, p->Kept + (offset - p->KeptOffset), size_t(amount));
        ++p->Counts.FromKept;
        return SQLITE_OK;
    }
    // Forward from the read before and near it: a walk, read ahead.
    const bool forward = lastEnd >= 0 && offset >= lastEnd && offset - lastEnd < SqliteReadAheadBytes;
    // After a read that ended at 8192, one at 8192 or a little beyond is forward, while one at
    // 4096 is not and leaves the kept bytes in place.
    if (forward) {
        // Cleared first because the read overwrites the buffer, and a failed one may leave it
        // partly filled.
        p->KeptBytes = 0;
        int kept = SqliteReadAheadBytes;
        int rc = real->pMethods->xRead(real, p->Kept, kept, offset);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            // Near the end of the file: what of it there is, read again to
            // its end (only bytes of a read that got them all are kept).
            sqlite3_int64 size = 0;
            rc = real->pMethods->xFileSize(real, &size);
            // In a file of 40960 bytes, a read at 32768 leaves 8192 to keep, if the buffer holds
            // that much.
            kept = rc == SQLITE_OK && size > offset ? int(std::min<sqlite3_int64>(size - offset, kept)) : 0;
            rc = kept >= amount ? real->pMethods->xRead(real, p->Kept, kept, offset) : SQLITE_IOERR_SHORT_READ;
        }
        if (rc == SQLITE_OK) {
            ++p->Counts.AheadReads;
            p->KeptOffset = offset;
            p->KeptBytes = kept;
            std::memcpy(out, p->Kept, size_t(amount));
            return SQLITE_OK;
        }
        // A failure, or the page reaches past the end: the page alone, as
        // SQLite would read it.
    }
    return real->pMethods->xRead(real, out, amount, offset);
}

int FileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    // Dropped before the write, so even one that fails halfway cannot leave old bytes to be
    // served.
    Drop(f);
    return RealOf(f)->pMethods->xWrite(RealOf(f), data, amount, offset);
}
int FileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    Drop(f);
    return RealOf(f)->pMethods->xTruncate(RealOf(f), size);
}
int FileSync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
int FileLock(sqlite3_file* f, int lock)
{
    // Another connection may write the file between locks, so bytes kept under one lock state are
    // not carried into the next.
    Drop(f);
    return RealOf(f)->pMethods->xLock(RealOf(f), lock);
}
int FileUnlock(sqlite3_file* f, int lock)
{
    Drop(f);
    return RealOf(f)->pMethods->xUnlock(RealOf(f), lock);
}
int FileCheckReservedLock(sqlite3_file* f, int* out) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg)
{
    Drop(f);
    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
}
int FileSectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int FileDeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
int FileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    Drop(f);
    return RealOf(f)->pMethods->xShmMap(RealOf(f), region, size, extend, out);
}
int FileShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    // In WAL mode read transactions begin and end through these locks, and a checkpoint by another
    // connection can change the database file between them.
    Drop(f);
    return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
}
void FileShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int FileShmUnmap(sqlite3_file* f, int deleteFlag)
{
    Drop(f);
    return RealOf(f)->pMethods->xShmUnmap(RealOf(f), deleteFlag);
}

// Version 2 over a real file with shared memory: no memory-mapped reads,
// which would pass the kept bytes by. Version 1 over one without.
const sqlite3_io_methods GMethods = {
    2,          FileClose,   FileRead,       FileWrite,    FileTruncate, FileSync,
    FileSize,   FileLock,    FileUnlock,     FileCheckReservedLock,      FileControl,
    FileSectorSize,          FileDeviceCharacteristics,    FileShmMap,   FileShmLock,
    FileShmBarrier,          FileShmUnmap,   nullptr,      nullptr,
};
// At version 1 SQLite does not look at the shared memory members, so the nulls are not called.
const sqlite3_io_methods GMethodsNoShm = {
    1,          FileClose,   FileRead,       FileWrite,    FileTruncate, FileSync,
    FileSize,   FileLock,    FileUnlock,     FileCheckReservedLock,      FileControl,
    FileSectorSize,          FileDeviceCharacteristics,    nullptr,      nullptr,
    nullptr,    nullptr,     nullptr,        nullptr,
};

int VfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    // The block is SQLite's, not yet an object: made one in place (nothing
    // of it needs destroying).
    TReadAheadFile* p = new (f) TReadAheadFile{};
    p->Real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + RealFileOffset);
    // Zeroed so that pMethods is null unless the real xOpen sets it, which the failure path tests.
    std::memset(p->Real, 0, size_t(GRealVfs->szOsFile));
    p->LastReadEnd = -1;
    const int rc = GRealVfs->xOpen(GRealVfs, name, p->Real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A failed xOpen may still have set the methods, and the real file then needs closing.
        if (p->Real->pMethods)
            p->Real->pMethods->xClose(p->Real);
        // Null methods tell SQLite that there is nothing to close.
        p->Base.pMethods = nullptr;
        return rc;
    }
    // Journals, the WAL and temporary files get no buffer, so their reads pass straight through.
    p->MainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (p->MainDb)
        p->Kept = static_cast<unsigned char*>(sqlite3_malloc(SqliteReadAheadBytes));  // none: plain reads
    p->Base.pMethods = p->Real->pMethods->iVersion >= 2 && p->Real->pMethods->xShmMap ? &GMethods : &GMethodsNoShm;
    return SQLITE_OK;
}

// The rest of the layer is the real one's.
int VfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return GRealVfs->xDelete(GRealVfs, name, syncDir); }
// The real VFS gets itself as first argument, since it may read its own data through that pointer.
int VfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return GRealVfs->xAccess(GRealVfs, name, flags, out); }
int VfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return GRealVfs->xFullPathname(GRealVfs, name, n, out); }
void* VfsDlOpen(sqlite3_vfs*, const char* name) { return GRealVfs->xDlOpen(GRealVfs, name); }
void VfsDlError(sqlite3_vfs*, int n, char* out) { GRealVfs->xDlError(GRealVfs, n, out); }
void (*VfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return GRealVfs->xDlSym(GRealVfs, handle, symbol); }
void VfsDlClose(sqlite3_vfs*, void* handle) { GRealVfs->xDlClose(GRealVfs, handle); }
int VfsRandomness(sqlite3_vfs*, int n, char* out) { return GRealVfs->xRandomness(GRealVfs, n, out); }
int VfsSleep(sqlite3_vfs*, int microseconds) { return GRealVfs->xSleep(GRealVfs, microseconds); }
int VfsCurrentTime(sqlite3_vfs*, double* out) { return GRealVfs->xCurrentTime(GRealVfs, out); }
int VfsGetLastError(sqlite3_vfs*, int n, char* out) { return GRealVfs->xGetLastError ? GRealVfs->xGetLastError(GRealVfs, n, out) : 0; }
int VfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    if (GRealVfs->iVersion >= 2 && GRealVfs->xCurrentTimeInt64)
        return GRealVfs->xCurrentTimeInt64(GRealVfs, out);
    // Days to milliseconds: 2440587.5, the Julian day of 1 January 1970, gives 210866760000000.
    double days = 0;
    const int rc = GRealVfs->xCurrentTime(GRealVfs, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

// Static because SQLite keeps the pointer after registration.
sqlite3_vfs GVfs;
constexpr const char* VfsName = "kavro-readahead";

}  // namespace

const char* SqliteReadAheadVfsName()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GRealVfs = sqlite3_vfs_find(nullptr);
        std::memset(&GVfs, 0, sizeof GVfs);
        GVfs.iVersion = 2;
        // SQLite allocates this many bytes per file, enough for our part, its padding and the real
        // file. Were our part 72 bytes, the real file would start at 80.
        GVfs.szOsFile = int(RealFileOffset) + GRealVfs->szOsFile;
        GVfs.mxPathname = GRealVfs->mxPathname;
        GVfs.zName = VfsName;
        GVfs.xOpen = VfsOpen;
        GVfs.xDelete = VfsDelete;
        GVfs.xAccess = VfsAccess;
        GVfs.xFullPathname = VfsFullPathname;
        GVfs.xDlOpen = VfsDlOpen;
        GVfs.xDlError = VfsDlError;
        GVfs.xDlSym = VfsDlSym;
        GVfs.xDlClose = VfsDlClose;
        GVfs.xRandomness = VfsRandomness;
        GVfs.xSleep = VfsSleep;
        GVfs.xCurrentTime = VfsCurrentTime;
        GVfs.xGetLastError = VfsGetLastError;
        GVfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
        // The 0 keeps the default VFS as it was; only connections that name this layer use it.
        sqlite3_vfs_register(&GVfs, 0);
    });
    return VfsName;
}

bool SqliteReadAheadCountsOf(sqlite3* db, TSqliteReadAheadCounts& counts)
{
    sqlite3_file* f = nullptr;
    // Comparing the method tables proves the file is one of this layer's before Of casts it. On
    // false, counts is left unchanged.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        (f->pMethods != &GMethods && f->pMethods != &GMethodsNoShm))
        return false;
    counts = Of(f)->Counts;
    return true;
}
