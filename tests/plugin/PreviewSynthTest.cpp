// The preview instrument judged by what it renders: every patch sounds, stays in range, falls
// silent after its release, and a seventeenth note takes a voice from the sixteen sounding.
#include "plugin/PreviewSynth.h"
#include "plugin/AllocationCounter.h"
#include "plugin/PreviewNoteReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumvey::test
{
namespace
{

// Every rendering here runs at 48 kHz in 512-sample blocks.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// releaseSeconds is the time a patch gets to fall silent after note-off; the tail renders below
// use it.
struct Patch
{
    PreviewInstrument instrument;
    const char* name;
    double releaseSeconds;
};

// Listed for display, not in enum order; tests cast instrument to int to get the patch index.
const Patch patches[] = {
    {PreviewInstrument::SimplePad, "Simple pad", 0.55},
    {PreviewInstrument::Organ, "Organ", 0.06},
    {PreviewInstrument::SlowPad, "Slow pad", 1.8},
    {PreviewInstrument::ElectricPiano, "Electric piano", 0.3},
    {PreviewInstrument::Strings, "Strings", 0.65},
    {PreviewInstrument::Bass, "Bass", 0.09},
};

// The synthesiser as the processor builds it, rendering stereo blocks.
class Instrument
{
public:
    // build receives the address of instrumentIndex, declared before synth so it outlives it; the
    // field can be changed between blocks, as one test does.
    explicit Instrument(int patch = 0) : instrumentIndex(patch)
    {
        PreviewSynth::build(synth, &instrumentIndex);
        synth.setCurrentPlaybackSampleRate(sampleRate);
        buffer.setSize(2, blockSize);
    }

    // Renders `seconds` of audio in blocks, with `midi` played at the first block's start.
    std::vector<float> render(double seconds, const juce::MidiBuffer& midi = {})
    {
        std::vector<float> left;
        // Truncated to whole samples and rendered in whole blocks, so output rounds up to a
        // multiple of 512: 1.5 s is 72000 samples, 141 blocks, 72192 samples.
        const auto total = static_cast<int>(seconds * sampleRate);
        for (int done = 0; done < total; done += blockSize)
        {
            buffer.clear();
            // Only the first block gets midi, at its own sample positions; later blocks get an
            // empty buffer.
            synth.renderNextBlock(buffer, done == 0 ? midi : juce::MidiBuffer{}, 0, blockSize);
            EXPECT_EQ(0, std::memcmp(buffer.getReadPointer(0), buffer.getReadPointer(1),
                                     sizeof(float) * blockSize))
                << "every channel gets the same signal";
            // Only the left channel is kept, since the check above requires the right to match it.
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return left;
    }

    // Every event sits at sample 0 on MIDI channel 1; note-offs carry no velocity.
    static juce::MidiBuffer notes(std::initializer_list<int> pitches, bool on,
                                  juce::uint8 velocity = 127)
    {
        juce::MidiBuffer midi;
        for (const int pitch : pitches)
            midi.addEvent(on ? juce::MidiMessage::noteOn(1, pitch, velocity)
                             : juce::MidiMessage::noteOff(1, pitch),
                          0);
        return midi;
    }

    int activeVoices() const
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += synth.getVoice(i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    int instrumentIndex;
    juce::Synthesiser synth;
    juce::AudioBuffer<float> buffer;
};

// Clamping the count to 1 gives an empty vector an RMS of 0 instead of dividing by zero.
double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / std::max<std::size_t>(samples.size(), 1));
}

TEST(PreviewSynth, EveryPatchSoundsAChordInRangeAndFallsSilentWithinItsRelease)
{
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.name);
        Instrument instrument(static_cast<int>(patch.instrument));
        const auto chord = {48, 52, 55, 59}; // a seventh chord, the usual voicing
        const auto held = instrument.render(1.5, Instrument::notes(chord, true));

        float peak = 0.0f;
        for (const float s : held)
        {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(rms(held), 0.01);

        // Released: silent once the release time (plus the block it ends in) has passed.
        const auto tail = instrument.render(patch.releaseSeconds + double(blockSize) / sampleRate,
                                            Instrument::notes(chord, false));
        // The first 64 tail samples must still carry sound, so note-off is no hard cut.
        EXPECT_GT(rms({tail.begin(), tail.begin() + 64}), 0.0) << "the release is audible";
        // After release time plus one block, every voice must have freed itself.
        EXPECT_EQ(instrument.activeVoices(), 0);
        const auto after = instrument.render(0.1);
        // Max and min both 0 means every sample is exactly zero.
        EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0.0f);
        EXPECT_EQ(*std::min_element(after.begin(), after.end()), 0.0f);
    }
}

TEST(PreviewSynth, ASlowPadStillSoundsShortlyBeforeTheEndOfItsRelease)
{
    Instrument instrument(static_cast<int>(PreviewInstrument::SlowPad));
    instrument.render(2.0, Instrument::notes({60}, true));
    // 1.7 s is 81600 samples, rounded up to 160 blocks or 81920, still inside the 1.8 s release,
    // so the voice is active and its last block sounds.
    const auto tail = instrument.render(1.7, Instrument::notes({60}, false));
    EXPECT_GT(rms({tail.end() - 512, tail.end()}), 0.0);
    EXPECT_EQ(instrument.activeVoices(), 1);
}

