#include "ai/SettingsValues.h"

#include "ai/ProviderRegistry.h"
#include "ai/ProviderText.h"
#include "ai/SettingsFileText.h"
#include "core/JsonValue.h"
#include "core/TextNumbers.h"

#include <cmath>

namespace lumvey
{

namespace
{

// The file is read as UTF-8 text within the bounds of SettingsFileText.h, by the core's JSON
// reader; its numbers, in values or spelled in text, are read by the core's number reader, which
// is defined for any text. Values convert as the framework's values would (a number or a boolean
// stands for its text, a text for the number or truth it spells).

bool truthOf(const JsonValue& value)
{
    switch (value.kind)
    {
    case JsonValue::Kind::Bool:
        return value.boolean;
    case JsonValue::Kind::Number:
        return value.number != 0.0;
    case JsonValue::Kind::String:
        return readsAsTrue(value.string);
    case JsonValue::Kind::Array:
    case JsonValue::Kind::Object:
        return true;
    default:
        return false;
    }
}

int clampedTimeout(const JsonValue& value)
{
    double ms =
        value.kind == JsonValue::Kind::String ? leadingNumber(value.string) : value.asNumber(0.0);
    if (std::isnan(ms))
        ms = 0.0;
    return static_cast<int>(juce::jlimit(2000.0, 120000.0, ms));
}

// The last member of that name, as a hand-edited file that names a setting twice means it.
const JsonValue* lastMember(const JsonValue& object, std::string_view name)
{
    const JsonValue* found = nullptr;
    for (const auto& [key, value] : object.members)
        if (key == name)
            found = &value;
    return found;
}

juce::String textOf(const JsonValue& value)
{
    if (value.kind == JsonValue::Kind::Bool)
        return value.boolean ? "1" : "0";
    return fromUtf8(value.asString(""));
}

// An entry without a name belongs to no provider, and is never written: it is not read either.
void readTable(const JsonValue& value, juce::StringPairArray& table)
{
    for (const auto& [name, member] : value.members) // only an object has members
        if (const auto id = fromUtf8(name); id.isNotEmpty())
            table.set(id, textOf(member));
}

// The values as the file's members give them, over the values given.
void readMembers(const JsonValue& file, SettingsValues& values)
{
    if (const auto* value = lastMember(file, "provider"))
    {
        values.providerId = textOf(*value);
        if (!ProviderRegistry::isKnown(values.providerId))
            values.providerId = "local";
    }
    if (const auto* value = lastMember(file, "composeMode"))
        values.composeMode = textOf(*value) == "internal" ? "internal" : "ai";
    if (const auto* value = lastMember(file, "timeoutMs"))
        values.timeoutMs = clampedTimeout(*value);
    if (const auto* value = lastMember(file, "cacheEnabled"))
        values.cacheEnabled = truthOf(*value);
    if (const auto* value = lastMember(file, "theme"))
        values.theme = textOf(*value) == "light" ? "light" : "dark";
    if (const auto* value = lastMember(file, "models"))
        readTable(*value, values.models);
    if (const auto* value = lastMember(file, "apiKeys"))
        readTable(*value, values.apiKeys);
}

std::optional<juce::String> entryOf(const juce::StringPairArray& table, const juce::String& id)
{
    const auto index = table.getAllKeys().indexOf(id, true);
    if (index < 0)
        return std::nullopt;
    return table.getAllValues()[index];
}

void applyTableChanges(juce::StringPairArray& target, const juce::StringPairArray& before,
                       const juce::StringPairArray& after)
{
    for (const auto& id : before.getAllKeys())
        if (!entryOf(after, id))
            target.remove(juce::StringRef(id));
    const auto& ids = after.getAllKeys();
    const auto& values = after.getAllValues();
    for (int i = 0; i < ids.size(); ++i)
        if (entryOf(before, ids[i]) != values[i])
            target.set(ids[i], values[i]);
}

} // namespace

std::string settingsFileText(const SettingsValues& values)
{
    const int tableIndent = 2; // the tables are members of the top object
    const JsonMembers members = {
        {"provider", jsonString(values.providerId.toStdString())},
        {"composeMode", jsonString(values.composeMode.toStdString())},
        {"timeoutMs", std::to_string(values.timeoutMs)},
        {"cacheEnabled", values.cacheEnabled ? "true" : "false"},
        {"theme", jsonString(values.theme.toStdString())},
        {"models", jsonObject(values.models, tableIndent)},
        {"apiKeys", jsonObject(values.apiKeys, tableIndent)},
    };
    return jsonObject(members, 0);
}

bool readsBackInFull(const std::string& fileText)
{
    return readSettingsText(fileText).readInFull;
}

SettingsFileContents readSettingsFile(const juce::File& file)
{
    SettingsFileContents contents;
    const auto snapshot = readFileSnapshot(file, largestSettingsFile);
    contents.outcome = snapshot.outcome;
    contents.identity = snapshot.identity;
    if (snapshot.outcome != FileSnapshot::Outcome::Read)
        return contents;

    const auto document = readSettingsText(snapshot.bytes);
    if (!document.object)
        return contents;
    SettingsValues values;
    readMembers(*document.object, values);
    // Written back, what was read must fit the bound as well, or the next start would refuse
    // the file.
    if (settingsFileText(values).size() > largestSettingsFile)
        return contents;
    contents.values = std::move(values);
    contents.readInFull = document.readInFull;
    return contents;
}

void applyChanges(SettingsValues& target, const SettingsValues& before, const SettingsValues& after)
{
    if (after.providerId != before.providerId)
        target.providerId = after.providerId;
    if (after.composeMode != before.composeMode)
        target.composeMode = after.composeMode;
    if (after.timeoutMs != before.timeoutMs)
        target.timeoutMs = after.timeoutMs;
    if (after.cacheEnabled != before.cacheEnabled)
        target.cacheEnabled = after.cacheEnabled;
    if (after.theme != before.theme)
        target.theme = after.theme;
    applyTableChanges(target.models, before.models, after.models);
    applyTableChanges(target.apiKeys, before.apiKeys, after.apiKeys);
}

} // namespace lumvey
