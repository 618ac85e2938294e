/*
 * Checks two things: how a Sequence is written out as the JSON answer a model is asked for, and
 * how a valid JSON object is recovered from an answer that was cut off. sequenceToModelJson is
 * compared character by character, including rest entries, key-based spelling and six-decimal beat
 * values. closePartialResponse is checked on named cases and on every prefix of a written answer.
 * PartialAnswerScanner is fed the same prefixes in pieces of several sizes and must give the same
 * closed text as closePartialResponse for each one. Steps come from the test::chord,
 * test::chordStep and test::restStep helpers.
 */
#include "core/ModelAnswerFormat.h"

#include "core/JsonValue.h"
#include "tests/core/TestProgressions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace lumvey
{
namespace
{

using test::restStep;

// Wraps test::chord in a step of the given tick length, with an optional roman label and slash
// bass; an empty roman is still written out as an empty "degree".
Step chordStep(int root, ChordQuality quality, int ticks, std::string roman = {},
               std::optional<int> bass = std::nullopt)
{
    Chord chord = test::chord(root, quality);
    chord.slashBass = bass;
    chord.roman = std::move(roman);
    return test::chordStep(std::move(chord), ticks);
}

// At 96 ticks per beat, 384 ticks give 4.000000 beats and the 32-tick rest gives 0.333333. The
// chord after the rest therefore starts at 416 ticks, written as 4.333333. The prompt and genre
// are set only to show they are not written.
TEST(SequenceToModelJson, WritesTheCanonicalAnswerWithRestsAndSixDecimals)
{
    Sequence sequence;
    // Root 3 in major spells as Eb, so the slash bass 2 below is written as D and root 10 as Bb.
    sequence.key = Key{3, Mode::Major}; // Eb major: flats everywhere
    sequence.bpm = 92;
    sequence.timeSignature = TimeSignature{7, 8};
    // Holds a quote, a backslash and a newline, each of which must come out escaped in the
    // expected text.
    sequence.description = "Warm \"lift\" \\ then\nrest";
    sequence.prompt = "not written";
    sequence.genre = Genre::Jazz;
    sequence.steps = {
        chordStep(3, ChordQuality::MajorSeventh, 384, "Imaj7"),
        restStep(32),
        chordStep(10, ChordQuality::DominantSeventh, 192, "", 2),
        chordStep(8, ChordQuality::Major, 384, "IV"),
    };
    // Start holds ticks: 1536 ticks is beat 16. Left unset, this step would follow the previous
    // one at 608 ticks (6.333333 beats).
    sequence.steps[3].start = Beats{384 * 4}; // after a gap

    // A rest is written with an empty symbol and "ghost": true but no "degree". A chord with an
    // empty roman still gets "degree": "".
    EXPECT_EQ(sequenceToModelJson(sequence),
              "{\n"
              "  \"key\": \"Eb\",\n"
              "  \"mode\": \"major\",\n"
              "  \"bpm\": 92,\n"
              "  \"timeSignature\": \"7/8\",\n"
              "  \"description\": \"Warm \\\"lift\\\" \\\\ then\\nrest\",\n"
              "  \"chords\": [\n"
              "    { \"symbol\": \"Ebmaj7\", \"degree\": \"Imaj7\", \"startBeat\": 0.000000, "
              "\"beats\": 4.000000 },\n"
              "    { \"symbol\": \"\", \"ghost\": true, \"startBeat\": 4.000000, "
              "\"beats\": 0.333333 },\n"
              "    { \"symbol\": \"Bb7/D\", \"degree\": \"\", \"startBeat\": 4.333333, "
              "\"beats\": 2.000000 },\n"
              "    { \"symbol\": \"Ab\", \"degree\": \"IV\", \"startBeat\": 16.000000, "
              "\"beats\": 4.000000 }\n"
              "  ]\n"
              "}");
}

// The same F#/Gb minor chord over C#/Db is spelled with sharps or flats to suit the key, and the
// key name follows the same choice. An empty sequence still writes every header member, with the
// defaults of 110 bpm and 4/4, and an empty chords array.
TEST(SequenceToModelJson, SpellsByTheKeyAndHandlesAnEmptySequence)
{
    struct Case
    {
        Key key;
        std::string keyName;
        std::string symbol;
    };
    const Case cases[]{
        {Key{4, Mode::Major}, "E", "F#m/C#"},
        {Key{5, Mode::Minor}, "F", "Gbm/Db"},
        {Key{6, Mode::Major}, "Gb", "Gbm/Db"},
        {Key{9, Mode::Dorian}, "A", "F#m/C#"},
    };
    for (const auto& c : cases)
    {
        Sequence sequence;
        sequence.key = c.key;
        sequence.steps = {chordStep(6, ChordQuality::Minor, 96, "x", 1)};
        // The answer is parsed rather than compared as text, so only the key name and the first
        // symbol are checked here.
        const auto answer = JsonValue::parse(sequenceToModelJson(sequence));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->find("key")->string, c.keyName);
        EXPECT_EQ(answer->find("chords")->items.at(0).find("symbol")->string, c.symbol);
    }

    Sequence empty;
    empty.key = Key{2, Mode::HarmonicMinor};
    EXPECT_EQ(sequenceToModelJson(empty), "{\n"
                                          "  \"key\": \"D\",\n"
                                          "  \"mode\": \"harmonic minor\",\n"
                                          "  \"bpm\": 110,\n"
                                          "  \"timeSignature\": \"4/4\",\n"
                                          "  \"description\": \"\",\n"
                                          "  \"chords\": [\n"
                                          "  ]\n"
                                          "}");
}

// Keeps only the chord entries that are complete and closes the array and the object after them.
// Anything after the array is dropped, and brackets inside strings are ignored. When no entry is
// complete, including an empty or still-open array, the result is the empty string. The first
// quoted "chords", even one used as a value, selects the next array, which is why that case keeps
// the "x" array.
TEST(ClosePartialResponse, KeepsTheCompleteEntries)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"second entry cut", R"({"key":"C","chords":[{"symbol":"C","beats":4},{"symbol":"F","be)",
         R"({"key":"C","chords":[{"symbol":"C","beats":4}]})"},
        {"bare strings", R"({"chords":["C","Am","F)", R"({"chords":["C","Am"]})"},
        {"escaped quote in a bare string", R"({"chords":["C\"x","D)", R"({"chords":["C\"x"]})"},
        {"members after the array", R"({"chords":[{"symbol":"C"}],"bpm":90})",
         R"({"chords":[{"symbol":"C"}]})"},
        {"brackets inside a symbol", R"({"chords":[{"symbol":"C]"},{"symbol":"}")",
         R"({"chords":[{"symbol":"C]"}]})"},
        {"nested parts", R"({"chords":[{"s":"C","p":[1,{"x":2}]},{"s":"D","p":[1)",
         R"({"chords":[{"s":"C","p":[1,{"x":2}]}]})"},
        {"nested entry still open", R"({"chords":[{"symbol":"C","parts":[1])", ""},
        {"first occurrence decides", R"({"note":"chords","x":["a","b"],"chords":[{"s":"C"}]})",
         R"({"note":"chords","x":["a","b"]})"},
        {"no chords key", R"({"key":"C","bpm":90})", ""},
        {"short text", R"("chord)", ""},
        {"no array yet", R"({"chords": )", ""},
        {"empty array", R"({"chords":[]})", ""},
        {"open array", R"({"chords":[)", ""},
        {"empty text", "", ""},
    };
    // Streaming the case name makes a failing case identifiable.
    for (const auto& c : cases)
        EXPECT_EQ(closePartialResponse(c.text), c.expected) << c.name;
}