TEST(PreviewSynth, ASeventeenthNoteStealsAVoice)
{
    Instrument instrument;
    juce::MidiBuffer sixteen;
    // Notes 40, 42, ... 70, one per sample offset 0..15, take sixteen voices.
    for (int i = 0; i < 16; ++i)
        sixteen.addEvent(juce::MidiMessage::noteOn(1, 40 + 2 * i, juce::uint8(100)), i);
    instrument.render(0.2, sixteen);
    EXPECT_EQ(instrument.activeVoices(), 16);

    const auto after = instrument.render(0.2, Instrument::notes({90}, true));
    // Still sixteen after the new note, so it took a sounding voice rather than adding one.
    EXPECT_EQ(instrument.activeVoices(), 16);
    int playing90 = 0;
    int stillPlaying = 0;
    for (int i = 0; i < instrument.synth.getNumVoices(); ++i)
    {
        const int note = instrument.synth.getVoice(i)->getCurrentlyPlayingNote();
        playing90 += note == 90 ? 1 : 0;
        // Of the sixteen original notes in 40..70, exactly one was dropped.
        stillPlaying += note >= 40 && note < 72 ? 1 : 0;
    }
    EXPECT_EQ(playing90, 1);
    EXPECT_EQ(stillPlaying, 15);
    for (const float s : after)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(PreviewSynth, AnUnknownPatchIndexPlaysTheSimplePad)
{
    Instrument pad(0);
    // Index 9 names no patch; its output must match index 0 sample for sample.
    Instrument unknown(9);
    const auto midi = Instrument::notes({60, 64}, true, 90);
    EXPECT_EQ(pad.render(0.3, midi), unknown.render(0.3, midi));
}

TEST(PreviewSynth, ANoteKeepsThePatchItStartedWith)
{
    Instrument steady(static_cast<int>(PreviewInstrument::Organ));
    Instrument switched(static_cast<int>(PreviewInstrument::Organ));
    const auto midi = Instrument::notes({57}, true, 100);
    steady.render(0.1, midi);
    switched.render(0.1, midi);
    // Changed while the organ note holds; the rest of that note must match the untouched
    // instrument exactly and still sound.
    switched.instrumentIndex = static_cast<int>(PreviewInstrument::Bass);
    const auto more = steady.render(0.2);
    const auto moreSwitched = switched.render(0.2);
    EXPECT_EQ(more, moreSwitched);
    EXPECT_GT(rms(moreSwitched), 0.01);
}

TEST(PreviewSynth, TheKeyGivesThePitch)
{
    // The electric piano is one driven sine: its upward zero crossings count its cycles.
    for (const auto& [note, hertz] :
         {std::pair{69, 440.0}, std::pair{57, 220.0}, std::pair{81, 880.0}})
    {
        SCOPED_TRACE(note);
        Instrument instrument(static_cast<int>(PreviewInstrument::ElectricPiano));
        const auto samples = instrument.render(1.0, Instrument::notes({note}, true, 100));
        int crossings = 0;
        // Counts upward crossings over the first second only, so the count approximates the
        // frequency in hertz, within 2.
        for (std::size_t i = 1; i < 48000; ++i)
            crossings += samples[i - 1] < 0.0f && samples[i] >= 0.0f ? 1 : 0;
        EXPECT_NEAR(crossings, hertz, 2.0);
    }
}

TEST(PreviewSynth, PatchesSoundDifferent)
{
    std::vector<std::vector<float>> rendered;
    for (const Patch& patch : patches)
    {
        Instrument instrument(static_cast<int>(patch.instrument));
        rendered.push_back(instrument.render(0.5, Instrument::notes({48, 60}, true, 100)));
    }
    // Every pair of patches, compared by exact sample equality.
    for (std::size_t a = 0; a < rendered.size(); ++a)
        for (std::size_t b = a + 1; b < rendered.size(); ++b)
            EXPECT_NE(rendered[a], rendered[b]) << patches[a].name << " vs " << patches[b].name;
}

TEST(PreviewSynth, AVoiceWithoutASampleRateStaysSilentAndFree)
{
    int index = 0;
    PreviewSynth::Voice voice(&index);
    PreviewSynth::Sound sound;
    // Rate 0, then a note with the pitch wheel at its centre value 8192.
    voice.setCurrentPlaybackSampleRate(0.0);
    voice.startNote(60, 1.0f, &sound, 8192);
    juce::AudioBuffer<float> buffer(1, 256);
    buffer.clear();
    voice.renderNextBlock(buffer, 0, 256);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    // The voice must not report itself active, so the synth can still hand it out.
    EXPECT_FALSE(voice.isVoiceActive());
}

TEST(PreviewSynth, AStolenOrStoppedVoiceEndsAtOnceWithoutTail)
{
    Instrument instrument(static_cast<int>(PreviewInstrument::SlowPad));
    instrument.render(1.0, Instrument::notes({60, 64, 67}, true));
    // allowTailOff false: voices stop at once instead of running their release.
    instrument.synth.allNotesOff(0, false);
    EXPECT_EQ(instrument.activeVoices(), 0);
    const auto after = instrument.render(0.05);
    EXPECT_EQ(rms(after), 0.0);
}

// Notes across the keyboard at several velocities, held for 2.5 s and released: one voice's
// rendering, summed over the notes, next to the reference rendering of the same notes.
struct Renderings
{
    std::vector<float> voice;
    std::vector<float> reference;
};

Renderings renderNotesBothWays(PreviewInstrument patch)
{
    // 234 blocks (119808 samples, about 2.5 s) held and 188 blocks (96256, about 2 s) released,
    // both whole blocks, so the voice's stop lands on a block boundary that matches the
    // reference's split.
    constexpr int held = 234 * blockSize;
    constexpr int released = 188 * blockSize;
    Renderings both{std::vector<float>(held + released), std::vector<float>(held + released)};
    // Covers the keyboard up to note 127, with velocities down to 0.05 and one at 0.
    const std::pair<int, float> notes[] = {{24, 1.0f},  {31, 0.3f},  {43, 0.85f},  {57, 0.6f},
                                           {64, 1.0f},  {71, 0.45f}, {84, 0.95f},  {96, 0.7f},
                                           {108, 1.0f}, {117, 0.5f}, {127, 0.05f}, {60, 0.0f}};
    int index = static_cast<int>(patch);
    PreviewSynth::Sound sound;
    juce::AudioBuffer<float> block(1, blockSize);
    for (const auto& [midiNote, velocity] : notes)
    {
        // A fresh voice per note, so notes share only the summed buffer and the patch index.
        PreviewSynth::Voice voice(&index);
        voice.setCurrentPlaybackSampleRate(sampleRate);
        voice.startNote(midiNote, velocity, &sound, 8192);
        for (int done = 0; done < held + released; done += blockSize)
        {
            // Tail-off release starts exactly at sample held, where the reference calls noteOff.
            if (done == held)
                voice.stopNote(0.0f, true);
            block.clear();
            voice.renderNextBlock(block, 0, blockSize);
            for (int i = 0; i < blockSize; ++i)
                both.voice[static_cast<std::size_t>(done + i)] += block.getSample(0, i);
        }

        // The reference starts from the note state and envelope parameters PreviewNote::start
        // gives and adds into a buffer of the same length.
        auto note = PreviewNote::start(index, midiNote, velocity, sampleRate);
        juce::ADSR envelope;
        envelope.setSampleRate(sampleRate);
        envelope.setParameters(note.envelope);
        envelope.noteOn();
        renderAsFirstWritten(note, envelope, both.reference.data(), held);
        envelope.noteOff();
        renderAsFirstWritten(note, envelope, both.reference.data() + held, released);
    }
    return both;
}

TEST(PreviewSynth, EveryPatchSoundsAsItsReferenceRenderingWithinMinus60dB)
{
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.name);
        const auto both = renderNotesBothWays(patch.instrument);
        std::vector<float> difference(both.voice.size());
        for (std::size_t i = 0; i < difference.size(); ++i)
            difference[i] = both.voice[i] - both.reference[i];
        // Requires the reference to sound, so a silent pair cannot pass.
        ASSERT_GT(rms(both.reference), 0.01);
        // 1e-30 keeps the log finite when both renderings are identical; below -60 dB the
        // difference's RMS is under a thousandth of the reference's.
        const double relative =
            20.0 * std::log10(std::max(rms(difference), 1e-30) / rms(both.reference));
        EXPECT_LT(relative, -60.0);
    }
}

