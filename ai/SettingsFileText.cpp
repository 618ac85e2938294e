/*
 * Writes settings as indented JSON text and reads a settings file's text back into a JSON object
 * within fixed bounds. The table form of jsonObject turns each named entry into a name and a
 * jsonString value and hands them to the member-list form, which lays them out one per line.
 * readSettingsText first rewrites "\a" escapes through withStandardEscapes, then parses with the
 * bounds of SettingsFileText.h and records whether any string needed repair.
 */
#include "ai/SettingsFileText.h"

#include "core/JsonValue.h"
#include "core/Utf8Text.h"

namespace lumvey
{

namespace
{

const char* const lineEnd = "\r\n";

} // namespace

std::string jsonString(std::string_view text)
{
    return "\"" + JsonValue::escape(validUtf8PerCodePoint(text)) + "\"";
}

std::string jsonObject(const JsonMembers& members, int indent)
{
    // Members sit two spaces deeper than the closing brace, so indent 2, a table inside the top
    // object, gives members four spaces and the brace two. The opening brace follows "name: " on
    // its own line and takes no indent.
    const std::string memberIndent(static_cast<size_t>(indent + 2), ' ');
    std::string text = "{";
    text += lineEnd;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto& [name, value] = members[i];
        text += memberIndent + jsonString(name) + ": " + value;
        // Every member but the last gets a comma; with no members the result is "{", a line end,
        // then the indented "}".
        if (i + 1 < members.size())
            text += ",";
        text += lineEnd;
    }
    return text + std::string(static_cast<size_t>(indent), ' ') + "}";
}

std::string jsonObject(const juce::StringPairArray& table, int indent)
{
    JsonMembers members;
    const auto& names = table.getAllKeys();
    const auto& values = table.getAllValues();
    // The names and values arrays are parallel, so the same index pairs each name with its value.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            members.emplace_back(names[i].toStdString(), jsonString(values[i].toStdString()));
    return jsonObject(members, indent);
}

std::string withStandardEscapes(std::string_view fileText)
{
    std::string text;
    text.reserve(fileText.size());
    for (size_t i = 0; i < fileText.size(); ++i)
    {
        // Every backslash of a JSON text starts an escape, so stepping over the escaped
        // character keeps an escaped backslash followed by an "a" as it is.
        if (fileText[i] == '\\' && i + 1 < fileText.size())
        {
            // Only "\a" is rewritten; any other escape passes through as its two bytes for the
            // parser to judge, and a lone trailing backslash is copied by the plain path below.
            if (fileText[i + 1] == 'a')
                text += "\\u0007";
            else
                text += fileText.substr(i, 2);
            ++i;
            continue;
        }
        text += fileText[i];
    }
    return text;
}

SettingsDocument readSettingsText(std::string_view fileText)
{
    SettingsDocument document;
    if (fileText.size() > largestSettingsFile)
        return document;
    JsonValue::ParseOptions options;
    options.decodeUtf8 = true;
    options.maximumMembers = mostSettingsMembers;
    options.maximumItems = mostSettingsItems;
    options.maximumStringBytes = longestSettingsString;
    auto result = JsonValue::parseWith(withStandardEscapes(fileText), options);
    // Valid JSON whose top value is an array or a scalar gives an empty document, just as broken
    // text does.
    if (!result.value || result.value->kind != JsonValue::Kind::Object)
        return document;
    document.object = std::move(result.value);
    // False as soon as the parser had to repair any string.
    document.readInFull = !result.repairedText;
    return document;
}

} // namespace lumvey
