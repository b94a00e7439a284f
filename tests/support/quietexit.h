#pragma once
// The leak check at exit stops every thread of the process and reads their stacks and
// thread-local blocks. A thread still on its way out at that moment crashes the checker
// ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error"): Qt 5 ends
// its helper threads detached (QThread::wait returns before the thread is gone) and TBB
// lets its workers go without waiting for them. The test mains call these so the check
// runs on a quiet process.

namespace qvtest {

// First thing in main: holds TBB's scheduler for endWorkerThreads() and registers the last
// wait for quiet threads at exit, after the library objects the tests created (Qt's
// D-Bus and pool threads among them) are destroyed.
void prepareQuietExit();

// After the tests: ends the threads of Qt's global pool and joins TBB's workers.
void endWorkerThreads();

// Waits (bounded) until every other thread of the process sleeps or has gone; names the
// busy ones on stderr when it gives up. True when quiet.
bool waitForQuietThreads();

} // namespace qvtest
