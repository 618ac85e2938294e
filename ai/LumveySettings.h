#pragma once

#include "ai/FileSnapshot.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace lumvey
{

// The user's persistent choices for model generation and the interface, kept in
// "Lumvey/config.json" in the per-user application-data folder and shared by every instance.
// API keys may also come from environment variables, which win over stored keys and are never
// written to the file.
//
// A file that is there but cannot be read in full (it cannot be opened, is past a bound of
// SettingsFileText.h, is no JSON object, or has a string that is not text) is never written
// over: the first save moves it to "config.unreadable.json" beside it, replacing an older copy,
// before writing a fresh file.
class LumveySettings
{
public:
    // Sets the defaults and loads the file; a missing or unreadable file leaves the defaults.
    LumveySettings();

    juce::String providerId = "gemini";
    juce::String composeMode = "ai"; // "ai" or "internal"
    juce::StringPairArray models;    // provider id (any case) -> model name
    juce::StringPairArray apiKeys;   // provider id (any case) -> stored key
    int timeoutMs = 30000;           // 2000..120000 once loaded
    // Read by the generation worker without the lock, hence atomic.
    std::atomic<bool> cacheEnabled{true};
    juce::String theme = "dark"; // "dark" or "light"
    // Guards every field; writers hold it while they change one, then call save.
    juce::CriticalSection lock;

    static juce::File configFile();
    // Where the last settings file that could not be read in full is kept.
    static juce::File unreadableCopyFile();
    // "LUMVEY_" + id in upper case + "_API_KEY".
    static juce::String environmentVariableFor(const juce::String& providerId);

    // Replaces the file with this store's fields; failures leave the previous file in place.
    // When the file this store loaded could not be read in full and is still there, it is
    // first moved to unreadableCopyFile(); when that fails, nothing is written.
    void save() const;
    // The setters write the file only when the value changed, except setApiKey, which always
    // writes it (so a key entered again replaces one edited in the file by hand).
    void setProviderId(const juce::String& id);
    void setModel(const juce::String& id, const juce::String& model);
    // "internal" selects the built-in composer; any other text selects "ai".
    void setComposeMode(const juce::String& mode);
    // "light" selects the light theme; any other text selects "dark".
    void setTheme(const juce::String& name);
    void setApiKey(const juce::String& id, const juce::String& key);

    // A saved state may carry any text as its model name; only short printable text is taken
    // from it. Real model ids are well under a hundred characters.
    static constexpr int longestModelName = 256;
    // Not empty, at most longestModelName characters, no control character, and only Unicode
    // scalar values (no surrogate, nothing beyond U+10FFFF), so it can be stored as UTF-8.
    static bool isAcceptableModelName(const juce::String& model);

    // The model stored for the provider (ids ignore case); empty when none is.
    juce::String model(const juce::String& id) const;

    // The key to send: the trimmed environment variable when set, else the stored key. A key
    // holding control characters gives the empty text, so it never reaches a request header.
    juce::String apiKey(const juce::String& id) const;
    // The key masked for display: bullets and at most its last four characters.
    juce::String keyFingerprint(const juce::String& id) const;
    // The text with every known key of eight or more characters replaced by "[redacted]".
    juce::String redactSecrets(const juce::String& text) const;

private:
    // The file loaded when it could not be read in full, until a save has moved it aside.
    mutable std::optional<FileIdentity> unreadableFile;

    void load();
};

} // namespace lumvey