// Cuts a real answer at every length. Each prefix must close either to the empty string or to JSON
// that parses. The number of kept entries may never fall, and the description's brackets, braces
// and quotes must not be mistaken for structure.
TEST(ClosePartialResponse, EveryPrefixOfAWrittenAnswerClosesIntoValidJson)
{
    Sequence sequence;
    sequence.description = "Has [brackets] and {braces} and \"quotes\"";
    sequence.steps = {chordStep(0, ChordQuality::MajorSeventh, 384, "Imaj7"), restStep(96),
                      chordStep(7, ChordQuality::DominantSeventh, 384, "V7", 11)};
    const std::string full = sequenceToModelJson(sequence);

    std::size_t lastCount = 0;
    for (std::size_t length = 0; length <= full.size(); ++length)
    {
        const std::string closed = closePartialResponse(std::string_view(full).substr(0, length));
        // Empty is allowed only before the first entry completes; after that, an empty result
        // would mean an entry was lost.
        if (closed.empty())
        {
            EXPECT_EQ(lastCount, 0u) << length;
            continue;
        }
        const auto value = JsonValue::parse(closed);
        ASSERT_TRUE(value.has_value()) << closed;
        const JsonValue* chords = value->find("chords");
        ASSERT_NE(chords, nullptr);
        EXPECT_GE(chords->items.size(), lastCount);
        lastCount = chords->items.size();
    }
    // Two chords and the rest between them.
    EXPECT_EQ(lastCount, 3u);
}

