#pragma once
// Prepared effect instances for the owners' slots, so that a type change on
// the audio thread takes a ready instance instead of allocating one.
//
// take, giveBack and recreate never allocate or free and may run on the audio
// thread while restock or setSampleRate run on another; restock and
// setSampleRate themselves must not overlap each other.
#include <atomic>
#include <cstdint>
#include <memory>

#include "podo/fx/CIFX.h"

class CIFXPool {
  public:
    // Off the audio thread: at least perType ready instances of every type at
    // the owner's rate. slots is how many instances the owner holds at most.
    CIFXPool(CIFXVariant variant, float sampleRate, int slots, int perType = 1);
    ~CIFXPool();
    CIFXPool(const CIFXPool&) = delete;
    CIFXPool& operator=(const CIFXPool&) = delete;

    // A ready instance of the type (separators mapped), or null when none is
    // ready until the next restock.
    std::unique_ptr<CIFX> take(int type);
    // Takes fx back (fx becomes null); restock deletes or recycles it. False,
    // with fx kept by the caller, only when more came back than went out.
    bool giveBack(std::unique_ptr<CIFX>& fx);
    // Sets a slot to a fresh instance of the type: the instance it holds when
    // it is of that type already, renewed in place with its buffers cleared,
    // otherwise a ready one, the old one given back. False, with the slot
    // unchanged, when no instance of the type was ready.
    bool recreate(std::unique_ptr<CIFX>& slot, int type);

    // Off the audio thread: frees or recycles what came back and fills every
    // type's ready places at the present rate. False when memory ran out
    // (places stay empty; the owner reports it).
    bool restock();
    // Off the audio thread: the owner's new rate; ready instances are
    // prepared for it (the owner prepares the instances its slots hold).
    bool setSampleRate(float rate);

    float sampleRate() const { return rate_; }
    // Ready instances of a type now.
    int readyCount(int type) const;

  private:
    std::atomic<CIFX*>& place(int type, int k) { return ready_[type * perType_ + k]; }

    CIFXVariant variant_;
    float rate_;
    int perType_;
    int returnCapacity_;
    uint32_t nextSeed_ = 1;
    std::unique_ptr<std::atomic<CIFX*>[]> ready_;     // 34 types x perType
    std::unique_ptr<std::atomic<CIFX*>[]> returned_;  // returnCapacity_
};
