#pragma once

#include "core/ChordVoicing.h"
#include "core/TestProgressions.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryHome.h"
#include "ui/PluginEditor.h"

#include <memory>
#include <string>

namespace lumvey::test
{

// A processor in a fresh home folder and its editor, made as the program makes it; as a plug-in
// host would unless `standalone`.
struct EditorFixture
{
    explicit EditorFixture(bool standalone = false)
    {
        if (standalone)
            juce::AudioProcessor::setTypeOfNextNewPlugin(
                juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<LumveyProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        processor->editorFactory = &createLumveyEditor;
        editor.reset(dynamic_cast<LumveyEditor*>(processor->createEditorIfNeeded()));
    }

    ~EditorFixture()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted(editor.get());
        editor.reset();
        processor.reset();
        theme::setMode(theme::Mode::Dark);
    }

    // A new editor on the same processor, as after closing and reopening the window: it reads
    // the settings and the progression again.
    void remakeEditor()
    {
        processor->editorBeingDeleted(editor.get());
        editor.reset(dynamic_cast<LumveyEditor*>(createLumveyEditor(*processor)));
    }

    test::TemporaryHome home;
    std::unique_ptr<LumveyProcessor> processor;
    std::unique_ptr<LumveyEditor> editor;
};

// C | Am | F | G, one bar each, voiced: a progression for the editor's gestures to act on.
inline Sequence fourChords()
{
    auto sequence = sequenceOf({chordStep(chord(0)), chordStep(chord(9, ChordQuality::Minor)),
                                chordStep(chord(5)), chordStep(chord(7))});
    revoiceSequence(sequence, {});
    return sequence;
}

// The chord symbols of the steps, "-" for a rest: "C Am F G".
inline std::string chordNames(const Sequence& sequence)
{
    std::string text;
    for (const auto& step : sequence.steps)
        text += (text.empty() ? "" : " ") + (step.chord ? step.chord->symbol(false) : "-");
    return text;
}

// A key press: the key's code, the modifiers held and the character it types.
inline juce::KeyPress key(int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(modifiers), character);
}

} // namespace lumvey::test
