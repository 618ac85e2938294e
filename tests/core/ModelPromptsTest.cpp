/*
 * Tests that the model prompt builders produce exact, repeatable text: the fixed system brief, the
 * chord-quality list, and the per-request instruction. The instruction's rules and Request section
 * depend on which parts of a GenerationSpec were stated and on an optional current Sequence. Small
 * helpers split the output into lines, so tests can check whole lines with hasLine or everything
 * from the Request heading onward with afterRequest. loFiRequest builds a fully stated spec that
 * both the exact-text test and the determinism test use. Most tests are table-driven and stream
 * the case name or flags into failure messages.
 */
#include "core/ModelPrompts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumvey
{
namespace
{

// Splits on '\n' and always keeps the remainder after the last break, so "a\nb\n" gives
// {"a","b",""} and an empty text gives one empty line. Tests rely on that trailing empty entry to
// prove the text ends with a line feed.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start)); // after the final line feed: empty
    return lines;
}

// Matches whole lines only, so a rule that is merely a prefix or fragment of a longer line does
// not count.
bool hasLine(const std::string& text, const std::string& line)
{
    const auto lines = linesOf(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns everything from the first "\nRequest:\n" to the end, including that leading line feed,
// so linesOf of the result starts with an empty entry followed by "Request:". Returns an empty
// string when the heading is absent.
std::string afterRequest(const std::string& text)
{
    const auto at = text.find("\nRequest:\n");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Fully stated request: every Stated flag except genre is set, so the instruction echoes the key,
// chord count, length and sevenths condition. Key{5, Mode::Minor} appears as "F minor" in the
// expected text. The seed comes from the prompt, so two calls build equal specs.
GenerationSpec loFiRequest()
{
    GenerationSpec spec;
    spec.prompt = "dreamy lo-fi in F minor, 4 chords";
    spec.key = Key{5, Mode::Minor};
    spec.genre = Genre::Lofi;
    spec.chordCount = 4;
    spec.bars = 4;
    spec.bpm = 80;
    spec.sevenths = true;
    spec.tonicStated = spec.modeStated = spec.chordCountStated = true;
    spec.barsStated = spec.bpmStated = spec.timeSignatureStated = true;
    spec.seed = hashText(spec.prompt);
    return spec;
}

TEST(ModelSystemPrompt, IsTheFixedCraftBrief)
{
    // The brief takes no inputs, so comparing two calls at the end checks that it is
    // deterministic.
    const std::string prompt = buildModelSystemPrompt();
    const auto lines = linesOf(prompt);
    ASSERT_EQ(lines.size(), 12u); // eleven line feeds, nothing after the last
    EXPECT_EQ(lines[0], "You are an experienced harmony writer and session keyboardist working "
                        "inside a music production plugin. The producer hears your progression "
                        "the moment it arrives, so every chord has to sound intentional.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Craft:");
    for (std::size_t i = 3; i < 11; ++i)
        EXPECT_EQ(lines[i].substr(0, 2), "- ") << i;
    EXPECT_EQ(lines[10], "- The plugin reads chord symbols and voices them itself, so name chords "
                         "precisely and never return notes.");
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(buildModelSystemPrompt(), prompt);
}

// The same string is embedded verbatim in the qualities rule of the instruction, as the next
// test's expected text shows.
TEST(ModelPrompts, QualityListNamesEverySuffix)
{
    EXPECT_EQ(
        supportedQualityList(),
        "major (no suffix), m, dim, aug, sus2, sus4, 6, m6, maj7, m7, 7, m7b5, dim7, mMaj7, "
        "add9, maj9, m9, 9, 7sus4, 7b9, 7#5, 6/9, madd9, maj7#11, maj7#5, maj13, m11, m13, 11, "
        "13, 7#9, 7b13, 7alt, 5");
}

// Exact full text for loFiRequest. The stated tonic and mode select the "Write in the requested
// key and mode" rule and a "Key: F minor" line. The stated chord count gives both "Give exactly 4
// entries" and "Chord count: 4", and 4 bars of 4/4 give 16 beats. Genre Lofi appears nowhere; only
// the prompt text carries the style.
TEST(ModelInstruction, StatedRequestInFull)
{
    EXPECT_EQ(
        buildModelInstruction(loFiRequest(), nullptr),
        "Answer with a single JSON object and nothing else: no prose, no markdown fence.\n"
        "\n"
        "Schema:\n"
        "{\n"
        "  \"key\": \"<note name, e.g. F#>\",\n"
        "  \"mode\": \"<major|minor|dorian|phrygian|lydian|mixolydian|locrian|harmonic "
        "minor|melodic minor|phrygian dominant|major pentatonic|minor pentatonic|blues|whole "
        "tone>\",\n"
        "  \"bpm\": <integer 40-220>,\n"
        "  \"timeSignature\": \"<e.g. 4/4>\",\n"
        "  \"analysis\": \"<one or two sentences: the harmonic devices this style and mood call "
        "for, how long the chords last, and how you will use them here>\",\n"
        "  \"description\": \"<one short sentence about the result>\",\n"
        "  \"chords\": [ { \"symbol\": \"<e.g. F#m9>\", \"degree\": \"<roman numeral, e.g. i9>\", "
        "\"startBeat\": <number>, \"beats\": <number> } ]\n"
        "}\n"
        "\n"
        "Rules:\n"
        "- Return chord symbols only. Do not return MIDI note numbers; the plugin voices the "
        "chords itself.\n"
        "- Use only these chord qualities (suffixes): major (no suffix), m, dim, aug, sus2, sus4, "
        "6, m6, maj7, m7, 7, m7b5, dim7, mMaj7, add9, maj9, m9, 9, 7sus4, 7b9, 7#5, 6/9, madd9, "
        "maj7#11, maj7#5, maj13, m11, m13, 11, 13, 7#9, 7b13, 7alt, 5. A slash bass is fine, e.g. "
        "C/E.\n"
        "- \"startBeat\" is the absolute start position and \"beats\" is the chord's length, both "
        "in quarter notes. One bar is 4 beats here.\n"
        "- Beats count from 0: the first chord starts at \"startBeat\": 0, the downbeat of bar 1. "
        "Do not count from 1.\n"
        "- The progression must fill exactly 4 bars, which is 16 beats: the last chord must end at "
        "beat 16 and nothing may extend past it.\n"
        "- Keep chord events ordered and non-overlapping. Gaps are allowed when a deliberate rest "
        "serves the groove.\n"
        "- Copy the given tempo and time signature into \"bpm\" and \"timeSignature\"; they are "
        "fixed.\n"
        "- Write \"analysis\" before the chords and the \"chords\" array last: decide the devices "
        "first, then write the progression that uses them.\n"
        "- Give exactly 4 entries in \"chords\".\n"
        "- Compose an intentional harmonic rhythm: vary chord lengths and change points to reflect "
        "the requested style, mood, groove, and high-level traits of any artist reference. Do not "
        "default every chord to one bar. Contrast long and short chords when it serves the "
        "phrase.\n"
        "- Treat artist names only as broad musical direction. Do not reproduce a specific song, "
        "melody, or copyrighted progression.\n"
        "- Write in the requested key and mode, and report exactly them in \"key\" and \"mode\". "
        "Borrowed or applied chords are fine where they genuinely improve the progression.\n"
        "- Interpret the prompt freely for mood, atmosphere, style and any artist or scene it "
        "names, but treat any precise value it states (a key, a number of chords, particular chord "
        "types) as a requirement.\n"
        "- End on a chord that sounds like an ending for this style, not an unresolved dominant.\n"
        "\n"
        "Request:\n"
        "- Length: 4 bars of 4/4 at 80 bpm\n"
        "- Key: F minor\n"
        "- Chord count: 4\n"
        "- Use seventh chords.\n"
        "\n"
        "User prompt: dreamy lo-fi in F minor, 4 chords\n");
}

// Nothing is stated and bars is 0, so the length falls back to the chord count: 6 bars of 6/8,
// where a bar is 3 quarter notes, gives 18 beats, which is also the longest chord. Take 2 is
// reported as take 3.
TEST(ModelInstruction, RetakeOfAnEditWithNothingStated)
{
    GenerationSpec spec;
    spec.prompt = "make the \"third\" chord darker\nplease";
    spec.key = Key{2, Mode::Dorian};
    spec.chordCount = 6;
    spec.bars = 0;
    spec.bpm = 124;
    spec.timeSignature = TimeSignature{6, 8};
    spec.take = 2;
    spec.ninths = spec.borrowed = true;

    // The progression JSON is written from the Sequence's own key, bpm, metre and description,
    // independent of the spec's values.
    Sequence current;
    current.key = Key{9, Mode::Minor};
    current.prompt = "melancholic house";
    current.description = "Minor loop";
    current.bpm = 124;
    current.timeSignature = TimeSignature{6, 8};
    Step am;
    am.chord = Chord{9, ChordQuality::MinorSeventh};
    am.chord->roman = "i7";
    // Beats{288} prints as 3.000000 and Beats{144} as 1.500000, so 96 units make one quarter note
    // in these expectations. Each startBeat is the running sum of the earlier durations.
    am.duration = Beats{288};
    // A step with no chord is printed as a ghost entry with an empty symbol, so the rest keeps its
    // place on the timeline.
    Step gap;
    gap.duration = Beats{144};
    current.steps = {am, gap};

    const std::string text = buildModelInstruction(spec, &current);
    EXPECT_TRUE(hasLine(text, "- Choose the number of chords yourself from the style, mood and "
                              "tempo. A chord may last anywhere from half a beat to the whole 6 "
                              "bars (18 beats at most per chord). Between 1 and 32 entries."));
    EXPECT_TRUE(hasLine(text, "- Choose the key and mode that best serve the prompt's mood and "
                              "style, and report them in \"key\" and \"mode\"."));
    EXPECT_TRUE(hasLine(text, "- This is take 3 for the same prompt: make a genuinely different "
                              "choice of chords than a first answer would."));
    // These rules must appear in this order: take, edit, description, then the Request section.
    const auto editRule = text.find("- A progression is already on the timeline (below).");
    const auto descriptionRule =
        text.find("- Update \"description\" to describe the result in one short sentence.\n");
    ASSERT_NE(editRule, std::string::npos);
    ASSERT_NE(descriptionRule, std::string::npos);
    EXPECT_LT(text.find("- This is take 3"), editRule);
    EXPECT_LT(editRule, descriptionRule);
    EXPECT_LT(descriptionRule, text.find("\nRequest:\n"));

    // The user prompt's quotes and line feed are copied unescaped. The earlier prompt is named in
    // the heading because it differs from the new one.
    EXPECT_EQ(afterRequest(text), "\nRequest:\n"
                                  "- Length: 6 bars of 6/8 at 124 bpm\n"
                                  "- Use ninth chords.\n"
                                  "- Include a borrowed or modal-interchange chord.\n"
                                  "\n"
                                  "Current progression (written for the earlier prompt "
                                  "\"melancholic house\"):\n"
                                  "{\n"
                                  "  \"key\": \"A\",\n"
                                  "  \"mode\": \"minor\",\n"
                                  "  \"bpm\": 124,\n"
                                  "  \"timeSignature\": \"6/8\",\n"
                                  "  \"description\": \"Minor loop\",\n"
                                  "  \"chords\": [\n"
                                  "    { \"symbol\": \"Am7\", \"degree\": \"i7\", \"startBeat\": "
                                  "0.000000, \"beats\": 3.000000 },\n"
                                  "    { \"symbol\": \"\", \"ghost\": true, \"startBeat\": "
                                  "3.000000, \"beats\": 1.500000 }\n"
                                  "  ]\n"
                                  "}\n"
                                  "\n"
                                  "User prompt: make the \"third\" chord darker\nplease\n");
}

// A bar's quarter-note count is rounded with halves going up: 7/8 gives 3.5, shown as 4, and 5/8
// gives 2.5, shown as 3. The total is computed from the exact metre instead: 4 bars of 7/8 are 14
// beats, not 4 × 4, and 3 bars of 5/8 are 7.5, shown as 8.
TEST(ModelInstruction, LengthsFollowBarsAndMetre)
{
    struct Case
    {
        const char* name;
        int bars;
        int chordCount;
        TimeSignature metre;
        std::string barBeats;
        std::string effectiveBars;
        std::string totalBeats;
        std::string longestChord;
    };
    // In every case the longest-chord figure equals the total beats held between 16 and 64. So 6
    // rises to 16, 128 falls to 64, and 24 stays 24.
    const Case cases[]{
        {"bars from the chord count", 0, 6, {4, 4}, "4", "6", "24", "24"},
        {"seven-eight rounds the bar", 4, 4, {7, 8}, "4", "4", "14", "16"},
        {"longest chord raised", 2, 4, {6, 8}, "3", "2", "6", "16"},
        {"longest chord lowered", 32, 8, {4, 4}, "4", "32", "128", "64"},
        {"five-eight halves round up", 3, 3, {5, 8}, "3", "3", "8", "16"},
        {"one bar stays plural", 1, 1, {3, 4}, "3", "1", "3", "16"},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.bars = c.bars;
        spec.chordCount = c.chordCount;
        spec.timeSignature = c.metre;
        const std::string text = buildModelInstruction(spec, nullptr);
        EXPECT_TRUE(hasLine(text, "- \"startBeat\" is the absolute start position and \"beats\" "
                                  "is the chord's length, both in quarter notes. One bar is " +
                                      c.barBeats + " beats here."))
            << c.name;
        EXPECT_TRUE(hasLine(text, "- The progression must fill exactly " + c.effectiveBars +
                                      " bars, which is " + c.totalBeats +
                                      " beats: the last chord must end at beat " + c.totalBeats +
                                      " and nothing may extend past it."))
            << c.name;
        // The longest-chord clause sits mid-line, so find is used instead of hasLine.
        EXPECT_NE(text.find("to the whole " + c.effectiveBars + " bars (" + c.longestChord +
                            " beats at most per chord)."),
                  std::string::npos)
            << c.name;
        // No bpm is set, so the default spec's tempo shows as 110. A single bar still reads "1
        // bars".
        EXPECT_TRUE(hasLine(text, "- Length: " + c.effectiveBars + " bars of " +
                                      c.metre.toString() + " at 110 bpm"))
            << c.name;
    }
}

// Which of tonic and mode are stated picks one of four key rules. It also decides whether the
// Request section gets a Key, Tonic or Mode line.
TEST(ModelInstruction, StatedKeyPartsDecideTheKeyRuleAndLine)
{
    struct Case
    {
        bool tonic;
        bool mode;
        std::string rule;
        std::string keyLine; // empty: no key line
    };
    const Case cases[]{
        {true, true,
         "- Write in the requested key and mode, and report exactly them in \"key\" and \"mode\". "
         "Borrowed or applied chords are fine where they genuinely improve the progression.",
         "- Key: Eb dorian"},
        {true, false,
         "- Use the requested tonic and report it in \"key\". Choose the mode that best serves the "
         "prompt and report it in \"mode\".",
         "- Tonic: Eb (mode is your choice)"},
        {false, true,
         "- Use the requested mode and report it in \"mode\". Choose the tonic that best serves "
         "the prompt and report it in \"key\".",
         "- Mode: dorian (tonic is your choice)"},
        {false, false,
         "- Choose the key and mode that best serve the prompt's mood and style, and report them "
         "in \"key\" and \"mode\".",
         ""},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.key = Key{3, Mode::Dorian}; // Eb dorian: relative major Db, so flats
        spec.tonicStated = c.tonic;
        spec.modeStated = c.mode;
        spec.chordCountStated = true;
        spec.chordCount = 5;
        const std::string text = buildModelInstruction(spec, nullptr);
        EXPECT_TRUE(hasLine(text, c.rule)) << c.tonic << c.mode;
        // Index 0 is the empty entry before "Request:", 1 is the heading and 2 is the Length line.
        // Index 3 holds the key line when there is one, and otherwise the chord-count line that
        // normally follows it. The size check guards this indexing.
        const auto lines = linesOf(afterRequest(text));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[3], c.keyLine.empty() ? "- Chord count: 5" : c.keyLine)
            << c.tonic << c.mode;
    }
}

// Condition lines come out in a fixed order (sevenths, ninths, diminished, sus, borrowed)
// regardless of the order the flags are set. An empty prompt leaves "User prompt: " with its
// trailing space.
TEST(ModelInstruction, ConditionsAndTakes)
{
    GenerationSpec spec;
    spec.sevenths = spec.ninths = spec.sus = spec.diminished = spec.borrowed = true;
    spec.inversions = spec.moodSevenths = spec.moodSus = true; // never told to the model
    EXPECT_EQ(afterRequest(buildModelInstruction(spec, nullptr)),
              "\nRequest:\n"
              "- Length: 4 bars of 4/4 at 110 bpm\n"
              "- Use seventh chords.\n"
              "- Use ninth chords.\n"
              "- Include at least one diminished passing chord.\n"
              "- Include a suspended chord.\n"
              "- Include a borrowed or modal-interchange chord.\n"
              "\n"
              "User prompt: \n");

    struct Case
    {
        int take;
        std::string line; // empty: no take line
    };
    // Takes are reported as take plus one. The largest int gives 2147483648, so the number is
    // written without wrapping to a negative value.
    const Case takes[]{
        {0, ""},
        {1, "- This is take 2 for the same prompt: make a genuinely different choice of chords "
            "than a first answer would."},
        {2147483647, "- This is take 2147483648 for the same prompt: make a genuinely different "
                     "choice of chords than a first answer would."},
    };
    for (const auto& c : takes)
    {
        spec.take = c.take;
        const std::string text = buildModelInstruction(spec, nullptr);
        if (c.line.empty())
        {
            EXPECT_EQ(text.find("- This is take"), std::string::npos);
        }
        else
        {
            EXPECT_TRUE(hasLine(text, c.line)) << c.take;
        }
    }
}

// A sequence with no steps counts as no progression. The heading, the edit rule and the
// description rule appear together or not at all.
TEST(ModelInstruction, CurrentProgressionHeading)
{
    Sequence withSteps;
    withSteps.steps.resize(1);
    Sequence noSteps;
    noSteps.prompt = "old";

    struct Case
    {
        const char* name;
        const Sequence* sequence;
        std::string sequencePrompt;
        std::string heading; // empty: no progression at all
    };
    // The earlier-prompt comparison is case-sensitive, so "Now" differs from "now". An empty
    // earlier prompt gives the plain heading, and quotes in the earlier prompt are not escaped.
    const Case cases[]{
        {"no sequence", nullptr, "", ""},
        {"no steps", &noSteps, "old", ""},
        {"earlier prompt", &withSteps, "old \"one\"",
         "\nCurrent progression (written for the earlier prompt \"old \"one\"\"):\n{\n"},
        {"same prompt", &withSteps, "now", "\nCurrent progression:\n{\n"},
        {"no earlier prompt", &withSteps, "", "\nCurrent progression:\n{\n"},
        {"prompt differing in case", &withSteps, "Now",
         "\nCurrent progression (written for the earlier prompt \"Now\"):\n{\n"},
    };
    for (const auto& c : cases)
    {
        GenerationSpec spec;
        spec.prompt = "now";
        // Each case works on a copy, so the shared fixtures keep their own prompt from case to
        // case.
        Sequence copy;
        const Sequence* given = c.sequence;
        if (given != nullptr)
        {
            copy = *given;
            copy.prompt = c.sequencePrompt;
            given = &copy;
        }
        const std::string text = buildModelInstruction(spec, given);
        const bool expectProgression = !c.heading.empty();
        EXPECT_EQ(text.find("\nCurrent progression") != std::string::npos, expectProgression)
            << c.name;
        EXPECT_EQ(text.find("- A progression is already on the timeline") != std::string::npos,
                  expectProgression)
            << c.name;
        EXPECT_EQ(text.find("- Update \"description\"") != std::string::npos, expectProgression)
            << c.name;
        if (expectProgression)
        {
            EXPECT_NE(text.find(c.heading), std::string::npos) << c.name;
        }
        // When a progression is shown, its JSON closes right before the user prompt. Otherwise the
        // text ends differently.
        EXPECT_TRUE(text.ends_with("}\n\nUser prompt: now\n") == expectProgression) << c.name;
    }
}

TEST(ModelInstruction, DependsOnlyOnWhatItStates)
{
    // The answer cache keys on these texts: values the instruction does not state must not
    // reach it, and equal requests must give equal bytes.
    const GenerationSpec base = loFiRequest();
    const std::string text = buildModelInstruction(base, nullptr);
    EXPECT_EQ(buildModelInstruction(base, nullptr), text);

    // None of these fields may change the text, and neither may clearing the bars, bpm and
    // time-signature Stated flags. The Length line is printed whether or not those values were
    // stated.
    GenerationSpec other = base;
    other.seed ^= 0x1234;
    other.genre = Genre::Jazz;
    other.presetId = "ii-v-i";
    other.density = 1.5;
    other.devices = {HarmonicDevice{}};
    other.moodNinths = true;
    other.genreStated = true;
    other.barsStated = other.bpmStated = other.timeSignatureStated = false;
    EXPECT_EQ(buildModelInstruction(other, nullptr), text);

    // The progression JSON must likewise ignore the sequence's seed, genre and step velocity,
    // since none of them is written out.
    Sequence progression;
    progression.steps.resize(2);
    Sequence sameButUnstated = progression;
    sameButUnstated.seed = 99;
    sameButUnstated.genre = Genre::Blues;
    sameButUnstated.steps[0].velocity = 10;
    EXPECT_EQ(buildModelInstruction(base, &sameButUnstated),
              buildModelInstruction(base, &progression));
}

} // namespace
} // namespace lumvey
