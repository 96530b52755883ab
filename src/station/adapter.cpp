/*
 * Collects written bytes and sends them on in packets, from the writer's thread when a packet
 * fills and from the timer thread when time runs out. The two meet under mutex_, with due_ telling
 * Run whether a timer is running and for when. An exception on the timer thread is parked in
 * failure_ until the next call.
 */
#include "station/adapter.h"

#include <utility>

namespace kovrin::station {

AdapterHold::AdapterHold(std::unique_ptr<Transport> line, std::chrono::milliseconds timer)
    : line_(std::move(line)), timer_(timer), thread_([this] { Run(); }) {}

AdapterHold::~AdapterHold() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    std::unique_lock lock(mutex_);
    try {
        Release(lock);
    } catch (...) {
        // The line is gone: nobody is left to have the bytes.
    }
}

std::size_t AdapterHold::Read(std::span<std::uint8_t> out, std::chrono::milliseconds timeout) {
    Rethrow();
    return line_->Read(out, timeout);
}

void AdapterHold::Write(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    // Rethrow would lock mutex_ a second time, so its test is repeated here under the lock already
    // held.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    for (const std::uint8_t b : bytes) {
        held_.push_back(b);
        if (held_.size() == kPacket) Release(lock);
    }
    // A running timer is not extended by later writes. Of 70 bytes written at once, 62 leave
    // immediately and 8 start a new timer.
    if (!held_.empty() && !due_) {
        due_ = Clock::now() + timer_;
        changed_.notify_all();
    }
}

void AdapterHold::Release(std::unique_lock<std::mutex>& /*lock*/) {
    due_.reset();
    if (held_.empty()) return;
    std::vector<std::uint8_t> packet;
    // Emptied before the write, so a write that throws does not leave the bytes to be sent again.
    packet.swap(held_);
    line_->Write(packet);
}

void AdapterHold::Rethrow() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void AdapterHold::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!due_) {
            changed_.wait(lock);
            continue;
        }
        const Clock::time_point due = *due_;
        if (changed_.wait_until(lock, due) == std::cv_status::no_timeout) continue;
        if (due_ != due) continue;  // released meanwhile, or a new timer
        try {
            Release(lock);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
}

}  // namespace kovrin::station
