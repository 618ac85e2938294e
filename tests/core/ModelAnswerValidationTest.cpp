/*
 * Checks validateModelProgression, which reads a model's text answer into a Sequence against a
 * GenerationSpec. It returns status 0 when the answer is taken as it is, 1 when it was repaired
 * and 2 when it was rejected, with an error text. It also returns RepairNote entries carrying a
 * step index, or -1 for the answer as a whole, in the order the repairs are made. The cases cover
 * rejection messages, reading the key, tempo and metre, the shapes an entry can take, count
 * limits, padding, fitting to a requested number of bars, and the truncation of quoted text.
 * Helpers flatten a result into symbols, start beats and tick lengths for comparison.
 */
#include "core/ModelAnswerValidation.h"

#include "core/JsonValue.h"
#include "core/Rng.h"
#include "core/RomanNumerals.h"
#include "core/SequenceBounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvey
{
namespace
{

using Notes = std::vector<RepairNote>;

// The fixed seed makes the random choices in padding repeatable. Tests that leave bars at 0 expect
// no length-fitting note.
GenerationSpec request(int bars = 0)
{
    GenerationSpec spec;
    spec.bars = bars;
    spec.seed = 1234;
    return spec;
}

// Marks the tonic and mode as stated without changing the spec's key. The notes in these tests
// show that key to be C major, so the reply's key is kept only if it agrees.
GenerationSpec statedCMajor(int bars = 0)
{
    auto spec = request(bars);
    spec.tonicStated = true;
    spec.modeStated = true;
    return spec;
}

// Uses default voicing options throughout.
ValidationResult validate(const std::string& text, const GenerationSpec& spec)
{
    return validateModelProgression(text, spec, VoicingOptions{});
}

// Rests show as "-", and chords are spelled with flats when the sequence's key prefers them, so
// expected symbols follow the resulting key.
std::vector<std::string> symbolsOf(const Sequence& sequence)
{
    std::vector<std::string> symbols;
    for (const auto& step : sequence.steps)
        symbols.push_back(step.chord ? step.chord->symbol(keyPrefersFlats(sequence.key)) : "-");
    return symbols;
}

std::vector<double> startsOf(const Sequence& sequence)
{
    std::vector<double> starts;
    for (int i = 0; i < static_cast<int>(sequence.steps.size()); ++i)
        starts.push_back(sequence.stepStartBeat(i));
    return starts;
}

// Lengths are in ticks: 96 per beat, so 384 is one 4/4 bar and 24 is a quarter beat.
std::vector<int> lengthsOf(const Sequence& sequence)
{
    std::vector<int> lengths;
    for (const auto& step : sequence.steps)
        lengths.push_back(step.duration.ticks);
    return lengths;
}

// Builds a chords array of count copies of one bare symbol; for example, strings(2, "C") gives
// {"chords":["C","C"]}.
std::string strings(int count, const std::string& symbol)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i > 0 ? "," : "") + ("\"" + symbol + "\"");
    return R"({"chords":[)" + list + "]}";
}

