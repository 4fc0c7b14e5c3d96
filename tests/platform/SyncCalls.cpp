/*
 * Replaces fsync and fdatasync with definitions that count each call on the calling thread. Each
 * then passes the call to the next definition, found with dlsym(RTLD_NEXT).
 */
#include "tests/platform/SyncCalls.h"

#include <dlfcn.h>

namespace kelvara::test {
namespace {

// Thread-local, so calls from other threads never count.
thread_local int t_syncCalls = 0;

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

int SyncCallsOnThisThread() { return t_syncCalls; }

}  // namespace kelvara::test

extern "C" int fsync(int descriptor) {
    using Fsync = int (*)(int);
    // Resolved once, on the first call.
    static const Fsync next = kelvara::test::Next<Fsync>("fsync");
    ++kelvara::test::t_syncCalls;
    return next(descriptor);
}

extern "C" int fdatasync(int descriptor) {
    using Fdatasync = int (*)(int);
    static const Fdatasync next = kelvara::test::Next<Fdatasync>("fdatasync");
    ++kelvara::test::t_syncCalls;
    return next(descriptor);
}
