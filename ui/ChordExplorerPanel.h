#pragma once

#include "core/ChordExplorer.h"
#include "core/Sequence.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvey
{

// The Explore tab of the chord editor: the alternatives proposed for one chord step, as a grid
// of cards filtered by family. Card 0 is the step's own chord. The panel computes nothing
// musical: its owner hands it the proposals, and hearing and replacing go out as callbacks.
class ChordExplorerPanel : public juce::Component
{
public:
    // The card grid.
    class Cards : public juce::Component
    {
    public:
        explicit Cards(ChordExplorerPanel& owner);
        ~Cards() override;

        void mouseMove(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDoubleClick(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;

        // The visible card under the point, or -1.
        int cardAt(juce::Point<float> position) const;

        int hoveredCard = -1;

    private:
        ChordExplorerPanel* panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cards)
    };

    // Where the cards lie in a grid area of a given size.
    struct CardGrid
    {
        int columns = 2;
        int rows = 1;
        float cardWidth = 0.0f;
        float cardHeight = 0.0f;

        static CardGrid forArea(int width, int height);
        int capacity() const { return columns * rows; }
        juce::Rectangle<float> card(int index) const;
    };

    static constexpr int familyCount = 5;

    ChordExplorerPanel();
    ~ChordExplorerPanel() override;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Card 0: the step's chord; card k: the chord of shown[k - 1]; otherwise none.
    std::optional<Chord> chordForCard(int card) const;
    void rebuildShown();
    void refreshControls();
    void audition(bool inContext);
    void replaceSelected();
    // The family buttons' action: -1 for "Best fit", else a family value.
    void chooseFamily(int family);
    int visibleCardCount() const;
    CardGrid cardGrid() const;

    std::function<bool(int, std::optional<Chord>, bool)> onAudition;
    std::function<void()> onStopAudition;
    std::function<void(int, Chord, Chord)> onReplace;

    std::shared_ptr<const Sequence> sequence;
    int stepIndex = -1;
    VoicingOptions voicing;
    bool hostPlaying = false;
    std::vector<ExploreCandidate> candidates;
    std::vector<ExploreCandidate> shown;
    int familyFilter = -1;
    int selectedCard = 0;
    int auditionedCard = -1;
    juce::Rectangle<int> neighboursArea;
    std::unique_ptr<Cards> cards;
    std::array<juce::TextButton, familyCount + 1> familyButtons;
    juce::TextButton hearButton{"Hear"};
    juce::TextButton hearInContextButton{"Hear in context"};
    juce::TextButton replaceButton{"Replace chord"};
    juce::Label hintLabel;

    // The first card (the last when `last`) whose chord has the root, quality and slash bass of
    // `chord`, from card 0 when `includeCurrent`, else among the proposals; -1 when none.
    int cardMatching(const std::optional<Chord>& chord, bool includeCurrent, bool last) const;

private:
    const Step* chordStep() const;
    bool isChordStep() const { return chordStep() != nullptr; }

    int lastGridCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChordExplorerPanel)
};

} // namespace lumvey
