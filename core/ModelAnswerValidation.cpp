/*
 * Turns a model's reply into a playable Sequence, noting each repair or setting an error when
 * nothing usable is left. The reply is parsed as JSON, retrying on an object cut out of
 * surrounding text. Members are found under alias names, and key, tempo, metre and description
 * come from the reply unless the request stated them. Chord entries become timed steps in reply
 * order; the progression is then moved to beat 1, transposed, trimmed or padded to a stated count,
 * fitted to stated bars, split where overlong and voiced. No repair means accepted, otherwise
 * repaired.
 */
#include "core/ModelAnswerValidation.h"

#include "core/ChordSymbol.h"
#include "core/ChordVoicing.h"
#include "core/DisplayText.h"
#include "core/JsonValue.h"
#include "core/Key.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"
#include "core/SequenceBounds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace lumvey
{

namespace
{

// Durations are clamped to at least a quarter beat, and starts later than 256 beats count as out
// of range.
constexpr double shortestChordBeats = 0.25;
constexpr double latestStartBeats = 256.0;
// Substitute chords cycle through these degrees by entry index modulo 7, so entry 0 takes degree 0
// and entry 8 takes fallbackDegrees[1] = 4.
constexpr std::array<int, 7> fallbackDegrees = {0, 4, 5, 3, 1, 2, 6};
// The chance that each padded copy of a chord is turned into its first inversion.
constexpr double inversionChance = 0.4;
// Compressed starts and lengths are rounded to multiples of 24 ticks, a quarter beat at 96 ticks
// per beat.
constexpr int fittingGrid = 24;
// Texts of the reply quoted in a note: a chord symbol, key or metre is far shorter than this.
constexpr std::size_t longestQuotedText = 40;
// 64 beats at 96 ticks per beat; steps longer than this are split.
constexpr int longestStepTicks = 6144;

using Names = std::vector<std::string_view>;

// Alias lists for the reply's member names; a reply may use any of them.
const Names& chordListNames()
{
    static const Names names = {"chords", "progression", "sequence"};
    return names;
}
const Names& tempoNames()
{
    static const Names names = {"bpm", "tempo"};
    return names;
}
const Names& metreNames()
{
    static const Names names = {"timeSignature", "time_signature", "meter"};
    return names;
}
const Names& descriptionNames()
{
    static const Names names = {"description", "summary", "notes"};
    return names;
}
const Names& tonicNames()
{
    static const Names names = {"key", "tonic", "root"};
    return names;
}
const Names& modeNames()
{
    static const Names names = {"mode", "scale", "tonality"};
    return names;
}
const Names& restNames()
{
    static const Names names = {"ghost", "rest", "silence"};
    return names;
}
const Names& symbolNames()
{
    static const Names names = {"symbol", "chord", "name", "chordSymbol", "label"};
    return names;
}
const Names& degreeNames()
{
    static const Names names = {"degree", "roman", "numeral", "romanNumeral", "function"};
    return names;
}
const Names& lengthNames()
{
    static const Names names = {"beats", "duration", "length", "bars", "durationBeats"};
    return names;
}
const Names& startNames()
{
    static const Names names = {"startBeat", "start", "at", "position"};
    return names;
}

// key is the one the sequence uses after the request's stated tonic or mode has overridden the
// reply. reported is the key as the reply gave it, set only when its tonic was readable.
struct KeyRead
{
    Key key;
    std::optional<Key> reported;
};

// text is the symbol as written, else the degree, and is quoted in notes. substituted means
// neither could be read; approximated means the symbol parser reduced the chord.
struct ChordRead
{
    Chord chord;
    bool substituted = false;
    bool approximated = false;
    std::string text;
    bool madeInKey = false; // built here in the reading key, from the degree or as a substitute
};

// Ticks of a length or position in beats: the integer part of (beats * 96 + 0.5). Out-of-range
// values saturate instead of overflowing the cast.
int ticksOf(double beats)
{
    // Example: 1.5 beats gives 144.5, which is truncated to 144; NaN gives 0.
    const double ticks = beats * ticksPerBeat + 0.5;
    if (std::isnan(ticks))
        return 0;
    // Computed in integers, so the bound is INT32_MAX / 4 = 536870911 ticks either way.
    constexpr double highest = std::numeric_limits<std::int32_t>::max() / 4;
    return static_cast<int>(std::clamp(ticks, -highest, highest));
}

long roundHalfAway(double value)
{
    // std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::lround(value);
}

std::string sixDecimals(double value)
{
    // 400 bytes hold fixed notation of any finite double with six decimals.
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, 6);
    return std::string(buffer.data(), end.ptr);
}

std::string quoted(const std::string& text)
{
    // Long reply texts are shortened by shortenForDisplay to the longestQuotedText limit before
    // being quoted in a note.
    return "\"" + shortenForDisplay(text, longestQuotedText) + "\"";
}

void addRepair(ValidationResult& result, int step, std::string text)
{
    // Step -1 marks a note about the whole progression rather than one step.
    result.repairs.push_back({step, std::move(text)});
}

std::optional<int> leadingInt(const std::string& text)
{
    // Standard string-to-int: leading blanks skipped, leading digits taken, the rest ignored.
    try
    {
        // std::stoi throws invalid_argument or out_of_range, both logic_errors. "4 " gives 4,
        // "7abc" gives 7, and "x" or an empty text gives nullopt.
        return std::stoi(text);
    }
    catch (const std::logic_error&)
    {
        return std::nullopt;
    }
}

KeyRead readKey(const JsonValue& root, const GenerationSpec& spec, ValidationResult& result)
{
    Key key = spec.key;
    bool tonicFound = false;

    if (const JsonValue* tonicMember = root.findAny(tonicNames()))
    {
        const std::string text = tonicMember->asString("");
        // The text before the first space is the tonic and the rest is a mode, so "Bb minor" reads
        // as tonic 10 in minor. A tonic that does not read also discards the mode after it.
        const auto space = text.find(' ');
        const std::string tonicText = text.substr(0, space);
        if (const auto pitchClass = pitchClassFromName(tonicText))
        {
            key.tonic = *pitchClass;
            tonicFound = true;
            if (space != std::string::npos)
                if (const auto mode = modeFromName(std::string_view(text).substr(space + 1)))
                    key.mode = *mode;
        }
        else
        {
            addRepair(result, -1, "Unreadable key " + quoted(text) + "; kept " + keyName(spec.key));
        }
    }

    // A separate mode member is read after the key text, so it overrides a mode given there.
    if (const JsonValue* modeMember = root.findAny(modeNames()))
        if (const auto mode = modeFromName(modeMember->asString("")))
            key.mode = *mode;

    // reported keeps the reply's own key before the request's stated tonic and mode replace it;
    // transposeToRequestedKey works from the difference.
    const Key reported = key;
    if (spec.tonicStated)
        key.tonic = spec.key.tonic;
    if (spec.modeStated)
        key.mode = spec.key.mode;

    // Without a readable tonic there is nothing to transpose from, so reported stays empty.
    if (!tonicFound)
        return {key, std::nullopt};
    // A differing tonic is noted later by the transposition; this note covers a kept tonic whose
    // mode was overridden.
    if (key.tonic == reported.tonic && key.mode != reported.mode)
        addRepair(result, -1,
                  "Model reported " + keyName(reported) + "; kept the requested " + keyName(key));
    return {key, reported};
}

ChordRead readChord(const JsonValue& entry, const Key& key, int index)
{
    ChordRead read;
    const JsonValue* symbolMember = entry.findAny(symbolNames());
    const JsonValue* degreeMember = entry.findAny(degreeNames());
    const std::string symbolText = symbolMember != nullptr ? symbolMember->asString("") : "";
    const std::string degreeText = degreeMember != nullptr ? degreeMember->asString("") : "";
    read.text = !symbolText.empty() ? symbolText : degreeText;

    // A symbol that parses wins. Its roman label is the reply's degree text as written when
    // present, else one derived in the key.
    if (!symbolText.empty())
    {
        bool approximated = false;
        if (auto chord = parseChordSymbol(symbolText, &approximated))
        {
            read.chord = std::move(*chord);
            read.chord.roman = !degreeText.empty() ? degreeText : romanNumeralFor(read.chord, key);
            read.approximated = approximated;
            return read;
        }
    }
    if (!degreeText.empty())
    {
        // A degree is read only when the symbol is missing or does not parse; the chord is then
        // built in the reading key.
        if (auto chord = parseRomanNumeral(degreeText, key))
        {
            read.chord = std::move(*chord);
            read.chord.roman = degreeText;
            read.madeInKey = true;
            return read;
        }
    }
    // When neither reads, a diatonic chord on a fallback degree is used, flagged so the caller
    // counts it as unreadable.
    read.chord = diatonicChord(key, fallbackDegrees[static_cast<size_t>(index % 7)], false);
    read.substituted = true;
    read.madeInKey = true;
    return read;
}

// The first of the names present in the entry, with the name that matched.
const JsonValue* findNamed(const JsonValue& entry, const Names& names, std::string_view& which)
{
    // Names are tried in list order, and which receives the one that matched so the caller can
    // tell the unit.
    for (const auto name : names)
        if (const JsonValue* value = entry.find(name))
        {
            which = name;
            return value;
        }
    return nullptr;
}

int readDuration(const JsonValue& entry, double barBeats, double longestBeats, int index,
                 ValidationResult& result)
{
    std::string_view name;
    const JsonValue* member = findNamed(entry, lengthNames(), name);
    // With no length member the chord lasts one bar, e.g. 4 beats in 4/4.
    if (member == nullptr)
        return ticksOf(barBeats);

    // A length that is not a number counts as one bar, whichever unit its name gives.
    double length = name == "bars" ? member->asNumber(1.0) * barBeats : member->asNumber(barBeats);
    // Example in 4/4: "bars": 2 gives 8 beats. "beats": 0, a negative value or infinity becomes
    // one bar with a note.
    if (!std::isfinite(length) || length <= 0.0)
    {
        addRepair(result, index, "Duration was not a positive number; used one bar");
        length = barBeats;
    }
    else if (length < shortestChordBeats || length > longestBeats)
    {
        // Values outside [0.25, longestBeats] are clamped to the nearer bound: 100 beats with
        // longestBeats 64 becomes 64, and 0.1 becomes 0.25.
        const double clamped = length < shortestChordBeats ? shortestChordBeats : longestBeats;
        addRepair(result, index,
                  "Duration " + sixDecimals(length) + " beats out of range; clamped to " +
                      sixDecimals(clamped));
        length = clamped;
    }
    return ticksOf(length);
}

int readStart(const JsonValue& entry, double cursor, int index, ValidationResult& result)
{
    const JsonValue* member = entry.findAny(startNames());
    // With no start member the chord follows the previous one, at the cursor.
    if (member == nullptr)
        return ticksOf(cursor);

    const double start = member->asNumber(cursor);
    // A start that is non-finite, negative or later than 256 beats is placed at the cursor, with a
    // note.
    if (!std::isfinite(start) || start < 0.0 || start > latestStartBeats)
    {
        addRepair(result, index,
                  "Start position was out of range; placed after the previous chord");
        return ticksOf(cursor);
    }
    // A start before the previous chord's end would overlap, so it moves to the cursor; a later
    // start is kept and leaves a gap.
    if (start < cursor)
    {
        addRepair(result, index, "Overlapping chord was moved after the previous chord");
        return ticksOf(cursor);
    }
    return ticksOf(start);
}

// Moves the chords the reply wrote in its own key into the sequence's key. Chords the validator
// built itself from a degree or as a substitute are already in that key and stay where they are;
// every moved chord gets the label of its new root, so labels always match their chords.
void transposeToRequestedKey(Sequence& sequence, const std::vector<bool>& builtInKey,
                             const KeyRead& keyRead, ValidationResult& result)
{
    // Runs only when the reply gave a readable tonic that differs from the sequence's tonic, i.e.
    // the request's stated tonic replaced it.
    if (!keyRead.reported || keyRead.reported->tonic == sequence.key.tonic)
        return;
    // Example: with the reply in A minor (9) and the sequence in C, shift = (0 - 9) normalised =
    // 3, so an A root becomes C and an E root becomes G.
    const int shift = normalisePitchClass(sequence.key.tonic - keyRead.reported->tonic);
    for (size_t i = 0; i < sequence.steps.size(); ++i)
    {
        auto& chord = sequence.steps[i].chord;
        // Rests, and chords the validator built in the sequence's key, are left alone; builtInKey
        // runs parallel to steps.
        if (!chord || builtInKey[i])
            continue;
        chord->root = normalisePitchClass(chord->root + shift);
        if (chord->slashBass)
            chord->slashBass = normalisePitchClass(*chord->slashBass + shift);
        // The label is recomputed from the moved root, replacing the reply's degree text.
        chord->roman = romanNumeralFor(*chord, sequence.key);
    }
    // The note is added once per call, whether or not any chord moved.
    addRepair(result, -1,
              "Transposed from " + keyName(*keyRead.reported) + " to the requested " +
                  keyName(sequence.key));
}

void padToChordCount(Sequence& sequence, int target, std::uint64_t seed)
{
    // n is the count of original steps; the caller reaches this only with a non-empty sequence.
    const size_t n = sequence.steps.size();
    // Seeded from the request, so the same reply and request pad the same way.
    Rng rng(seed);
    while (sequence.steps.size() < static_cast<size_t>(target))
    {
        // size % n cycles through the original steps in order: with 3 originals, the 4th step
        // copies step 0 and the 5th copies step 1.
        Step copy = sequence.steps[sequence.steps.size() % n];
        // Each copy keeps its duration and starts where the sequence currently ends.
        copy.start = Beats{ticksOf(sequence.totalBeats())};
        // An inverted copy gets a label recomputed for the inversion.
        if (copy.chord && rng.chance(inversionChance))
        {
            copy.chord->inversion = 1;
            copy.chord->roman = romanNumeralFor(*copy.chord, sequence.key);
        }
        sequence.steps.push_back(std::move(copy));
    }
}

int startTicks(const Step& step)
{
    // A step without a start counts from 0.
    return step.start ? step.start->ticks : 0;
}

void compressInto(Sequence& sequence, int total, int target, int bars, ValidationResult& result)
{
    // The ratio is below 1, since the caller passes total > target.
    const double ratio = static_cast<double>(target) / total;
    std::vector<Step> kept;
    int position = 0;
    for (const auto& step : sequence.steps)
    {
        // Each start is scaled and rounded to the 24-tick grid, but never placed before the end of
        // the previous kept step.
        const int start = std::max(
            position,
            static_cast<int>(roundHalfAway(startTicks(step) * ratio / fittingGrid)) * fittingGrid);
        // A step that would start at or after the target is dropped, together with everything
        // after it.
        if (target - start <= 0)
            break;
        // Lengths are scaled and rounded the same way, at least one grid step and no further than
        // the target. Example: with total 768 and target 384 (ratio 0.5), steps at 0 and 384 of
        // 384 ticks become start/length 0/192 and 192/192.
        int length = static_cast<int>(roundHalfAway(step.duration.ticks * ratio / fittingGrid)) *
                     fittingGrid;
        length = std::min(std::max(length, fittingGrid), target - start);
        Step fitted = step;
        fitted.start = Beats{start};
        fitted.duration = Beats{length};
        kept.push_back(std::move(fitted));
        position = start + length;
    }
    if (kept.empty())
    {
        // Only a late, short rest in first place scales past the end: it then fills the length.
        Step first = sequence.steps.front();
        first.start = Beats{0};
        kept.push_back(std::move(first));
    }
    // The last kept step is stretched or shortened to end exactly at the target.
    kept.back().duration = Beats{target - startTicks(kept.back())};

    const size_t dropped = sequence.steps.size() - kept.size();
    sequence.steps = std::move(kept);
    // total / ticksPerBeat is integer division, so the beat count in the note is truncated.
    std::string note = "Fitted " + std::to_string(total / ticksPerBeat) +
                       " beats into the requested " + std::to_string(bars) + " bars";
    if (dropped > 0)
        note += ", dropping " + std::to_string(dropped) + " chords";
    addRepair(result, -1, std::move(note));
}

void fitToLength(Sequence& sequence, const GenerationSpec& spec, ValidationResult& result)
{
    // Example: 4/4 with 4 bars gives 16 beats, which is 1536 ticks.
    const int target = ticksOf(spec.timeSignature.beatsPerBar() * spec.bars);
    if (target <= 0 || sequence.steps.empty())
        return;
    // Called before totals are measured and before startTicks is read below.
    materialiseStepStarts(sequence);
    int total = ticksOf(sequence.totalBeats());
    if (total == target)
        return;

    const std::string bars = std::to_string(spec.bars);
    // When the steps run too long, every one is scaled down to fit.
    if (total > target)
    {
        compressInto(sequence, total, target, spec.bars, result);
        return;
    }
    // When they run short and the chord count was stated (repetition would change it), or there is
    // a single step, the last chord is held to the end.
    if (spec.chordCountStated || sequence.steps.size() == 1)
    {
        auto& last = sequence.steps.back();
        last.duration = Beats{target - startTicks(last)};
        addRepair(result, -1, "Held the last chord to fill the requested " + bars + " bars");
        return;
    }

    const size_t n = sequence.steps.size();
    // Otherwise copies of the steps, cycling from the first, are appended until the target is
    // reached, each cut to the room left. For example, three 4-beat steps into 4 bars of 4/4 gain
    // one copy of step 0, giving 16 beats.
    for (size_t i = 0; total < target; ++i)
    {
        // At the chord limit, the last step is held to the end instead of adding more copies.
        if (sequence.steps.size() >= static_cast<size_t>(chordLimit))
        {
            auto& last = sequence.steps.back();
            last.duration = Beats{target - startTicks(last)};
            break;
        }
        Step copy = sequence.steps[i % n];
        copy.start = Beats{total};
        copy.duration = Beats{std::min(copy.duration.ticks, target - total)};
        total += copy.duration.ticks;
        sequence.steps.push_back(std::move(copy));
    }
    addRepair(result, -1, "Repeated the progression to fill the requested " + bars + " bars");
}

// Splits steps longer than 64 beats into pieces of 64 beats and a remainder. The pieces never take
// the progression past 32 steps: when 32 steps cannot all stay within 64 beats, the longest steps
// get fewer, equal pieces instead.
void splitOverlongSteps(Sequence& sequence)
{
    // A step without a start is never split.
    auto needsSplit = [](const Step& step)
    {
        return step.start.has_value() && step.duration.ticks > longestStepTicks;
    };

    std::vector<int> pieces(sequence.steps.size(), 1);
    int wanted = 0;
    int others = 0;
    for (size_t i = 0; i < sequence.steps.size(); ++i)
    {
        const auto& step = sequence.steps[i];
        if (needsSplit(step))
        {
            // Ceiling division: 100 beats (9600 ticks) need 2 pieces, of 6144 and 3456 ticks.
            pieces[i] = (step.duration.ticks + longestStepTicks - 1) / longestStepTicks;
            wanted += pieces[i];
        }
        else
        {
            ++others;
        }
    }
    if (wanted == 0)
        return;

    // others + wanted is the step count after a full split; above chordLimit the pieces are
    // rationed.
    const bool overBudget = others + wanted > chordLimit;
    if (overBudget)
    {
        // Hand the pieces the limit leaves, one at a time, to the step whose pieces are longest.
        std::vector<int> full = pieces;
        // Each overlong step first gets one piece, so spare becomes what chordLimit leaves once
        // every step has one piece.
        int spare = chordLimit - others;
        for (size_t i = 0; i < pieces.size(); ++i)
            if (needsSplit(sequence.steps[i]))
            {
                pieces[i] = 1;
                --spare;
            }
        for (; spare > 0; --spare)
        {
            // longest == size means none has been found yet; ties go to the earlier step because
            // the comparison is strict.
            size_t longest = pieces.size();
            for (size_t i = 0; i < pieces.size(); ++i)
                if (needsSplit(sequence.steps[i]) && pieces[i] < full[i] &&
                    (longest == pieces.size() ||
                     static_cast<double>(sequence.steps[i].duration.ticks) / pieces[i] >
                         static_cast<double>(sequence.steps[longest].duration.ticks) /
                             pieces[longest]))
                    longest = i;
            // Stops early once every overlong step has its full count.
            if (longest == pieces.size())
                break;
            ++pieces[longest];
        }
    }

    std::vector<Step> split;
    split.reserve(static_cast<size_t>(std::min(others + wanted, chordLimit)));
    for (size_t i = 0; i < sequence.steps.size(); ++i)
    {
        const auto& step = sequence.steps[i];
        if (!needsSplit(step))
        {
            split.push_back(step);
            continue;
        }
        const int total = step.duration.ticks;
        // With too few pieces to keep each within 64 beats, the length is divided equally: 200
        // beats (19200 ticks) in 2 pieces gives 9600 ticks each. Otherwise every piece is 6144
        // ticks except the last, which takes the remainder.
        const bool equalPieces = pieces[i] * longestStepTicks < total;
        const int pieceLength = equalPieces ? total / pieces[i] : longestStepTicks;
        int offset = 0;
        for (int p = 0; p < pieces[i]; ++p)
        {
            Step piece = step;
            piece.start = Beats{step.start->ticks + offset};
            // The last piece takes whatever the division left, so the pieces always sum to the
            // step's length.
            piece.duration = Beats{p + 1 < pieces[i] ? pieceLength : total - offset};
            offset += piece.duration.ticks;
            split.push_back(std::move(piece));
        }
    }
    sequence.steps = std::move(split);
}

// A reply's chord entries appended as steps; builtInKey tells, per step, whether the chord was
// made in the sequence's key by the validator (from a degree or as a substitute).
void readEntries(const std::vector<JsonValue>& entries, const GenerationSpec& spec,
                 Sequence& sequence, std::vector<bool>& builtInKey, ValidationResult& result)
{
    const double barBeats = sequence.timeSignature.beatsPerBar();
    const int barTicks = ticksOf(barBeats);
    // The cursor advances by the bar's rounded tick length, so string entries land exactly on bar
    // boundaries in ticks.
    const double barStep = barTicks / static_cast<double>(ticksPerBeat);
    // The longest allowed duration follows the requested length, kept between 16 and 64 beats: 4/4
    // with 2 bars gives 8, raised to 16, and 8 bars gives 32.
    const double longestBeats =
        std::clamp(spec.timeSignature.beatsPerBar() * (spec.bars > 0 ? spec.bars : spec.chordCount),
                   16.0, 64.0);
    const bool flats = keyPrefersFlats(sequence.key);
    double cursor = 0.0;

    for (const auto& entry : entries)
    {
        // Entries past chordLimit are ignored; validateModelProgression notes the trim.
        if (sequence.steps.size() >= static_cast<size_t>(chordLimit))
            break;
        // index is the step the entry will become, so a skipped entry's index is reused by the
        // next entry.
        const int index = static_cast<int>(sequence.steps.size());

        if (entry.kind == JsonValue::Kind::Object)
        {
            const JsonValue* restFlag = entry.findAny(restNames());
            // A true rest flag gives a step with timing but no chord.
            const bool rest = restFlag != nullptr && restFlag->asBool(false);
            std::optional<ChordRead> read;
            if (!rest)
                read = readChord(entry, sequence.key, index);

            Step step;
            // Duration and start are both read before the cursor moves, so a default start is the
            // end of the previous step.
            step.duration = Beats{readDuration(entry, barBeats, longestBeats, index, result)};
            step.start = Beats{readStart(entry, cursor, index, result)};
            bool built = false;
            if (read)
            {
                const std::string symbol = read->chord.symbol(flats);
                if (read->substituted)
                {
                    // Only substitutes count toward the unreadable total, which can reject the
                    // whole reply.
                    ++result.unreadableChords;
                    addRepair(result, index,
                              "Could not read " + quoted(read->text) + "; substituted " + symbol);
                }
                else if (read->approximated)
                {
                    addRepair(result, index, "Reduced " + quoted(read->text) + " to " + symbol);
                }
                built = read->madeInKey;
                step.chord = std::move(read->chord);
            }
            // The cursor moves to this step's end, computed from its rounded ticks.
            cursor = step.start->ticks / static_cast<double>(ticksPerBeat) +
                     step.duration.ticks / static_cast<double>(ticksPerBeat);
            sequence.steps.push_back(std::move(step));
            builtInKey.push_back(built);
        }
        else if (entry.kind == JsonValue::Kind::String)
        {
            // A bare string is a chord symbol lasting one bar at the cursor; no degree is read for
            // it.
            const std::string text = entry.asString("");
            bool approximated = false;
            Step step;
            bool built = false;
            if (auto chord = parseChordSymbol(text, &approximated))
            {
                chord->roman = romanNumeralFor(*chord, sequence.key);
                if (approximated)
                    addRepair(result, index,
                              "Reduced " + quoted(text) + " to " + chord->symbol(flats));
                step.chord = std::move(*chord);
            }
            else
            {
                // The string fallback uses index % 7 as the degree directly, not the
                // fallbackDegrees cycle.
                step.chord = diatonicChord(sequence.key, index % 7, false);
                built = true;
                ++result.unreadableChords;
                addRepair(result, index,
                          "Could not read " + quoted(text) + "; substituted " +
                              step.chord->symbol(flats));
            }
            step.start = Beats{ticksOf(cursor)};
            step.duration = Beats{barTicks};
            cursor += barStep;
            sequence.steps.push_back(std::move(step));
            builtInKey.push_back(built);
        }
        else
        {
            // Numbers, arrays and other kinds add no step.
            addRepair(result, index,
                      "Skipped a chord entry that was neither an object nor a symbol");
        }
    }
}

} // namespace

