/*
 * Shares a progression's length among its chords by a named pattern. Each chord gets a weight, the
 * weights are blended toward even by the amount, and the total is split into whole cells of a grid
 * chosen from the bar length. shapeDurations does the arithmetic. reshapeRhythm orders a
 * sequence's steps by start, records their silences, lays them out again with the new lengths,
 * rescales drawn notes and re-voices.
 */
#include "core/RhythmPatterns.h"

#include "core/ChordVoicing.h"
#include "core/RomanNumerals.h"
#include "core/SplitMix64.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace lumvey
{
namespace
{

constexpr int finestGridTicks = 24;     // a sixteenth note
constexpr int longestChordTicks = 6144; // 64 beats: longer shares spill over to other chords
constexpr int cellsPerChordShaped = 4;  // grid cells per chord a shaped pattern needs to show

// Raw weight of one chord, where 1.0 means even; shapeDurations blends every weight toward 1.0 by
// the amount.
double patternWeight(RhythmPattern pattern, int index, int count, std::uint64_t seed)
{
    switch (pattern)
    {
    case RhythmPattern::Breathe:
    {
        // Repeats every four chords: long, short, short, middle.
        static constexpr std::array<double, 4> phrase{4.0, 1.0, 1.0, 2.0};
        return phrase[static_cast<size_t>(index % 4)];
    }
    case RhythmPattern::LongShort:
        return index % 2 == 0 ? 3.0 : 1.0;
    case RhythmPattern::ShortLong:
        return index % 2 == 0 ? 1.0 : 3.0;
    case RhythmPattern::SlowBuild:
        if (count < 2)
            return 8.0;
        // Falls from 8 at the first chord to 1 at the last; with count 4 this gives 8, 4, 2, 1.
        return 8.0 * std::pow(2.0, -3.0 * index / (count - 1));
    case RhythmPattern::PushToCadence:
        // Only the last two chords differ from even: the second-last is shortened, the last
        // lengthened.
        if (index == count - 1)
            return 1.5;
        if (count >= 3 && index == count - 2)
            return 0.5;
        return 1.0;
    case RhythmPattern::Random:
    {
        // Each weight depends only on the seed and the index, so a chord's draw does not shift
        // with the count; for u from 0 to 1 the weight runs from 0.5 to 4.
        const std::uint64_t mixed =
            seed ^ (static_cast<std::uint64_t>(index) * 0xa24baed4963ee407ULL);
        const double u = unitFromHash(splitmix64Step(mixed));
        return std::exp(u * std::log(8.0) - std::log(2.0)); // 2^(3u - 1)
    }
    default:
        return 1.0;
    }
}

// The coarsest grid, starting from one bar, that still gives every chord `wanted` cells.
int chooseGrid(int total, int barTicks, int wanted)
{
    // A bar of 24 ticks or less, including the 0 a broken signature gives, starts from the finest
    // grid.
    int grid = barTicks < finestGridTicks + 1 ? finestGridTicks : barTicks;
    const auto fits = [&](int g)
    {
        // Only multiples of 24 are accepted, so a bar or half bar of odd length falls through to
        // 96, 48 or 24.
        return g % finestGridTicks == 0 && total / g >= wanted;
    };
    if (fits(grid))
        return grid;
    grid /= 2;
    if (fits(grid))
        return grid;
    // With a 384-tick bar, 1536 ticks and 16 wanted cells: 384 gives 4 cells and 192 gives 8, so
    // 96, with 16, is chosen.
    if (total / 96 >= wanted)
        return 96;
    if (total / 48 >= wanted)
        return 48;
    return finestGridTicks;
}

// Equal whole ticks with the remainder on the last, so 50 ticks for 3 chords gives 16, 16, 18;
// with fewer ticks than chords every length is 1.
std::vector<int> evenSplit(int count, int total)
{
    const int each = std::max(1, total / count);
    std::vector<int> lengths(static_cast<size_t>(count), each);
    lengths.back() = std::max(1, total - (count - 1) * each);
    return lengths;
}

// Takes what a chord holds above the cap and hands it to the chords with room, from the first.
void capCells(std::vector<int>& cells, int cap)
{
    // Runs at most count rounds and stops after a round with no chord over the cap; excess only
    // goes where there is room, so the caller must check that count × cap cells can hold the
    // total.
    const size_t count = cells.size();
    bool foundOver = true;
    for (size_t round = 0; round < count && foundOver; ++round)
    {
        foundOver = false;
        for (size_t i = 0; i < count; ++i)
        {
            if (cells[i] <= cap)
                continue;
            foundOver = true;
            int excess = cells[i] - cap;
            cells[i] = cap;
            for (size_t j = 0; j < count && excess > 0; ++j)
            {
                const int given = std::min(excess, std::max(0, cap - cells[j]));
                cells[j] += given;
                excess -= given;
            }
        }
    }
}

int barTicks(const TimeSignature& signature)
{
    // Rounded to the nearest tick; the negated range test also catches NaN.
    const double ticks = signature.beatsPerBar() * ticksPerBeat + 0.5;
    // A broken signature must not turn into undefined behaviour; the grid falls back to 24.
    if (!(ticks >= 0.0 && ticks < 1e9))
        return 0;
    return static_cast<int>(ticks);
}

// Scales offsets and lengths by newTicks/oldTicks and snaps them to 24-tick cells; oldTicks must
// be above 0. For 384 to 192 ticks, offset 200 becomes 96 and length 100 becomes 48.
void scaleEditedNotes(std::vector<EditedNote>& notes, int oldTicks, int newTicks)
{
    const double ratio = static_cast<double>(newTicks) / oldTicks;
    for (EditedNote& note : notes)
    {
        const long cell = std::lround(note.offset * ratio / finestGridTicks);
        const int offset = cell < 0 ? 0
                                    : static_cast<int>(std::min<long>(
                                          finestGridTicks * cell,
                                          std::max(newTicks, finestGridTicks) - finestGridTicks));
        const long length = std::max<long>(
            finestGridTicks, std::lround(note.length * ratio / finestGridTicks) * finestGridTicks);
        note.offset = offset;
        note.length = std::max(1, static_cast<int>(std::min<long>(newTicks - offset, length)));
    }
}

} // namespace

std::string_view rhythmPatternName(RhythmPattern pattern)
{
    switch (pattern)
    {
    case RhythmPattern::Breathe:
        return "Breathe";
    case RhythmPattern::LongShort:
        return "Long-short";
    case RhythmPattern::ShortLong:
        return "Short-long";
    case RhythmPattern::SlowBuild:
        return "Slow build";
    case RhythmPattern::PushToCadence:
        return "Push to cadence";
    case RhythmPattern::Random:
        return "Random";
    default:
        return "Even";
    }
}

std::vector<int> shapeDurations(int count, int totalTicks, int gridTicks, RhythmPattern pattern,
                                double amount, std::uint64_t seed)
{
    if (count <= 0 || totalTicks <= 0)
        return {};
    if (count == 1)
        return {totalTicks};

    // A NaN or negative amount acts as 0, so every weight becomes 1; amounts above 1 act as 1.
    const double a = amount > 0.0 ? std::min(amount, 1.0) : 0.0;
    std::vector<double> weights(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        weights[static_cast<size_t>(i)] = (patternWeight(pattern, i, count, seed) - 1.0) * a + 1.0;

    const bool shaping = pattern != RhythmPattern::Even && a > 0.0;
    // Unshaped splits need only one cell per chord, so they may use a coarser grid.
    const int wanted = shaping ? cellsPerChordShaped * count : count;
    const int grid = chooseGrid(totalTicks, gridTicks, wanted);
    const int cellCount = totalTicks / grid;
    if (cellCount < count)
        return evenSplit(count, totalTicks);

    double weightSum = 0.0;
    for (const double weight : weights)
        weightSum += weight;
    std::vector<int> cells(static_cast<size_t>(count));
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = std::max(1, static_cast<int>(std::lround(weights[i] * cellCount / weightSum)));

    std::vector<size_t> priority(cells.size());
    std::iota(priority.begin(), priority.end(), size_t{0});
    // Stable, so equally weighted chords take corrections in their original order.
    std::stable_sort(priority.begin(), priority.end(),
                     [&](size_t x, size_t y) { return weights[x] > weights[y]; });
    // Rounding leaves the sum a few cells off; the heaviest chords absorb the difference. A
    // shortfall always finds a chord with 2 or more cells, since cellCount >= count.
    int diff = cellCount - std::accumulate(cells.begin(), cells.end(), 0);
    for (size_t position = 0; diff != 0; position = (position + 1) % priority.size())
    {
        int& chord = cells[priority[position]];
        if (diff > 0)
        {
            ++chord;
            --diff;
        }
        else if (chord >= 2)
        {
            --chord;
            ++diff;
        }
    }

    // The cap is applied only when every cell fits under it; otherwise long chords are left over
    // 64 beats.
    const int cap = std::max(1, longestChordTicks / grid);
    if (static_cast<long long>(cellCount) <= static_cast<long long>(count) * cap)
        capCells(cells, cap);

    std::vector<int> lengths(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        lengths[i] = cells[i] * grid;
    // Ticks left below one grid cell go to the last chord, so the lengths add up to totalTicks.
    lengths.back() += totalTicks - cellCount * grid;
    return lengths;
}

void reshapeRhythm(Sequence& sequence, RhythmPattern pattern, double amount, std::uint64_t seed,
                   const VoicingOptions& options)
{
    std::vector<Step>& steps = sequence.steps;
    if (steps.size() < 2)
        return;
    long long totalTicks = 0;
    for (const Step& step : steps)
        totalTicks += step.duration.ticks;
    // Nothing to share: shaping would give no lengths, so leave the progression as it is.
    if (totalTicks < 1 || totalTicks > std::numeric_limits<int>::max())
        return;

    // Starts are read through -> from here on; the stable sort keeps steps with equal starts in
    // their old order.
    materialiseStepStarts(sequence);
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& x, const Step& y) { return x.start->ticks < y.start->ticks; });

    // A silence runs from the latest end so far, so a step inside a longer one does not open a
    // gap that was never there.
    std::vector<int> gaps(steps.size(), 0);
    long long latestEnd = steps.front().start->ticks;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const long long start = steps[i].start->ticks;
        if (i > 0)
            gaps[i] = static_cast<int>(std::max(0LL, start - latestEnd));
        latestEnd = std::max(latestEnd, start + steps[i].duration.ticks);
    }

    const std::vector<int> lengths =
        shapeDurations(static_cast<int>(steps.size()), static_cast<int>(totalTicks),
                       barTicks(sequence.timeSignature), pattern, amount, seed);

    // Steps are laid end to end from the first start, each after its recorded silence, so steps
    // that overlapped no longer do.
    int position = steps.front().start->ticks;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        Step& step = steps[i];
        const int oldTicks = step.duration.ticks;
        const int newTicks = lengths[i];
        step.start = Beats{position + gaps[i]};
        step.duration = Beats{newTicks};
        position = step.start->ticks + newTicks;
        if (step.editedNotes && !step.editedNotes->empty() && oldTicks > 0)
            scaleEditedNotes(*step.editedNotes, oldTicks, newTicks);
    }

    // Only chords without a numeral get one, read against the sequence's key.
    for (Step& step : steps)
        if (step.chord && step.chord->roman.empty())
            step.chord->roman = romanNumeralFor(*step.chord, sequence.key);
    revoiceSequence(sequence, options);
    sequence.source = static_cast<int>(SequenceSource::Edited);
    sequence.sourceLabel = "Rhythm";
}

} // namespace lumvey
