// How long the user-interface thread stops answering: the longest gap between two beats of a
// zero-interval timer, which fires whenever the thread's event loop is free.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kelvara::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest gap between two beats of a zero-interval timer on this thread, from `start`
// (called once the timer beats) until `finished` holds at a beat.
template <typename Start, typename Finished>
double LongestPauseMs(Start start, Finished finished) {
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    double longest = 0;
    auto last = Clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, MillisecondsSince(last));
        last = Clock::now();
        if (finished()) loop.quit();
    });
    heartbeat.start();
    start();
    longest = std::max(longest, MillisecondsSince(last));
    last = Clock::now();
    loop.exec();
    return longest;
}

}  // namespace kelvara::bench
