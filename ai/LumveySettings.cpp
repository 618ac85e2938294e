#include "ai/LumveySettings.h"

#include "ai/ProviderRegistry.h"
#include "ai/SettingsFolder.h"
#include "core/Utf8Text.h"
#include "files/ExclusiveFileLock.h"
#include "files/FileReplacement.h"
#include "files/Folders.h"
#include "files/SetAside.h"

#include <cerrno>
#include <optional>

namespace lumvey
{

namespace
{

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

SettingsSaveResult failure(SettingsSaveProblem problem, int error = 0)
{
    return {problem, error};
}

SettingsSaveResult failureFor(int error)
{
    return failure(settingsSaveProblemFor(error), error);
}

juce::String bullets(int count)
{
    return juce::String::repeatedString(juce::String::fromUTF8("\xe2\x80\xa2"), count);
}

} // namespace

LumveySettings::LumveySettings()
{
    const auto contents = readSettingsFile(configFile());
    if (!contents.values)
        return;
    const juce::ScopedLock scoped(lock);
    takeValues(*contents.values);
    synced = *contents.values;
}

juce::File LumveySettings::configFile()
{
    return settingsFolder().getChildFile("config.json");
}

juce::File LumveySettings::unreadableCopyFile()
{
    return settingsFolder().getChildFile("config.unreadable.json");
}

juce::File LumveySettings::lockFile()
{
    return settingsFolder().getChildFile("config.lock");
}

juce::String LumveySettings::environmentVariableFor(const juce::String& providerId)
{
    return "LUMVEY_" + providerId.toUpperCase() + "_API_KEY";
}

SettingsValues LumveySettings::fieldValues() const
{
    const juce::ScopedLock scoped(lock);
    return {providerId, composeMode, timeoutMs, cacheEnabled.load(), theme, models, apiKeys};
}

void LumveySettings::takeValues(const SettingsValues& values)
{
    const juce::ScopedLock scoped(lock);
    providerId = values.providerId;
    composeMode = values.composeMode;
    timeoutMs = values.timeoutMs;
    cacheEnabled = values.cacheEnabled;
    theme = values.theme;
    models = values.models;
    apiKeys = values.apiKeys;
}

SettingsSaveResult LumveySettings::commit(const std::function<void(SettingsValues&)>& change)
{
    const auto file = configFile();
    // The file lock comes before the store's own, so that readers of the store (the generation
    // worker) never wait for another process's write. It waits for another holder about two
    // seconds at most: one that is hung or stopped costs this change, never the program.
    const int folderError = makePrivateFolder(file.getParentDirectory());
    std::optional<ExclusiveFileLock> fileLock;
    if (folderError == 0)
        fileLock.emplace(lockFile(), lockWait);
    const int lockError = folderError != 0 ? folderError : fileLock->error();

    const juce::ScopedLock scoped(lock);
    auto held = fieldValues();

    // Only a holder of the file lock reads the file to merge into it. The merge starts from the
    // file's values; from the defaults when there is no file; and when it cannot be read, from
    // the file as this store last knew it, so that what is written is this store's own (the
    // unreadable file is set aside, never written over).
    const auto contents = lockError == 0 ? readSettingsFile(file) : SettingsFileContents{};
    auto merged = synced;
    if (contents.values)
        merged = *contents.values;
    else if (lockError == 0 && contents.outcome == FileSnapshot::Outcome::Absent)
        merged = SettingsValues{};
    // The store's earlier changes that did not reach the file, then this one, whatever the file
    // holds now.
    applyChanges(merged, synced, held);
    change(merged);
    change(held);

    const auto text = settingsFileText(merged);
    if (!readsBackInFull(text))
        return failure(SettingsSaveProblem::TooLarge);

    // From here on the change is this store's, whether or not the file takes it.
    takeValues(held);
    // A folder in the place of the lock file or the temporary file is no "config.json".
    const auto besideTheFile = [](int error)
    {
        return error == EISDIR ? failure(SettingsSaveProblem::Other, error) : failureFor(error);
    };
    if (fileLock && fileLock->gaveUpWaiting())
        return failure(SettingsSaveProblem::LockBusy, lockError);
    if (lockError != 0)
        return besideTheFile(lockError);

    FileReplacement replacement(file, text);
    if (const int error = replacement.error())
        return besideTheFile(error);
    if (contents.outcome != FileSnapshot::Outcome::Absent && !contents.readInFull)
    {
        // Never write over what the user stored and this store could not read.
        if (const int error = setAside(file, contents.identity, unreadableCopyFile()).error)
        {
            const auto problem = settingsSaveProblemFor(error);
            const bool aboutTheFolder = problem == SettingsSaveProblem::ReadOnly ||
                                        problem == SettingsSaveProblem::NoPermission;
            return aboutTheFolder ? failure(problem, error)
                                  : failure(SettingsSaveProblem::UnreadableInTheWay, error);
        }
    }
    if (const int error = replacement.commit())
        return failureFor(error);

    takeValues(merged);
    synced = merged;
    return {};
}

SettingsSaveResult LumveySettings::save()
{
    return commit([](SettingsValues&) {});
}

SettingsSaveResult LumveySettings::setProviderId(const juce::String& id)
{
    return setProviderAndModel(id, std::nullopt);
}

SettingsSaveResult LumveySettings::setModel(const juce::String& id, const juce::String& model)
{
    // The empty text chooses no model, so the provider's default is used.
    if (model.isNotEmpty() && !isAcceptableModelName(model))
        return failure(SettingsSaveProblem::ModelNameRefused);
    {
        const juce::ScopedLock scoped(lock);
        if (models.getValue(id, {}) == model)
            return {};
    }
    return commit([&](SettingsValues& values) { values.models.set(id, model); });
}

SettingsSaveResult LumveySettings::setProviderAndModel(const juce::String& id,
                                                       const std::optional<juce::String>& model)
{
    if (model && model->isNotEmpty() && !isAcceptableModelName(*model))
        return failure(SettingsSaveProblem::ModelNameRefused);
    bool providerChanges = false;
    bool modelChanges = false;
    {
        const juce::ScopedLock scoped(lock);
        providerChanges = providerId != id;
        modelChanges = model && models.getValue(id, {}) != *model;
    }
    if (!providerChanges && !modelChanges)
        return {};
    return commit(
        [&](SettingsValues& values)
        {
            if (providerChanges)
                values.providerId = id;
            if (modelChanges)
                values.models.set(id, *model);
        });
}

SettingsSaveResult LumveySettings::setComposeMode(const juce::String& mode)
{
    const juce::String stored = mode == "internal" ? "internal" : "ai";
    {
        const juce::ScopedLock scoped(lock);
        if (composeMode == stored)
            return {};
    }
    return commit([&stored](SettingsValues& values) { values.composeMode = stored; });
}

SettingsSaveResult LumveySettings::setTheme(const juce::String& name)
{
    const juce::String stored = name == "light" ? "light" : "dark";
    {
        const juce::ScopedLock scoped(lock);
        if (theme == stored)
            return {};
    }
    return commit([&stored](SettingsValues& values) { values.theme = stored; });
}

SettingsSaveResult LumveySettings::setApiKey(const juce::String& id, const juce::String& key)
{
    if (key.length() > longestApiKey)
        return failure(SettingsSaveProblem::KeyTooLong);
    return commit([&](SettingsValues& values) { values.apiKeys.set(id, key); });
}

bool LumveySettings::keyIsUnsaved(const juce::String& id) const
{
    const juce::ScopedLock scoped(lock);
    const auto held = apiKeys.getAllKeys().indexOf(id, true);
    const auto saved = synced.apiKeys.getAllKeys().indexOf(id, true);
    if ((held < 0) != (saved < 0))
        return true;
    return held >= 0 && apiKeys.getAllValues()[held] != synced.apiKeys.getAllValues()[saved];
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
