#pragma once
// Who held the engine mutex when the audio thread found it taken: a record
// of the outermost holder and a ring of refusals, written lock-free. Built
// in only with MV_LOCK_TRACE (cmake -DMV_LOCK_TRACE=ON); otherwise every
// call is empty. The ring is printed to stderr when the plug-in closes.
namespace MvPlug::LockTrace {

// The calling thread took (or let go of) a mutex it did not hold before.
void taken(const void* mutex, const char* file, unsigned line);
void released(const void* mutex);
// The calling thread starts waiting in a blocking lock.
void waiting(const void* mutex, const char* file, unsigned line);
// The audio thread found the mutex held or waited for.
void refused(const void* mutex, int waiters);
// The audio thread waited ns for a short step's hold (got it or not).
void audioWaited(long long ns);
void dump();

}  // namespace MvPlug::LockTrace
