#pragma once

#include "ai/SettingsSaveResult.h"
#include "ai/SettingsValues.h"
#include "files/ExclusiveFileLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>

namespace lumvey
{

// The user's persistent choices for model generation and the interface, kept in
// "Lumvey/config.json" in the per-user application-data folder and shared by every instance of
// both apps. API keys may also come from environment variables, which win over stored keys and
// are never written to the file.
//
// Every change merges: under an exclusive lock on "config.lock" beside the file, which every
// store in every process takes for each change, it reads the file as it is now, applies only
// what this store changed, writes it back and takes the file's values as its own. So no store
// loses what another stored, and each sees the others' changes at its next change. A change that
// cannot be written is reported, and the store holds it until the program closes (and writes it
// with its next change that reaches the file). So is one that finds the lock held by another
// writer for about two seconds (LockBusy): a change never waits longer than that.
//
// A file that is there but cannot be read in full (it cannot be opened, is past a bound of
// SettingsFileText.h, is no JSON object, or has a string that is not text) is never written
// over: the change that finds it moves it to "config.unreadable.json" beside it, replacing an
// older copy, and writes a fresh file from this store's values.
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
    // Guards every field. Code that assigns fields directly holds it meanwhile, releases it and
    // then calls save; neither save nor a setter is called with it held while another thread
    // may save (the file lock is taken before it).
    juce::CriticalSection lock;
    // How long a change waits for another writer holding the file's lock: about two seconds on
    // the steady clock. A test may give it a clock of its own.
    LockWait lockWait;

    static juce::File configFile();
    // Where the last settings file that could not be read in full is kept.
    static juce::File unreadableCopyFile();
    // The file every writer of the settings file locks while it changes it.
    static juce::File lockFile();
    // "LUMVEY_" + id in upper case + "_API_KEY".
    static juce::String environmentVariableFor(const juce::String& providerId);

    // Writes what this store's fields changed since it last read or wrote the file (fields
    // assigned directly under the lock) into the file as it is now, as a setter's change is;
    // with no change, the file is written back as it reads. A file past the bounds once written
    // is refused (TooLarge): nothing is written and the fields stay as they are.
    SettingsSaveResult save();

    // Each setter is one change as above. One that leaves its value as this store holds it
    // writes nothing and reports no problem, except setApiKey, which always writes (so a key
    // entered again replaces one edited in the file by hand). A change that cannot be written
    // is still held by the store (the key is used until the program closes); one past the
    // bounds, a key past longestApiKey or a model name isAcceptableModelName refuses is not
    // taken at all. The empty model chooses none: the provider's default is used.
    SettingsSaveResult setProviderId(const juce::String& id);
    SettingsSaveResult setModel(const juce::String& id, const juce::String& model);
    // The provider and, when given, its model, as one change (so it waits for another writer
    // once): what a restored state sets. A part that leaves its value as this store holds it is
    // not written; a model name refused as setModel refuses it refuses the whole change.
    SettingsSaveResult setProviderAndModel(const juce::String& id,
                                           const std::optional<juce::String>& model);
    // "internal" selects the built-in composer; any other text selects "ai".
    SettingsSaveResult setComposeMode(const juce::String& mode);
    // "light" selects the light theme; any other text selects "dark".
    SettingsSaveResult setTheme(const juce::String& name);
    SettingsSaveResult setApiKey(const juce::String& id, const juce::String& key);

    // The longest key stored, in characters: real keys are a few hundred at most, and the cap
    // keeps any number of them well within the file's bounds.
    static constexpr int longestApiKey = 4096;

    // A saved state or a local model server may give any text as a model name; only short
    // printable text is stored. Real model ids are well under a hundred characters.
    static constexpr int longestModelName = 256;
    // Not empty, at most longestModelName characters, no control character, and only Unicode
    // scalar values (no surrogate, nothing beyond U+10FFFF), so it can be stored as UTF-8.
    static bool isAcceptableModelName(const juce::String& model);

    // The model stored for the provider (ids ignore case); empty when none is.
    juce::String model(const juce::String& id) const;

    // True when the key this store holds for the provider is not the one it last read or wrote
    // in the file: its save failed, and it lasts only until the program closes.
    bool keyIsUnsaved(const juce::String& id) const;

    // The key to send: the trimmed environment variable when set, else the stored key. A key
    // holding control characters gives the empty text, so it never reaches a request header.
    juce::String apiKey(const juce::String& id) const;
    // The key masked for display: bullets and at most its last four characters.
    juce::String keyFingerprint(const juce::String& id) const;
    // The text with every known key of eight or more characters replaced by "[redacted]".
    juce::String redactSecrets(const juce::String& text) const;

private:
    // The values as this store last read or wrote them in the file: where its fields differ is
    // what it has changed since. Guarded by the lock.
    SettingsValues synced;

    SettingsValues fieldValues() const;
    void takeValues(const SettingsValues& values);
    // Applies the change to this store's values and, merged as above, to the file.
    SettingsSaveResult commit(const std::function<void(SettingsValues&)>& change);
};

} // namespace lumvey
