#pragma once

#include "files/ExclusiveFileLock.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace lumvey::test
{

// A lock's wait on a clock of the test's own: each pause moves it on by the time paused, at once,
// and can let another holder go at a chosen pause. So a test sees how long a lock waited, and how
// often, without waiting itself.
struct ClockedWait
{
    std::chrono::steady_clock::time_point time{};
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void(std::size_t pauseCount)> onPause = [](std::size_t) {
    };

    LockWait wait(std::chrono::milliseconds longest = std::chrono::milliseconds(2000),
                  std::chrono::milliseconds interval = std::chrono::milliseconds(15))
    {
        return on({longest, interval, {}, {}});
    }

    // The given wait's length and interval, on this clock.
    LockWait on(LockWait wait)
    {
        wait.now = [this]
        {
            return time;
        };
        wait.pause = [this](std::chrono::milliseconds paused)
        {
            pauses.push_back(paused);
            time += paused;
            onPause(pauses.size());
        };
        return wait;
    }

    std::chrono::milliseconds paused() const
    {
        std::chrono::milliseconds total{0};
        for (const auto pause : pauses)
            total += pause;
        return total;
    }
};

} // namespace lumvey::test
