/*
 * Drives the whole processor through ProcessorRig and checks the sent MIDI to the sample. The rig
 * supplies a scripted host play head, parameters, loaded progressions and the events sent, with
 * samplesDone counting every rendered sample. Event samples are absolute, so eventsAt selects one
 * moment across blocks, and a block's start is samplesDone minus its length. FollowingRig starts
 * the rig following a playing host at a chosen beat. The audio checks render a separate synth
 * built like the processor's and compare its output with the processor's, through the level ramp
 * and the soft limiter.
 */
#include "plugin/Parameters.h"
#include "plugin/PreviewSynth.h"
#include "plugin/ProcessorRig.h"
#include "plugin/SoftLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvey::test
{
namespace
{

// Keeps order; event samples count from the rig's first block.
std::vector<SentEvent> eventsAt(const std::vector<SentEvent>& events, std::int64_t sample)
{
    std::vector<SentEvent> at;
    for (const SentEvent& event : events)
        if (event.sample == sample)
            at.push_back(event);
    return at;
}

// A rig following a playing host at 120 bpm, 48 kHz: 24000 samples per beat.
struct FollowingRig : ProcessorRig
{
    // Sets only following and the host's play state and position; tempo and rate are
    // ProcessorRig's.
    explicit FollowingRig(double startBeat)
    {
        set(parameterIds::followHost, 1.0f);
        head.isPlaying = true;
        head.ppq = startBeat;
    }
};

TEST(ProcessorAudio, PreparesAndReleasesWithTheBusLayoutsItSupports)
{
    ProcessorRig rig;
    using Set = juce::AudioChannelSet;
    for (const auto& [output, supported] :
         std::vector<std::pair<Set, bool>>{{Set::stereo(), true},
                                           {Set::mono(), true},
                                           {Set::create5point1(), false},
                                           {Set::disabled(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(output);
        layout.inputBuses.add(Set::quadraphonic()); // inputs are not examined
        // Only stereo and mono outputs are accepted, whatever the inputs.
        EXPECT_EQ(rig.processor.isBusesLayoutSupported(layout), supported)
            << output.getDescription();
    }

    // A rate of 0 plays at 44100: a one-beat chord at 120 bpm lasts 22050 samples.
    rig.processor.prepareToPlay(0.0, 512);
    // A rate of 0 resolves to 44100.
    EXPECT_DOUBLE_EQ(rig.processor.player.sampleRate, 44100.0);
    rig.set(parameterIds::followHost, 0.0f);
    // 96 ticks are one beat here, so the second step starts 22050 samples in at 44100 Hz and 120
    // bpm.
    rig.load(progressionOf({{60}, {62}}, 96));
    rig.processor.togglePlayback();
    // One block past the second onset, so it falls inside the run.
    rig.run(22050 + 512, 512);
    const auto ons = noteOnsOf(rig.all);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[1].note, 62);
    // ±1 sample allows for rounding.
    EXPECT_LE(std::abs(ons[1].sample - 22050), 1);
}

TEST(ProcessorAudio, TheLoopSeamCutsReleasesAndRestartsInsideOneBlock)
{
    // A quarter beat from 7.875 crosses the loop end at 8: (8 − 7.875) × 24000 = 3000 samples.
    FollowingRig rig(7.875);
    auto sequence = fourChords();
    sequence.loopStart = 2; // beats 4..8
    rig.load(sequence);

    // 6000 samples = 0.25 beat: the seam (beat 8) lies 3000 samples in.
    const auto first = rig.block(6000);
    const auto atSeam = eventsAt(first, 3000);
    // At the seam the last chord's notes stop and the loop-start chord's begin at the same sample.
    EXPECT_EQ(notesOf(noteOffsOf(atSeam)), (std::vector<int>{57, 60, 64}));
    EXPECT_EQ(notesOf(noteOnsOf(atSeam)), (std::vector<int>{55, 59, 62}));
    for (const SentEvent& off : noteOffsOf(first))
        EXPECT_EQ(off.sample, 3000) << "the last chord is cut at the loop end";

    // The host wrapped to 4.125 as the plug-in did: continuous, nothing is released or restruck.
    rig.head.ppq = 4.125;
    // 7.875 + 0.25 = 8.125 wraps by the four-beat loop to 4.125; a host already there matches the
    // plug-in, so the block sends nothing.
    EXPECT_TRUE(rig.block(6000).empty());
    EXPECT_DOUBLE_EQ(rig.processor.player.playheadBeat.load(), 4.125);
}

TEST(ProcessorAudio, AHostPositionBeyondTheLoopIsWrappedIntoIt)
{
    FollowingRig rig(10.0);
    auto sequence = fourChords();
    sequence.loopStart = 2;
    rig.load(sequence);
    const auto sent = rig.block(512);
    // Beat 10 lies 2 past the loop end 8; wrapped into 4..8 it is beat 6, in step 3, whose chord
    // sounds at sample 0.
    EXPECT_DOUBLE_EQ(rig.processor.player.playheadBeat.load(), 6.0);
    EXPECT_EQ(rig.processor.player.currentStep.load(), 3);
    EXPECT_EQ(notesOf(noteOnsOf(eventsAt(sent, 0))), (std::vector<int>{57, 60, 64}));
}

TEST(ProcessorAudio, HostRelocationsBeyondHalfABlockOr0_02BeatAreJumps)
{
    struct Case
    {
        int blockSamples;
        double relocation;
        bool jump;
    };
    // 12000 samples are 0.5 beat (threshold 0.25); 512 samples are about 0.0213 (threshold 0.02).
    for (const Case& c : {Case{12000, 0.01, false}, Case{12000, 0.3, true}, Case{512, 0.019, false},
                          Case{512, 0.021, true}})
    {
        // A fresh rig per case, starting at beat 0.5 inside the first chord.
        FollowingRig rig(0.5);
        rig.load(fourChords());
        rig.block(c.blockSamples);
        *rig.head.ppq += c.relocation;
        // The relocation is weighed against the larger of half a block and 0.02 beat: 0.3 > 0.25
        // and 0.021 > 0.02 are jumps, 0.01 and 0.019 are not.
        const auto sent = rig.block(c.blockSamples);
        // The second block's first sample.
        const auto atStart = eventsAt(sent, rig.samplesDone - c.blockSamples);
        if (c.jump)
        {
            // Released and struck again at once: the catch-up under the playhead.
            EXPECT_EQ(notesOf(noteOffsOf(atStart)), (std::vector<int>{48, 55, 64}));
            EXPECT_EQ(notesOf(noteOnsOf(atStart)), (std::vector<int>{48, 55, 64}));
        }
        else
        {
            EXPECT_TRUE(sent.empty()) << c.blockSamples << " " << c.relocation;
        }
    }
}

TEST(ProcessorAudio, PlayInTheMiddleOfAChordSoundsItAtOnceUntilItsEnd)
{
    // The host stands at beat 2 of a four-beat chord; Play runs the internal transport there
    // at the host's tempo, from the loop start, so the host case is the one that lands mid-chord.
    FollowingRig rig(2.0);
    rig.head.bpm = 60.0; // 48000 samples a beat
    // 384 ticks are four beats, so from beat 2 the first chord has 2 beats, 96000 samples, left.
    rig.load(progressionOf({{48, 52, 55}, {50, 53, 57}}, 384));
    rig.run(48000 * 3, 512);

    const auto ons = noteOnsOf(rig.all);
    ASSERT_GE(ons.size(), 3u);
    // Struck at sample 0 instead of waiting for a chord boundary.
    EXPECT_EQ(notesOf(eventsAt(noteOnsOf(rig.all), 0)), (std::vector<int>{48, 52, 55}));
    // Released just before the chord's end (the next chord's onset, within rounding).
    const auto offs = noteOffsOf(rig.all);
    EXPECT_EQ(notesOf(offs), (std::vector<int>{48, 52, 55}));
    for (const SentEvent& off : offs)
        EXPECT_TRUE(off.sample > 2 * 48000 - 100 && off.sample <= 2 * 48000) << off;
    for (const SentEvent& on : noteOnsOf(rig.all))
        EXPECT_TRUE(on.sample == 0 || std::abs(on.sample - 2 * 48000) <= 1) << on;

    // Play pressed on the processor while the host is stopped runs the internal transport at the
    // host's tempo.
    FollowingRig stopped(0.0);
    stopped.head.isPlaying = false;
    stopped.head.bpm = 60.0;
    stopped.load(progressionOf({{48, 52, 55}, {50, 53, 57}}, 384));
    stopped.processor.togglePlayback();
    // Five beats from beat 0 at 60 bpm; the second chord starts at beat 4, 192000 samples, giving
    // 3 + 3 onsets.
    stopped.run(48000 * 5, 512);
    const auto played = noteOnsOf(stopped.all);
    ASSERT_EQ(played.size(), 6u);
    EXPECT_EQ(notesOf({played.begin() + 3, played.end()}), (std::vector<int>{50, 53, 57}));
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_LE(std::abs(played[i].sample - 4 * 48000), 1) << played[i];
    // The processor still records the host as stopped and takes its tempo from it.
    EXPECT_FALSE(stopped.processor.hostPlaying.load());
    EXPECT_DOUBLE_EQ(stopped.processor.hostBpm.load(), 60.0);
}

TEST(ProcessorAudio, AJumpIntoAnArpeggioRestoresOnlyItsLastBeatAndAQuarter)
{
    // Eighths at full gate: at beat 2.75 only the note struck at 2.5 still sounds.
    FollowingRig rig(2.75);
    rig.set(parameterIds::arpMode, static_cast<float>(ArpMode::Up));
    rig.set(parameterIds::arpRate, static_cast<float>(ArpRate::Eighth));
    rig.set(parameterIds::arpGate, 1.0f);
    rig.load(progressionOf({{48, 52, 55, 59}}, 384));
    // One block at beat 2.75, whose restored notes sound at sample 0.
    const auto sent = rig.block(512);

    std::vector<NoteEvent> rendered;
    rendered.reserve(64);
    // Expected notes come from the renderer itself over beats 0..4, with the processor's sequence
    // and feel: those started in the last 1.25 beat and still sounding at 2.75. With eighths that
    // window holds onsets at 1.5, 2.0 and 2.5, and only 2.5's lasts past 2.75.
    renderEvents(*rig.processor.currentSequence(), rig.processor.currentPlayFeel(), 0.0, 4.0,
                 rendered, 64);
    std::vector<int> expected;
    for (const NoteEvent& event : rendered)
        if (event.startBeat >= 2.75 - 1.25 && event.startBeat < 2.75 && event.endBeat > 2.75)
            expected.push_back(event.note);
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(notesOf(noteOnsOf(eventsAt(sent, 0))), expected);
}

TEST(ProcessorAudio, AStrummedAuditionWhileStoppedSpreadsAndAccentsItsNotes)
{
    struct Case
    {
        float strum;
        std::vector<std::int64_t> onsetOf; // per note, ascending
        std::vector<int> velocityOf;
    };
    // Auditions sound at velocity 96; the first note to sound is raised by up to 8.
    for (const Case& c :
         {Case{0.5f, {0, 1200, 2400}, {100, 96, 96}}, Case{-1.0f, {4800, 2400, 0}, {96, 96, 104}}})
    {
        // Strum 0.5 spaces ascending notes by 1200 samples and raises the lowest by 4. Strum −1
        // reverses the order and doubles the spacing to 2400, and raises the highest, 67, by the
        // full 8.
        ProcessorRig rig;
        rig.set(parameterIds::followHost, 0.0f);
        rig.set(parameterIds::strum, c.strum);
        rig.load(fourChords());
        // One block first, so the audition begins at sample 512.
        rig.block(512);
        // Given unsorted; the case tables are indexed by ascending pitch 60, 64, 67.
        rig.processor.auditionNotes({67, 60, 64});
        rig.run(48000 * 2, 512);

        const auto ons = noteOnsOf(rig.all);
        ASSERT_EQ(ons.size(), 3u);
        const auto offs = noteOffsOf(rig.all);
        ASSERT_EQ(offs.size(), 3u);
        const int notes[] = {60, 64, 67};
        for (std::size_t i = 0; i < 3; ++i)
        {
            const auto on = std::find_if(ons.begin(), ons.end(),
                                         [&](const SentEvent& e) { return e.note == notes[i]; });
            const auto off = std::find_if(offs.begin(), offs.end(),
                                          [&](const SentEvent& e) { return e.note == notes[i]; });
            ASSERT_NE(on, ons.end());
            ASSERT_NE(off, offs.end());
            EXPECT_EQ(on->sample, 512 + c.onsetOf[i]) << c.strum << " note " << notes[i];
            EXPECT_EQ(on->velocity, c.velocityOf[i]) << c.strum << " note " << notes[i];
            // Every audition note lasts 67200 samples, 1.4 s at 48 kHz, whatever its onset.
            EXPECT_EQ(off->sample - on->sample, 67200);
        }
    }
}

TEST(ProcessorAudio, AnAuditionWhilePlayingWaitsForTheStopAndAStopPreviewIsDropped)
{
    ProcessorRig rig;
    rig.set(parameterIds::followHost, 0.0f);
    rig.load(progressionOf({{48}}, 384));
    rig.processor.togglePlayback();
    rig.block(512);
    rig.processor.auditionNotes({72});
    rig.processor.stopPreview();
    rig.run(4096, 512);
    // While the transport plays, the held audition does not sound.
    for (const SentEvent& on : noteOnsOf(rig.all))
        EXPECT_NE(on.note, 72);

    rig.processor.togglePlayback(); // pause
    EXPECT_TRUE(rig.processor.paused.load());
    const auto stoppedAt = rig.samplesDone;
    rig.run(48000 * 2, 512);
    const auto ons = noteOnsOf(rig.all);
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons.back().note, 72);
    // It sounds at the first sample of the first block after the pause.
    EXPECT_EQ(ons.back().sample, stoppedAt);
    // The dropped stop request did not cut the audition short.
    EXPECT_EQ(noteOffsOf(rig.all).back().sample, stoppedAt + 67200);
}

TEST(ProcessorAudio, PreviewsPauseTheTransportAndPlayAtTheirTempo)
{
    ProcessorRig rig;
    rig.set(parameterIds::followHost, 0.0f);
    rig.set(parameterIds::bpm, 60.0f);
    rig.load(fourChords());
    rig.processor.togglePlayback();
    rig.block(512);
    // Events are start beat, end beat, note and velocity.
    rig.processor.playPreview({{0.0, 1.0, 62, 90}, {0.5, 0.75, 66, 80}});
    // Starting a preview turns playing into paused at once, before any block.
    EXPECT_FALSE(rig.processor.playing.load());
    EXPECT_TRUE(rig.processor.paused.load());
    const auto start = rig.samplesDone;
    rig.run(48000 * 2, 512);

    std::vector<SentEvent> preview;
    for (const SentEvent& event : rig.all)
        if (event.note == 62 || event.note == 66)
            preview.push_back(event);
    // At 60 bpm a beat is 48000 samples: 62 spans start to start + 48000, 66 spans beats 0.5 to
    // 0.75, 24000 to 36000.
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(eventsAt(noteOnsOf(preview), start).size(), 1u);
    EXPECT_EQ(eventsAt(noteOnsOf(preview), start + 24000).front().note, 66);
    EXPECT_EQ(eventsAt(noteOffsOf(preview), start + 36000).front().note, 66);
    EXPECT_EQ(eventsAt(noteOffsOf(preview), start + 48000).front().note, 62);

    // Stop silences it at the next block.
    rig.processor.playPreview({{0.0, 8.0, 70, 90}});
    rig.block(512);
    rig.processor.stopPreview();
    const auto stopped = rig.block(512);
    EXPECT_EQ(notesOf(noteOffsOf(stopped)), (std::vector<int>{70}));
    EXPECT_TRUE(stuckNotes(rig.all).empty());
}

TEST(ProcessorAudio, StopRewindsToTheLoopStartAndPlayResumesInPlace)
{
    ProcessorRig rig;
    rig.set(parameterIds::followHost, 0.0f);
    rig.load(fourChords());
    rig.processor.togglePlayback();
    // Three beats in 500-sample blocks at 120 bpm: 72000 samples, 144 blocks.
    rig.run(24000 * 3, 500); // 3 beats
    rig.processor.togglePlayback();
    rig.block(500);
    // The paused block leaves the playhead at 71500 samples' worth, 3 − 500/24000 beat, the start
    // of the last played block.
    EXPECT_NEAR(rig.processor.player.playheadBeat.load(), 3.0 - 500.0 / 24000, 1e-9);
    rig.processor.togglePlayback();
    rig.block(500);
    // Resuming continues from beat 3, where playing stopped.
    EXPECT_NEAR(rig.processor.player.playheadBeat.load(), 3.0, 1e-9);

    // stopPlayback clears both playing and paused at once; the next block rewinds to beat 0 with
    // no current step (−1).
    rig.processor.stopPlayback();
    EXPECT_FALSE(rig.processor.playing.load());
    EXPECT_FALSE(rig.processor.paused.load());
    rig.block(500);
    EXPECT_EQ(rig.processor.player.currentStep.load(), -1);
    EXPECT_DOUBLE_EQ(rig.processor.player.playheadBeat.load(), 0.0);
    EXPECT_TRUE(stuckNotes(rig.all).empty());
}

TEST(ProcessorAudio, MidiChannelTenSendsOnStatus99And89)
{
    ProcessorRig rig;
    rig.set(parameterIds::followHost, 0.0f);
    rig.set(parameterIds::midiChannel, 10.0f);
    rig.load(progressionOf({{60, 64}}, 96));
    rig.processor.togglePlayback();
    rig.run(24000 + 512, 512);
    rig.processor.stopPlayback();
    rig.block(512);
    ASSERT_FALSE(rig.all.empty());
    for (const SentEvent& event : rig.all)
        EXPECT_EQ(event.status, event.isNoteOn() ? 0x99 : 0x89);
}

TEST(ProcessorAudio, NoPlayHeadTurnsHostFollowingOff)
{
    ProcessorRig rig;
    // Without a play head the processor runs its own transport although followHost is 1.
    rig.processor.setPlayHead(nullptr);
    rig.set(parameterIds::followHost, 1.0f);
    rig.load(fourChords());
    rig.processor.togglePlayback();
    const auto sent = rig.block(512);
    EXPECT_EQ(notesOf(noteOnsOf(sent)), (std::vector<int>{48, 55, 64}));

    // A head without a position keeps what the host reported last.
    ProcessorRig quiet;
    quiet.head.isPlaying = true;
    quiet.block(64);
    // This block's head has no position; hostPlaying keeps the true reported by the block before.
    quiet.head.hasPosition = false;
    quiet.block(64);
    EXPECT_TRUE(quiet.processor.hostPlaying.load());
}

TEST(ProcessorAudio, NoNoteHangsAfterStopsRelocationsAndNewProgressions)
{
    FollowingRig rig(0.0);
    rig.set(parameterIds::arpMode, static_cast<float>(ArpMode::UpDown));
    rig.load(fourChords());
    rig.run(30000, 512);
    rig.head.ppq = 5.3;
    rig.run(30000, 512);
    auto other = fourChords();
    other.steps[2].notes.notes = {40, 47, 52, 56, 59};
    rig.load(other);
    rig.run(30000, 333);
    rig.head.isPlaying = false;
    rig.run(2048, 512);
    EXPECT_TRUE(stuckNotes(rig.all).empty());

    ProcessorRig session;
    playTypicalSession(session);
    EXPECT_TRUE(stuckNotes(session.all).empty());
}

TEST(ProcessorAudio, TheBassPatchNeedsBassOnlyPlaying)
{
    struct Case
    {
        float instrument;
        bool bassOnly;
        int patch;
    };
    // Only index 5 falls back to 0 without bassOnly; index 3 with bassOnly stays 3.
    for (const Case& c : {Case{0.0f, false, 0}, Case{3.0f, true, 3}, Case{4.0f, false, 4},
                          Case{5.0f, false, 0}, Case{5.0f, true, 5}})
    {
        ProcessorRig rig;
        rig.set(parameterIds::instrument, c.instrument);
        rig.set(parameterIds::bassOnly, c.bassOnly ? 1.0f : 0.0f);
        rig.block(64);
        EXPECT_EQ(rig.processor.instrumentIndex, c.patch) << c.instrument << " " << c.bassOnly;
    }
}

TEST(ProcessorAudio, TheOutputLevelRampsToSilenceAtMinus48AndToUnityAt0dB)
{
    for (const float decibels : {-48.0f, 0.0f})
    {
        // The instrument alone, rendering the same MIDI: what the processor plays at unity gain.
        int patch = 0;
        juce::Synthesiser synth;
        PreviewSynth::build(synth, &patch);
        synth.setCurrentPlaybackSampleRate(48000.0);
        auto reference = [&](juce::MidiBuffer& midi, juce::AudioBuffer<float>& audio)
        {
            audio.clear();
            synth.renderNextBlock(audio, midi, 0, audio.getNumSamples());
        };

        ProcessorRig rig;
        rig.set(parameterIds::outputLevel, decibels);
        juce::AudioBuffer<float> expected(2, 512);
        juce::MidiBuffer input;
        bool sounded = false;
        for (int i = 0; i < 20; ++i)
        {
            // The host plays a note into the instrument; after the 20 ms ramp (960 samples)
            // the output is the instrument times the level.
            rig.hostMidi.clear();
            input.clear();
            if (i == 0)
                input.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
            // The last argument avoids reallocation, so resizing to the same shape keeps the
            // buffer's storage.
            rig.audio.setSize(2, 512, false, false, true);
            rig.hostMidi.addEvents(input, 0, -1, 0);
            rig.processor.processBlock(rig.audio, rig.hostMidi);
            EXPECT_TRUE(rig.hostMidi.isEmpty()) << "the host's MIDI is not passed through";
            reference(input, expected);
            // Blocks 0 and 1, 1024 samples, cover the 960-sample ramp; from block 2 the level has
            // settled.
            if (i < 2)
                continue;
            for (int channel = 0; channel < 2; ++channel)
                for (int sample = 0; sample < 512; ++sample)
                {
                    // −48 dB counts as silence, so the output must be exactly 0.
                    const float want =
                        decibels < -47.0f ? 0.0f : expected.getSample(channel, sample);
                    ASSERT_FLOAT_EQ(rig.audio.getSample(channel, sample), want);
                    sounded = sounded || want != 0.0f;
                }
        }
        // At 0 dB some sample must be non-zero, so silence cannot pass the comparison.
        EXPECT_EQ(sounded, decibels == 0.0f);
    }
}

// Plays `notes` from the host into the preview instrument at the given patch and output level,
// once the level's ramp has settled, and compares each output sample with what the instrument
// alone renders times the level: up to the limiter's knee they agree bit for bit, above it the
// output is bent towards full scale and never reaches it. Returns how many samples were bent.
int bentSamplesOfHostNotes(int patch, float decibels, const std::vector<int>& notes,
                           juce::uint8 velocity)
{
    int instrumentIndex = patch;
    juce::Synthesiser alone;
    PreviewSynth::build(alone, &instrumentIndex);
    alone.setCurrentPlaybackSampleRate(48000.0);
    // Decibels to linear amplitude, 10^(dB/20): −6 dB is about 0.501, +6 about 1.995.
    const float gain = std::pow(10.0f, decibels * 0.05f);

    ProcessorRig rig;
    rig.set(parameterIds::instrument, static_cast<float>(patch));
    // bassOnly is set only for the bass patch, which would otherwise fall back to patch 0.
    rig.set(parameterIds::bassOnly, patch == static_cast<int>(PreviewInstrument::Bass));
    rig.set(parameterIds::outputLevel, decibels);
    rig.run(2048, 512); // the level's 20 ms ramp

    juce::AudioBuffer<float> expected(2, 512);
    juce::MidiBuffer chord;
    for (const int note : notes)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, velocity), 0);
    int bent = 0;
    for (int block = 0; block < 120; ++block) // 1.28 seconds
    {
        // The chord goes only into the first block, to both the processor and the lone synth.
        const juce::MidiBuffer& midi = block == 0 ? chord : juce::MidiBuffer{};
        rig.audio.setSize(2, 512, false, false, true);
        rig.hostMidi.clear();
        rig.hostMidi.addEvents(midi, 0, -1, 0);
        const auto traffic =
            heapTrafficDuring([&] { rig.processor.processBlock(rig.audio, rig.hostMidi); });
        // Each block must be free of heap traffic on its own.
        EXPECT_EQ(traffic.allocations + traffic.frees, 0u);
        expected.clear();
        alone.renderNextBlock(expected, midi, 0, 512);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
            {
                const float unlimited = expected.getSample(channel, i) * gain;
                const float out = rig.audio.getSample(channel, i);
                // At or under the knee the limiter must pass the sample bit for bit.
                if (std::abs(unlimited) <= softLimit::knee)
                {
                    EXPECT_EQ(out, unlimited) << "block " << block << " sample " << i;
                    continue;
                }
                ++bent;
                // A bent sample stays above the knee, no louder than unlimited, below full scale,
                // with its sign kept.
                EXPECT_GT(std::abs(out), softLimit::knee);
                EXPECT_LE(std::abs(out), std::abs(unlimited));
                EXPECT_LT(std::abs(out), 1.0f);
                EXPECT_EQ(std::signbit(out), std::signbit(unlimited));
            }
    }
    return bent;
}

TEST(ProcessorAudio, SixteenLoudNotesStayBelowFullScaleAtEveryPatchAndLevel)
{
    std::vector<int> sixteen;
    // Notes 36, 39, ... 81, all at velocity 127.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(36 + 3 * i);
    for (int patch = 0; patch < 6; ++patch)
        for (const float decibels : {0.0f, 6.0f})
        {
            SCOPED_TRACE(testing::Message() << "patch " << patch << " at " << decibels << " dB");
            // Every patch must pass the knee at both 0 and +6 dB, so the bent branch is always
            // exercised.
            EXPECT_GT(bentSamplesOfHostNotes(patch, decibels, sixteen, 127), 0);
        }
}

TEST(ProcessorAudio, AQuietChordPassesTheLimiterUnchanged)
{
    // A four-note chord at a moderate velocity stays below -6 dBFS at the default level.
    for (int patch = 0; patch < 6; ++patch)
    {
        SCOPED_TRACE(patch);
        // No bent sample means every output equals the lone synth times 0.501 exactly.
        EXPECT_EQ(bentSamplesOfHostNotes(patch, -6.0f, {48, 52, 55, 59}, 100), 0);
    }
}

TEST(ProcessorAudio, TheFullBuildSendsExactlyThePlayersMidiAndSoundsIt)
{
    ProcessorRig rig;
    bool sounded = false;
    // sounded turns true once any block's audio is not silent.
    const auto events =
        playTypicalSession(rig, [&] { sounded = sounded || !rig.lastBlockSilent(); });
    EXPECT_GT(events.size(), 50u);
    // The processor's MIDI must equal the same session driven on the player alone.
    EXPECT_EQ(events, playTypicalSessionOnPlayer(rig));
    EXPECT_TRUE(sounded);
}

TEST(ProcessorAudio, ProcessBlockNeverTouchesTheHeapInSteadyState)
{
    ProcessorRig rig;
    const HeapTraffic traffic = heapTrafficOfBusySession(rig);
    EXPECT_EQ(traffic.allocations, 0u);
    EXPECT_EQ(traffic.frees, 0u);
}

} // namespace
} // namespace lumvey::test
