#include "podo/fx/CIFXPool.h"

#include "podo/fx/CIFXTypes.h"

CIFXPool::CIFXPool(CIFXVariant variant, float sampleRate, int slots, int perType)
    : variant_(variant),
      rate_(sampleRate),
      perType_(perType < 1 ? 1 : perType),
      // While a restock runs beside the audio thread, what came back before
      // it is still queued when the instances it makes ready (recycled or
      // new) are taken and come back too: twice the held and three times the
      // ready instances bound what can be queued at once.
      returnCapacity_(2 * ((slots < 0 ? 0 : slots) + 3 * kCIFXTypeCount * perType_)),
      ready_(new std::atomic<CIFX*>[kCIFXTypeCount * perType_]),
      returned_(new std::atomic<CIFX*>[returnCapacity_]) {
    for (int i = 0; i < kCIFXTypeCount * perType_; ++i) ready_[i].store(nullptr);
    for (int i = 0; i < returnCapacity_; ++i) returned_[i].store(nullptr);
    restock();
}

CIFXPool::~CIFXPool() {
    for (int i = 0; i < kCIFXTypeCount * perType_; ++i) delete ready_[i].exchange(nullptr);
    for (int i = 0; i < returnCapacity_; ++i) delete returned_[i].exchange(nullptr);
}

std::unique_ptr<CIFX> CIFXPool::take(int type) {
    const int t = mapEffectType(type);
    for (int k = 0; k < perType_; ++k)
        if (CIFX* p = place(t, k).exchange(nullptr, std::memory_order_acq_rel))
            return std::unique_ptr<CIFX>(p);
    return nullptr;
}

bool CIFXPool::giveBack(std::unique_ptr<CIFX>& fx) {
    if (!fx) return true;
    for (int i = 0; i < returnCapacity_; ++i) {
        CIFX* expected = nullptr;
        if (returned_[i].compare_exchange_strong(expected, fx.get(), std::memory_order_acq_rel)) {
            (void)fx.release();
            return true;
        }
    }
    return false;
}

bool CIFXPool::recreate(std::unique_ptr<CIFX>& slot, int type) {
    const int t = mapEffectType(type);
    if (slot && slot->type() == t) {
        slot->renew();
        return true;
    }
    std::unique_ptr<CIFX> fresh = take(t);
    if (!fresh) return false;
    if (!giveBack(slot)) {
        // Cannot happen while the owner gives back only what it took; the
        // fresh instance goes back to its place rather than being freed here.
        for (int k = 0; k < perType_; ++k) {
            CIFX* expected = nullptr;
            if (place(t, k).compare_exchange_strong(expected, fresh.get())) {
                (void)fresh.release();
                break;
            }
        }
        return false;
    }
    slot = std::move(fresh);
    return true;
}

bool CIFXPool::restock() {
    bool ok = true;
    // Recycle what came back into empty places of its type; free the rest.
    for (int i = 0; i < returnCapacity_; ++i) {
        CIFX* p = returned_[i].exchange(nullptr, std::memory_order_acq_rel);
        if (!p) continue;
        bool kept = false;
        for (int k = 0; k < perType_ && !kept; ++k) {
            if (place(p->type(), k).load(std::memory_order_acquire)) continue;
            p->renew();
            if (p->sampleRate() != rate_ && !p->prepareForRate(rate_)) break;
            CIFX* expected = nullptr;
            kept = place(p->type(), k).compare_exchange_strong(expected, p, std::memory_order_acq_rel);
        }
        if (!kept) delete p;
    }
    for (int t = 0; t < kCIFXTypeCount; ++t) {
        if (mapEffectType(t) != t) continue;  // separators have no places of their own
        for (int k = 0; k < perType_; ++k) {
            if (place(t, k).load(std::memory_order_acquire)) continue;
            std::unique_ptr<CIFX> fx = createCIFX(t, variant_, rate_, nextSeed_++);
            if (!fx) {
                ok = false;
                continue;
            }
            CIFX* expected = nullptr;
            if (place(t, k).compare_exchange_strong(expected, fx.get(), std::memory_order_acq_rel))
                (void)fx.release();
        }
    }
    return ok;
}

bool CIFXPool::setSampleRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0.0f) return true;
    rate_ = rate < kCIFXMinRate ? kCIFXMinRate : rate > kCIFXMaxRate ? kCIFXMaxRate : rate;
    bool ok = true;
    for (int i = 0; i < kCIFXTypeCount * perType_; ++i) {
        CIFX* p = ready_[i].exchange(nullptr, std::memory_order_acq_rel);
        if (!p) continue;
        if (!p->prepareForRate(rate_)) {
            delete p;
            ok = false;
            continue;
        }
        CIFX* expected = nullptr;
        if (!ready_[i].compare_exchange_strong(expected, p, std::memory_order_acq_rel)) delete p;
    }
    return restock() && ok;
}

int CIFXPool::readyCount(int type) const {
    const int t = mapEffectType(type);
    int n = 0;
    for (int k = 0; k < perType_; ++k)
        if (ready_[t * perType_ + k].load(std::memory_order_acquire)) ++n;
    return n;
}
