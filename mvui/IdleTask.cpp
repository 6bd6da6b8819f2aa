/*
 * Drives the registered tasks from a single timer that exists while there is work. Adding the
 * first task creates the shared updater and with it the timer; removing the last one releases
 * both. Tasks are held as bare pointers, so each must be removed before it is destroyed.
 */
#include "mvui/IdleTask.h"

#include <algorithm>

namespace MvUi {

namespace {
MvLib::SharedRef<IdleTask::Updater> s_shared;
}

IdleTask::Updater* IdleTask::Updater::shared() {
    return s_shared.get();
}

IdleTask::Updater& IdleTask::Updater::sharedOrCreate() {
    if (!s_shared) s_shared = MvLib::makeRef<Updater>();
    return *s_shared;
}

void IdleTask::Updater::releaseShared() {
    s_shared = nullptr;
}

IdleTask::Updater::Updater() : platform_(&Sys::Win::Platform::get()) {
    // Integer division makes the interval 33 ms.
    timer_ = platform_->startTimer(1000 / kTicksPerSecond, [this] { tick(); });
}

IdleTask::Updater::~Updater() {
    platform_->stopTimer(timer_);
}

void IdleTask::Updater::add(IdleTask* task) {
    if (task && !contains(task)) tasks_.push_back(task);
}

bool IdleTask::Updater::remove(IdleTask* task) {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
    return tasks_.empty();
}

bool IdleTask::Updater::contains(const IdleTask* task) const {
    return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

void IdleTask::Updater::tick() {
    MvLib::SharedRef<Updater> keep(this);  // a task may release the shared updater
    // Walking a copy lets tasks change the list. The check before each call skips a task removed
    // earlier in this tick, and one added now waits for the next.
    const std::vector<IdleTask*> snapshot = tasks_;
    for (IdleTask* t : snapshot)
        if (contains(t)) t->onIdle();
}

void IdleTask::add(IdleTask* task) {
    Updater::sharedOrCreate().add(task);
}

void IdleTask::remove(IdleTask* task) {
    if (Updater* u = Updater::shared())
        if (u->remove(task)) Updater::releaseShared();
}

}  // namespace MvUi
