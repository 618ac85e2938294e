/*
 * Builds the two texts sent to a language model that writes chord progressions: a fixed system
 * prompt about harmonic craft, and a per-request instruction with the JSON answer schema, rules
 * derived from the GenerationSpec, the request's stated values and, when a progression already
 * exists, that progression to edit. Numbers enter the text through roundHalfAway and number, so
 * fractional or extreme values still print as whole numbers. The lists of chord suffixes and mode
 * names come from allChordQualities and allModes, so the prompt follows those tables. No state is
 * shared: each call builds a new string.
 */
#include "core/ModelPrompts.h"

#include "core/ChordQuality.h"
#include "core/ModelAnswerFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumvey
{
namespace
{

// Halves away from zero. The callers hand in clamped requests; a metre over 0 or an absurd
// length still gives a defined number here instead of an out-of-range conversion.
std::int64_t roundHalfAway(double value)
{
    // NaN has no defined clamp or integer conversion, so it maps to 0 before any arithmetic.
    if (std::isnan(value))
        return 0;
    // Adding ±0.5 and then truncating rounds halves away from zero: 2.5 gives 3, -2.5 gives -3,
    // 2.4 gives 2. Infinities pass through unchanged and are caught by the clamp below.
    const double rounded = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5);
    // 9e18 sits below the int64 maximum of about 9.22e18, so the clamped double always converts in
    // range.
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(rounded, -limit, limit));
}

