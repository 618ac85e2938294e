#pragma once

#include "core/Chord.h"
#include "core/Sequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace lumvey
{

// The row of chord fields over the chord editor: the chord typed as a symbol or a roman numeral,
// and choosers for quality, inversion and slash bass. Every change goes out as a whole new chord;
// the owner stores it and loads the row again from the new snapshot.
class ChordInspector : public juce::Component
{
public:
    ChordInspector();
    ~ChordInspector() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Loads every field from the step, silently.
    void refreshFromContext();
    // Reads the typed text and reports the chord it names.
    void commitFromSymbol();
    void applyChord(const Chord& chord);
    void rebuildBassItems(bool flats);
    void rebuildInversionItems(int noteCount);

    std::function<void(int, std::optional<Chord>)> onChordChanged;

    juce::Label chordCaption;
    juce::Label qualityCaption;
    juce::Label inversionCaption;
    juce::Label bassCaption;
    juce::Label romanLabel;
    juce::Label errorLabel;
    juce::TextEditor symbolEditor;
    juce::ComboBox qualityBox;
    juce::ComboBox inversionBox;
    juce::ComboBox bassBox;

    std::shared_ptr<const Sequence> sequence;
    int stepIndex = -1;
    bool updating = false;
    bool bassNamesUseFlats = false;

private:
    const Step* validStep() const;
    // The step's chord with all its fields, or a plain C major triad for a step without one.
    Chord chordToEdit() const;
    void showError(const juce::String& text);
    void clearError();
    void qualityChosen();
    void inversionChosen();
    void bassChosen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordInspector)
};

} // namespace lumvey