// Every rejection returns status 2, an empty Sequence and the notes made before it gave up. A
// top-level array or number is not an object and gets an empty parser message. A chords member
// that is missing, empty or not an array counts as no chord list. Three unreadable entries out of
// four is enough to refuse the answer, yet their substitutes are still noted.
TEST(ModelAnswerValidationTest, RejectionsKeepTheirNotesAndAnEmptySequence)
{
    struct Case
    {
        std::string text;
        std::string error;
        Notes notes;
    };
    const std::vector<Case> cases = {
        {"", "The model returned an empty response.", {}},
        {R"(["C","G","Am","F"])", "The response was not valid JSON ().", {}},
        {"42", "The response was not valid JSON ().", {}},
        {R"({"chords":[]})", "The response contained no chord list.", {}},
        {R"({"chords":"C G"})", "The response contained no chord list.", {}},
        {R"({"progression":{"symbol":"C"}})", "The response contained no chord list.", {}},
        {R"({"bpm":100})", "The response contained no chord list.", {}},
        {"Sure: {\"chords\":[]}",
         "The response contained no chord list.",
         {{-1, "Stripped text surrounding the JSON object"}}},
        {R"({"chords":[1,2]})",
         "No chord in the response could be read.",
         {{0, "Skipped a chord entry that was neither an object nor a symbol"},
          {0, "Skipped a chord entry that was neither an object nor a symbol"}}},
        {R"({"chords":[{"symbol":"Xyz"},"Xyz",{"degree":"Q"},"C"]})",
         "The model returned 3 of 4 chords that could not be read.",
         {{0, "Could not read \"Xyz\"; substituted C"},
          {1, "Could not read \"Xyz\"; substituted Dm"},
          {2, "Could not read \"Q\"; substituted Am"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto result = validate(c.text, request());
        // Status 2 is the rejected value, as the comparison with ValidationStatus::rejected in a
        // later test shows.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.repairs, c.notes);
        EXPECT_EQ(result.sequence, Sequence{});
    }
}

// For plain prose the parser's own message goes inside the parentheses, so it must be non-empty.
TEST(ModelAnswerValidationTest, ProseGetsTheParserMessageInTheRejection)
{
    const auto result = validate("I cannot help with that.", request());
    EXPECT_EQ(result.status, 2);
    // An rfind at position 0 that returns 0 is a starts-with check.
    EXPECT_EQ(result.error.rfind("The response was not valid JSON (", 0), 0u);
    EXPECT_NE(result.error, "The response was not valid JSON ().");
    EXPECT_EQ(result.error.substr(result.error.size() - 2), ").");
}

// The message of the object cut out of the prose, not that of the whole text, is the one shown.
TEST(ModelAnswerValidationTest, ABrokenObjectInProseGivesItsOwnParseMessage)
{
    // The literal "tru" is what makes this object fail to parse.
    const std::string object = R"({"chords":[tru]})";
    std::string wholeMessage;
    std::string objectMessage;
    ASSERT_FALSE(JsonValue::parse("Sure! " + object, &wholeMessage));
    ASSERT_FALSE(JsonValue::parse(object, &objectMessage));
    // If both texts failed with the same message, this test could not tell which one was reported.
    ASSERT_NE(wholeMessage, objectMessage);

    const auto result = validate("Sure! " + object, request());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.error, "The response was not valid JSON (" + objectMessage + ").");
    // The rejection keeps no note here, not even one for the prose that was stripped.
    EXPECT_TRUE(result.repairs.empty());
}

// A single "key" text carries both tonic and mode. Four one-bar chords fill the requested four
// bars exactly, and prose after the object is ignored without a note, so the status stays 0 with
// the Model source.
TEST(ModelAnswerValidationTest, CleanAnswerIsAcceptedAsItIs)
{
    const auto result = validate(
        R"({"key":"C major","bpm":96,"timeSignature":"4/4","description":"Lift",
            "chords":[{"symbol":"C","degree":"I","beats":4,"startBeat":0},
                      {"symbol":"Am","beats":4},{"symbol":"F","beats":4},{"symbol":"G","beats":4}]}
           trailing prose is not looked at)",
        request(4));
    ASSERT_EQ(result.status, 0) << (result.repairs.empty() ? "" : result.repairs[0].text);
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.sequence.source, static_cast<int>(SequenceSource::Model));
    EXPECT_EQ(result.sequence.bpm, 96);
    EXPECT_EQ(result.sequence.description, "Lift");
    EXPECT_EQ(symbolsOf(result.sequence), (std::vector<std::string>{"C", "Am", "F", "G"}));
    for (const auto& step : result.sequence.steps)
        EXPECT_FALSE(step.notes.notes.empty()) << "every chord is voiced";
}

// A model may answer with texts of any length: what the progression keeps of them is cut to its
// bounds, never inside a character (U+266D takes three bytes).
TEST(ModelAnswerValidationTest, TheDescriptionAndRomanLabelsAreCutToTheProgressionsBounds)
{
    // Builds 5000 copies of one three-byte character, 15000 bytes in all, far longer than either
    // bound.
    std::string flats;
    for (int i = 0; i < 5000; ++i)
        flats += "\xE2\x99\xAD";
    const auto result = validate(R"({"key":"C major","description":")" + flats +
                                     R"(","chords":[{"symbol":"C","degree":")" + flats +
                                     R"(","beats":4},{"symbol":"G","beats":4}]})",
                                 request());
    ASSERT_NE(result.status, ValidationStatus::rejected) << result.error;
    // The kept prefix is three times the character bound in bytes, so it ends on a whole
    // character.
    EXPECT_EQ(result.sequence.description, flats.substr(0, 3 * bounds::descriptionCharacters));
    ASSERT_TRUE(result.sequence.steps[0].chord);
    EXPECT_EQ(result.sequence.steps[0].chord->roman, flats.substr(0, 3 * bounds::romanCharacters));
}

