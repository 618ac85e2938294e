#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace lumvey
{

// The animated layer over the compose page's work area while a generation runs: a darkened
// backdrop, the bobbing logo in a pulsing glow, two comet trails, an orbiting particle field, a
// burst of sparkles and a one-line message. It shows only when a generation outlasts 0.12 s and
// fades out over 0.32 s; the display-refresh callback runs only while it is not hidden.
class GenerationOverlay : public juce::Component
{
public:
    enum class Phase
    {
        Hidden = 0,
        Pending = 1,
        Visible = 2,
        FadingOut = 3
    };

    struct Particle
    {
        float orbit = 0.0f;
        float angle = 0.0f;
        float speed = 0.0f;
        float size = 0.0f;
        float twinkleRate = 0.0f;
        float twinklePhase = 0.0f;
        bool star = false;
        bool accent = false;
    };

    // Seconds on a monotonic clock. The default reads the framework's high-resolution counter;
    // tests pass their own so they can step through time without waiting.
    using Clock = std::function<double()>;

    GenerationOverlay();
    explicit GenerationOverlay(Clock clock);
    ~GenerationOverlay() override;

    void setGenerating(bool generating, const juce::String& newMessage);

    // One display refresh; called by the refresh attachment (and by tests).
    void tick();

    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;

    Phase getPhase() const noexcept { return phase; }
    const juce::String& getMessage() const noexcept { return message; }
    bool isRefreshAttached() const noexcept { return vblank != nullptr; }

    // The logo's base width for a work area of the given size (before entrance and fade scaling).
    static float logoBaseWidth(float width, float height, float aspect);

    static std::array<Particle, 48> makeParticles();

private:
    void paintParticles(juce::Graphics& g, bool front, juce::Point<float> centre, float logoWidth,
                        float t, float fade, float alpha) const;

    Clock clock;
    Phase phase = Phase::Hidden;
    double phaseStart = 0.0;
    double visibleSince = 0.0;
    juce::String message;
    juce::Image logo;
    juce::Path sparkle;
    std::array<Particle, 48> particles;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_WEAK_REFERENCEABLE(GenerationOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GenerationOverlay)
};

} // namespace lumvey
