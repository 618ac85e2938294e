/*
 * Turns a free-text prompt into a GenerationSpec by scanning lower-cased tokens once, left to
 * right. Each token, with its previous and next two neighbours (empty at the edges), passes
 * through every reader in a fixed order. Readers write either into the spec or into ReadingState,
 * and the Stated flags let the first key, mode or genre name win. After the scan, anything not
 * stated is filled in: mode from the first mood word or the genre, tonic and tempo from generators
 * seeded by the prompt's hash, and a chord count from the bars or the genre.
 */
#include "core/PromptReading.h"

#include "core/AsciiText.h"
#include "core/Genres.h"
#include "core/Rng.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <set>
#include <vector>

namespace lumvey
{
namespace
{

const std::map<std::string_view, MoodEffect>& moods()
{
    // Each entry gives a mode, three feature flags, a tempo change and an optional harmonic
    // device, all read by readMoodWord. The keys view string literals, so they stay valid for the
    // table's lifetime.
    static const std::map<std::string_view, MoodEffect> table = {
        {"dreamy", {Mode::Major, true, true, true, -6, std::nullopt}},
        {"ethereal", {Mode::Lydian, true, true, true, -8, std::nullopt}},
        {"lush", {Mode::Major, true, true, false, 0, std::nullopt}},
        {"warm", {Mode::Major, true, false, false, 0, std::nullopt}},
        {"bright", {Mode::Major, false, false, false, 4, std::nullopt}},
        {"upbeat", {Mode::Major, false, false, false, 8, std::nullopt}},
        {"happy", {Mode::Major, false, false, false, 4, std::nullopt}},
        {"sad", {Mode::Minor, false, false, false, -6, std::nullopt}},
        {"melancholy", {Mode::Minor, true, false, false, -8, HarmonicDevice::BorrowedFour}},
        {"moody", {Mode::Minor, true, false, false, -4, std::nullopt}},
        {"dark", {Mode::Phrygian, false, false, false, -4, HarmonicDevice::BorrowedFlatSix}},
        {"sinister", {Mode::Phrygian, false, false, false, 0, HarmonicDevice::Neapolitan}},
        {"tense", {Mode::Locrian, false, false, false, 6, HarmonicDevice::PassingDiminished}},
        {"exotic", {Mode::PhrygianDominant, false, false, false, 0, std::nullopt}},
        {"dramatic", {Mode::HarmonicMinor, false, false, false, 0, HarmonicDevice::Neapolitan}},
        {"hopeful", {Mode::Mixolydian, false, false, false, 2, HarmonicDevice::PicardyThird}},
        {"nostalgic", {Mode::Major, true, true, false, -4, HarmonicDevice::BorrowedFour}},
        {"bittersweet", {Mode::Major, true, false, false, -4, HarmonicDevice::BorrowedFour}},
        {"chill", {Mode::Major, true, true, false, -8, std::nullopt}},
        {"sophisticated", {Mode::Major, true, true, false, 0, HarmonicDevice::SecondaryDominant}},
        {"emotional", {Mode::Minor, true, false, false, -2, std::nullopt}},
        {"energetic", {Mode::Major, false, false, false, 10, std::nullopt}},
        {"driving", {Mode::Minor, false, false, false, 8, std::nullopt}},
    };
    return table;
}

using WordSet = std::set<std::string_view>;

const WordSet& slowWords()
{
    // These words lower harmonic density. Several are also mood words, and one token can act as
    // both.
    static const WordSet words = {"slow",     "slowly",   "dreamy",   "ethereal", "meditative",
                                  "sparse",   "spacious", "hypnotic", "drone",    "droning",
                                  "floating", "glacial",  "minimal",  "ambient"};
    return words;
}

const WordSet& busyWords()
{
    static const WordSet words = {"busy", "energetic", "driving", "fast", "frantic", "bebop"};
    return words;
}

// Only these words are read as numbers; any other count must be written in digits.
const std::map<std::string_view, int>& numberWords()
{
    static const std::map<std::string_view, int> words = {
        {"one", 1},     {"two", 2},     {"three", 3},    {"four", 4}, {"five", 5},
        {"six", 6},     {"seven", 7},   {"eight", 8},    {"nine", 9}, {"ten", 10},
        {"eleven", 11}, {"twelve", 12}, {"sixteen", 16},
    };
    return words;
}

// The request's boolean that a condition word switches on.
using ConditionField = bool GenerationSpec::*;

// Each word only ever turns its field on; no word turns one off.
const std::map<std::string_view, ConditionField>& conditionWords()
{
    static const std::map<std::string_view, ConditionField> words = {
        {"7th", &GenerationSpec::sevenths},
        {"7ths", &GenerationSpec::sevenths},
        {"seventh", &GenerationSpec::sevenths},
        {"sevenths", &GenerationSpec::sevenths},
        {"maj7", &GenerationSpec::sevenths},
        {"extended", &GenerationSpec::sevenths},
        {"9th", &GenerationSpec::ninths},
        {"9ths", &GenerationSpec::ninths},
        {"ninth", &GenerationSpec::ninths},
        {"ninths", &GenerationSpec::ninths},
        {"diminished", &GenerationSpec::diminished},
        {"dim", &GenerationSpec::diminished},
        {"passing", &GenerationSpec::diminished},
        {"sus", &GenerationSpec::sus},
        {"suspended", &GenerationSpec::sus},
        {"sus4", &GenerationSpec::sus},
        {"sus2", &GenerationSpec::sus},
        {"borrowed", &GenerationSpec::borrowed},
        {"modal", &GenerationSpec::borrowed},
        {"chromatic", &GenerationSpec::borrowed},
        {"inversions", &GenerationSpec::inversions},
        {"inversion", &GenerationSpec::inversions},
        {"inverted", &GenerationSpec::inversions},
    };
    return words;
}

// Tonics drawn for a prompt that names none: C, D, E, F, G, A, B flat, B.
constexpr std::array<int, 8> friendlyKeys = {0, 2, 4, 5, 7, 9, 10, 11};

// Letters, digits and # & ' - / stay inside a token, so "c#" and "4/4" are single tokens. Any
// other byte, including any other non-ASCII byte, ends a token.
bool isTokenByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '&' || c == '\'' || c == '-' || c == '/';
}

// Typed flat and sharp signs become "b" and "#" so that "E♭ minor" reads like "Eb minor".
std::string withAccidentalsSpelled(std::string_view text)
{
    static constexpr std::string_view flatSign = "\xE2\x99\xAD";  // U+266D
    static constexpr std::string_view sharpSign = "\xE2\x99\xAF"; // U+266F
    std::string out;
    out.reserve(text.size());
    // Any other byte is copied as is; other UTF-8 characters survive here and are split away later
    // by isTokenByte.
    for (size_t i = 0; i < text.size();)
    {
        const auto rest = text.substr(i);
        if (rest.starts_with(flatSign))
        {
            out += 'b';
            i += flatSign.size();
        }
        else if (rest.starts_with(sharpSign))
        {
            out += '#';
            i += sharpSign.size();
        }
        else
            out += text[i++];
    }
    return out;
}

std::vector<std::string> tokenize(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string current;
    // Example: "E♭ minor, 4/4!" gives "eb", "minor" and "4/4".
    for (const char c : withAccidentalsSpelled(text))
    {
        if (isTokenByte(c))
        {
            current += lowerAscii(c);
        }
        else if (!current.empty())
        {
            tokens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

// One letter a..g, optionally followed by '#' or 'b' (tokens are already lower case).
bool isNoteName(std::string_view t)
{
    // This also matches ordinary words such as "a" or "bb", so callers require a context word
    // before accepting one as a key.
    if (t.empty() || t.size() > 2 || t[0] < 'a' || t[0] > 'g')
        return false;
    return t.size() == 1 || t[1] == '#' || t[1] == 'b';
}

struct ReadingState
{
    std::optional<Mode> moodMode;
    int tempoAdjustment = 0;
    bool genreWordSeen = false;
};

void readKeyFromNoteName(GenerationSpec& spec, const std::string& t, const std::string& prev,
                         const std::string& next, const std::string& next2)
{
    if (spec.tonicStated || !isNoteName(t))
        return;
    // A name is taken only with a mode after it or a context word before it. "in" counts only
    // before a two-character name, so "in a" alone sets nothing.
    const bool intro = prev == "key" || prev == "of" || (prev == "in" && t.size() == 2);
    // Two-word mode names are tried first. The single word "blues" is never read as a mode here,
    // though a two-word name starting with it can be.
    auto mode = modeFromName(next + " " + next2);
    if (!mode && next != "blues")
        mode = modeFromName(next);
    if (!mode && !intro)
        return;
    const auto pitchClass = pitchClassFromName(t);
    if (!pitchClass)
        return;
    spec.key.tonic = *pitchClass;
    spec.tonicStated = true;
    // Without a mode, the tonic is stated but the mode stays open for a later mode word.
    if (mode)
    {
        spec.key.mode = *mode;
        spec.modeStated = true;
    }
}

void readMinorKeyToken(GenerationSpec& spec, const std::string& t, const std::string& prev)
{
    // Reads tokens such as "am", "ebm" or "c#m" as minor keys. Two-character ones need "in", "of"
    // or "key" before them, so the word "am" in ordinary text sets no key.
    if (spec.tonicStated || (t.size() != 2 && t.size() != 3) || t.back() != 'm')
        return;
    const std::string_view rest = std::string_view(t).substr(0, t.size() - 1);
    if (!isNoteName(rest))
        return;
    if (t.size() == 2 && prev != "in" && prev != "of" && prev != "key")
        return;
    const auto pitchClass = pitchClassFromName(rest);
    if (!pitchClass)
        return;
    spec.key.tonic = *pitchClass;
    spec.key.mode = Mode::Minor;
    spec.tonicStated = true;
    spec.modeStated = true;
}

void readModeWord(GenerationSpec& spec, const std::string& t, const std::string& next)
{
    // A mode given with the key, or by an earlier mode word, blocks later ones; this includes the
    // mode word right after a note name when its own turn comes.
    if (spec.modeStated)
        return;
    auto mode = modeFromName(t + " " + next);
    if (!mode && t != "blues")
        mode = modeFromName(t);
    if (!mode)
        return;
    spec.key.mode = *mode;
    spec.modeStated = true;
}

void readGenreWord(GenerationSpec& spec, ReadingState& state, const std::string& t)
{
    // Once a genre name has been read, every later genre word is ignored.
    if (spec.genreStated)
        return;
    const auto found = genreFromKeyword(t);
    if (!found)
        return;
    const auto [genre, isName] = *found;
    // A hint only counts before any other genre word; a later name replaces it.
    if (isName || !state.genreWordSeen)
    {
        spec.genre = genre;
        spec.genreStated = isName;
    }
    // This is set for hints too. Example: a hint followed by a second hint keeps the first, while
    // a hint followed by a name ends on the name.
    state.genreWordSeen = true;
}

void readMoodWord(GenerationSpec& spec, ReadingState& state, const std::string& t)
{
    const auto mood = moodFromWord(t);
    if (!mood)
        return;
    // Only the first mood word picks the mood mode, and that mode applies only when no mode is
    // stated.
    if (!state.moodMode)
        state.moodMode = mood->mode;
    spec.moodSevenths = spec.moodSevenths || mood->sevenths;
    spec.moodNinths = spec.moodNinths || mood->ninths;
    spec.moodSus = spec.moodSus || mood->sus;
    // Flags accumulate, tempo changes add up, and each device is listed once, in order of first
    // mention. Example: "dreamy chill" adds -6 and -8, lowering the tempo by 14.
    state.tempoAdjustment += mood->tempoDelta;
    if (mood->device &&
        std::find(spec.devices.begin(), spec.devices.end(), *mood->device) == spec.devices.end())
        spec.devices.push_back(*mood->device);
}

// Example: busy then slow sets 1.5, then min(1.5, 0.5) = 0.5. Slow then busy keeps 0.5, since the
// busy rule needs a density of at least 1.0.
void readHarmonicRhythm(GenerationSpec& spec, const std::string& t)
{
    // A slow word wins over a busy one whichever comes first.
    if (slowWords().contains(t))
        spec.density = std::min(spec.density, 0.5);
    else if (busyWords().contains(t) && spec.density >= 1.0)
        spec.density = 1.5;
}

// Reads a number followed by its unit, as in "eight bars", "12 chords" or "96 bpm". The number
// must be the token just before, so the first token never counts.
void readCount(GenerationSpec& spec, const std::string& t, const std::string* prev)
{
    if (prev == nullptr)
        return;
    const auto value = wordToNumber(*prev);
    if (!value)
        return;
    if (t == "chord" || t == "chords")
    {
        // Each value is clamped into its own range, so "0 bars" becomes 1.
        spec.chordCount = std::clamp(*value, 1, chordLimit);
        spec.chordCountStated = true;
    }
    else if (t == "bar" || t == "bars")
    {
        spec.bars = std::clamp(*value, 1, 64);
        spec.barsStated = true;
    }
    else if (t == "bpm")
    {
        spec.bpm = std::clamp(*value, lowestTempo, highestTempo);
        spec.bpmStated = true;
    }
}

void readMetre(GenerationSpec& spec, const std::string& t)
{
    // Both sides go through wordToNumber, so "6/8" and "six/eight" read alike. A leading or
    // trailing slash, a side that is not a number, or a metre that isAllowedTimeSignature refuses
    // leaves the spec unchanged.
    const auto slash = t.find('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const auto upper = wordToNumber(std::string_view(t).substr(0, slash));
    const auto lower = wordToNumber(std::string_view(t).substr(slash + 1));
    if (!upper || !lower)
        return;
    const TimeSignature metre{*upper, *lower};
    if (!isAllowedTimeSignature(metre))
        return;
    spec.timeSignature = metre;
    spec.timeSignatureStated = true;
}

void readCondition(GenerationSpec& spec, const std::string& t)
{
    const auto& words = conditionWords();
    if (const auto found = words.find(t); found != words.end())
        spec.*(found->second) = true;
}

} // namespace

// Returns a copy of the table entry; only an exact lower-case match is found.
std::optional<MoodEffect> moodFromWord(std::string_view word)
{
    const auto& table = moods();
    if (const auto found = table.find(word); found != table.end())
        return found->second;
    return std::nullopt;
}

std::optional<int> wordToNumber(std::string_view word)
{
    const auto& words = numberWords();
    if (const auto found = words.find(word); found != words.end())
        return found->second;
    // After the word lookup, digits only: no sign, space or decimal point is accepted, and an
    // empty word gives nothing.
    if (word.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : word)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Saturates at INT_MAX instead of overflowing, so "99999999999" reads as INT_MAX and the
        // caller's clamp brings it into range.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

GenerationSpec parsePrompt(std::string_view text)
{
    GenerationSpec spec;
    spec.prompt = std::string(text);
    // The seed comes from the raw text, before tokenizing.
    spec.seed = hashText(text);

    const auto tokens = tokenize(text);
    const std::string none;
    ReadingState state;

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const std::string& t = tokens[i];
        const std::string* prev = i > 0 ? &tokens[i - 1] : nullptr;
        const std::string& prevText = prev != nullptr ? *prev : none;
        const std::string& next = i + 1 < tokens.size() ? tokens[i + 1] : none;
        const std::string& next2 = i + 2 < tokens.size() ? tokens[i + 2] : none;

        // Order matters here. A key name is read before readModeWord sees the same token, and
        // readMinorKeyToken acts only if no tonic has been set yet.
        readKeyFromNoteName(spec, t, prevText, next, next2);
        readMinorKeyToken(spec, t, prevText);
        readModeWord(spec, t, next);
        readGenreWord(spec, state, t);
        readMoodWord(spec, state, t);
        readHarmonicRhythm(spec, t);
        readCount(spec, t, prev);
        readMetre(spec, t);
        readCondition(spec, t);
    }

    const GenreSpec& genre = genreSpec(spec.genre);

    // A stated mode wins, then the first mood's mode, then the genre's default.
    if (!spec.modeStated)
        spec.key.mode = state.moodMode.value_or(genre.defaultMode);

    if (!spec.tonicStated)
    {
        // Each draw uses its own fixed mix of the seed, so the tonic and the tempo of one prompt
        // come from separate generators.
        Rng rng(spec.seed ^ 0xa5a5a5a5ULL);
        spec.key.tonic = friendlyKeys[static_cast<size_t>(rng.uniformInt(0, 7))];
    }

    if (!spec.bpmStated)
    {
        Rng rng(spec.seed ^ 0x5eed1234ULL);
        // The genre range is inclusive, and a range of one value or less just takes bpmMin. Mood
        // tempo changes are added after the draw and the sum is clamped; e.g. a draw of 90 with
        // "dreamy" and "chill" gives 76 before the clamp.
        const int tempo =
            genre.bpmMax > genre.bpmMin ? rng.uniformInt(genre.bpmMin, genre.bpmMax) : genre.bpmMin;
        spec.bpm = std::clamp(tempo + state.tempoAdjustment, lowestTempo, highestTempo);
    }

    // The count follows a stated length, but never beyond what a request may ask for.
    if (!spec.chordCountStated)
        spec.chordCount = spec.barsStated              ? std::clamp(spec.bars, 1, chordLimit)
                          : spec.genre == Genre::Blues ? 8
                                                       : 4;

    return spec;
}

} // namespace lumvey
