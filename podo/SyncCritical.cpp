/*
 * Polls the mutex up to spinCount_ times before it blocks.
 */
#include "podo/SyncCritical.h"

void podoSyncCritical::enter() {
    for (int i = 0; i < spinCount_; ++i)
        if (mutex_.try_lock()) return;
    mutex_.lock();
}
