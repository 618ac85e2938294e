#include "ai/LumveySettings.h"

#include "ai/FileReplacement.h"
#include "ai/PrivateFolder.h"
#include "ai/ProviderRegistry.h"
#include "ai/ProviderText.h"
#include "ai/SettingsFileText.h"
#include "ai/SettingsFolder.h"
#include "core/JsonValue.h"
#include "core/TextNumbers.h"
#include "core/Utf8Text.h"

#include <cmath>
#include <cstdio>
#include <string>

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

// Every value the file holds.
struct StoredValues
{
    juce::String providerId;
    juce::String composeMode;
    int timeoutMs = 0;
    bool cacheEnabled = false;
    juce::String theme;
    juce::StringPairArray models;
    juce::StringPairArray apiKeys;
};

// The store's values; the caller holds its lock.
StoredValues storedValues(const LumveySettings& settings)
{
    return {
        settings.providerId, settings.composeMode, settings.timeoutMs, settings.cacheEnabled.load(),
        settings.theme,      settings.models,      settings.apiKeys};
}

// The values as the file's members give them, over the values given.
void readMembers(const JsonValue& file, StoredValues& values)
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

std::string fileText(const StoredValues& values)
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

bool isControlCharacter(juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f;
}

bool hasControlCharacter(const juce::String& text)
{
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (isControlCharacter(*c))
            return true;
    return false;
}

// Moves the file a store could not read out of the way of a fresh one, unless another writer
// has replaced it since; false when it is still in the way.
bool keepUnreadableCopy(const juce::File& file, const FileIdentity& unreadable)
{
    if (identityAt(file) != unreadable)
        return true;
    // Atomic, and it replaces an older copy: the newest incident is the one kept.
    return ::rename(file.getFullPathName().toRawUTF8(),
                    LumveySettings::unreadableCopyFile().getFullPathName().toRawUTF8()) == 0;
}

juce::String bullets(int count)
{
    return juce::String::repeatedString(juce::String::fromUTF8("\xe2\x80\xa2"), count);
}

} // namespace

LumveySettings::LumveySettings()
{
    load();
}

juce::File LumveySettings::configFile()
{
    return settingsFolder().getChildFile("config.json");
}

juce::File LumveySettings::unreadableCopyFile()
{
    return settingsFolder().getChildFile("config.unreadable.json");
}

juce::String LumveySettings::environmentVariableFor(const juce::String& providerId)
{
    return "LUMVEY_" + providerId.toUpperCase() + "_API_KEY";
}

void LumveySettings::load()
{
    const juce::ScopedLock scoped(lock);
    const auto snapshot = readFileSnapshot(configFile(), largestSettingsFile);
    if (snapshot.outcome == FileSnapshot::Outcome::Absent)
        return;
    const auto document = snapshot.outcome == FileSnapshot::Outcome::Read
                              ? readSettingsText(snapshot.bytes)
                              : SettingsDocument{};
    if (!document.readInFull)
        unreadableFile = snapshot.identity;
    if (!document.object)
        return;

    auto values = storedValues(*this);
    readMembers(*document.object, values);
    // Written back, what was read must fit the bound as well, or the next start would refuse
    // the file: an escaped control character takes six bytes for the one it stands for.
    if (fileText(values).size() > largestSettingsFile)
    {
        unreadableFile = snapshot.identity;
        return;
    }

    providerId = values.providerId;
    composeMode = values.composeMode;
    timeoutMs = values.timeoutMs;
    cacheEnabled = values.cacheEnabled;
    theme = values.theme;
    models = values.models;
    apiKeys = values.apiKeys;
}

void LumveySettings::save() const
{
    const juce::ScopedLock scoped(lock);
    const auto file = configFile();
    if (makePrivateFolder(file.getParentDirectory()) != 0)
        return;
    if (unreadableFile)
    {
        // Never write over what the user stored and this store could not read.
        if (!keepUnreadableCopy(file, *unreadableFile))
            return;
        unreadableFile.reset();
    }
    FileReplacement(file, fileText(storedValues(*this))).commit();
}

void LumveySettings::setProviderId(const juce::String& id)
{
    {
        const juce::ScopedLock scoped(lock);
        if (providerId == id)
            return;
        providerId = id;
    }
    save();
}

void LumveySettings::setModel(const juce::String& id, const juce::String& model)
{
    {
        const juce::ScopedLock scoped(lock);
        if (models.getValue(id, {}) == model)
            return;
        models.set(id, model);
    }
    save();
}

void LumveySettings::setComposeMode(const juce::String& mode)
{
    {
        const juce::ScopedLock scoped(lock);
        const juce::String stored = mode == "internal" ? "internal" : "ai";
        if (composeMode == stored)
            return;
        composeMode = stored;
    }
    save();
}

void LumveySettings::setTheme(const juce::String& name)
{
    {
        const juce::ScopedLock scoped(lock);
        const juce::String stored = name == "light" ? "light" : "dark";
        if (theme == stored)
            return;
        theme = stored;
    }
    save();
}

void LumveySettings::setApiKey(const juce::String& id, const juce::String& key)
{
    {
        const juce::ScopedLock scoped(lock);
        apiKeys.set(id, key);
    }
    save();
}

bool LumveySettings::isAcceptableModelName(const juce::String& model)
{
    // Checked as bytes first, where a surrogate, a value beyond U+10FFFF or a stray byte shows;
    // no name within the cap needs more than four bytes a character.
    const auto bytes = model.getNumBytesAsUTF8();
    if (bytes > 4 * static_cast<size_t>(longestModelName) ||
        !isValidUtf8({model.toRawUTF8(), bytes}))
        return false;
    int length = 0;
    for (auto c = model.getCharPointer(); !c.isEmpty(); ++c)
        if (++length > longestModelName || isControlCharacter(*c))
            return false;
    return length > 0;
}

juce::String LumveySettings::model(const juce::String& id) const
{
    const juce::ScopedLock scoped(lock);
    return models.getValue(id, {});
}

juce::String LumveySettings::apiKey(const juce::String& id) const
{
    // A set variable wins even when it holds only blanks: that reads as "no key".
    const auto variable = juce::SystemStats::getEnvironmentVariable(environmentVariableFor(id), {});
    juce::String key;
    if (variable.isNotEmpty())
    {
        key = variable.trim();
    }
    else
    {
        const juce::ScopedLock scoped(lock);
        key = apiKeys.getValue(id, {});
    }
    return hasControlCharacter(key) ? juce::String() : key;
}

juce::String LumveySettings::keyFingerprint(const juce::String& id) const
{
    const auto key = apiKey(id);
    if (key.isEmpty())
        return {};
    if (key.length() <= 4)
        return bullets(4);
    return bullets(6) + key.getLastCharacters(4);
}

juce::String LumveySettings::redactSecrets(const juce::String& text) const
{
    juce::StringArray secrets;
    {
        const juce::ScopedLock scoped(lock);
        for (const auto& value : apiKeys.getAllValues())
            if (value.isNotEmpty())
                secrets.add(value);
    }
    for (const auto& row : ProviderRegistry::entries())
    {
        const auto value =
            juce::SystemStats::getEnvironmentVariable(environmentVariableFor(row.id), {});
        if (value.isEmpty())
            continue;
        secrets.add(value);
        // The trimmed form is what actually gets sent, so it is what a message may echo.
        if (value.trim() != value)
            secrets.add(value.trim());
    }

    auto redacted = text;
    for (const auto& secret : secrets)
        if (secret.length() >= 8)
            redacted = redacted.replace(secret, "[redacted]");
    return redacted;
}

} // namespace lumvey