ValidationResult validateModelProgression(std::string_view text, const GenerationSpec& spec,
                                          const VoicingOptions& voicing)
{
    ValidationResult result;
    if (text.empty())
    {
        result.error = "The model returned an empty response.";
        return result;
    }

    std::string parseError;
    const auto limit = static_cast<std::size_t>(chordEntryReadLimit);
    // The limit bounds how many chord entries are parsed; omittedItems counts the rest.
    std::optional<JsonValue> root = JsonValue::parse(text, &parseError, limit);
    if (!root || root->kind != JsonValue::Kind::Object)
    {
        // A reply with prose around the JSON is retried on the object cut out of it. The note is
        // added only when that retry yields an object.
        if (const auto object = JsonValue::extractObject(text))
        {
            root = JsonValue::parse(*object, &parseError, limit);
            if (root && root->kind == JsonValue::Kind::Object)
                addRepair(result, -1, "Stripped text surrounding the JSON object");
        }
    }
    if (!root || root->kind != JsonValue::Kind::Object)
    {
        result.error = "The response was not valid JSON (" + parseError + ").";
        return result;
    }

    // The chord list may be under any alias and must be a non-empty array.
    const JsonValue* chordList = root->findAny(chordListNames());
    if (chordList == nullptr || chordList->kind != JsonValue::Kind::Array ||
        chordList->items.empty())
    {
        result.error = "The response contained no chord list.";
        return result;
    }

    Sequence sequence;
    sequence.prompt = spec.prompt;
    sequence.genre = spec.genre;
    sequence.seed = spec.seed;
    // readKey must run before the entries are read, since chords built from degrees use
    // sequence.key.
    const KeyRead keyRead = readKey(*root, spec, result);
    sequence.key = keyRead.key;
    sequence.bpm = spec.bpm;
    sequence.timeSignature = spec.timeSignature;

    // The reply's tempo is used only when the request stated none and it lies within
    // lowestTempo..highestTempo.
    if (!spec.bpmStated)
        if (const JsonValue* tempo = root->findAny(tempoNames()))
        {
            const int bpm = tempo->asInt(spec.bpm);
            if (bpm >= lowestTempo && bpm <= highestTempo)
                sequence.bpm = bpm;
            else
                addRepair(result, -1, "Ignored out-of-range tempo " + std::to_string(bpm));
        }

    if (!spec.timeSignatureStated)
        if (const JsonValue* metre = root->findAny(metreNames()))
        {
            const std::string metreText = metre->asString("");
            // The metre must be written "a/b". Text without a slash is ignored silently, and a
            // readable metre that isAllowedTimeSignature rejects is dropped without a note.
            if (const auto slash = metreText.find('/'); slash != std::string::npos)
            {
                const auto numerator = leadingInt(metreText.substr(0, slash));
                const auto denominator = leadingInt(metreText.substr(slash + 1));
                if (!numerator || !denominator)
                    addRepair(result, -1, "Ignored unreadable time signature " + quoted(metreText));
                else if (const TimeSignature read{*numerator, *denominator};
                         isAllowedTimeSignature(read))
                    sequence.timeSignature = read;
            }
        }

    if (const JsonValue* description = root->findAny(descriptionNames()))
        sequence.description = description->asString("");

    std::vector<bool> builtInKey;
    readEntries(chordList->items, spec, sequence, builtInKey, result);

    // Only a leading chord moves the progression to beat 0; a leading rest keeps its offset.
    // Example: steps at 4 and 8 beats move to 0 and 4.
    if (!sequence.steps.empty() && sequence.steps.front().chord &&
        startTicks(sequence.steps.front()) > 0)
    {
        const int shift = startTicks(sequence.steps.front());
        for (auto& step : sequence.steps)
            step.start = Beats{startTicks(step) - shift};
        addRepair(result, 0, "Moved the progression to start on beat 1");
    }

    // Also counts entries the parser left out, so the trim note reports the reply's full length.
    const size_t entries = chordList->items.size() + chordList->omittedItems;
    if (entries > static_cast<size_t>(chordLimit))
        addRepair(result, -1,
                  "Trimmed " + std::to_string(entries - chordLimit) + " chords beyond the " +
                      std::to_string(chordLimit) + "-chord limit");
    if (chordList->omittedItems > 0)
        addRepair(result, -1,
                  "Read only the first " + std::to_string(chordList->items.size()) + " of " +
                      std::to_string(entries) + " chord entries");

    if (sequence.steps.empty())
    {
        result.error = "No chord in the response could be read.";
        return result;
    }

    // Transposition comes before padding, so copies of moved chords are already in the sequence's
    // key.
    transposeToRequestedKey(sequence, builtInKey, keyRead, result);

    const int stepCount = static_cast<int>(sequence.steps.size());
    // When more than half the chords are unreadable the reply is rejected: 3 of 5 fails, while 2
    // of 4 passes.
    if (result.unreadableChords > 0.5 * stepCount)
    {
        result.error = "The model returned " + std::to_string(result.unreadableChords) + " of " +
                       std::to_string(stepCount) + " chords that could not be read.";
        return result;
    }

    if (spec.chordCountStated && spec.chordCount != stepCount)
    {
        // The stated count is clamped to 1..chordLimit before comparing.
        const int target = std::clamp(spec.chordCount, 1, chordLimit);
        if (target < stepCount)
        {
            sequence.steps.resize(static_cast<size_t>(target));
            addRepair(result, -1, "Trimmed to the requested " + std::to_string(target) + " chords");
        }
        else if (target > stepCount)
        {
            padToChordCount(sequence, target, spec.seed);
            addRepair(result, -1,
                      "Padded from " + std::to_string(stepCount) + " to the requested " +
                          std::to_string(target) + " chords");
        }
    }

    // Fitting comes after the count is settled; compression can still drop steps that no longer
    // fit.
    if (spec.bars > 0)
        fitToLength(sequence, spec, result);

    // Splitting reads each step's start, so starts are materialised first, and voicing runs on the
    // final list of steps.
    materialiseStepStarts(sequence);
    splitOverlongSteps(sequence);
    revoiceSequence(sequence, voicing);
    // The description and the roman-numeral labels come from the answer as written, of any
    // length: they are cut to what a progression holds.
    cutFreeText(sequence);

    // Any note, even an informational one, makes the result repaired rather than accepted.
    result.status =
        result.repairs.empty() ? ValidationStatus::accepted : ValidationStatus::repaired;
    sequence.source = 2 + result.status;
    result.sequence = std::move(sequence);
    return result;
}

} // namespace lumvey
