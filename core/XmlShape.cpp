/*
 * Checks, without building a tree, that an XML document stays within size and shape limits before
 * a full parser reads it, reporting the first limit or rule it breaks. The entry points reset the
 * caller's counts and run one ShapeScan, whose problem() walks the text once: a size and encoding
 * check, an optional leading declaration, then character data, references and tags in turn. Each
 * reader advances the shared position `at` and, on failure, records the problem through fail() and
 * returns false, which ends the walk. The element and attribute counts and the set of distinct
 * names are written straight into the caller's XmlShapeCounts.
 */
#include "core/XmlShape.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <string_view>

namespace lumvey
{
namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The characters of the names the framework's writer is given here; its parser also takes
// letters beyond ASCII, which none of the documents read this way holds.
bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isReferenceCharacter(char c)
{
    return c == '#' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The names it collects are views into the document, so the document must outlive any use of the
// counts' names.
class ShapeScan
{
public:
    ShapeScan(std::string_view document, const XmlShapeLimits& shapeLimits,
              XmlShapeCounts& shapeCounts)
        : text(document), limits(shapeLimits), elements(shapeCounts.elements),
          attributes(shapeCounts.attributes), names(shapeCounts.names)
    {
    }

    std::optional<XmlShapeProblem> problem()
    {
        // The size limit comes first, so text that is too large is never walked for its encoding.
        if (text.size() > limits.textBytes)
            return XmlShapeProblem::Text;
        if (!isValidUtf8(text))
            return XmlShapeProblem::Encoding;
        skipBlanks();
        // A declaration is accepted only here, at the start after blanks; any later `<?` is
        // refused by readMarkup.
        if (text.substr(at).starts_with("<?"))
        {
            const auto end = text.find("?>", at);
            if (end == std::string_view::npos)
                return XmlShapeProblem::Markup;
            at = end + 2;
        }
        // The walk stops at the first recorded problem; with none, `found` stays empty and so
        // reports success.
        while (at < text.size() && !found)
        {
            const char c = text[at];
            if (c == '&')
            {
                skipReference();
                textSinceTag = true;
            }
            else if (c != '<')
            {
                textSinceTag = textSinceTag || !isBlank(c);
                ++at;
            }
            else
            {
                readMarkup();
                textSinceTag = false;
            }
        }
        return found;
    }

private:
    std::string_view text;
    const XmlShapeLimits& limits;
    // What is counted over the document, kept where the caller reads it.
    int& elements;
    int& attributes;
    std::unordered_set<std::string_view>& names;
    std::size_t at = 0;
    int depth = 0;
    int references = 0; // in attribute values
    // Text other than blanks (a reference counts as such) since the last tag.
    bool textSinceTag = false;
    std::optional<XmlShapeProblem> found;

    // Records the first problem; false, so that a reader can return it at once.
    bool fail(XmlShapeProblem problem)
    {
        if (!found)
            found = problem;
        return false;
    }

    char next(std::size_t ahead = 0) const
    {
        return at + ahead < text.size() ? text[at + ahead] : '\0';
    }

    void skipBlanks()
    {
        while (at < text.size() && isBlank(text[at]))
            ++at;
    }

    bool skipReference()
    {
        // A reference needs at least one name character and then a semicolon, as in "&amp;"; "&;"
        // or a lone "&" is a Markup problem.
        const auto start = ++at;
        while (at < text.size() && isReferenceCharacter(text[at]))
            ++at;
        if (at == start || next() != ';')
            return fail(XmlShapeProblem::Markup);
        ++at;
        return true;
    }

    bool readName()
    {
        const auto start = at;
        while (at < text.size() && isNameCharacter(text[at]))
            ++at;
        const auto name = text.substr(start, at - start);
        if (name.empty())
            return fail(XmlShapeProblem::Markup);
        if (name.size() > limits.nameBytes)
            return fail(XmlShapeProblem::NameLength);
        // Names are added freely until the set is full; after that, only names already seen pass.
        // With distinctNames at 2 and "a" and "b" seen, "c" fails while "a" still passes.
        if (names.size() < static_cast<std::size_t>(limits.distinctNames))
            names.insert(name);
        else if (!names.contains(name))
            return fail(XmlShapeProblem::DistinctNames);
        return true;
    }

    bool readMarkup()
    {
        ++at; // the '<'
        // Comments, CDATA sections, doctypes and processing instructions are all refused here.
        if (next() == '?' || next() == '!')
            return fail(XmlShapeProblem::Markup);
        if (next() == '/')
        {
            ++at;
            if (!readName())
                return false;
            skipBlanks();
            if (next() != '>')
                return fail(XmlShapeProblem::Markup);
            ++at;
            // End tag names are not matched against start tags; the depth only drops and never
            // goes below zero.
            depth = std::max(depth - 1, 0);
            return true;
        }
        return readStartTag();
    }

    bool readStartTag()
    {
        // With elementsAfterText off, a start tag inside an element after non-blank text is
        // refused, so mixed content cannot hold elements after text.
        if (!limits.elementsAfterText && depth > 0 && textSinceTag)
            return fail(XmlShapeProblem::Markup);
        if (++elements > limits.elements)
            return fail(XmlShapeProblem::Elements);
        if (++depth > limits.depth)
            return fail(XmlShapeProblem::Depth);
        if (!readName())
            return false;
        // `here` counts the attributes already read. With attributesPerElement at 3, a fourth
        // attribute fails before it is read.
        for (int here = 0;; ++here)
        {
            skipBlanks();
            if (next() == '/' && next(1) == '>')
            {
                at += 2;
                --depth;
                return true;
            }
            if (next() == '>')
            {
                ++at;
                return true;
            }
            if (here == limits.attributesPerElement)
                return fail(XmlShapeProblem::AttributesPerElement);
            if (++attributes > limits.attributes)
                return fail(XmlShapeProblem::Attributes);
            if (!readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        if (!readName())
            return false;
        skipBlanks();
        if (next() != '=')
            return fail(XmlShapeProblem::Markup);
        ++at;
        skipBlanks();
        const char quote = next();
        if (quote != '"' && quote != '\'')
            return fail(XmlShapeProblem::Markup);
        const auto start = ++at;
        bool referenced = false;
        // The loop also stops once the value passes valueBytes, so an unclosed or huge value is
        // not read to its end. With valueBytes at 4, "abcdef" stops at 5 bytes and fails.
        while (at < text.size() && text[at] != quote && at - start <= limits.valueBytes)
        {
            if (text[at] != '&')
                ++at;
            else if (!skipReference())
                return false;
            else if (++references > limits.valueReferences)
                return fail(XmlShapeProblem::References);
            else
                referenced = true;
        }
        // A reference can carry the position past the limit in one jump, which this check still
        // catches.
        if (at - start > limits.valueBytes)
            return fail(XmlShapeProblem::ValueLength);
        if (at >= text.size())
            return fail(XmlShapeProblem::Markup);
        // A value that holds any reference has the smaller referencedValueBytes limit.
        if (referenced && at - start > limits.referencedValueBytes)
            return fail(XmlShapeProblem::References);
        ++at;
        return true;
    }
};

} // namespace

std::optional<XmlShapeProblem> xmlShapeProblem(std::string_view document,
                                               const XmlShapeLimits& limits)
{
    XmlShapeCounts counts;
    return xmlShapeProblem(document, limits, counts);
}

std::optional<XmlShapeProblem> xmlShapeProblem(std::string_view document,
                                               const XmlShapeLimits& limits, XmlShapeCounts& counts)
{
    // The counts are cleared first, so counts from an earlier scan never carry over into this one.
    counts = {};
    return ShapeScan(document, limits, counts).problem();
}

} // namespace lumvey
