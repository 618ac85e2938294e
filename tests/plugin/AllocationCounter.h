#pragma once

#include <cstddef>

namespace lumvey::test
{

// Heap traffic seen on one thread.
struct HeapTraffic
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

// Counts the allocations and frees that `work` makes on the calling thread. The test program
// replaces the global operator new and delete (AllocationCounter.cpp); they count only inside
// this call and only on its thread, so the message thread's side and other threads are excluded.
// Calls do not nest.
HeapTraffic heapTrafficDuring(void (*work)(void*), void* context);

template <typename Work>
HeapTraffic heapTrafficDuring(Work&& work)
{
    return heapTrafficDuring([](void* context) { (*static_cast<Work*>(context))(); },
                             static_cast<void*>(&work));
}

} // namespace lumvey::test
