#include "tthread.h"

namespace kovrin {

TThread::TThread(bool createSuspended) : suspended_(createSuspended) {}

TThread::~TThread() {
    // A derived destructor has already run when we get here, so a thread still running
    // would call into a destroyed object: owners stop their threads before deleting them.
    if (thread_.joinable()) {
        Terminate();
        Resume();
        thread_.join();
    }
}

void TThread::Start() {
    std::lock_guard lock(mutex_);
    if (begun_) return;
    begun_ = true;
    suspended_ = false;
    thread_ = std::thread(&TThread::Run, this);
}

bool TThread::Suspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void TThread::Resume() {
    std::lock_guard lock(mutex_);
    if (!suspended_) return;
    suspended_ = false;
    if (!begun_) {
        begun_ = true;
        thread_ = std::thread(&TThread::Run, this);
    } else {
        wake_.notify_all();
    }
}

void TThread::Terminate() {
    // Under the lock, so that a thread deciding to sleep in SuspendIf sees it.
    std::lock_guard lock(mutex_);
    terminated_.store(true, std::memory_order_release);
}

void TThread::WaitFor() {
    std::unique_lock lock(mutex_);
    if (!begun_) return;
    ended_.wait(lock, [this] { return finished_; });
    lock.unlock();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TThread::WaitSuspended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return slept_.wait_for(lock, limit, [this] { return suspended_ || finished_; });
}

void TThread::SuspendIf(const std::function<bool()>& sleepWhen) {
    std::unique_lock lock(mutex_);
    if (Terminated() || !sleepWhen()) return;
    suspended_ = true;
    slept_.notify_all();
    wake_.wait(lock, [this] { return !suspended_; });
}

void TThread::Run() {
    Execute();
    std::lock_guard lock(mutex_);
    finished_ = true;
    ended_.notify_all();
    slept_.notify_all();
}

}  // namespace kovrin
