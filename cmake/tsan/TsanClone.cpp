// Linked into every program of the ThreadSanitizer build (KAVRO_TSAN) only.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory until it execs. ThreadSanitizer's clone()
// treats every clone as a fork: the child's half of its bookkeeping then
// runs on the parent thread's own state, and once the parent resumes that
// thread's interceptor count stands at -1, so from then on the tool no
// longer sees the thread lock or unlock anything and reports races on data
// its locks guard. Such clones go straight to the C library here; every
// other clone still goes through the tool.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>
#include <cstdarg>

namespace {
using TClone = int (*)(int (*)(void*), void*, int, void*, ...);

TClone LibcClone()
{
    static const TClone clone = [] {
        void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return libc ? reinterpret_cast<TClone>(dlsym(libc, "clone")) : nullptr;
    }();
    return clone;
}

TClone SanitizerClone()
{
    static const TClone clone = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    return clone;
}
}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    // The optional arguments, passed on as they came: the C library reads
    // only those the flags ask for.
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    const TClone target = (flags & vforkLike) == vforkLike && LibcClone() ? LibcClone() : SanitizerClone();
    return target(fn, stack, flags, arg, parentTid, tls, childTid);
}
