// How much of its memory budget a batch run's files hold at once. A file is admitted before it
// starts, in list order, once what it will hold at its peak (the run's estimate) fits beside
// what the files in flight hold; a file whose estimate alone passes the budget is admitted
// when nothing else is in flight, so it runs alone.
//
// List order is what keeps admission free of deadlocks: a file may wait on earlier files of
// its run (a rename number waits for every file before it to decide), and since every earlier
// file was admitted first, an admitted file only ever waits on files that hold their memory
// and go on. A file waiting for memory is never one an admitted file waits on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kelvara {

class BatchAdmission {
public:
    explicit BatchAdmission(std::int64_t budget) : budget_(budget) {}
    BatchAdmission(const BatchAdmission&) = delete;
    BatchAdmission& operator=(const BatchAdmission&) = delete;

    // What an admitted file holds of the budget; given back when the ticket goes.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { Release(); }

    private:
        friend class BatchAdmission;
        Ticket(BatchAdmission* admission, std::int64_t bytes) : admission_(admission), bytes_(bytes) {}
        void Release();

        BatchAdmission* admission_ = nullptr;
        std::int64_t bytes_ = 0;
    };

    // Admits file `index` once every file before it has been admitted and its `bytes` fit
    // beside the files in flight (or none is in flight), waiting until then. Every index of
    // the run from 0 on comes here once, on whichever thread took the file. After Open nothing
    // waits: the file goes on holding nothing of the budget (a stopped run leaves it undone).
    Ticket Admit(std::size_t index, std::int64_t bytes);

    // The run is stopped: every file waiting, and every later one, goes on at once.
    void Open();

    // The most files, and the most bytes, in flight at once so far.
    int PeakFiles() const;
    std::int64_t PeakBytes() const;
    // Files waiting to be admitted now.
    int Waiting() const;

private:
    void Release(std::int64_t bytes);

    const std::int64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the file whose turn it is
    int files_ = 0;             // in flight
    std::int64_t bytes_ = 0;    // what they hold
    bool open_ = false;
    int waiting_ = 0;
    int peakFiles_ = 0;
    std::int64_t peakBytes_ = 0;
};

}  // namespace kelvara