std::string number(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace

// Reads no input, so every call returns the same text.
std::string buildModelSystemPrompt()
{
    std::string text;
    text += "You are an experienced harmony writer and session keyboardist working inside a "
            "music production plugin. ";
    text += "The producer hears your progression the moment it arrives, so every chord has to "
            "sound intentional.\n\n";
    text += "Craft:\n";
    text += "- Serve the prompt's style and mood first. Use the harmonic devices that style "
            "actually uses: modal loops, static bass and few changes for house, techno and "
            "trance; extended and altered dominants, ii-V movement, tritone substitution and "
            "turnarounds for jazz; borrowed iv, bVI and bVII, deceptive cadences and pedal tones "
            "for pop, rock and cinematic writing; maj7, m9, 6/9 and add9 colour with chromatic "
            "bass movement for lo-fi, R&B and neo-soul; suspensions, open fifths and slow pedal "
            "points for ambient and film music; dominant sevenths on every degree for blues.\n";
    text += "- Avoid the most overused loops (I-V-vi-IV, vi-IV-I-V, i-bVI-bIII-bVII) unless the "
            "prompt asks for something plain, catchy or classic. Prefer one surprising but "
            "idiomatic choice per progression: a borrowed chord, a secondary dominant, a "
            "chromatic bass line, a deceptive resolution, or a slash chord that walks the "
            "bass.\n";
    text += "- Shape tension and release. Give the phrase a point of highest tension and a clear "
            "arrival, and use harmonic rhythm for it: hold the arrival chord longer, move faster "
            "into the cadence, and vary chord lengths across the phrase.\n";
    text += "- Harmonic rhythm is part of the style. Slow, spacious, dreamy or drone music often "
            "holds a chord for 4 to 8 bars or longer; hypnotic dance loops change every 1 or 2 "
            "bars, or not at all; ballads move every 1 or 2 bars; busy jazz, gospel and funk "
            "change every half bar or every beat. Let the prompt's mood set how long chords "
            "last, not only which chords they are.\n";
    text += "- For an artist reference, borrow that artist's harmonic habits (their modes, "
            "extensions, cadences and bass movement), never a specific song.\n";
    text += "- For a niche or unfamiliar style, reason from its nearest relatives and its era. Do "
            "not default to pop.\n";
    text += "- Write a slash chord only when the bass note is the point. The plugin's voicer "
            "chooses inversions otherwise.\n";
    text += "- The plugin reads chord symbols and voices them itself, so name chords precisely "
            "and never return notes.\n";
    return text;
}

std::string supportedQualityList()
{
    std::string list;
    // The list follows allChordQualities' order, and every quality it yields is offered to the
    // model.
    for (const ChordQuality quality : allChordQualities())
    {
        // A separator goes before every entry except the first, so the list never starts or ends
        // with a comma.
        if (!list.empty())
            list += ", ";
        const std::string_view suffix = qualitySymbolSuffix(quality);
        // An empty suffix is spelled out in words; otherwise it would appear as a blank item
        // between two commas.
        list += suffix.empty() ? std::string_view("major (no suffix)") : suffix;
    }
    return list;
}

namespace
{

// The mode names an answer may use, major and minor first, joined by "|".
std::string supportedModeList()
{
    // The two everyday modes lead; the others follow in the key's own order.
    std::string list =
        std::string(modeName(Mode::Major)) + "|" + std::string(modeName(Mode::Minor));
    // Major and Minor already lead the list, so they are skipped here to avoid listing them twice.
    for (const Mode mode : allModes())
        if (mode != Mode::Major && mode != Mode::Minor)
            list += "|" + std::string(modeName(mode));
    return list;
}

} // namespace

std::string buildModelInstruction(const GenerationSpec& spec, const Sequence* current)
{
    // A request with no positive bar count falls back to one bar per chord, e.g. 4 chords give 4
    // bars.
    const int effectiveBars = spec.bars > 0 ? spec.bars : spec.chordCount;
    const double beatsPerBar = spec.timeSignature.beatsPerBar();
    // Example: 4 bars of a metre with beatsPerBar 4.0 give spanBeats 16.0, printed below as "16".
    const double spanBeats = effectiveBars * beatsPerBar;
    const std::string barBeats = number(roundHalfAway(beatsPerBar));
    const std::string bars = number(effectiveBars);
    const std::string totalBeats = number(roundHalfAway(spanBeats));
    // The stated maximum chord length is the span held between 16 and 64 beats: 2 bars of 4 beats
    // (8) becomes 16, 4 bars give 16, 32 bars (128) become 64.
    const std::string longestChord =
        number(roundHalfAway(std::min(std::max(spanBeats, 16.0), 64.0)));
    // A null pointer and an empty progression are treated alike: both leave out the edit rules and
    // the "Current progression" section.
    const bool hasProgression = current != nullptr && !current->steps.empty();

    std::string text;
    text += "Answer with a single JSON object and nothing else: no prose, no markdown fence.\n\n";
    text += "Schema:\n{\n";
    text += "  \"key\": \"<note name, e.g. F#>\",\n";
    // The mode placeholder lists every accepted mode name, separated by "|", inside the angle
    // brackets.
    text += "  \"mode\": \"<" + supportedModeList() + ">\",\n";
    // The tempo range comes from lowestTempo and highestTempo, so the prompt follows those
    // constants.
    text += "  \"bpm\": <integer " + number(lowestTempo) + "-" + number(highestTempo) + ">,\n";
    text += "  \"timeSignature\": \"<e.g. 4/4>\",\n";
    text +=
        "  \"analysis\": \"<one or two sentences: the harmonic devices this style and mood call "
        "for, how long the chords last, and how you will use them here>\",\n";
    text += "  \"description\": \"<one short sentence about the result>\",\n";
    text += "  \"chords\": [ { \"symbol\": \"<e.g. F#m9>\", \"degree\": \"<roman numeral, e.g. "
            "i9>\", \"startBeat\": <number>, \"beats\": <number> } ]\n";
    text += "}\n\nRules:\n";
    text += "- Return chord symbols only. Do not return MIDI note numbers; the plugin voices the "
            "chords itself.\n";
    text += "- Use only these chord qualities (suffixes): " + supportedQualityList() +
            ". A slash bass is fine, e.g. C/E.\n";
    text += "- \"startBeat\" is the absolute start position and \"beats\" is the chord's length, "
            "both in quarter notes. One bar is " +
            barBeats + " beats here.\n";
    text += "- Beats count from 0: the first chord starts at \"startBeat\": 0, the downbeat of bar "
            "1. Do not count from 1.\n";
    // This sentence reuses the bars and totalBeats strings, so the model sees the same numbers as
    // in the Request section.
    text += "- The progression must fill exactly " + bars + " bars, which is " + totalBeats +
            " beats: the last chord must end at beat " + totalBeats +
            " and nothing may extend past it.\n";
    text += "- Keep chord events ordered and non-overlapping. Gaps are allowed when a deliberate "
            "rest serves the groove.\n";
    text +=
        "- Copy the given tempo and time signature into \"bpm\" and \"timeSignature\"; they are "
        "fixed.\n";
    text += "- Write \"analysis\" before the chords and the \"chords\" array last: decide the "
            "devices first, then write the progression that uses them.\n";
    // A stated chord count becomes an exact requirement; otherwise the model may choose anywhere
    // from 1 to chordLimit entries, with longestChord as the per-chord cap.
    if (spec.chordCountStated)
        text += "- Give exactly " + number(spec.chordCount) + " entries in \"chords\".\n";
    else
        text += "- Choose the number of chords yourself from the style, mood and tempo. A chord "
                "may last anywhere from half a beat to the whole " +
                bars + " bars (" + longestChord + " beats at most per chord). Between 1 and " +
                number(chordLimit) + " entries.\n";
    text += "- Compose an intentional harmonic rhythm: vary chord lengths and change points to "
            "reflect the requested style, mood, groove, and high-level traits of any artist "
            "reference. Do not default every chord to one bar. Contrast long and short chords "
            "when it serves the phrase.\n";
    text += "- Treat artist names only as broad musical direction. Do not reproduce a specific "
            "song, melody, or copyrighted progression.\n";
    // Exactly one of four branches runs, depending on which of tonic and mode the request stated;
    // each tells the model which value to copy and which to choose.
    if (spec.tonicStated && spec.modeStated)
        text += "- Write in the requested key and mode, and report exactly them in \"key\" and "
                "\"mode\". Borrowed or applied chords are fine where they genuinely improve the "
                "progression.\n";
    else if (spec.tonicStated)
        text += "- Use the requested tonic and report it in \"key\". Choose the mode that best "
                "serves the prompt and report it in \"mode\".\n";
    else if (spec.modeStated)
        text += "- Use the requested mode and report it in \"mode\". Choose the tonic that best "
                "serves the prompt and report it in \"key\".\n";
    else
        text += "- Choose the key and mode that best serve the prompt's mood and style, and report "
                "them in \"key\" and \"mode\".\n";
    text += "- Interpret the prompt freely for mood, atmosphere, style and any artist or scene it "
            "names, but treat any precise value it states (a key, a number of chords, particular "
            "chord types) as a requirement.\n";
    text += "- End on a chord that sounds like an ending for this style, not an unresolved "
            "dominant.\n";
    // take counts from 0, so the model sees it counting from 1 (take 1 prints "take 2"); widening
    // to int64 keeps the +1 from overflowing at the int maximum. Take 0 adds no line.
    if (spec.take > 0)
        text += "- This is take " + number(std::int64_t{spec.take} + 1) +
                " for the same prompt: make a genuinely different choice of chords than a first "
                "answer would.\n";
    if (hasProgression)
    {
        // This rule only makes sense alongside the progression appended at the end of the text, so
        // both depend on the same hasProgression flag.
        text += "- A progression is already on the timeline (below). Read the user's message the "
                "way a chat assistant would: if it describes a progression from scratch, write a "
                "new one; if it asks for a change (\"darker third chord\", \"add a passing "
                "chord\", \"same but slower feel\"), apply exactly that change to the current "
                "progression and keep everything else as it is: the same chords, order, and "
                "lengths, unless the change requires otherwise. The user refers to chords by "
                "position (first, second, third...) counting from 1, or by name. Always return "
                "the complete progression.\n";
        text += "- Update \"description\" to describe the result in one short sentence.\n";
    }

    text += "\nRequest:\n";
    text += "- Length: " + bars + " bars of " + spec.timeSignature.toString() + " at " +
            number(spec.bpm) + " bpm\n";
    // Both stated gives the full key name; only one stated gives statedKey() with a note about
    // which part is free; neither stated adds no key line at all.
    if (spec.tonicStated && spec.modeStated)
        text += "- Key: " + keyName(spec.key) + "\n";
    else if (spec.tonicStated)
        text += "- Tonic: " + spec.statedKey() + " (mode is your choice)\n";
    else if (spec.modeStated)
        text += "- Mode: " + spec.statedKey() + " (tonic is your choice)\n";
    if (spec.chordCountStated)
        text += "- Chord count: " + number(spec.chordCount) + "\n";
    // Each requested chord feature adds its own line, so several can appear together.
    if (spec.sevenths)
        text += "- Use seventh chords.\n";
    if (spec.ninths)
        text += "- Use ninth chords.\n";
    if (spec.diminished)
        text += "- Include at least one diminished passing chord.\n";
    if (spec.sus)
        text += "- Include a suspended chord.\n";
    if (spec.borrowed)
        text += "- Include a borrowed or modal-interchange chord.\n";
    if (hasProgression)
    {
        text += "\nCurrent progression";
        // The earlier prompt is quoted only when it is non-empty and differs from the current one,
        // so a repeated request is not echoed twice.
        if (!current->prompt.empty() && current->prompt != spec.prompt)
            text += " (written for the earlier prompt \"" + current->prompt + "\")";
        // The existing progression goes into the text as JSON built by sequenceToModelJson.
        text += ":\n" + sequenceToModelJson(*current) + "\n";
    }
    // The user's prompt comes last, after all schema, rules and request details.
    text += "\nUser prompt: " + spec.prompt + "\n";
    return text;
}

} // namespace lumvey
