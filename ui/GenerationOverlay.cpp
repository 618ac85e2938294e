/*
 * Shows an animated logo over the page while a generation runs. It cycles through Hidden, Pending,
 * Visible and FadingOut. `setGenerating` moves it between states, and `tick`, run from a
 * vertical-blank attachment, advances the timed steps and repaints. `paint` derives every position
 * and alpha from the clock time since the overlay appeared or began to fade, so it stores no
 * animation state. A clock can be passed in; an empty one falls back to the hi-res millisecond
 * counter.
 */
#include "ui/GenerationOverlay.h"

#include "ui/Logos.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace lumvey
{
namespace
{

// Times are in seconds on the overlay's clock. A generation that ends within `showDelay` never
// shows the overlay.
constexpr double showDelay = 0.12;
constexpr double fadeDuration = 0.32;
constexpr double entranceDuration = 0.45;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

double counterSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

juce::Path makeSparkle()
{
    juce::Path star;
    star.startNewSubPath(0.0f, -1.0f);
    star.quadraticTo(0.0f, 0.0f, 1.0f, 0.0f);
    star.quadraticTo(0.0f, 0.0f, 0.0f, 1.0f);
    star.quadraticTo(0.0f, 0.0f, -1.0f, 0.0f);
    star.quadraticTo(0.0f, 0.0f, 0.0f, -1.0f);
    star.closeSubPath();
    return star;
}

juce::Colour withAlpha(juce::Colour colour, float alpha)
{
    return colour.withAlpha(std::clamp(alpha, 0.0f, 1.0f));
}

void fillSparkle(juce::Graphics& g, const juce::Path& sparkle, juce::Point<float> at, float scale,
                 float rotation)
{
    g.fillPath(sparkle, juce::AffineTransform::scale(scale).rotated(rotation).translated(at));
}

} // namespace

GenerationOverlay::GenerationOverlay() : GenerationOverlay(counterSeconds) {}

GenerationOverlay::GenerationOverlay(Clock clockToUse)
    : clock(clockToUse ? std::move(clockToUse) : Clock(counterSeconds)), logo(logos::magicLogo()),
      sparkle(makeSparkle()), particles(makeParticles())
{
    setVisible(false);
    // A hidden or fading overlay lets clicks pass through. Clicks are intercepted only while it is
    // fully visible.
    setInterceptsMouseClicks(false, false);
}

GenerationOverlay::~GenerationOverlay()
{
    vblank.reset();
}

std::array<GenerationOverlay::Particle, 48> GenerationOverlay::makeParticles()
{
    std::array<Particle, 48> made;
    // The fixed seed gives the same particle set on every construction.
    juce::Random random(803025);
    for (auto& p : made)
    {
        float r[9];
        for (auto& value : r)
            value = random.nextFloat();
        // Orbits range from 0.42 to 1.04 logo widths. About 80% of particles get a positive speed
        // and 55% are stars.
        p.orbit = 0.42f + 0.62f * r[0];
        p.angle = twoPi * r[1];
        const float speed = 0.25f + 0.65f * r[2];
        p.speed = r[3] < 0.8f ? speed : -speed;
        p.star = r[4] < 0.55f;
        p.size = p.star ? 3.5f + 5.5f * r[5] : 1.4f + 2.2f * r[5];
        p.twinkleRate = 2.0f + 4.0f * r[6];
        p.twinklePhase = twoPi * r[7];
        p.accent = r[8] < 0.6f;
    }
    return made;
}

float GenerationOverlay::logoBaseWidth(float width, float height, float aspect)
{
    // Example: 800 by 600 with aspect 0.5 gives (600 - 64) * 0.62 / 0.5 = 664.64, capped at 800 /
    // 2 = 400 and then clamped to 320.
    const float fit = std::min((height - 64.0f) * 0.62f / aspect, width / 2.0f);
    return std::clamp(fit, 110.0f, 320.0f);
}

void GenerationOverlay::setGenerating(bool generating, const juce::String& newMessage)
{
    // An empty message keeps the previous one.
    if (newMessage.isNotEmpty() && newMessage != message)
    {
        message = newMessage;
        repaint();
    }

    const double now = clock();
    if (phase == Phase::Hidden && generating)
    {
        phase = Phase::Pending;
        phaseStart = now;
    }
    else if (phase == Phase::Pending && !generating)
    {
        // A generation that finishes while still pending is never shown.
        phase = Phase::Hidden;
    }
    else if (phase == Phase::Visible && !generating)
    {
        phase = Phase::FadingOut;
        phaseStart = now;
        setInterceptsMouseClicks(false, false);
    }
    else if (phase == Phase::FadingOut && generating)
    {
        phase = Phase::Visible;
        // Setting `visibleSince` back by the entrance time keeps the entrance from playing again
        // when a fade is cancelled.
        visibleSince = now - entranceDuration;
        setInterceptsMouseClicks(true, true);
    }

    // The attachment exists whenever the overlay is not hidden. It is released only from the async
    // call in `tick`.
    if (phase != Phase::Hidden && vblank == nullptr)
        vblank = std::make_unique<juce::VBlankAttachment>(this, [this] { tick(); });
}

void GenerationOverlay::tick()
{
    const double now = clock();
    if (phase == Phase::FadingOut)
    {
        if (now - phaseStart < fadeDuration)
        {
            if (isVisible())
                repaint();
            return;
        }
        phase = Phase::Hidden;
    }
    else if (phase == Phase::Pending && now - phaseStart >= showDelay)
    {
        phase = Phase::Visible;
        visibleSince = now;
        setInterceptsMouseClicks(true, true);
        setVisible(true);
        toFront(false);
    }

    if (phase != Phase::Hidden)
    {
        if (isVisible())
            repaint();
        return;
    }

    setVisible(false);
    // The attachment is released in a later call, never from inside its own callback.
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<GenerationOverlay>(this)]
        {
            // The phase is checked again because `setGenerating` may have restarted the overlay
            // before this call ran, and that overlay still needs its attachment.
            if (auto* overlay = weak.get(); overlay != nullptr && overlay->phase == Phase::Hidden)
                overlay->vblank.reset();
        });
}