// Many repairs in one answer: each note in the order the repairs are made, with its step.
TEST(ModelAnswerValidationTest, ManyRepairsAreNotedInOrder)
{
    // A fenced, prose-wrapped answer in which nearly every member needs a repair. The tempo and
    // metre are out of range and unreadable. The entries have a zero length, a tiny length, a
    // misspelled quality, an unreadable symbol with a wild start, a degree-only overlapping entry
    // and a non-object entry.
    const std::string reply = R"(Here is your progression:
```json
{"key":"A","mode":"minor","bpm":300,"timeSignature":"three/four",
 "chords":[
   {"symbol":"Am","beats":0,"startBeat":2},
   {"symbol":"FMaj7","beats":0.1},
   {"symbol":"Xyz","startBeat":300},
   {"degree":"V","startBeat":1},
   true,
   "G"
 ]}
```)";
    const auto result = validate(reply, statedCMajor());
    ASSERT_EQ(result.status, 1) << result.error;
    // Per-entry repairs come in reading order. The whole-progression shift to beat 1 and the
    // transposition come after every entry has been read.
    const Notes expected = {
        {-1, "Stripped text surrounding the JSON object"},
        {-1, "Ignored out-of-range tempo 300"},
        {-1, "Ignored unreadable time signature \"three/four\""},
        {0, "Duration was not a positive number; used one bar"},
        {1, "Duration 0.100000 beats out of range; clamped to 0.250000"},
        {1, "Reduced \"FMaj7\" to Fmaj7"},
        {2, "Start position was out of range; placed after the previous chord"},
        {2, "Could not read \"Xyz\"; substituted Am"},
        {3, "Overlapping chord was moved after the previous chord"},
        {4, "Skipped a chord entry that was neither an object nor a symbol"},
        {0, "Moved the progression to start on beat 1"},
        {-1, "Transposed from A minor to the requested C major"},
    };
    EXPECT_EQ(result.repairs, expected);
    // Only Xyz counts as unreadable; the reduced FMaj7 and the degree-only chord were read.
    EXPECT_EQ(result.unreadableChords, 1);

    const auto& sequence = result.sequence;
    EXPECT_EQ(sequence.source, static_cast<int>(SequenceSource::ModelRepaired));
    EXPECT_EQ(sequence.key, (Key{0, Mode::Major}));
    EXPECT_EQ(sequence.bpm, 110);
    EXPECT_EQ(sequence.timeSignature, (TimeSignature{4, 4}));
    // The reply's own symbols move up a minor third; the substitute and the degree chord were
    // built in C major and stay.
    EXPECT_EQ(symbolsOf(sequence), (std::vector<std::string>{"Cm", "G#maj7", "Am", "G", "A#"}));
    // Am started at beat 2 with one bar and is moved to 0, which puts Fmaj7 at 4. Its quarter beat
    // ends at 4.25, and each later one-bar chord follows: 8.25, then 12.25.
    EXPECT_EQ(startsOf(sequence), (std::vector<double>{0.0, 4.0, 4.25, 8.25, 12.25}));
    // The 0.1-beat chord is clamped to a quarter beat, which is 24 ticks; the others default to
    // one bar.
    EXPECT_EQ(lengthsOf(sequence), (std::vector<int>{384, 24, 384, 384, 384}));
}

// After transposing from A minor to C major, each roman label is worked out again for its chord
// against C. F labelled VI becomes G# labelled bVI, and C/E becomes D#/G labelled bIII. The degree
// chord vi and the substitute Em were built in C and keep labels that already match.
TEST(ModelAnswerValidationTest, LabelsMatchTheirChordsAfterTransposition)
{
    const auto result = validate(
        R"({"key":"A minor","chords":[{"degree":"vi"},{"symbol":"F","degree":"VI"},"Xyz","C/E"]})",
        statedCMajor());
    ASSERT_EQ(result.status, 1) << result.error;
    const auto& sequence = result.sequence;
    EXPECT_EQ(symbolsOf(sequence), (std::vector<std::string>{"Am", "G#", "Em", "D#/G"}));
    const std::vector<std::string> romans = {"vi", "bVI", "iii", "bIII"};
    for (size_t i = 0; i < romans.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sequence.steps[i].chord->roman, romans[i]);
    }
}