// Fed a growing text in pieces of any size, the scanner closes every prefix exactly as the
// one-shot function does, and says so exactly when a further entry completed.
TEST(PartialAnswerScanner, AgreesWithClosingEachPrefixWhateverThePieces)
{
    Sequence sequence;
    sequence.description = "Has [brackets], {braces}, \"chords\" and \"quotes\"";
    sequence.steps = {chordStep(0, ChordQuality::MajorSeventh, 384, "Imaj7"), restStep(96),
                      chordStep(7, ChordQuality::DominantSeventh, 384, "V7", 11)};
    // Covers three kinds of text: a written answer, a list holding nested arrays, an escaped quote
    // and a member after it, and prose that mentions "chords" ahead of a bracketed list.
    const std::vector<std::string> answers{
        sequenceToModelJson(sequence),
        R"({"chords": ["C", "A\"m", ["x", {"y": "]"}], {"symbol": "F"}], "after": ["G"]})",
        R"(prose "chords" mentioned [ "C", "Dm" ] more)",
    };
    for (const auto& full : answers)
        for (const std::size_t step :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}})
        {
            PartialAnswerScanner scanner;
            std::string lastClosed;
            // Length grows by step but is clamped to the full size, so the last pass always sees
            // the whole text and then stops.
            for (std::size_t length = 0;; length = std::min(full.size(), length + step))
            {
                const std::string_view text = std::string_view(full).substr(0, length);
                // The count is read before update so that update's return can be checked against
                // the rise in completed entries.
                const int before = scanner.completeEntries();
                const bool grew = scanner.update(text);
                const auto closed = scanner.closed(text);
                EXPECT_EQ(closed, closePartialResponse(text)) << full << " @" << length;
                EXPECT_EQ(grew, scanner.completeEntries() > before);
                // A change in the closed text is exactly what grew must report, so a caller can
                // redraw only when update returns true.
                EXPECT_EQ(grew, closed != lastClosed) << full << " @" << length;
                lastClosed = closed;
                if (length == full.size())
                    break;
            }
        }

    // A text that does not extend the previous one is scanned afresh.
    PartialAnswerScanner scanner;
    // The closing quote of "F" completes a third entry even though the array is still open.
    scanner.update(R"({"chords":["C","Am","F")");
    EXPECT_EQ(scanner.completeEntries(), 3);
    // Update reports true here, and the count afterwards covers only the new text.
    EXPECT_TRUE(scanner.update(R"({"chords":["G")"));
    EXPECT_EQ(scanner.completeEntries(), 1);
    EXPECT_EQ(scanner.closed(R"({"chords":["G")"), R"({"chords":["G"]})");
}

} // namespace
} // namespace lumvey
