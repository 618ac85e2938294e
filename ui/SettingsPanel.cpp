/*
 * Builds and drives a settings panel for choosing an AI provider and model, entering a
 * per-provider API key, picking a MIDI channel and colour theme, and showing version details.
 * Every change goes through processor.settings, and refreshFromSettings then rebuilds the widgets
 * from what the settings hold. The result of each save passes through noteSave, and key problems
 * are held in keyRefusal, keyWarning and saveProblem. refreshWarningLine shows only one of them,
 * by priority. Committing a key, or pressing the test button, submits a TestConnection job to
 * processor.generation. The outcome comes back through showConnectionResult. resized lays out a
 * main card and an about card, clipping every row to the height that remains.
 */
#include "ui/SettingsPanel.h"

#include "ai/ProviderRegistry.h"
#include "plugin/BuildVariant.h"
#include "plugin/PluginProcessor.h"
#include "ui/Logos.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumvey
{
namespace
{

const char* const appVersion = "1.1.0";
const char* const makerName = "Tarnwick";
const char* const makerSite = "https://tarnwick.example";
const char* const localServerAddress = "http://localhost:11434";
// Upper bound for the connection test's time-out, whatever longer time-out the settings hold.
constexpr int testTimeoutCapMs = 20000;

juce::String ellipsis()
{
    return juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
}

// What a key that could not be saved comes to: the store holds it as long as the app runs.
juce::String keyKeptText()
{
    return "The key is used until " + juce::String(isMidiOnlyBuild() ? "Lumvey MIDI" : "Lumvey") +
           " closes.";
}

juce::String openInBrowserTip(const juce::String& address)
{
    return "Opens " + address + " in your browser";
}

// __DATE__ ("Dec 13 2026") as "2026-12-13".
juce::String buildDate()
{
    // __DATE__ is a month abbreviation, a day padded with a space, then the year; the month index
    // is found in the list, and the day is trimmed because single-digit days carry a leading
    // space.
    const juce::String stamp(__DATE__);
    const juce::StringArray months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month not in the list gives indexOf -1, so month becomes 0.
    const auto month = months.indexOf(stamp.substring(0, 3)) + 1;
    const auto day = stamp.substring(4, 6).trim().getIntValue();
    const auto year = stamp.substring(7).trim().getIntValue();
    return juce::String(year).paddedLeft('0', 4) + "-" + juce::String(month).paddedLeft('0', 2) +
           "-" + juce::String(day).paddedLeft('0', 2);
}

// One text line of the stacked notes is 18 px; a long text wraps to at most three.
int stackedHeight(const juce::Label& line, int width)
{
    const auto text = line.getText();
    if (text.isEmpty() || width < 1)
        return 0;
    const auto textWidth = line.getFont().getStringWidthFloat(text);
    // A 500 px text in a 200 px width gives ceil(2.5) = 3 lines, so 54 px; a 900 px text would
    // need 5 lines but is clamped to 3.
    const auto lines = std::clamp(static_cast<int>(std::ceil(textWidth / (float)width)), 1, 3);
    return lines * 18;
}

// The model that takes the place of the one stored for the provider when that one is retired,
// as the Gemini 2 models are; none when it is not.
std::optional<juce::String> replacementForRetiredModel(const LumveySettings& settings,
                                                       const juce::String& providerId)
{
    // The stored model is checked by prefix only, and the replacement is the default model of a
    // freshly created provider.
    if (providerId == "gemini" && settings.model(providerId).startsWith("gemini-2"))
        return ProviderRegistry::create(providerId)->defaultModel();
    return std::nullopt;
}

} // namespace

juce::String SettingsPanel::versionText()
{
    // The second line repeats the build stamp as digits only: the date without dashes, then
    // __TIME__ without colons, which gives 14 digits.
    const auto date = buildDate();
    const juce::String time(__TIME__);
    const auto dot = juce::String::charToString(static_cast<juce::juce_wchar>(0x00B7));
    return "Version " + juce::String(appVersion) + "  " + dot + "  " + "Build " + date + "  " +
           time + "\n" + "#" + date.removeCharacters("-") + time.removeCharacters(":");
}

SettingsPanel::SettingsPanel(LumveyProcessor& owner) : processor(owner)
{
    // Small wrapper so that each font below is given as height, bold flag and kerning.
    const auto sans = [](float height, bool bold, float kerning)
    {
        return theme::fonts::sansSerif(height, bold, kerning);
    };

    logo.setImage(logos::appLogo(),
                  juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    logo.setInterceptsMouseClicks(false, false);

    titleLabel.setFont(sans(17.0f, true, 0.22f));
    titleLabel.setJustificationType(juce::Justification::centred);
    titleLabel.setText(isMidiOnlyBuild() ? "LUMVEY MIDI" : "LUMVEY", juce::dontSendNotification);

    makerLink.setButtonText(juce::String(makerName).toUpperCase());
    makerLink.setURL(juce::URL(makerSite));
    makerLink.setFont(sans(14.0f, true, 0.04f), false, juce::Justification::centred);
    makerLink.setTooltip(openInBrowserTip(makerSite));

    styleFieldLabel(providerLabel, "Provider");
    styleFieldLabel(modelLabel, "Model");
    styleFieldLabel(keyLabel, "Key");
    styleFieldLabel(channelLabel, "MIDI channel");
    styleFieldLabel(themeLabel, "Theme");

    // Combo box ids start at 1 because id 0 means no selection, so item i carries id i + 1, and
    // the handlers below subtract 1 to index entries.
    const auto entries = ProviderRegistry::entries();
    for (int i = 0; i < (int)entries.size(); ++i)
        providerBox.addItem(entries[(size_t)i].displayName, i + 1);

    keyEditor.setMultiLine(false);
    // The key is masked by default; showKeyButton switches the masking off and on.
    keyEditor.setPasswordCharacter(KeyField::dot);
    keyEditor.setFont(sans(13.0f, false, 0.0f));
    keyEditor.setIndents(10, 6);

    showKeyButton.setButtonText("Show");
    showKeyButton.setClickingTogglesState(true);

    keyLink.setButtonText("Get a key");
    keyLink.setFont(sans(13.0f, false, 0.0f), false, juce::Justification::centredLeft);

    for (auto* line : {&noteLine, &storageLine, &warningLine})
    {
        line->setFont(sans(13.0f, false, 0.0f));
        line->setJustificationType(juce::Justification::topLeft);
        // A scale of 1.0 keeps the note lines from being squeezed horizontally; stackedHeight
        // makes room for wrapping instead.
        line->setMinimumHorizontalScale(1.0f);
    }

    testButton.setButtonText("Test connection");

    statusLine.setFont(sans(13.0f, false, 0.0f));
    statusLine.setJustificationType(juce::Justification::centredLeft);

    themeBox.addItem("Dark", 1);
    themeBox.addItem("Light", 2);
    themeBox.setTooltip(
        "Dark is the studio default; Light is the same design on paper-white surfaces.");

    // Each channel's item id equals its channel number, so the attachment below maps the parameter
    // straight onto the ids.
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem(juce::String(channel), channel);
    channelBox.setTooltip("MIDI output channel");

    versionLabel.setFont(sans(9.5f, true, 0.13f));
    versionLabel.setJustificationType(juce::Justification::centred);
    versionLabel.setText(versionText(), juce::dontSendNotification);
    versionLabel.setTooltip(
        "Lumvey version, then the compile stamp for this binary, which changes every rebuild.");

    styleControls();

    // The order here is only the order in which the children are added; their positions come from
    // resized.
    for (auto* child : std::initializer_list<juce::Component*>{
             &logo,         &titleLabel,  &makerLink,   &providerLabel, &modelLabel, &keyLabel,
             &channelLabel, &themeLabel,  &providerBox, &modelBox,      &keyEditor,  &showKeyButton,
             &keyLink,      &noteLine,    &testButton,  &statusLine,    &themeBox,   &channelBox,
             &storageLine,  &warningLine, &versionLabel})
        addAndMakeVisible(child);

    themeBox.onChange = [this]
    {
        // Theme id 2 is stored as "light", and any other selection is stored as "dark";
        // onThemeChanged then lets the owner restyle.
        noteSave(processor.settings.setTheme(themeBox.getSelectedId() == 2 ? "light" : "dark"));
        if (onThemeChanged)
            onThemeChanged();
    };

    providerBox.onChange = [this]
    {
        const auto entries = ProviderRegistry::entries();
        const auto id = providerBox.getSelectedId();
        // Guards against id 0 (nothing selected) and any id past the registry's entries.
        if (id < 1 || id > (int)entries.size())
            return;
        // The provider and the model replacing a retired one stored for it are one change, so
        // another writer holding the settings is waited for once, and the refresh below finds
        // nothing left to replace.
        auto& settings = processor.settings;
        const auto chosen = entries[(size_t)(id - 1)].id;
        // The replacement is worked out for the newly chosen provider, before the provider itself
        // changes.
        const auto saved =
            settings.setProviderAndModel(chosen, replacementForRetiredModel(settings, chosen));
        // The status and the prefix warning spoke of the previous provider, so they are cleared
        // before the refresh redraws the panel.
        statusLine.setText({}, juce::dontSendNotification);
        keyWarning.clear();
        refreshFromSettings();
        noteSave(saved);
    };

    // Refresh selects items without notification, so this runs for the user's choices only.
    modelBox.onChange = [this]
    {
        // An empty result means no usable item is selected, and nothing is saved then.
        const auto model = chosenModel();
        if (model.isNotEmpty())
            noteSave(processor.settings.setModel(currentProviderId(), model));
    };

    keyEditor.onReturnKey = [this]
    {
        // Return and focus loss both commit, and commitKey ignores text that is unchanged or still
        // masked, so committing twice is harmless.
        commitKey();
    };
    keyEditor.onFocusLost = [this]
    {
        commitKey();
    };
    keyEditor.onTextChange = [this]
    {
        // The change arrives through the message queue: a refusal made since speaks of the text
        // the field still holds, and stays.
        if (keyRefusal.isNotEmpty() && keyEditor.getText() != refusedKey)
            clearKeyRefusal();
        if (keyWarning.isNotEmpty() &&
            keyEditor.getText() != processor.settings.keyFingerprint(currentProviderId()))
        {
            keyWarning.clear();
            refreshWarningLine();
            resized();
        }
    };

    showKeyButton.onClick = [this]
    {
        // A password character of 0 shows the text in plain form.
        keyShown = showKeyButton.getToggleState();
        keyEditor.setPasswordCharacter(keyShown ? 0 : KeyField::dot);
        showKeyButton.setButtonText(keyShown ? "Hide" : "Show");
    };

    testButton.onClick = [this]
    {
        // commitKey already starts a test whenever it handles new text, so a second test starts
        // only when there was nothing to commit.
        if (!commitKey())
            startConnectionTest();
    };

    // The attachment keeps the channel box and the "midiChannel" parameter in sync in both
    // directions; it is created after the items exist, so the box can show the current value.
    channelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        processor.parameters, "midiChannel", channelBox);

    // The first refresh fills the model list, the key field and the lines from the stored
    // settings.
    refreshFromSettings();
}

SettingsPanel::~SettingsPanel()
{
    // The key field would commit on the focus loss that its destruction causes.
    keyEditor.onFocusLost = nullptr;
}

juce::String SettingsPanel::currentProviderId() const
{
    return processor.settings.providerId;
}

juce::String SettingsPanel::chosenModel() const
{
    // Ids 1 to n are the listed models, and id n + 1 is the extra "(saved)" item. With 3 listed
    // models, id 4 returns the stored model and not the item's label.
    const auto id = modelBox.getSelectedId();
    if (id >= 1 && id <= listedModels.size())
        return listedModels[id - 1];
    if (id == listedModels.size() + 1)
        return processor.settings.model(currentProviderId());
    return {};
}

void SettingsPanel::refreshFromSettings()
{
    auto& settings = processor.settings;
    const auto providerId = currentProviderId();

    // Selects the registry entry whose id matches the stored provider; if none matches, the box
    // keeps its previous selection.
    const auto entries = ProviderRegistry::entries();
    for (int i = 0; i < (int)entries.size(); ++i)
        if (entries[(size_t)i].id == providerId)
            providerBox.setSelectedId(i + 1, juce::dontSendNotification);

    // For the local Ollama server this asks it for its models (a short connection time-out).
    const auto provider = ProviderRegistry::create(providerId);
    // listedModels is kept because chosenModel maps box ids back onto it.
    listedModels = provider->availableModels();

    auto saved = settings.model(providerId);
    // A retired stored model is swapped for the default here as well, and saved at once. A failed
    // save is recorded in saveProblem but is not displayed until the warning line refreshes below.
    if (const auto replacement = replacementForRetiredModel(settings, providerId))
    {
        saved = *replacement;
        if (const auto result = settings.setModel(providerId, saved); result.failed())
            saveProblem = couldNotSaveText(result);
    }

    modelBox.clear(juce::dontSendNotification);
    for (int i = 0; i < listedModels.size(); ++i)
        modelBox.addItem(listedModels[i], i + 1);
    // A stored model missing from the list still gets an item of its own, so the user's choice is
    // not silently replaced by the first listed model.
    if (saved.isNotEmpty())
    {
        const auto index = listedModels.indexOf(saved);
        if (index >= 0)
        {
            modelBox.setSelectedId(index + 1, juce::dontSendNotification);
        }
        else
        {
            modelBox.addItem(saved + "  (saved)", listedModels.size() + 1);
            modelBox.setSelectedId(listedModels.size() + 1, juce::dontSendNotification);
        }
    }
    else if (listedModels.size() > 0)
    {
        // With nothing stored, the provider's default is preselected, or the first item if the
        // default is not listed; an empty list selects nothing.
        const auto index = listedModels.indexOf(provider->defaultModel());
        modelBox.setSelectedId(index >= 0 ? index + 1 : 1, juce::dontSendNotification);
    }

    const bool hasKey = settings.apiKey(providerId).isNotEmpty();
    // The field is filled afresh, so a refusal of what it held before goes with it.
    keyRefusal.clear();
    refusedKey.clear();
    if (hasKey)
    {
        // The field shows only the fingerprint and never the stored key; commitKey recognises this
        // text and does not save it again.
        keyEditor.setText(settings.keyFingerprint(providerId), false);
    }
    else
    {
        keyEditor.setText({}, false); // also clears its undo history
    }

    // Any theme value other than "light" shows as Dark.
    themeBox.setSelectedId(settings.theme == "light" ? 2 : 1, juce::dontSendNotification);

    const bool needsKey = ProviderRegistry::requiresKey(providerId);
    const bool needsNet = ProviderRegistry::requiresNetwork(providerId);
    // Providers without a key keep the field and Show button visible but disabled.
    keyEditor.setEnabled(needsKey);
    showKeyButton.setEnabled(needsKey);

    const auto entry = ProviderRegistry::entryFor(providerId);
    keyLink.setURL(juce::URL(entry.keyUrl));
    keyLink.setTooltip(openInBrowserTip(entry.keyUrl));
    keyLink.setVisible(entry.keyUrl.isNotEmpty());
    // No key needed gives the local-server download text; otherwise the text depends on whether a
    // key is already stored.
    keyLink.setButtonText(!needsKey ? "Get Ollama" : hasKey ? "Manage keys" : "Get a key");

    // Once a key is stored, the provider's note is hidden; a provider that needs no key always
    // shows its note.
    noteLine.setText(needsKey && hasKey ? juce::String() : entry.note, juce::dontSendNotification);

    refreshStorageLine();
    refreshWarningLine();

    testButton.setButtonText(needsNet ? "Test connection" : "Test provider");

    resized();
}

void SettingsPanel::refreshStorageLine()
{
    const auto providerId = currentProviderId();
    const bool needsKey = ProviderRegistry::requiresKey(providerId);
    // Nothing is said to be stored beside a refused key, and a key whose save failed is never
    // said to be stored.
    if (needsKey && keyRefusal.isNotEmpty())
        storageLine.setText({}, juce::dontSendNotification);
    else if (needsKey && processor.settings.keyIsUnsaved(providerId))
        storageLine.setText("Not saved: used for this session only, never in projects or presets.",
                            juce::dontSendNotification);
    else if (needsKey)
        storageLine.setText("Stored for this user only, never in projects or presets.",
                            juce::dontSendNotification);
    else if (ProviderRegistry::requiresNetwork(providerId))
        storageLine.setText("Talks to the Ollama server on this machine (" +
                                juce::String(localServerAddress) +
                                ", or LUMVEY_OLLAMA_URL). The model list is whatever you have "
                                "pulled; start Ollama and reopen Settings to refresh it.",
                            juce::dontSendNotification);
    else
        storageLine.setText("Built-in generates from genre templates and voice-leading. Works "
                            "offline, no key needed. Compose Internal always uses this path.",
                            juce::dontSendNotification);
    // The config file path is offered as a tooltip only when the line says something about key
    // storage.
    storageLine.setTooltip(storageLine.getText().isNotEmpty() && needsKey
                               ? LumveySettings::configFile().getFullPathName()
                               : juce::String());
}

void SettingsPanel::noteSave(const SettingsSaveResult& result, const juce::String& consequence)
{
    // Each call replaces saveProblem with the latest outcome, so a success clears an earlier
    // failure message. The consequence is appended only when there is a failure to explain.
    saveProblem = couldNotSaveText(result);
    if (saveProblem.isNotEmpty() && consequence.isNotEmpty())
        saveProblem << " " << consequence;
    // A save that went through also wrote whatever earlier one had failed.
    refreshStorageLine();
    refreshWarningLine();
    resized();
}

void SettingsPanel::clearKeyRefusal()
{
    // Both fields are cleared together; a refusal without its text could not be matched against
    // later edits.
    keyRefusal.clear();
    refusedKey.clear();
    refreshStorageLine();
    refreshWarningLine();
    resized();
}

void SettingsPanel::refreshWarningLine()
{
    // The key just refused speaks of the field as it is; what did not reach the file matters
    // more than any advice on the key.
    const auto problem = keyRefusal.isNotEmpty() ? keyRefusal : saveProblem;
    // Hard problems use the error colour; the environment and prefix advice further down uses the
    // warning colour.
    warningLine.setColour(juce::Label::textColourId,
                          problem.isNotEmpty() ? theme::palette().error : theme::palette().warning);
    if (problem.isNotEmpty())
    {
        warningLine.setText(problem, juce::dontSendNotification);
        return;
    }
    const auto providerId = currentProviderId();
    const bool needsKey = ProviderRegistry::requiresKey(providerId);
    const auto variable = LumveySettings::environmentVariableFor(providerId);
    // A non-empty, trimmed value of the provider's environment variable replaces any typed key,
    // and this is said in place of the prefix advice.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable(variable, {}).trim();
    if (needsKey && fromEnvironment.isNotEmpty())
        warningLine.setText("Using the key from " + variable +
                                ", which overrides anything typed here.",
                            juce::dontSendNotification);
    else
        warningLine.setText(needsKey ? keyWarning : juce::String(), juce::dontSendNotification);
}

juce::String SettingsPanel::prefixWarning(const juce::String& key) const
{
    const auto chosen = ProviderRegistry::entryFor(currentProviderId());
    // A provider with no known prefixes never gets a prefix warning.
    if (chosen.keyPrefixes.isEmpty())
        return {};

    const auto entries = ProviderRegistry::entries();
    const ProviderRegistry::Entry* match = nullptr;
    int longest = 0;
    // The longest matching prefix wins across all providers. If one provider has "ab" and another
    // "abc", a key starting "abcd" is taken for the second.
    for (const auto& entry : entries)
        for (const auto& prefix : entry.keyPrefixes)
            if (key.startsWith(prefix) && prefix.length() > longest)
            {
                match = &entry;
                longest = prefix.length();
            }

    // A key matching no provider is blamed on the chosen provider's format, with all of its
    // prefixes quoted and joined by " or ".
    if (match == nullptr)
    {
        juce::StringArray quoted;
        for (const auto& prefix : chosen.keyPrefixes)
            quoted.add("\"" + prefix + "\"");
        return chosen.displayName + " keys start with " + quoted.joinIntoString(" or ") +
               ". Check you copied the whole key.";
    }
    if (match->id == chosen.id)
        return {};

    // "an" is chosen only for an upper-case vowel as the first character of the display name.
    const auto article = juce::String("AEIOU").containsChar(match->displayName[0]) ? "an " : "a ";
    return "That looks like " + juce::String(article) + match->displayName +
           " key. Switch Provider, or paste a " + chosen.displayName + " key.";
}

bool SettingsPanel::commitKey()
{
    auto& settings = processor.settings;
    const auto providerId = currentProviderId();
    const auto text = keyEditor.getText().trim();
    // Empty text, the unchanged fingerprint, or text still holding the mask character means there
    // is nothing new to save. The false result tells the test button to run its own test.
    if (text.isEmpty() || text == settings.keyFingerprint(providerId) ||
        text.containsChar(KeyField::dot))
        return false;

    // Refused here, where it is typed, so that no save ever writes a file the next start cannot
    // read; the text stays in the field for the user to shorten, and the refusal with it.
    if (text.length() > LumveySettings::longestApiKey)
    {
        keyRefusal = "That key is too long to store: " + keyLengthLimitText() + ".";
        // The untrimmed field text is kept, so onTextChange can tell when the user has edited away
        // from the refused text.
        refusedKey = keyEditor.getText();
        refreshStorageLine();
        refreshWarningLine();
        resized();
        return true;
    }

    // The trimmed text is saved, and the prefix advice is worked out from that same trimmed text.
    const auto saved = settings.setApiKey(providerId, text);
    keyWarning = prefixWarning(text);
    // The field is set to the fingerprint before the refresh, so the next commit or text change
    // sees unchanged text.
    keyEditor.setText(settings.keyFingerprint(providerId), false);
    refreshFromSettings();
    // A key refused for the file's bounds is not held at all.
    noteSave(saved, settings.keyIsUnsaved(providerId) ? keyKeptText() : juce::String());
    // A newly committed key is tested at once; the true result keeps the test button from starting
    // a second test.
    startConnectionTest();
    return true;
}

void SettingsPanel::startConnectionTest()
{
    auto& settings = processor.settings;
    const auto providerId = currentProviderId();
    const auto key = settings.apiKey(providerId);
    // Without a key, nothing is submitted and the button stays enabled, so the user can try again
    // after pasting one.
    if (ProviderRegistry::requiresKey(providerId) && key.isEmpty())
    {
        testButton.setEnabled(true);
        statusLine.setColour(juce::Label::textColourId, theme::palette().error);
        statusLine.setText("No key yet. Use Get a key, then paste it above.",
                           juce::dontSendNotification);
        return;
    }

    statusLine.setColour(juce::Label::textColourId, theme::palette().textSecondary);
    statusLine.setText("Testing" + ellipsis(), juce::dontSendNotification);
    // The button stays disabled until showConnectionResult re-enables it.
    testButton.setEnabled(false);

    GenerationController::Job job;
    job.kind = GenerationController::Job::TestConnection;
    job.providerId = providerId;
    // The test uses the model selected in the box, or the provider's default when no item is
    // selected.
    job.model = chosenModel();
    if (job.model.isEmpty())
        job.model = ProviderRegistry::create(providerId)->defaultModel();
    job.apiKey = key;
    int timeoutMs = 0;
    {
        // timeoutMs is read under the settings lock, as other writers may hold the settings.
        const juce::ScopedLock scoped(settings.lock);
        timeoutMs = settings.timeoutMs;
    }
    // A stored time-out of 60000 ms gives a test time-out of 20000 ms; shorter values pass through
    // unchanged.
    job.timeoutMs = std::min(timeoutMs, testTimeoutCapMs);

    // The status goes up before the job is visible to the worker, so a quick answer can never be
    // overwritten by "Testing"; submitting stops a running generation.
    auto& generation = processor.generation;
    generation.setStatus(GenerationController::Working,
                         "Testing " + ProviderRegistry::displayNameFor(providerId) + ellipsis());
    generation.submit(job);
}

void SettingsPanel::showConnectionResult(bool ok, const juce::String& message)
{
    // Re-enables the button that startConnectionTest disabled; an accent colour marks success and
    // the error colour marks failure.
    testButton.setEnabled(true);
    statusLine.setColour(juce::Label::textColourId,
                         ok ? theme::palette().accent : theme::palette().error);
    statusLine.setText(message, juce::dontSendNotification);
}

void SettingsPanel::styleControls()
{
    const auto& palette = theme::palette();
    // The note and storage lines share the muted colour with the field labels; warningLine is
    // coloured by refreshWarningLine instead.
    for (auto* label : {&providerLabel, &modelLabel, &keyLabel, &channelLabel, &themeLabel,
                        &noteLine, &storageLine, &versionLabel})
        label->setColour(juce::Label::textColourId, palette.textMuted);
    statusLine.setColour(juce::Label::textColourId, palette.textSecondary);
    makerLink.setColour(juce::HyperlinkButton::textColourId, palette.accent);
    keyLink.setColour(juce::HyperlinkButton::textColourId, palette.accent);
    titleLabel.setColour(juce::Label::textColourId, palette.text);
    keyEditor.setColour(juce::TextEditor::textColourId, palette.text);
    keyEditor.applyColourToAllText(palette.text);
    keyEditor.setTextToShowWhenEmpty("Paste your key" + ellipsis(), palette.textMuted);
    // Re-applies the warning colour from the current palette, since it depends on whether a
    // problem is shown.
    refreshWarningLine();
    testButton.setColour(juce::TextButton::buttonColourId, palette.accent);
}

void SettingsPanel::lookAndFeelChanged()
{
    // A theme switch comes through here, so every colour set from the palette is set again.
    styleControls();
    repaint();
}

void SettingsPanel::paint(juce::Graphics& g)
{
    const auto& palette = theme::palette();
    g.setColour(palette.panel);
    // The panel background is drawn first, and the two cards are drawn over it with the same
    // corner radius.
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
    g.setColour(palette.surface);
    g.fillRoundedRectangle(mainCard.toFloat(), 8.0f);
    g.fillRoundedRectangle(aboutCard.toFloat(), 8.0f);
}

void SettingsPanel::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    const int e = std::max(W - 32, 0);
    // From 640 px wide, the about card takes two fifths of the width less 80, up to 340 px;
    // narrower panels give it 240. At W = 800, e = 768, aboutW = min(304, 340) = 304 and mainW =
    // 464.
    const int aboutW = std::min(e, W >= 640 ? std::min((2 * W - 80) / 5, 340) : 240);
    const int mainW = e - aboutW;
    aboutCard = {16 + mainW, 16, aboutW, std::max(H - 32, 0)};
    // The main card gives up 8 px to leave a gap before the about card; at W = 800 it is 456 px
    // wide.
    mainCard = {16, 16, mainW - std::min(mainW, 8), std::max(H - 32, 0)};

    // About block, centred vertically in its card.
    {
        const int iw = std::max(aboutW - 32, 0);
        const int ih = std::max(H - 64, 0);
        // The logo side L is bounded by the card width, by the height left after 168 px for the
        // text, and by 260 px. Cards under 276 px tall use a fixed 140.
        const int L = H - 32 >= 276 ? std::min({iw, H - 168, 260}) : 140;
        // The logo and the text under it span L + 104 px: the version label ends at L + 72 + 32.
        // This block is centred in the inner height.
        const int top = ih / 2 - (L + 104) / 2;
        const int x = mainW + 32;
        logo.setBounds(x + (iw - L) / 2, 32 + top, L, L);
        titleLabel.setBounds(x, 32 + top + L + 8, iw, 26);
        makerLink.setBounds(x, 32 + top + L + 38, iw, 24);
        versionLabel.setBounds(x, 32 + top + L + 72, iw, 32);
    }

    const int contentX = mainCard.getX() + 16;
    const int cw = std::max(mainCard.getWidth() - 32, 0);
    const int lw = std::min(cw, 110);
    // fw is the width of the fields and note lines: up to 670 less the 110 px label column, or a
    // fixed 180 when the card's inner width is under 290.
    const int fw = mainCard.getWidth() - 32 >= 290 ? std::min(cw, 670) - 110 : 180;
    const int ctrl = std::min(cw - lw, fw);
    const int controlsX = contentX + lw;

    // Rows and gaps are clipped to the height still free.
    int y = mainCard.getY() + 16;
    const int bottom = mainCard.getBottom();
    // Each row takes its height from y; once the bottom is reached, later rows get zero height at
    // the bottom edge instead of spilling out of the card.
    const auto take = [&](int height)
    {
        const int taken = std::clamp(height, 0, std::max(bottom - y, 0));
        const int top = y;
        y += taken;
        return std::pair{top, taken};
    };

    const auto row = [&](juce::Label& label, juce::Component& control, int controlWidth)
    {
        const auto [top, height] = take(28);
        label.setBounds(contentX, top, lw, height);
        control.setBounds(controlsX, top, std::max(controlWidth, 0), height);
    };

    row(providerLabel, providerBox, ctrl);
    take(8);
    row(modelLabel, modelBox, ctrl);
    take(8);
    {
        const auto [top, height] = take(28);
        keyLabel.setBounds(contentX, top, lw, height);
        juce::Rectangle<int> area(controlsX, top, std::max(ctrl, 0), height);
        // The link is placed only when visible, so a provider without a key address gives its
        // space to the field.
        if (keyLink.isVisible())
        {
            keyLink.setBounds(area.removeFromRight(std::min(ctrl, 96)));
            area.removeFromRight(8);
        }
        // Space is taken from the right first, link then Show button, so the key field gets
        // whatever width is left.
        showKeyButton.setBounds(area.removeFromRight(std::min(area.getWidth(), 64)));
        area.removeFromRight(8);
        keyEditor.setBounds(area);
    }
    take(6);

    // 126 is the card's 16 px inset plus the 110 px label column, so the lines start at controlsX,
    // under the controls.
    const int lineX = mainCard.getX() + 126;
    const int lineWidth = std::max(fw, 0);
    for (auto* line : {&warningLine, &noteLine, &storageLine})
    {
        // An empty line gets zero height and takes no room, so the lines below move up.
        const auto [top, height] = take(stackedHeight(*line, lineWidth));
        line->setBounds(lineX, top, lineWidth, height);
    }

    take(8);
    {
        const auto [top, height] = take(36);
        // The test button is at most 140 px wide; the status line gets the width of the field
        // column less the button and an 8 px gap.
        const int buttonWidth = std::max(std::min(cw - lw, 140), 0);
        testButton.setBounds(controlsX, top, buttonWidth, height);
        const int statusX = controlsX + buttonWidth + 8;
        const int rest = std::max(contentX + cw - statusX, 0);
        statusLine.setBounds(statusX, top, std::min(rest, std::max(fw - 148, 0)), height);
    }

    // A larger gap separates the connection test from the MIDI channel and theme rows.
    take(32);
    row(channelLabel, channelBox, std::min(cw - lw, 96));
    take(8);
    row(themeLabel, themeBox, std::min(ctrl, 220));
}

} // namespace lumvey