// What is stated in the spec decides how much of the reply's key is used. With nothing stated, the
// reply's key is taken whole, and a separate mode member such as "scale" overrides the mode in the
// key text. A stated mode keeps its own mode and notes the difference. A stated tonic that differs
// from the reply's transposes the chords. A matching tonic only notes a differing mode.
TEST(ModelAnswerValidationTest, ReadsKeys)
{
    struct Case
    {
        const char* name;
        std::string reply;
        bool tonicStated;
        bool modeStated;
        Key requested;
        Key expected;
        Notes notes;
        std::vector<std::string> symbols;
    };
    // The same two chords are used throughout, so the symbols show whether a transposition
    // happened.
    const std::string chords = R"("chords":["Am","F"])";
    const std::vector<Case> cases = {
        {"unreadable tonic",
         R"({"key":"Am",)" + chords + "}",
         false,
         false,
         Key{0, Mode::Major},
         Key{0, Mode::Major},
         {{-1, "Unreadable key \"Am\"; kept C major"}},
         {"Am", "F"}},
        {"reply key taken when nothing stated",
         R"({"key":"D harmonic minor",)" + chords + "}",
         false,
         false,
         Key{0, Mode::Major},
         Key{2, Mode::HarmonicMinor},
         {},
         {"Am", "F"}},
        {"mode member wins over the tonic's mode",
         R"({"key":"E minor","scale":"dorian",)" + chords + "}",
         false,
         false,
         Key{0, Mode::Major},
         Key{4, Mode::Dorian},
         {},
         {"Am", "F"}},
        {"unreadable mode passes silently",
         R"({"key":"E","mode":"wistful",)" + chords + "}",
         false,
         false,
         Key{0, Mode::Major},
         Key{4, Mode::Major},
         {},
         {"Am", "F"}},
        {"stated mode kept",
         R"({"tonic":"G minor",)" + chords + "}",
         false,
         true,
         Key{0, Mode::Major},
         Key{7, Mode::Major},
         {{-1, "Model reported G minor; kept the requested G major"}},
         {"Am", "F"}},
        {"stated key transposes",
         R"({"key":"A","mode":"minor",)" + chords + "}",
         true,
         true,
         Key{0, Mode::Major},
         Key{0, Mode::Major},
         {{-1, "Transposed from A minor to the requested C major"}},
         {"Cm", "G#"}},
        {"same tonic, no transposition",
         R"({"key":"C minor",)" + chords + "}",
         true,
         true,
         Key{0, Mode::Major},
         Key{0, Mode::Major},
         {{-1, "Model reported C minor; kept the requested C major"}},
         {"Am", "F"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto spec = request();
        spec.key = c.requested;
        spec.tonicStated = c.tonicStated;
        spec.modeStated = c.modeStated;
        const auto result = validate(c.reply, spec);
        ASSERT_NE(result.status, 2) << result.error;
        EXPECT_EQ(result.sequence.key, c.expected);
        EXPECT_EQ(result.repairs, c.notes);
        EXPECT_EQ(symbolsOf(result.sequence), c.symbols);
    }
}

// Alternative member names such as "tempo", "meter" and "time_signature" are read. An out-of-range
// number or an unreadable ratio is noted, while a non-number tempo, a bare "4" or "7/5" is dropped
// silently. When the spec states both values, the reply's are ignored without notes. Spaces inside
// a ratio are tolerated, and the defaults are 110 bpm and 4/4.
TEST(ModelAnswerValidationTest, TempoAndMetreAreReadOnlyWhenNotStated)
{
    struct Case
    {
        const char* members;
        bool stated;
        int bpm;
        TimeSignature metre;
        Notes notes;
    };
    const std::vector<Case> cases = {
        {R"("tempo":90,"meter":"3/4 time")", false, 90, {3, 4}, {}},
        {R"("bpm":300)", false, 110, {4, 4}, {{-1, "Ignored out-of-range tempo 300"}}},
        {R"("bpm":"fast")", false, 110, {4, 4}, {}},
        {R"("bpm":300,"timeSignature":"three/four")", true, 120, {6, 8}, {}},
        {R"("timeSignature":"7/5")", false, 110, {4, 4}, {}},
        {R"("timeSignature":"4")", false, 110, {4, 4}, {}},
        {R"("time_signature":"/4")",
         false,
         110,
         {4, 4},
         {{-1, "Ignored unreadable time signature \"/4\""}}},
        {R"("timeSignature":"99999999999/4")",
         false,
         110,
         {4, 4},
         {{-1, "Ignored unreadable time signature \"99999999999/4\""}}},
        {R"("timeSignature":" 12/ 8")", false, 110, {12, 8}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.members);
        auto spec = request();
        if (c.stated)
        {
            // These differ from the defaults of 110 and 4/4, so the result shows that the stated
            // values won.
            spec.bpm = 120;
            spec.bpmStated = true;
            spec.timeSignature = {6, 8};
            spec.timeSignatureStated = true;
        }
        const auto result = validate(std::string("{") + c.members + R"(,"chords":["C"]})", spec);
        ASSERT_NE(result.status, 2) << result.error;
        EXPECT_EQ(result.sequence.bpm, c.bpm);
        EXPECT_EQ(result.sequence.timeSignature, c.metre);
        EXPECT_EQ(result.repairs, c.notes);
    }
}

// Each case gives an entry shape and the symbols, labels worked out in C major, start beats and
// tick lengths read from it. "progression", "chord", "numeral", "start", "at", "position",
// "duration" and "length" are accepted as alternative names. Beats win over bars, a gap is kept,
// and an overlap is moved after the previous chord. A start or length that is not a number falls
// back silently, while a non-positive length is noted. A leading rest keeps its start and gets no
// label.
TEST(ModelAnswerValidationTest, ReadsEntryShapes)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::vector<std::string> symbols;
        std::vector<std::string> romans;
        std::vector<double> starts;
        std::vector<int> lengths;
        Notes notes;
    };
    const std::vector<Case> cases = {
        {"bare symbols, one bar each",
         R"({"progression":["C","Am","F","G"]})",
         {"C", "Am", "F", "G"},
         {"I", "vi", "IV", "V"},
         {0, 4, 8, 12},
         {384, 384, 384, 384},
         {}},
        {"degree when the symbol cannot be read",
         R"({"chords":[{"symbol":"Xyz","degree":"IV"},{"chord":"G","numeral":"V7"}]})",
         {"F", "G"},
         {"IV", "V7"},
         {0, 4},
         {384, 384},
         {}},
        {"substitutes differ by entry kind",
         R"({"chords":["C",{"symbol":"Xyz"},"Xyz","F"]})",
         {"C", "G", "Em", "F"},
         {"I", "V", "iii", "IV"},
         {0, 4, 8, 12},
         {384, 384, 384, 384},
         {{1, "Could not read \"Xyz\"; substituted G"},
          {2, "Could not read \"Xyz\"; substituted Em"}}},
        {"bars are converted, beats win over bars",
         R"({"chords":[{"symbol":"C","bars":2},{"symbol":"F","beats":3,"bars":2}]})",
         {"C", "F"},
         {"I", "IV"},
         {0, 8},
         {768, 288},
         {}},
        {"bars that are not a number count as one bar",
         R"({"chords":[{"symbol":"C","bars":"two"},{"symbol":"F","bars":null}]})",
         {"C", "F"},
         {"I", "IV"},
         {0, 4},
         {384, 384},
         {}},
        {"gap kept, overlap and wild starts moved",
         R"({"chords":[{"symbol":"C"},{"symbol":"F","start":6},{"symbol":"G","at":2},
                       {"symbol":"C","position":-0.0},{"symbol":"F","startBeat":"soon"}]})",
         {"C", "F", "G", "C", "F"},
         {"I", "IV", "V", "I", "IV"},
         {0, 6, 10, 14, 18},
         {384, 384, 384, 384, 384},
         {{2, "Overlapping chord was moved after the previous chord"},
          {3, "Overlapping chord was moved after the previous chord"}}},
        {"lengths clamped to the request's range",
         R"({"chords":[{"symbol":"C","duration":100},{"symbol":"F","length":-2},
                       {"symbol":"G","beats":"long"}]})",
         {"C", "F", "G"},
         {"I", "IV", "V"},
         {0, 16, 20},
         {1536, 384, 384},
         {{0, "Duration 100.000000 beats out of range; clamped to 16.000000"},
          {1, "Duration was not a positive number; used one bar"}}},
        {"rest first stays where it is",
         R"({"chords":[{"ghost":true,"symbol":"C","startBeat":2},{"symbol":"F"},
                       {"rest":false,"symbol":"G"}]})",
         {"-", "F", "G"},
         {"", "IV", "V"},
         {2, 6, 10},
         {384, 384, 384},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto result = validate(c.reply, request());
        ASSERT_NE(result.status, 2) << result.error;
        EXPECT_EQ(symbolsOf(result.sequence), c.symbols);
        std::vector<std::string> romans;
        for (const auto& step : result.sequence.steps)
            romans.push_back(step.chord ? step.chord->roman : "");
        EXPECT_EQ(romans, c.romans);
        EXPECT_EQ(startsOf(result.sequence), c.starts);
        EXPECT_EQ(lengthsOf(result.sequence), c.lengths);
        EXPECT_EQ(result.repairs, c.notes);
    }
}

