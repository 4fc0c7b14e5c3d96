// The results window's pages are made on a program worker: both read the disk (a folder's
// listing, the sample's size), which may take long on a large or slow folder, and the window's
// thread never waits on it. Only the latest request matters: a request asks the one before it
// to stop, and a page that arrives after a newer request was made is dropped unseen. The
// worker shares nothing with the window; a window (and its worker) may go while a page is
// being made, which then finds no receiver and is freed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/Channel.h"
#include "platform/qt/WorkerThreads.h"

namespace kelvara {

// A page made for request `request` (numbers unique in the process).
struct WM_RESULT_PAGE_READY {
    std::uint64_t request = 0;
    std::string html;
};

class ResultPageWorker {
public:
    using Make = std::function<std::string()>;
    using Ready = std::function<void(const std::string& html)>;

    // `ready` is called on this thread with each page that is still wanted.
    explicit ResultPageWorker(Ready ready);
    // Asks the page under way to stop; never waits for it.
    ~ResultPageWorker();
    ResultPageWorker(const ResultPageWorker&) = delete;
    ResultPageWorker& operator=(const ResultPageWorker&) = delete;

    // Makes a page on a worker with `make`, which must hold its own copies of what it reads.
    // False when no worker could start (the program is closing): nothing will arrive.
    bool Request(Make make);
    // The page under way is no longer wanted (something else is shown instead).
    void Drop();
    // A page is being made and has not arrived yet.
    bool Pending() const { return latest_ != 0; }

private:
    Ready ready_;
    std::uint64_t latest_ = 0;
    WorkerId worker_ = kNoWorker;
    Inbox inbox_;
};

}  // namespace kelvara
