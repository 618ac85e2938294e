// Counts heap allocations to prove that rendering on the audio thread never allocates.
//
// This file replaces the global operator new of the whole test binary. The replacement only
// counts while a test on the same thread has switched counting on, and otherwise behaves exactly
// like the standard one, so every other suite is unaffected.
#include "core/NoteRendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{

thread_local bool countingAllocations = false;
thread_local std::size_t allocationCount = 0;

// Every plain (not over-aligned) form is replaced, so that what one form allocates any matching
// delete can free, also under AddressSanitizer, whose own forms would otherwise mix in.
void* countedAllocation(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

// The compiler cannot see that these pair with the malloc in the replacements above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace lumvey
{
namespace
{

// Counts the allocations made by `work` on this thread.
template <typename Work>
std::size_t allocationsDuring(Work&& work)
{
    allocationCount = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return allocationCount;
}

Sequence busyProgression()
{
    Sequence sequence;
    sequence.seed = 42;
    for (int i = 0; i < 32; ++i)
    {
        Step step;
        step.chord = Chord{};
        step.chord->root = i % 12;
        step.notes.notes = {48 + i % 12, 52 + i % 12, 55 + i % 12, 59 + i % 12};
        step.duration = Beats{192};
        if (i % 5 == 0)
            step.editedNotes = std::vector<EditedNote>{{60, 0, 96}, {64, 0, 96}, {67, 48, 48}};
        sequence.steps.push_back(step);
    }
    return sequence;
}

TEST(RenderEventsAllocation, CountingSeesAnAllocation)
{
    // Guards the guard: a counter that never counts would prove nothing.
    EXPECT_GE(allocationsDuring([] { std::vector<NoteEvent> grown(3); }), 1u);
}

TEST(RenderEventsAllocation, NeverAllocatesWithinReservedCapacity)
{
    const Sequence sequence = busyProgression();
    const auto timeline = timelineOf(sequence);
    const double total = sequence.totalBeats();
    std::vector<PlayFeel> feels(6);
    feels[1].strum = -0.7f;
    feels[1].humanise = 0.5f;
    feels[2].arpMode = ArpMode::Random;
    feels[2].arpRate = ArpRate::ThirtySecond;
    feels[2].arpSteps = 4;
    feels[3].arpMode = ArpMode::Chord;
    feels[3].spanMode = SpanMode::Legato;
    feels[4].bassOnly = true;
    feels[4].spanMode = SpanMode::Staccato;
    feels[5].spanMode = SpanMode::Tenuto;
    feels[5].spanVariation = 1.0f;

    for (const std::size_t capacity : {std::size_t{0}, std::size_t{5}, std::size_t{256}})
        for (const PlayFeel& feel : feels)
        {
            std::vector<NoteEvent> events;
            events.reserve(capacity);
            const std::size_t limit = events.capacity();
            std::size_t rendered = 0;
            // Windows of one block, the way the player calls it; the whole progression, the
            // way a catch-up after a seek does.
            for (const double window : {64.0 / 48000.0 * 2.0, total + 1.0})
                for (double from = 0.0; from < total; from += window)
                {
                    events.clear();
                    const std::size_t count = allocationsDuring(
                        [&]
                        {
                            renderEvents(sequence, feel, from, from + window, events, limit);
                            renderEvents(sequence, timeline, feel, from, from + window, events,
                                         limit);
                        });
                    ASSERT_EQ(count, 0u) << "capacity " << capacity << " from " << from;
                    rendered += events.size();
                }
            if (capacity > 0)
            {
                EXPECT_GT(rendered, 0u);
            }
        }
}

} // namespace
} // namespace lumvey