// Forty entries are cut to thirty-two, and the note counts the eight that were dropped.
TEST(ModelAnswerValidationTest, ReadsAtMostThirtyTwoChords)
{
    const auto result = validate(strings(40, "C"), request());
    ASSERT_EQ(result.status, 1);
    EXPECT_EQ(result.sequence.steps.size(), 32u);
    EXPECT_EQ(result.repairs, (Notes{{-1, "Trimmed 8 chords beyond the 32-chord limit"}}));
}

// A stated count trims from the end. It also pads by repeating the answer from its start, copying
// rests as rests and keeping the one-bar spacing. A count equal to the answer's leaves status 0.
TEST(ModelAnswerValidationTest, StatedChordCountTrimsOrPads)
{
    auto spec = request();
    spec.chordCountStated = true;

    spec.chordCount = 3;
    auto result = validate(R"({"chords":["C","Am","F","G"]})", spec);
    EXPECT_EQ(symbolsOf(result.sequence), (std::vector<std::string>{"C", "Am", "F"}));
    EXPECT_EQ(result.repairs, (Notes{{-1, "Trimmed to the requested 3 chords"}}));

    spec.chordCount = 7;
    result = validate(R"({"chords":["C",{"ghost":true},"F","G"]})", spec);
    EXPECT_EQ(result.repairs, (Notes{{-1, "Padded from 4 to the requested 7 chords"}}));
    EXPECT_EQ(symbolsOf(result.sequence),
              (std::vector<std::string>{"C", "-", "F", "G", "C", "-", "F"}));
    EXPECT_EQ(startsOf(result.sequence), (std::vector<double>{0, 4, 8, 12, 16, 20, 24}));
    // One draw per chord copy, none for the rest, in order, from the request's seed.
    Rng rng(spec.seed);
    // Only chord copies draw, so the first draw belongs to the C copy at step 4 and the second to
    // the F copy at step 6. The rest copy at step 5 takes no draw.
    const int firstCopy = rng.chance(0.4) ? 1 : 0;
    const int thirdCopy = rng.chance(0.4) ? 1 : 0;
    EXPECT_EQ(result.sequence.steps[4].chord->inversion, firstCopy);
    EXPECT_EQ(result.sequence.steps[6].chord->inversion, thirdCopy);
    // Validating again with the same seed gives an identical sequence.
    EXPECT_EQ(validate(R"({"chords":["C",{"ghost":true},"F","G"]})", spec).sequence,
              result.sequence);

    spec.chordCount = 4;
    result = validate(R"({"chords":["C","Am","F","G"]})", spec);
    EXPECT_EQ(result.status, 0);
}

