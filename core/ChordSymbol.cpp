/*
 * Turns chord-symbol text into a Chord. normaliseSymbolText first rewrites the text into plain
 * ASCII; parseChordSymbol then reads the root and an optional slash bass. The suffix between them
 * goes first to an exact table, built once from every quality's symbol and aliases. A suffix the
 * table does not hold is lower-cased and passed to guessQuality, which tests for words and digits
 * in a fixed order where the first match decides. Both tables are function-local statics, built on
 * first use.
 */
#include "core/ChordSymbol.h"

#include "core/AsciiText.h"
#include "core/Key.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace lumvey
{
namespace
{

using Alias = std::pair<std::string_view, ChordQuality>;

// Every suffix read exactly, longest first.
const std::vector<Alias>& suffixTable()
{
    // Built on the first call. stable_sort keeps allChordQualities order among suffixes of equal
    // length, so when two qualities list the same text, the linear scan finds the earlier one.
    static const std::vector<Alias> table = []
    {
        std::vector<Alias> aliases;
        for (const ChordQuality quality : allChordQualities())
        {
            aliases.emplace_back(qualitySymbolSuffix(quality), quality);
            for (const std::string_view alias : qualitySuffixAliases(quality))
                aliases.emplace_back(alias, quality);
        }
        std::stable_sort(aliases.begin(), aliases.end(),
                         [](const Alias& a, const Alias& b)
                         { return a.first.size() > b.first.size(); });
        return aliases;
    }();
    return table;
}

using Replacement = std::pair<std::string_view, std::string_view>;

const std::vector<Replacement>& replacements()
{
    // Applied in this order, each over the whole text. Spaces go before the "6/9" and "(add9)"
    // entries are looked for, so "C6 / 9" becomes "C6/9" and then "C69".
    static const std::vector<Replacement> table{
        {"\u266F", "#"},    {"\u266D", "b"},    {"\u00B0", "dim"},  {"\u00F8", "m7b5"},
        {"\u00D8", "m7b5"}, {"\u0394", "maj7"}, {"\u2206", "maj7"}, {"\u2212", "-"},
        {" ", ""},          {"6/9", "69"},      {"(add9)", "add9"}, {"(add2)", "add2"},
    };
    return table;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text, so a prefix longer than the text gives false.
    return text.substr(0, prefix.size()) == prefix;
}

ChordQuality guessQuality(const std::string& s)
{
    using Q = ChordQuality;
    const auto has = [&](std::string_view part)
    {
        return contains(s, part);
    };

    const bool has13 = has("13");
    const bool has11 = has("11");
    const bool has9 = has("9");
    const bool has7 = has("7");
    // Only 7, 11 and 13 count as extended; a bare 9 is handled on its own below, so "9" alone ends
    // as AddNine and "m9" as MinorNinth.
    const bool extended = has7 || has11 || has13;
    // A leading "m" or "-" marks minor unless it opens "maj", so "maj7" stays major while "mmaj7"
    // reads as minor with a major seventh.
    const bool minorStart = !s.empty() && (s[0] == 'm' || s[0] == '-') && !startsWith(s, "maj");
    const bool added = has("add9") || has("add2");

    // The tests run top to bottom and the first match decides; "dim7" is caught here as
    // DiminishedSeventh.
    if (has("dim"))
        return extended ? Q::DiminishedSeventh : Q::Diminished;
    if (has("o7"))
        return Q::DiminishedSeventh;
    // Checked before the minor branch, so "m7b5" is half-diminished rather than a minor seventh.
    if (has("m7b5") || has("7b5"))
        return Q::HalfDiminished;
    if (has("alt"))
        return Q::Altered;
    if (s == "5" || has("no3") || has("power"))
        return Q::Power;
    if (minorStart)
    {
        const bool majorSeventh = has("maj7");
        // With no seventh, ninth, added tone or major seventh, a minor chord is plain minor, or
        // MinorSixth with a 6, as in "m6".
        if (!extended && !has9 && !added && !majorSeventh)
            return has("6") ? Q::MinorSixth : Q::Minor;
        if (majorSeventh)
            return Q::MinorMajorSeventh;
        if (added)
            return Q::MinorAddNine;
        if (has13)
            return Q::MinorThirteenth;
        if (has11)
            return Q::MinorEleventh;
        if (has9)
            return Q::MinorNinth;
        return Q::MinorSeventh;
    }
    if (has("maj") || has("ma7"))
    {
        // Within this branch a flat five counts as a sharp eleven, so "maj7b5" lands here.
        if (has("#11") || has("+11") || has("b5"))
            return Q::MajorSeventhSharpEleven;
        if (has("#5") || has("+5"))
            return Q::MajorSeventhSharpFive;
        if (has("aug"))
            return Q::MajorSeventhSharpFive;
        if (has13)
            return Q::MajorThirteenth;
        if (has9 || has11)
            return Q::MajorNinth;
        if (has("7"))
            return Q::MajorSeventh;
        return has("6") ? Q::Sixth : Q::Major;
    }
    if (has("sus"))
    {
        // With 7, 11 or 13, a sus chord becomes Eleventh when a 9 is also present, and otherwise
        // SeventhSus4, as "7sus4" does.
        if (extended)
            return has9 ? Q::Eleventh : Q::SeventhSus4;
        return has("2") ? Q::Sus2 : Q::Sus4;
    }
    if (has("aug") || has("+"))
        return extended ? Q::SeventhSharpFive : Q::Augmented;
    if (has("#9"))
        return Q::SeventhSharpNine;
    if (added)
        return Q::AddNine;
    // "b13" and "b9" are tested before the plain 13 and 9 checks below, which would otherwise
    // match them.
    if (has("b13"))
        return Q::SeventhFlatThirteen;
    if (has("b9"))
        return Q::SeventhFlatNine;
    if (has("#5") && extended)
        return Q::SeventhSharpFive;
    if (has("#11"))
        return Q::DominantNinth;
    if (has13)
        return Q::Thirteenth;
    if (has11)
        return Q::Eleventh;
    // Reached only without 11 or 13, so extended here means a 7 is present as well; "69" gives
    // SixNine.
    if (has9)
    {
        if (has("6"))
            return Q::SixNine;
        return extended ? Q::DominantNinth : Q::AddNine;
    }
    if (extended)
        return Q::DominantSeventh;
    // An empty string passes every test and ends here as Major.
    return has("6") ? Q::Sixth : Q::Major;
}

} // namespace

std::optional<ChordQuality> qualityFromSymbolSuffix(std::string_view suffix)
{
    // A linear scan with byte-exact equality, so case matters.
    for (const auto& [alias, quality] : suffixTable())
        if (alias == suffix)
            return quality;
    return std::nullopt;
}

ChordQuality approximateQuality(std::string_view suffix)
{
    // Exact hits skip guessQuality, which only ever sees the lower-cased text.
    if (const auto exact = qualityFromSymbolSuffix(suffix))
        return *exact;
    return guessQuality(lowerAscii(suffix));
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string normaliseSymbolText(std::string_view text)
{
    std::string result(text);
    for (const auto& [from, to] : replacements())
    {
        // The search resumes after the inserted text. A replacement is therefore never scanned
        // again, and an empty replacement such as the space still moves on.
        size_t position = result.find(from);
        while (position != std::string::npos)
        {
            result.replace(position, from.size(), to);
            position = result.find(from, position + to.size());
        }
    }
    return result;
}

std::optional<Chord> parseChordSymbol(std::string_view text, bool* approximated)
{
    // Cleared first so the caller's flag never keeps a value from an earlier parse, even when this
    // parse fails.
    if (approximated != nullptr)
        *approximated = false;

    const std::string t = normaliseSymbolText(text);
    if (t.empty())
        return std::nullopt;

    // The root is the first character plus every 'b' or '#' right after it: "Bb7/Ab" gives "Bb",
    // leaving "7/Ab".
    size_t rootLength = 1;
    while (rootLength < t.size() && (t[rootLength] == 'b' || t[rootLength] == '#'))
        ++rootLength;
    const auto root = pitchClassFromName(std::string_view(t).substr(0, rootLength));
    if (!root)
        return std::nullopt;

    Chord chord;
    chord.root = *root;

    std::string_view rest = std::string_view(t).substr(rootLength);
    std::string_view suffix = rest;
    // Everything after the first '/' is the bass. With "7/Ab" the suffix is "7" and the bass is
    // read from "Ab"; an unreadable bass leaves slashBass empty without failing the parse.
    if (const auto slash = rest.find('/'); slash != std::string_view::npos)
    {
        chord.slashBass = pitchClassFromName(rest.substr(slash + 1));
        suffix = rest.substr(0, slash);
    }

    if (const auto exact = qualityFromSymbolSuffix(suffix))
    {
        chord.quality = *exact;
    }
    else
    {
        // Reached only after the exact lookup missed, which is all that approximated reports.
        chord.quality = approximateQuality(suffix);
        if (approximated != nullptr)
            *approximated = true;
    }
    return chord;
}

} // namespace lumvey
