#pragma once

// Support for testing the strips that attach to the processor's parameters: a test processor
// holding the real parameters, a record of the gestures and value changes that reach it, and
// layout checks shared by the strips.

#include "plugin/Parameters.h"
#include "support/TestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace lumvey::test
{

// The processor's 30 parameters in a test processor of their own. It records what reaches the
// parameters: value changes and begun and ended gestures, by ID.
class ParameterTree : public TestProcessor, private juce::AudioProcessorListener
{
public:
    ParameterTree() : TestProcessor(createParameterLayout()) { addListener(this); }
    ~ParameterTree() override { removeListener(this); }

    void clearRecord()
    {
        changed.clear();
        gesturesBegun.clear();
        gesturesEnded.clear();
    }

    juce::StringArray changed, gesturesBegun, gesturesEnded;

private:
    juce::String idOf(int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(getParameters()[index]))
            return p->paramID;
        return {};
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        changed.add(idOf(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails&) override
    {
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gesturesBegun.add(idOf(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gesturesEnded.add(idOf(index));
    }
};

// Every visible child of the strip has a non-negative size and no two of them overlap.
inline void expectTidyLayout(const juce::Component& strip)
{
    std::vector<const juce::Component*> children;
    for (auto* child : strip.getChildren())
        if (child->isVisible())
            children.push_back(child);
    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto a = children[i]->getBounds();
        EXPECT_GE(a.getWidth(), 0) << children[i]->getName() << " " << a.toString();
        EXPECT_GE(a.getHeight(), 0) << children[i]->getName() << " " << a.toString();
        for (size_t j = i + 1; j < children.size(); ++j)
        {
            const auto b = children[j]->getBounds();
            EXPECT_FALSE(a.intersects(b))
                << "children " << i << " " << a.toString() << " and " << j << " " << b.toString();
        }
    }
}

// The strip widths the layouts are checked at: the narrowest window (880 px) less the editor's
// margins, the default window, and a wide one.
inline constexpr int narrowStripWidth = 864;
inline constexpr int wideStripWidth = 1784;

} // namespace lumvey::test
