/*
 * Runs the generation overlay on a scripted clock. Pending, Visible, FadingOut and Hidden follow
 * from `setGenerating` calls and `tick`s at chosen times, and backdrop alpha is read from snapshot
 * pixels. The overlay reads time only through the lambda it is built with, so setting `now` and
 * then ticking or painting moves its animation. It also checks the static logo-size and
 * particle-field helpers.
 */
#include "ui/GenerationOverlay.h"

#include "ComponentHarness.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace lumvey
{
namespace
{

// Runs the message loop for 20 ms so that calls the overlay posted get executed.
void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

using Phase = GenerationOverlay::Phase;

// The overlay on a scripted clock: `at` moves time, `tick` is one display refresh.
struct OverlayTest : ::testing::Test
{
    // The clock starts at 100 s so that times in the tests read as offsets from it.
    double now = 100.0;
    juce::Component parent;
    // The overlay's clock is this lambda; it reads `now` by reference through `this`, so assigning
    // `now` moves time.
    GenerationOverlay overlay{[this]
                              {
                                  return now;
                              }};

    // The parent and the overlay use the default editor's work area. 494 px is the height
    // `layOutEditor` gives the overlay at 1000 x 720.
    OverlayTest()
    {
        parent.setSize(984, 560);
        parent.addChildComponent(overlay);
        // Added as a hidden child, so visibility comes only from the overlay's phase logic.
        overlay.setBounds(0, 66, 984, 494);
    }

    // One display refresh at the given time.
    void tickAt(double seconds)
    {
        now = seconds;
        overlay.tick();
    }

    // Starts or ends a generation at the given time; an empty message keeps the last one (see
    // `AnEmptyMessageKeepsTheLastOne`).
    void generatingAt(double seconds, bool generating, const juce::String& message = {})
    {
        now = seconds;
        overlay.setGenerating(generating, message);
    }

    // Takes the backdrop's colour from pixel (2, 2) of the top-left 8 x 8 snapshot, where no logo
    // or text is drawn.
    juce::Colour corner() { return overlay.createComponentSnapshot({0, 0, 8, 8}).getPixelAt(2, 2); }
};

// The overlay waits 0.12 s before showing, and it keeps the refresh callback attached while
// pending. 100.119 is still under the delay, so a generation that ends at 100.11 goes straight to
// Hidden.
TEST_F(OverlayTest, AGenerationShorterThanTheShowDelayNeverShowsTheOverlay)
{
    generatingAt(100.0, true, "Working");
    EXPECT_EQ(overlay.getPhase(), Phase::Pending);
    EXPECT_TRUE(overlay.isRefreshAttached());
    tickAt(100.05);
    tickAt(100.119);
    EXPECT_FALSE(overlay.isVisible());
    generatingAt(100.11, false);
    EXPECT_EQ(overlay.getPhase(), Phase::Hidden);
    tickAt(100.5);
    EXPECT_FALSE(overlay.isVisible());
}

// The show delay is 0.12 s and the fade-out about 0.32 s: 102.31 is still fading and 102.321 is
// hidden. The overlay blocks clicks while visible but not while fading.
TEST_F(OverlayTest, ShowsAfterTheDelayThenFadesOutWithClicksPassingThrough)
{
    generatingAt(100.0, true, "Writing chords");
    tickAt(100.12);
    EXPECT_EQ(overlay.getPhase(), Phase::Visible);
    EXPECT_TRUE(overlay.isVisible());
    bool clicks = false, childClicks = false;
    overlay.getInterceptsMouseClicks(clicks, childClicks);
    // While visible, the overlay takes clicks itself.
    EXPECT_TRUE(clicks);

    // Ending the generation starts the fade and lets clicks through at once.
    generatingAt(102.0, false);
    EXPECT_EQ(overlay.getPhase(), Phase::FadingOut);
    overlay.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);

    // The fade began at 102.0, so 102.31 is 0.31 s into it and the overlay is still shown.
    tickAt(102.31);
    EXPECT_EQ(overlay.getPhase(), Phase::FadingOut);
    EXPECT_TRUE(overlay.isVisible());
    // At 0.321 s into the fade the overlay has passed its end and hides.
    tickAt(102.321);
    EXPECT_EQ(overlay.getPhase(), Phase::Hidden);
    EXPECT_FALSE(overlay.isVisible());
    // The refresh callback is released by a posted call, not from inside its own tick.
    EXPECT_TRUE(overlay.isRefreshAttached());
    // Pumping the message loop runs the posted release.
    pumpMessages();
    EXPECT_FALSE(overlay.isRefreshAttached());
}

// The overall alpha rises as 4t over the first 0.25 s after the overlay is shown and falls
// linearly over the fade. The backdrop's alpha is 0.74 of it, for example 0.125 s in gives 0.74 x
// 0.5.
TEST_F(OverlayTest, TheBackdropFadesInOverAQuarterSecondAndOutOverTheFade)
{
    generatingAt(100.0, true, "Working");
    tickAt(100.12);
    const auto& background = theme::palette().background;
    struct Step
    {
        double time;
        bool generating;
        float alpha; // of the backdrop: 0.74 x the overall alpha
    };
    // Shown at 100.12; overall alpha 4t rises to 1 by t = 0.25; the fade starts at 101.0.
    const Step steps[] = {
        {100.12, true, 0.0f},  {100.245, true, 0.74f * 0.5f}, {100.9, true, 0.74f},
        {101.0, false, 0.74f}, {101.16, false, 0.74f * 0.5f},
    };
    // Each step sets the clock without a tick; the snapshot paints with alpha computed from `now`.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.time);
        // The generation is ended only once, at the first non-generating step (101.0), which
        // starts the fade there.
        if (!step.generating && overlay.getPhase() == Phase::Visible)
            generatingAt(step.time, false);
        // At 101.16 the fade is 0.16 s old, half of 0.32 s, so the backdrop is at 0.74 x 0.5.
        now = step.time;
        const auto pixel = corner();
        EXPECT_NEAR(pixel.getFloatAlpha(), step.alpha, 0.01f);
        if (step.alpha > 0.0f)
            EXPECT_TRUE(test::sameColour(pixel.withAlpha(1.0f), background, 4));
    }
}

