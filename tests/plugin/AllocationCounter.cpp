// Replaces the global operator new and delete of the whole test program with forms that count
// inside a measured section on the measuring thread and otherwise behave like the standard ones,
// so every other suite is unaffected.
#include "plugin/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace
{

thread_local bool counting = false;
thread_local lumvey::test::HeapTraffic traffic;

void* allocate(std::size_t size)
{
    if (counting)
        ++traffic.allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++traffic.allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

void release(void* memory) noexcept
{
    if (memory != nullptr && counting)
        ++traffic.frees;
    std::free(memory);
}

} // namespace

namespace lumvey::test
{

HeapTraffic heapTrafficDuring(void (*work)(void*), void* context)
{
    traffic = {};
    counting = true;
    work(context);
    counting = false;
    return traffic;
}

TEST(AllocationCounter, SeesAllocationsAndFreesOnlyInsideTheSection)
{
    // Guards the guard: a counter that never counts would prove nothing.
    const HeapTraffic inside = heapTrafficDuring([] { auto grown = std::make_unique<int>(3); });
    EXPECT_EQ(inside.allocations, 1u);
    EXPECT_EQ(inside.frees, 1u);

    auto kept = std::make_unique<int>(4);
    const HeapTraffic none = heapTrafficDuring([] {});
    EXPECT_EQ(none.allocations, 0u);
    EXPECT_EQ(none.frees, 0u);
    EXPECT_EQ(heapTrafficDuring([&] { kept.reset(); }).frees, 1u);
}

} // namespace lumvey::test

void* operator new(std::size_t size)
{
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = allocateAligned(size, alignment))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

// The compiler cannot see that these pair with the malloc in the replacements above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    release(memory);
}

void operator delete[](void* memory) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    release(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::align_val_t) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    release(memory);
}

void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(memory);
}

void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(memory);
}
#pragma GCC diagnostic pop
