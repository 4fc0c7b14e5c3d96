// Counts the calls that wait for the disk (fsync, fdatasync) made by the calling thread. The
// test binary's own definitions take the calls and pass them on to the C library.
#pragma once

namespace kelvara::test {

int SyncCallsOnThisThread();

}  // namespace kelvara::test