// Stated counts of zero or less act as 1 and counts above 32 act as 32. Thirty-two answered chords
// against a stated 40 therefore need no note.
TEST(ModelAnswerValidationTest, StatedChordCountIsClampedToOneToThirtyTwo)
{
    struct Case
    {
        int stated;
        int answered;
        size_t steps;
        Notes notes;
    };
    const std::vector<Case> cases = {
        {0, 4, 1, {{-1, "Trimmed to the requested 1 chords"}}},
        {-3, 2, 1, {{-1, "Trimmed to the requested 1 chords"}}},
        {40, 4, 32, {{-1, "Padded from 4 to the requested 32 chords"}}},
        {40, 32, 32, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stated);
        auto spec = request();
        spec.chordCountStated = true;
        spec.chordCount = c.stated;
        const auto result = validate(strings(c.answered, "C"), spec);
        ASSERT_NE(result.status, 2) << result.error;
        EXPECT_EQ(result.sequence.steps.size(), c.steps);
        EXPECT_EQ(result.repairs, c.notes);
    }
}

// In F major, both the reduced symbol and the substitutes in the notes are spelled with flats.
// Each note carries the step index of its entry.
TEST(ModelAnswerValidationTest, NotesSpellSymbolsAsTheKeyPrefers)
{
    auto spec = request();
    spec.key = Key{5, Mode::Major}; // F major prefers flats
    spec.tonicStated = true;
    spec.modeStated = true;
    const auto result = validate(
        R"({"chords":[{"symbol":"F"},"C",{"symbol":"A#Maj7"},{"symbol":"Xyz"},"Xyz","F"]})", spec);
    ASSERT_EQ(result.status, 1) << result.error;
    EXPECT_EQ(result.repairs, (Notes{{2, "Reduced \"A#Maj7\" to Bbmaj7"},
                                     {3, "Could not read \"Xyz\"; substituted Bb"},
                                     {4, "Could not read \"Xyz\"; substituted C"}}));
}

// Thirty-one copies of one C: at least one but not every copy is inverted for this seed. Every
// label still matches its possibly inverted chord.
TEST(ModelAnswerValidationTest, PaddingInvertsSomeCopiesForSomeSeed)
{
    auto spec = request();
    spec.chordCountStated = true;
    spec.chordCount = 32;
    const auto result = validate(R"({"chords":["C"]})", spec);
    int inverted = 0;
    for (const auto& step : result.sequence.steps)
    {
        inverted += step.chord->inversion;
        EXPECT_EQ(step.chord->roman, romanNumeralFor(*step.chord, result.sequence.key));
    }
    EXPECT_GT(inverted, 0);
    EXPECT_LT(inverted, 31);
}

// Fitting to the requested bars. Five one-bar chords (20 beats) are squeezed into 16 on a
// quarter-beat grid: 16 / 5 = 3.2 beats rounds to 312 ticks, and the last chord takes the
// remaining 1536 − 4 × 312 = 288. A short answer is repeated from its first chord, with the last
// copy cut. With a stated count or a single chord, the last chord is held, and a held chord longer
// than 64 beats is split into 64-beat pieces.
TEST(ModelAnswerValidationTest, FitsTheRequestedLength)
{
    struct Case
    {
        const char* name;
        std::string reply;
        int bars;
        bool chordCountStated;
        std::vector<double> starts;
        std::vector<int> lengths;
        Notes notes;
    };
    const std::vector<Case> cases = {
        {"compressed onto the grid",
         strings(5, "C"),
         4,
         false,
         {0, 3.25, 6.5, 9.75, 13},
         {312, 312, 312, 312, 288},
         {{-1, "Fitted 20 beats into the requested 4 bars"}}},
        {"repeated from the first chord, last copy cut",
         R"({"chords":[{"symbol":"C","beats":5},{"symbol":"F","beats":5},{"symbol":"G","beats":2}]})",
         4,
         false,
         {0, 5, 10, 12},
         {480, 480, 192, 384},
         {{-1, "Repeated the progression to fill the requested 4 bars"}}},
        {"held with a stated chord count",
         R"({"chords":[{"symbol":"C","beats":5},{"symbol":"F","beats":5},{"symbol":"G","beats":2}]})",
         4,
         true,
         {0, 5, 10},
         {480, 480, 576},
         {{-1, "Held the last chord to fill the requested 4 bars"}}},
        {"a single chord is held",
         R"({"chords":["C"]})",
         2,
         false,
         {0},
         {768},
         {{-1, "Held the last chord to fill the requested 2 bars"}}},
        {"a held chord is split every 64 beats",
         R"({"chords":["C"]})",
         64,
         false,
         {0, 64, 128, 192},
         {6144, 6144, 6144, 6144},
         {{-1, "Held the last chord to fill the requested 64 bars"}}},
        {"exact length untouched",
         strings(4, "C"),
         4,
         false,
         {0, 4, 8, 12},
         {384, 384, 384, 384},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto spec = request(c.bars);
        spec.chordCountStated = c.chordCountStated;
        // When stated, the count of 3 matches the three entries, so only the length repair is
        // noted.
        spec.chordCount = c.chordCountStated ? 3 : 4;
        const auto result = validate(c.reply, spec);
        ASSERT_NE(result.status, 2) << result.error;
        EXPECT_EQ(startsOf(result.sequence), c.starts);
        EXPECT_EQ(lengthsOf(result.sequence), c.lengths);
        EXPECT_EQ(result.repairs, c.notes);
        // However the length is fitted, the total is always the requested bars times four beats.
        EXPECT_DOUBLE_EQ(result.sequence.totalBeats(), c.bars * 4.0);
    }
}

// Sixteen beats plus seven quarter beats go into 16 beats. The result keeps seven steps with one
// chord dropped, and every start stays on the 24-tick grid.
TEST(ModelAnswerValidationTest, CompressionDropsChordsPushedPastTheEnd)
{
    std::string reply = R"({"chords":[{"symbol":"C","beats":16})";
    for (int i = 0; i < 7; ++i)
        reply += R"(,{"symbol":"Dm","beats":0.25})";
    const auto result = validate(reply + "]}", request(4));
    ASSERT_EQ(result.status, 1) << result.error;
    EXPECT_EQ(result.repairs,
              (Notes{{-1, "Fitted 17 beats into the requested 4 bars, dropping 1 chords"}}));
    EXPECT_EQ(result.sequence.steps.size(), 7u);
    EXPECT_DOUBLE_EQ(result.sequence.totalBeats(), 16.0);
    for (const auto& step : result.sequence.steps)
        EXPECT_EQ(step.start->ticks % 24, 0);
}

TEST(ModelAnswerValidationTest, CompressionKeepsALateShortRestAsTheWholeLength)
{
    // A quarter-beat rest that starts at beat 200 ends up as the only step, starting at 0 and
    // lasting the whole requested bar.
    const auto result =
        validate(R"({"chords":[{"ghost":true,"startBeat":200,"beats":0.25}]})", request(1));
    ASSERT_EQ(result.status, 1) << result.error;
    EXPECT_EQ(result.repairs, (Notes{{-1, "Fitted 200 beats into the requested 1 bars"}}));
    EXPECT_EQ(startsOf(result.sequence), (std::vector<double>{0}));
    EXPECT_EQ(lengthsOf(result.sequence), (std::vector<int>{384}));
}

// Filling 64 bars may call for more 64-beat pieces than the 32-step limit leaves room for.
TEST(ModelAnswerValidationTest, SplittingNeverPassesThirtyTwoSteps)
{
    struct Case
    {
        const char* name;
        int chords;
        bool stated;
        double beatsEach;
        std::vector<int> lastLengths; // lengths of the steps after the first chords - 1
    };
    // Each case fills 256 beats (24576 ticks). With 32 stated one-beat chords, the last holds 225
    // beats, or 21600 ticks, because no step is left to split into. With 30, the last holds 227
    // beats, split into three pieces of 7264 ticks. Two quarter-beat chords repeat up to 32 steps,
    // so the last takes 24576 − 31 × 24 = 23832. With 28, the last holds 229 beats: three full
    // 6144-tick pieces and 3552.
    const std::vector<Case> cases = {
        {"thirty-two stated chords hold the last", 32, true, 1.0, {21600}},
        {"thirty stated chords: the last is split in three", 30, true, 1.0, {7264, 7264, 7264}},
        {"repeating up to the limit", 2, false, 0.25, {23832}},
        {"room to split fully", 28, true, 1.0, {6144, 6144, 6144, 3552}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto spec = request(64);
        spec.chordCount = c.chords;
        spec.chordCountStated = c.stated;
        std::string reply = R"({"chords":[)";
        for (int i = 0; i < c.chords; ++i)
            reply += std::string(i > 0 ? "," : "") + R"({"symbol":"C","beats":)" +
                     std::to_string(c.beatsEach) + "}";
        const auto result = validate(reply + "]}", spec);
        ASSERT_NE(result.status, 2) << result.error;
        const auto& steps = result.sequence.steps;
        EXPECT_LE(steps.size(), 32u);
        EXPECT_DOUBLE_EQ(result.sequence.totalBeats(), 256.0);
        const auto lengths = lengthsOf(result.sequence);
        // Takes as many lengths from the end as the case lists.
        const std::vector<int> tail(lengths.end() - static_cast<long>(c.lastLengths.size()),
                                    lengths.end());
        EXPECT_EQ(tail, c.lastLengths);
    }
}

// However long the chord list, only a bounded number of its entries is read, and the notes
// say so; the count in the trim note is still exact.
TEST(ModelAnswerValidationTest, StopsReadingAHugeChordListAndSaysSo)
{
    struct Case
    {
        int entries;
        Notes notes;
    };
    const std::vector<Case> cases{
        {64, {{-1, "Trimmed 32 chords beyond the 32-chord limit"}}},
        {65,
         {{-1, "Trimmed 33 chords beyond the 32-chord limit"},
          {-1, "Read only the first 64 of 65 chord entries"}}},
        {400000,
         {{-1, "Trimmed 399968 chords beyond the 32-chord limit"},
          {-1, "Read only the first 64 of 400000 chord entries"}}},
    };
    for (const auto& c : cases)
    {
        // Sixty-four entries are read in full. Past that, only the first 64 are read, but the trim
        // note still counts every entry.
        const auto result = validate(strings(c.entries, "C"), request());
        ASSERT_EQ(result.status, 1) << c.entries;
        EXPECT_EQ(result.sequence.steps.size(), 32u);
        EXPECT_EQ(result.repairs, c.notes) << c.entries;
    }

    // An entry past the limit is still checked: a broken list is refused as before.
    auto broken = strings(100, "C");
    broken.replace(broken.size() - 2, 1, ",]"); // a trailing comma in the hundredth entry
    // A syntax error past the read limit still makes the whole answer fail to parse.
    EXPECT_EQ(validate(broken, request()).status, 2);
}

// Texts of the reply quoted in a note are cut short, whatever their length.
TEST(ModelAnswerValidationTest, QuotesOnlyTheStartOfALongText)
{
    // A one-mebibyte key that cannot be read, so the note must quote only a short part of it.
    const std::string longKey(1 << 20, 'Q');
    const auto result = validate(R"({"key":")" + longKey + R"(","chords":["C","F"]})", request());
    ASSERT_EQ(result.status, 1);
    ASSERT_EQ(result.repairs.size(), 1u);
    // The quote keeps 39 characters of the key followed by a three-byte marker.
    EXPECT_EQ(result.repairs[0].text,
              "Unreadable key \"" + std::string(39, 'Q') + "\xE2\x80\xA6\"; kept C major");
}

} // namespace
} // namespace lumvey
