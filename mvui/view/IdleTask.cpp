#include "mvui/view/IdleTask.h"

#include <algorithm>
#include <stdexcept>

namespace MvUi {

namespace {
MvLib::SharedRef<IdleTask::Updater> s_shared;
int s_rate = IdleTask::kTicksPerSecond;
}  // namespace

void IdleTask::setIdleRate(int callsPerSecond) {
    if (callsPerSecond < 1) throw std::invalid_argument("Illegal value");
    s_rate = callsPerSecond;
}

int IdleTask::idleRate() {
    return s_rate;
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

IdleTask::Updater::Updater() : timer_(MvLib::makeRef<GUITimer>(this, unsigned(1000 / s_rate))) {
    // A refused timer is not reported: the tasks are then never called.
    timer_->start();
}

IdleTask::Updater::~Updater() {
    timer_->stop();
}

void IdleTask::Updater::add(IdleTask* task) {
    if (task && !contains(task)) tasks_.push_back(task);
}

bool IdleTask::Updater::remove(IdleTask* task) {
    auto it = std::find(tasks_.begin(), tasks_.end(), task);
    if (it != tasks_.end()) tasks_.erase(it);
    return tasks_.empty();
}

bool IdleTask::Updater::contains(const IdleTask* task) const {
    return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

int IdleTask::Updater::notify(Notified*, const char*) {
    tick();
    return 1;
}

void IdleTask::Updater::tick() {
    MvLib::SharedRef<Updater> keep(this);  // a task may release the shared updater
    // A copy of the list, each entry checked again before its call: a task
    // removed by an earlier one is not called.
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
