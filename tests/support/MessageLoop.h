#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

namespace lumvey::test
{

// Runs the message loop until done() holds; false when timeoutMs passes first.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Keeps the message loop running for a while, so that anything still in flight arrives.
inline void pumpFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace lumvey::test
