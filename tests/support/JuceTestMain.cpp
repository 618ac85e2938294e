#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The framework layer needs JUCE's message manager (async calls, timers) for its whole run.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
