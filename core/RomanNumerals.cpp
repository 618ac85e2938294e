#include "core/RomanNumerals.h"

#include "core/ChordSymbol.h"

#include <array>
#include <vector>

namespace lumvey
{
namespace
{

constexpr std::array<std::string_view, 7> lowerNumerals{"i", "ii", "iii", "iv", "v", "vi", "vii"};
constexpr std::array<std::string_view, 7> upperNumerals{"I", "II", "III", "IV", "V", "VI", "VII"};

// Numerals are always measured against this scale, whatever the key's mode.
constexpr std::array<int, 7> majorScale{0, 2, 4, 5, 7, 9, 11};

int romanLetterValue(char c)
{
    switch (c)
    {
    case 'i':
    case 'I':
        return 1;
    case 'v':
    case 'V':
        return 5;
    case 'x':
    case 'X':
        return 10;
    default:
        return 0;
    }
}

struct NumeralHead
{
    int offset = 0;     // semitones from the leading accidentals
    int value = 0;      // 1..7
    bool minor = false; // the numeral starts in lower case
    size_t length = 0;  // characters of accidentals and numeral
};

// The accidentals and numeral at the start of a text: "bVII7" gives -1, 7, major, 4.
std::optional<NumeralHead> readNumeralHead(std::string_view t)
{
    NumeralHead head;
    size_t position = 0;
    for (; position < t.size() && (t[position] == 'b' || t[position] == '#'); ++position)
        head.offset += t[position] == 'b' ? -1 : 1;
    if (position == t.size())
        return std::nullopt;

    const size_t numeralStart = position;
    while (position < t.size() && romanLetterValue(t[position]) != 0)
        ++position;
    if (position == numeralStart)
        return std::nullopt;

    // Read the roman way: a letter worth less than the next one is subtracted.
    for (size_t i = numeralStart; i < position; ++i)
    {
        const int letter = romanLetterValue(t[i]);
        const bool subtract = i + 1 < position && letter < romanLetterValue(t[i + 1]);
        head.value += subtract ? -letter : letter;
    }
    if (head.value < 1 || head.value > 7)
        return std::nullopt;
    head.minor = t[numeralStart] >= 'a' && t[numeralStart] <= 'z';
    head.length = position;
    return head;
}

ChordQuality plainNumeralQuality(std::string_view s, bool minor)
{
    using Q = ChordQuality;
    if (s.empty())
        return minor ? Q::Minor : Q::Major;
    if (s == "7")
        return minor ? Q::MinorSeventh : Q::DominantSeventh;
    if (s == "9")
        return minor ? Q::MinorNinth : Q::DominantNinth;
    if (s == "6")
        return minor ? Q::MinorSixth : Q::Sixth;
    if (s == "11")
        return minor ? Q::MinorEleventh : Q::Eleventh;
    if (s == "13")
        return minor ? Q::MinorThirteenth : Q::Thirteenth;
    if (s == "add9" || s == "add2")
        return minor ? Q::MinorAddNine : Q::AddNine;
    // The exact alias lookup comes first inside approximateQuality.
    const ChordQuality quality = approximateQuality(s);
    return minor ? withMinorThird(quality) : quality;
}

} // namespace

Chord diatonicChord(const Key& key, int degree, bool seventh)
{
    using Q = ChordQuality;
    // Degrees a whole number of octaves apart give the same chord, so reduce to 0..6 first:
    // stacking thirds on a degree near the ends of the int range would overflow.
    const int wrapped = ((degree % 7) + 7) % 7;
    const int base = degreeSemitones(key.mode, wrapped);
    const int third = degreeSemitones(key.mode, wrapped + 2) - base;
    const int fifth = degreeSemitones(key.mode, wrapped + 4) - base;
    const int sev = degreeSemitones(key.mode, wrapped + 6) - base;

    Chord chord;
    chord.root = normalisePitchClass(key.tonic + base);
    if (third == 4 && fifth == 7)
        chord.quality = seventh ? (sev == 11 ? Q::MajorSeventh : Q::DominantSeventh) : Q::Major;
    else if (third == 3 && fifth == 7)
        chord.quality = seventh ? (sev == 11 ? Q::MinorMajorSeventh : Q::MinorSeventh) : Q::Minor;
    else if (third == 3 && fifth == 6)
        chord.quality =
            seventh ? (sev == 9 ? Q::DiminishedSeventh : Q::HalfDiminished) : Q::Diminished;
    else if (third == 4 && fifth == 8)
        chord.quality = seventh && sev == 10 ? Q::SeventhSharpFive : Q::Augmented;
    else
        chord.quality = Q::Major;
    chord.roman = romanNumeralFor(chord, key);
    return chord;
}

std::string romanNumeralFor(const Chord& chord, const Key& key)
{
    const int r = normalisePitchClass(chord.root - key.tonic);
    // A pitch off the major scale is the flattened form of the degree just above it.
    size_t degree = 0;
    while (degree < majorScale.size() && majorScale[degree] < r)
        ++degree;
    const bool flat = majorScale[degree] != r;

    const std::string_view numeral =
        qualityHasMinorThird(chord.quality) ? lowerNumerals[degree] : upperNumerals[degree];
    const std::string_view suffix = qualityRomanSuffix(chord.quality);
    std::string label;
    label.reserve(1 + numeral.size() + suffix.size());
    if (flat)
        label.push_back('b');
    label.append(numeral);
    label.append(suffix);
    return label;
}

std::optional<Chord> parseRomanNumeral(std::string_view text, const Key& key)
{
    const std::string normalised = normaliseSymbolText(text);
    const std::string_view t = normalised;
    if (t.empty())
        return std::nullopt;

    // "V7/V/vi" is V7 of (V of vi): each part after a slash is the target of the one before. The
    // parts are read from the last one back, so a long chain of targets cannot exhaust the stack.
    std::vector<std::string_view> parts;
    for (size_t begin = 0;;)
    {
        const size_t slash = t.find('/', begin);
        parts.push_back(t.substr(begin, slash == std::string_view::npos ? slash : slash - begin));
        if (slash == std::string_view::npos)
            break;
        begin = slash + 1;
    }

    // Whether the parts after the current one read, and the root they read as.
    bool hasTarget = false;
    int targetRoot = 0;
    for (size_t i = parts.size(); i-- > 0;)
    {
        const auto head = readNumeralHead(parts[i]);
        if (!head)
        {
            hasTarget = false;
            continue;
        }
        const int degreeOffset = degreeSemitones(Mode::Major, head->value - 1);
        const int base = hasTarget ? targetRoot : key.tonic;
        const int root = normalisePitchClass(head->offset + base + degreeOffset);
        if (i > 0)
        {
            hasTarget = true;
            targetRoot = root;
            continue;
        }

        const std::string_view suffix = parts[0].substr(head->length);
        Chord chord;
        chord.root = root;
        if (hasTarget)
            chord.quality =
                suffix.empty() ? ChordQuality::DominantSeventh : approximateQuality(suffix);
        else
            chord.quality = plainNumeralQuality(suffix, head->minor);
        chord.roman = normalised;
        return chord;
    }
    return std::nullopt;
}

std::optional<Chord> parseUserChord(std::string_view text, const Key& key)
{
    bool approximated = false;
    auto chord = parseChordSymbol(text, &approximated);
    if (chord && approximated)
    {
        // A guessed suffix means the text was no real symbol; "bVII" is a numeral, not B major.
        if (auto numeral = parseRomanNumeral(text, key))
            return numeral;
    }
    if (chord)
    {
        chord->roman = romanNumeralFor(*chord, key);
        return chord;
    }
    return parseRomanNumeral(text, key);
}

} // namespace lumvey
