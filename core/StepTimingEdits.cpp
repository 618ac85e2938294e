/*
 * Edits the timing and order of steps: duplicating, deleting, swapping, resizing, moving,
 * reordering and inserting rests. All of these but deleting first call materialiseStepStarts, so
 * every step holds an explicit tick start, and then shift those starts directly; a step that
 * followed others therefore stays where it was instead of being pulled along. Duplicating,
 * deleting and inserting a rest shift the loop indices to match. The edits that take voicing
 * options end with finishSequenceEdit, while the duration and start edits only mark the sequence
 * as edited.
 */
#include "core/StepTimingEdits.h"

#include "core/EditFinishing.h"
#include "core/SequenceBounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace lumvey
{
namespace
{

// A quarter of a beat, the shortest a resize may make a step.
constexpr std::int32_t shortestStepTicks = 24;
// 6,144 ticks, the longest a resize may make a step.
constexpr std::int32_t longestDraggedStepTicks = 64 * ticksPerBeat;
// 384 ticks, given to a rest asked for without a positive length.
constexpr std::int32_t defaultRestTicks = 4 * ticksPerBeat;
constexpr int restVelocity = 96;
constexpr std::string_view editedLabel = "Edited";

bool validIndex(const Sequence& sequence, int index)
{
    return index >= 0 && index < static_cast<int>(sequence.steps.size());
}

std::int32_t beatToTick(double beat)
{
    // Rounds to the nearest tick for non-negative beats.
    return static_cast<std::int32_t>(beat * ticksPerBeat + 0.5);
}

// Only valid after materialiseStepStarts: every step then has its start.
std::int32_t startTick(const Step& step)
{
    return step.start ? step.start->ticks : 0;
}

std::int64_t endTick(const Step& step)
{
    // 64-bit, so a start near the int32 limit plus its duration cannot overflow.
    return static_cast<std::int64_t>(startTick(step)) + step.duration.ticks;
}

void delayStart(Step& step, std::int32_t by)
{
    step.start = Beats{startTick(step) + by};
}

// A step's content without its timing slot.
void exchangeContents(Step& a, Step& b)
{
    // Start and duration are left in place, so a swap keeps every timeline position and length
    // where it was.
    std::swap(a.chord, b.chord);
    std::swap(a.notes, b.notes);
    std::swap(a.velocity, b.velocity);
    std::swap(a.editedNotes, b.editedNotes);
}

} // namespace

int duplicateStep(Sequence& sequence, int index, const VoicingOptions& options)
{
    if (!validIndex(sequence, index))
        return -1;
    // Fixes every start first, so the shift below moves only the steps whose index follows the
    // duplicated one.
    materialiseStepStarts(sequence);
    auto& steps = sequence.steps;
    const auto at = static_cast<size_t>(index);
    const std::int32_t length = steps[at].duration.ticks;
    // Every later-indexed step moves by the copied length, including one that starts before the
    // duplicated step ends.
    for (size_t i = at + 1; i < steps.size(); ++i)
        delayStart(steps[i], length);

    Step copy = steps[at];
    // Once starts are fixed, the end is the step's own start plus its length: a step at 384 ticks
    // lasting 384 puts the copy at 768.
    copy.start = Beats{beatToTick(sequence.stepEndBeat(index))};
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(copy));

    // The exclusive loop end grows by one, so a loop covering the step also covers its copy; -1 is
    // left alone.
    if (sequence.loopEnd > index)
        ++sequence.loopEnd;
    finishSequenceEdit(sequence, options, editedLabel);
    return index + 1;
}

bool deleteStep(Sequence& sequence, int index, const VoicingOptions& options)
{
    // The last remaining step is never deleted.
    if (!validIndex(sequence, index) || sequence.steps.size() < 2)
        return false;
    // Starts are not fixed first, so later steps without an explicit start close up behind the
    // earlier ones.
    sequence.steps.erase(sequence.steps.begin() + index);
    const int count = static_cast<int>(sequence.steps.size());
    // Keeps the loop start on a step: deleting the last of four steps with loopStart 3 moves it to
    // 2.
    if (sequence.loopStart >= count)
        sequence.loopStart = count - 1;
    // Steps after the deleted one move down by one index, and the exclusive loop end moves with
    // them.
    if (sequence.loopEnd > index)
        --sequence.loopEnd;
    finishSequenceEdit(sequence, options, editedLabel);
    return true;
}

void swapSteps(Sequence& sequence, int a, int b, const VoicingOptions& options)
{
    // An invalid or identical pair changes nothing, not even the edited mark.
    if (!validIndex(sequence, a) || !validIndex(sequence, b) || a == b)
        return;
    materialiseStepStarts(sequence);
    exchangeContents(sequence.steps[static_cast<size_t>(a)],
                     sequence.steps[static_cast<size_t>(b)]);
    finishSequenceEdit(sequence, options, editedLabel);
}

