/*
 * Adapts LatestRequest to the results window's pages, wrapping the ready callback and ignoring the
 * stop token passed to each page maker.
 */
#include "forms/ResultPageWorker.h"

#include <utility>

namespace kelvara {

ResultPageWorker::ResultPageWorker(Ready ready)
    : pages_([ready = std::move(ready)](std::string& html) {
          if (ready) ready(html);
      }) {}

bool ResultPageWorker::Request(Make make) {
    return pages_.Request([make = std::move(make)](std::stop_token) { return make(); });
}

}  // namespace kelvara
