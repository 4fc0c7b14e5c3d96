/*
 * Admits a batch run's files one at a time in list order against a byte budget, under one mutex
 * and one condition variable that Admit, Release and Open all notify. Admit returns a Ticket that
 * carries the file's bytes. The Ticket gives them back through Release when it is destroyed or
 * assigned over. Open lets every waiter and later caller through with an empty ticket.
 */
#include "engine/BatchAdmission.h"

#include <algorithm>
#include <utility>

namespace kelvara {

BatchAdmission::Ticket::Ticket(Ticket&& other) noexcept
    : admission_(std::exchange(other.admission_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

BatchAdmission::Ticket& BatchAdmission::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The bytes this ticket held go back before it takes over the other's.
        Release();
        admission_ = std::exchange(other.admission_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void BatchAdmission::Ticket::Release() {
    // Clearing admission_ first keeps a second Release or the destructor from giving the bytes
    // back twice.
    if (admission_ != nullptr) std::exchange(admission_, nullptr)->Release(bytes_);
}

BatchAdmission::Ticket BatchAdmission::Admit(std::size_t index, std::int64_t bytes) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // files_ == 0 lets an oversized file through alone: with budget 100, a file of 150 passes only
    // once nothing is in flight.
    changed_.wait(lock, [&] { return open_ || (index == next_ && (files_ == 0 || bytes_ + bytes <= budget_)); });
    --waiting_;
    // An empty ticket leaves next_ and the counts untouched, so nothing is given back later.
    if (open_) return {};
    next_ = index + 1;
    ++files_;
    bytes_ += bytes;
    peakFiles_ = std::max(peakFiles_, files_);
    peakBytes_ = std::max(peakBytes_, bytes_);
    // The next file's turn has come: it may fit too.
    changed_.notify_all();
    return Ticket(this, bytes);
}

void BatchAdmission::Release(std::int64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        --files_;
        bytes_ -= bytes;
    }
    changed_.notify_all();
}

void BatchAdmission::Open() {
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

int BatchAdmission::PeakFiles() const {
    const std::lock_guard lock(mutex_);
    return peakFiles_;
}

std::int64_t BatchAdmission::PeakBytes() const {
    const std::lock_guard lock(mutex_);
    return peakBytes_;
}

int BatchAdmission::Waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace kelvara