// A generation that starts again while the overlay is fading returns it straight to Visible with
// full alpha and clicks blocked.
TEST_F(OverlayTest, ANewGenerationDuringTheFadeComesBackWithoutReplayingTheEntrance)
{
    generatingAt(100.0, true, "Working");
    tickAt(100.2);
    // By 103.0 the entrance (0.25 s after showing at 100.12) is long over.
    generatingAt(103.0, false);
    tickAt(103.1);
    // 0.15 s into the fade, a new generation starts.
    generatingAt(103.15, true);
    EXPECT_EQ(overlay.getPhase(), Phase::Visible);
    bool clicks = false, childClicks = false;
    overlay.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_TRUE(clicks);
    // The entrance counts as played: the backdrop is fully there at once.
    EXPECT_NEAR(corner().getFloatAlpha(), 0.74f, 0.01f);
}

// An empty message keeps the text shown last, and a non-empty one replaces it.
TEST_F(OverlayTest, AnEmptyMessageKeepsTheLastOne)
{
    generatingAt(100.0, true, "1 chord so far");
    // The message argument defaults to empty here.
    generatingAt(100.05, true);
    EXPECT_EQ(overlay.getMessage(), "1 chord so far");
    generatingAt(100.06, true, "2 chords so far");
    EXPECT_EQ(overlay.getMessage(), "2 chords so far");
}

// The base width stays between 110 and 320. In a narrow area it is also held to half the width:
// 300 wide gives 150.
TEST(GenerationOverlayGeometry, TheLogosBaseWidthStaysWithinItsLimits)
{
    const float aspect = 555.0f / 640.0f;
    struct Case
    {
        float width, height, expected;
    };
    // A 0 x 0 area still gives the lower limit of 110.
    const Case cases[] = {
        {984.0f, 494.0f, 430.0f * 0.62f / aspect}, // the default work area: unclamped
        {100.0f, 80.0f, 110.0f},                   // tiny: raised to 110
        {0.0f, 0.0f, 110.0f},
        {4000.0f, 3000.0f, 320.0f}, // huge: lowered to 320
        {300.0f, 3000.0f, 150.0f},  // narrow: half the width
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GenerationOverlay::logoBaseWidth(c.width, c.height, aspect), c.expected, 0.01f)
            << c.width << " x " << c.height;
}

// `makeParticles` returns the same field on every call. Each particle stays inside the orbit,
// speed and size ranges asserted below, and more than 10 but fewer than 40 particles are stars.
TEST(GenerationOverlayParticles, TheFieldIsTheSameOnEveryRunAndHalfStarsOrSo)
{
    // The same angle and speed on both calls means the field does not depend on a random seed that
    // changes per run.
    const auto a = GenerationOverlay::makeParticles();
    const auto b = GenerationOverlay::makeParticles();
    int stars = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].angle, b[i].angle);
        EXPECT_EQ(a[i].speed, b[i].speed);
        EXPECT_GE(a[i].orbit, 0.42f);
        EXPECT_LT(a[i].orbit, 1.04f);
        EXPECT_GE(std::abs(a[i].speed), 0.25f);
        stars += a[i].star ? 1 : 0;
        EXPECT_GE(a[i].size, a[i].star ? 3.5f : 1.4f);
    }
    // The star count must fall strictly between 10 and 40.
    EXPECT_GT(stars, 10);
    EXPECT_LT(stars, 40);
}

// Writes one image with the dark and light overlays side by side.
TEST_F(OverlayTest, ScreenshotWhileShown)
{
    generatingAt(100.0, true, juce::String::fromUTF8("Writing your progression\xe2\x80\xa6"));
    tickAt(100.12);
    // 101.3 is well past the 0.25 s entrance, so the images show the overlay at full alpha.
    now = 101.3;
    test::ComponentHarness harness;
    std::vector<juce::Image> images;
    for (const auto mode : {theme::Mode::Dark, theme::Mode::Light})
    {
        // Switching the theme before each snapshot paints the same state in each palette.
        harness.switchTheme(mode);
        images.push_back(overlay.createComponentSnapshot(overlay.getLocalBounds()));
    }
    test::writeScreenshot(test::sideBySide(images, juce::Colours::grey, 8), "generation-overlay");
}

} // namespace
} // namespace lumvey