void GenerationOverlay::lookAndFeelChanged()
{
    repaint();
}

void GenerationOverlay::paint(juce::Graphics& g)
{
    if (phase != Phase::Visible && phase != Phase::FadingOut)
        return;

    const auto& palette = theme::palette();
    const double now = clock();
    const float t = float(now - visibleSince);
    const float d = phase == Phase::FadingOut
                        ? float(std::clamp((now - phaseStart) / fadeDuration, 0.0, 1.0))
                        : 0.0f;
    // `d` runs from 0 to 1 over the fade, and `k` is its cubic ease-out: at d = 0.5, k = 0.875.
    // `A` reaches 1 after 0.25 s and then falls with the fade.
    const float k = 1.0f - std::pow(1.0f - d, 3.0f);
    const float A = std::clamp(4.0f * t, 0.0f, 1.0f) * (1.0f - d);

    g.fillAll(withAlpha(palette.background, 0.74f * A));
    const float W = float(getWidth());
    const float H = float(getHeight());
    if (!logo.isValid() || W <= 0.0f || H <= 0.0f)
        return;

    // Geometry: the logo's base width, its overshooting entrance and its gentle bob and tilt.
    const float imageWidth = float(logo.getWidth());
    const float imageHeight = float(logo.getHeight());
    const float aspect = imageHeight / imageWidth;
    const float L = logoBaseWidth(W, H, aspect);
    const float Lh = L * aspect;
    const float u = std::clamp(t / float(entranceDuration), 0.0f, 1.0f);
    // A back ease-out: 0 at u = 0 and 1 at u = 1, rising above 1 in between for the overshoot. The
    // logo grows from 0.55 to full width, then up to 8% larger while fading.
    const float e =
        1.0f + 2.70158f * std::pow(u - 1.0f, 3.0f) + 1.70158f * std::pow(u - 1.0f, 2.0f);
    const float scale = (0.55f + 0.45f * e) * (1.0f + 0.08f * k);
    const float S = L * scale;
    // The centre sits 14 pixels above the middle and bobs 4 pixels up and down.
    const juce::Point<float> C(W / 2.0f, H / 2.0f - 14.0f + 4.0f * std::sin(2.2f * t));
    const float tilt = 0.026f * std::sin(1.3f * t);

    // Glow.
    const float p = 0.5f + 0.5f * std::sin(1.8f * t);
    const float R = (0.78f + 0.06f * p) * S;
    juce::ColourGradient glow(withAlpha(palette.accent, (0.2f + 0.12f * p) * A), C,
                              palette.accent.withAlpha(0.0f), C.translated(R, 0.0f), true);
    g.setGradientFill(glow);
    g.fillEllipse(C.x - R, C.y - R, 2.0f * R, 2.0f * R);

    // Comet trails.
    const auto trail = [&](float rx, float ry, float head, float direction)
    {
        // Each trail is 18 segments of 0.09 radians, 1.62 radians in all. Alpha and line width
        // shrink toward the tail, and `direction` decides which side of the head the tail lies on.
        for (int i = 1; i <= 18; ++i)
        {
            const float f = 1.0f - float(i - 1) / 18.0f;
            const float a0 = head + direction * 0.09f * float(i - 1);
            const float a1 = head + direction * 0.09f * float(i);
            g.setColour(withAlpha(palette.accent, 0.55f * f * A));
            g.drawLine(C.x + rx * std::cos(a0), C.y + ry * std::sin(a0), C.x + rx * std::cos(a1),
                       C.y + ry * std::sin(a1), 1.0f + 1.8f * f);
        }
    };
    trail(0.66f * S, 0.78f * 0.66f * S, 1.1f * t, -1.0f);
    trail(0.8f * S, 0.78f * 0.8f * S, 2.4f - 0.77f * t, 1.0f);

    // Particles in the upper half of their ellipse are drawn behind the logo, and the rest after
    // it.
    paintParticles(g, false, C, L, t, k, A);

    // The logo, scaled to width S, tilted about its own centre, centred on C.
    const float logoScale = S / imageWidth;
    // The image centre is moved to the origin first, so the scale and tilt act about the centre
    // before the image is placed at `C`.
    const auto logoTransform =
        juce::AffineTransform::translation(-imageWidth / 2.0f, -imageHeight / 2.0f)
            .scaled(logoScale)
            .rotated(tilt)
            .translated(C);
    g.setOpacity(std::clamp(A, 0.0f, 1.0f));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(logo, logoTransform);
    // Opacity is reset so the sparkles drawn after the logo are not dimmed.
    g.setOpacity(1.0f);

    paintParticles(g, true, C, L, t, k, A);

    // The burst of sparkles from one point of the picture.
    auto P =
        juce::Point<float>(0.245f * imageWidth, 0.128f * imageHeight).transformedBy(logoTransform);
    for (int i = 0; i < 12; ++i)
    {
        // Each of the 12 sparkles runs its own cycle of 1 / 0.75 s, offset by i/12 of a cycle. `q`
        // is its progress in [0, 1).
        const float raw = 0.75f * t + float(i) / 12.0f;
        const float q = raw - std::floor(raw);
        // Because 7 and 12 share no factor, (7i) % 12 gives each sparkle a different multiple of
        // 0.125 radians.
        const float beta = 0.9f * q + float((7 * i) % 12) * 0.125f - 2.3f;
        const float D = (1.0f - std::pow(1.0f - q, 3.0f)) * 0.55f * Lh;
        const juce::Point<float> at(P.x + D * std::cos(beta), P.y + 0.8f * D * std::sin(beta));
        // Even sparkles are stars and odd ones dots; every third uses the glow colour.
        const float size = (1.0f - 0.6f * q) * (i % 2 == 0 ? 5.5f : 2.2f);
        g.setColour(withAlpha(i % 3 == 0 ? palette.overlayGlow : palette.accent, (1.0f - q) * A));
        if (i % 2 == 1)
            g.fillEllipse(at.x - size / 2.0f, at.y - size / 2.0f, size, size);
        else
            fillSparkle(g, sparkle, at, size, 3.0f * q);
    }

    // The star on the tip.
    const float s = 0.5f + 0.5f * std::sin(7.0f * t);
    g.setColour(withAlpha(palette.overlayGlow, (0.45f + 0.4f * s) * A));
    fillSparkle(g, sparkle, P, (0.05f + 0.03f * s) * S, 1.5f * t);

    if (message.isNotEmpty())
    {
        g.setFont(theme::fonts::sansSerif(13.0f, false, 0.0f));
        g.setColour(
            withAlpha(palette.text, (0.72f + 0.28f * (0.5f + 0.5f * std::sin(2.4f * t))) * A));
        // The message sits 18 pixels below the logo's resting bottom edge, across the full width.
        g.drawText(message,
                   juce::Rectangle<float>(0.0f, H / 2.0f - 14.0f + Lh / 2.0f + 18.0f, W, 24.0f),
                   juce::Justification::centred, true);
    }
}

