#pragma once
// What all instances in the process share, behind one process-wide lock.
// The audio thread only try-locks it.
#include <mutex>

#include "tambrel/Tambrix.h"

namespace tambrix {

std::mutex& sharedLock();
extern MidiAssignEntry g_globalAssignments[kTambrixAssignEntries];
extern uint8_t g_configSettings;
extern TambrixSlotClipboard g_slotClipboard;

}  // namespace tambrix

enum {
    kDeferFutureFrame = 1,
    kDeferEarlyFrame,
    kDeferCreateFailed,
    kDeferNoReadyEffect,
    kDeferUpdateDisplay,
};

// Makes the process-wide display instances of every effect type; before any
// audio thread runs (the first construction calls it).
void tambrixDisplayEffectsReady();

void tambrixMarkConstructionFailed();
void tambrixClearConstructionFailed();
bool tambrixConstructionFailed();