TEST(PreviewSynth, RenderingAndStealingNeverAllocate)
{
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.name);
        Instrument instrument(static_cast<int>(patch.instrument));
        // Each block has six note-ons at offsets 0, 50, ... 250, with notes 30 + (7b + 5i) mod 60;
        // block 0 plays 30, 35, 40, 45, 50, 55. The 240 note-ons overrun the voices and force
        // steals. Every third block also releases one note at 300.
        std::vector<juce::MidiBuffer> blocks(40);
        for (std::size_t b = 0; b < blocks.size(); ++b)
        {
            for (int i = 0; i < 6; ++i)
                blocks[b].addEvent(
                    juce::MidiMessage::noteOn(1, 30 + int((b * 7 + i * 5) % 60), juce::uint8(90)),
                    i * 50);
            if (b % 3 == 2)
                blocks[b].addEvent(juce::MidiMessage::noteOff(1, 30 + int(b % 60)), 300);
        }
        // Counts are summed over all blocks, so a single allocation or free anywhere fails.
        HeapTraffic total;
        for (const auto& midi : blocks)
        {
            const auto traffic = heapTrafficDuring(
                [&] { instrument.synth.renderNextBlock(instrument.buffer, midi, 0, blockSize); });
            total.allocations += traffic.allocations;
            total.frees += traffic.frees;
        }
        EXPECT_EQ(total.allocations, 0u);
        EXPECT_EQ(total.frees, 0u);
    }
}

} // namespace
} // namespace lumvey::test