void GenerationOverlay::paintParticles(juce::Graphics& g, bool front, juce::Point<float> C, float L,
                                       float t, float k, float A) const
{
    const auto& palette = theme::palette();
    for (size_t j = 0; j < particles.size(); ++j)
    {
        const auto& particle = particles[j];
        const float theta = particle.angle + particle.speed * t;
        if ((std::sin(theta) > 0.0f) != front)
            continue;
        // Particle j starts 0.015·j s late and arrives over 0.35 s. Before its start `p` is 1, so
        // `arrived` is 0 and it is invisible.
        const float e = (t - 0.015f * float(j)) / 0.35f;
        const float p = e < 0.0f ? 1.0f : 1.0f - std::min(1.0f, e);
        const float arrived = 1.0f - p * p * p;
        const float tw = 0.5f + 0.5f * std::sin(particle.twinkleRate * t + particle.twinklePhase);
        const float wobble = 0.05f * std::sin(0.9f * t + particle.twinklePhase);
        // The radius grows from half to the full orbit as the particle arrives, and a fade pushes
        // it out by up to 0.45 logo widths.
        const float r = L * (particle.orbit * (0.5f + 0.5f * arrived) + wobble + 0.45f * k);
        const juce::Point<float> at(C.x + r * std::cos(theta), C.y + 0.72f * r * std::sin(theta));
        g.setColour(withAlpha(particle.accent ? palette.accent : palette.overlayGlow,
                              arrived * (0.3f + 0.7f * tw) * A));
        const float size = particle.size * (0.55f + 0.45f * tw);
        if (particle.star)
            fillSparkle(g, sparkle, at, size, 0.6f * particle.speed * t);
        else
            g.fillEllipse(at.x - size / 2.0f, at.y - size / 2.0f, size, size);
    }
}

} // namespace lumvey
