// The results window's pages are made on a program worker: both read the disk (a folder's
// listing, the sample's size), which may take long on a large or slow folder, and the window's
// thread never waits on it. Only the latest request matters (platform/qt/LatestRequest.h): a
// request asks the one before it to stop, and a page that arrives after a newer request was
// made is dropped unseen. A window (and its worker) may go while a page is being made, which
// then finds no receiver and is freed.
#pragma once

#include <functional>
#include <string>

#include "platform/qt/LatestRequest.h"

namespace kelvara {

class ResultPageWorker {
public:
    using Make = std::function<std::string()>;
    using Ready = std::function<void(const std::string& html)>;

    // `ready` is called on this thread with each page that is still wanted.
    explicit ResultPageWorker(Ready ready);

    // Makes a page on a worker with `make`, which must hold its own copies of what it reads.
    // False when no worker could start (the program is closing): nothing will arrive.
    bool Request(Make make);
    // The page under way is no longer wanted (something else is shown instead).
    void Drop() { pages_.Drop(); }
    // A page is being made and has not arrived yet.
    bool Pending() const { return pages_.Pending(); }

private:
    // Dropped when the worker goes: the page under way is asked to stop, never waited for.
    LatestRequest<std::string> pages_;
};

}  // namespace kelvara