void setStepDuration(Sequence& sequence, int index, Beats length)
{
    if (!validIndex(sequence, index))
        return;
    materialiseStepStarts(sequence);
    const auto& steps = sequence.steps;
    const std::int32_t start = startTick(steps[static_cast<size_t>(index)]);
    // The room runs to the nearest step that starts after this one, whatever its index, and never
    // past 64 beats.
    std::int32_t room = longestDraggedStepTicks;
    for (size_t j = 0; j < steps.size(); ++j)
    {
        const std::int32_t other = startTick(steps[j]);
        // Steps sharing this start do not limit the room.
        if (static_cast<int>(j) != index && other > start)
            room = std::min(room, other - start);
    }
    // When the next step starts less than 24 ticks later, the resized step may overlap it.
    room = std::max(room, shortestStepTicks);

    const std::int32_t duration =
        length.ticks < shortestStepTicks ? shortestStepTicks : std::min(length.ticks, room);
    sequence.steps[static_cast<size_t>(index)].duration = Beats{duration};
    // Sets only the edited mark; this edit takes no voicing options.
    markSequenceEdited(sequence, editedLabel);
}

int setStepStart(Sequence& sequence, int index, Beats start)
{
    if (!validIndex(sequence, index))
        return -1;
    materialiseStepStarts(sequence);
    auto& steps = sequence.steps;
    // Taken out so the walk below sees only the other steps, in start order.
    Step moved = std::move(steps[static_cast<size_t>(index)]);
    steps.erase(steps.begin() + index);
    // Steps sharing a start keep their index order.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return startTick(a) < startTick(b); });

    // A drag asks for a start anywhere along the progression, but never past the latest start a
    // step may have.
    std::int64_t t = std::clamp<std::int64_t>(start.ticks, 0, bounds::latestStartTicks);
    const std::int64_t length = moved.duration.ticks;
    for (const Step& other : steps)
    {
        // The steps are sorted by start, so once one starts at or after the moved step's end, no
        // later one can collide.
        if (startTick(other) >= t + length)
            break;
        // Otherwise the moved step is pushed past that step's end, so it only ever moves later.
        // With other steps at [0,384) and [384,768), asking for 200 with length 384 moves t to 384
        // and then to 768.
        t = std::max(t, endTick(other));
    }
    const auto target = static_cast<std::int32_t>(
        std::min<std::int64_t>(t, std::numeric_limits<std::int32_t>::max()));
    moved.start = Beats{target};

    // In front of its equals, so after the stable sort it is the first step starting at t.
    steps.insert(steps.begin(), std::move(moved));
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return startTick(a) < startTick(b); });
    markSequenceEdited(sequence, editedLabel);
    // The first step at the target is the moved one, so the loop returns its new index.
    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (startTick(steps[i]) == target)
            return static_cast<int>(i);
    }
    return -1;
}

int reorderStep(Sequence& sequence, int from, int to, const VoicingOptions& options)
{
    const int count = static_cast<int>(sequence.steps.size());
    // to is an insertion point from 0 to count, and the step goes in before it.
    if (from < 0 || from >= count || to < 0 || to > count)
        return -1;
    // Taking the step out first shifts later points down by one, so moving from 1 to 4 lands at 3,
    // and moving from 3 to 3 or to 4 is no move.
    const int dest = from < to ? to - 1 : to;
    if (dest == from)
        return -1;

    materialiseStepStarts(sequence);
    auto& steps = sequence.steps;
    // Timing slots are recorded by index before the move and restored by index after it, so
    // contents move while every position keeps its start and length.
    std::vector<std::pair<std::optional<Beats>, Beats>> slots;
    slots.reserve(steps.size());
    for (const Step& step : steps)
        slots.emplace_back(step.start, step.duration);

    Step moving = std::move(steps[static_cast<size_t>(from)]);
    steps.erase(steps.begin() + from);
    steps.insert(steps.begin() + dest, std::move(moving));
    for (size_t i = 0; i < steps.size(); ++i)
    {
        steps[i].start = slots[i].first;
        steps[i].duration = slots[i].second;
    }
    finishSequenceEdit(sequence, options, editedLabel);
    return dest;
}

int insertGhostAfter(Sequence& sequence, int index, Beats length, const VoicingOptions& options)
{
    materialiseStepStarts(sequence);
    auto& steps = sequence.steps;
    const int count = static_cast<int>(steps.size());

    Step rest;
    rest.duration = Beats{length.ticks < 1 ? defaultRestTicks : length.ticks};
    rest.velocity = restVelocity;

    // Any index outside the steps appends the rest at the end.
    const int position = validIndex(sequence, index) ? index + 1 : count;
    // A negative index starts the rest at the total length, and so does an index past the end,
    // through stepEndBeat.
    const double startBeat = index >= 0 ? sequence.stepEndBeat(index) : sequence.totalBeats();
    rest.start = Beats{beatToTick(startBeat)};

    // Steps from the insertion point on move later by the rest's length to make room.
    for (size_t i = static_cast<size_t>(position); i < steps.size(); ++i)
        delayStart(steps[i], rest.duration.ticks);
    steps.insert(steps.begin() + position, std::move(rest));

    // A rest appended with no step chosen lands after any loop range, so the range stays.
    if (index >= 0 && sequence.loopEnd >= 0 && index < sequence.loopEnd)
        ++sequence.loopEnd;
    finishSequenceEdit(sequence, options, editedLabel);
    return position;
}

} // namespace lumvey
