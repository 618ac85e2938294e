#pragma once

#include "plugin/AllocationCounter.h"
#include "plugin/PlayerRig.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterValues.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace lumvey::test
{

// A host's play head as a script: what it reports is set field by field, and a playing head
// moves on by each block's length at its tempo.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(isPlaying);
        if (ppq)
            info.setPpqPosition(*ppq);
        if (bpm)
            info.setBpm(*bpm);
        return info;
    }

    void advance(int numSamples, double sampleRate)
    {
        if (isPlaying && ppq)
            *ppq += numSamples * bpm.value_or(120.0) / 60.0 / sampleRate;
    }

    bool hasPosition = true;
    bool isPlaying = false;
    std::optional<double> ppq = 0.0;
    std::optional<double> bpm = 120.0;
};

// A prepared processor driven block by block as a host drives it, with a scripted play head,
// recording every MIDI event it sends (at absolute samples) and the audio of the last block.
class ProcessorRig
{
public:
    explicit ProcessorRig(double rate = 48000.0, int maximumBlock = 512) : sampleRate(rate)
    {
        processor.setPlayHead(&head);
        processor.prepareToPlay(rate, maximumBlock);
        set("bpm", 120.0f);
        hostMidi.ensureSize(1 << 16);
        audio.setSize(2, 1 << 15);
    }

    ~ProcessorRig()
    {
        processor.setPlayHead(nullptr);
        processor.releaseResources();
    }

    void set(const char* id, float plainValue)
    {
        setPlainValue(processor.parameters, id, plainValue);
    }

    void load(Sequence sequence) { processor.setSequence(std::move(sequence), false); }

    // Processes one block and returns its events, in the order the buffer holds them.
    std::vector<SentEvent> block(int numSamples)
    {
        audio.setSize(2, numSamples, false, false, true);
        hostMidi.clear();
        processor.processBlock(audio, hostMidi);
        std::vector<SentEvent> sent;
        for (const auto metadata : hostMidi)
        {
            const juce::uint8* bytes = metadata.data;
            sent.push_back({samplesDone + metadata.samplePosition, bytes[0], bytes[1],
                            metadata.numBytes > 2 ? bytes[2] : 0});
        }
        all.insert(all.end(), sent.begin(), sent.end());
        samplesDone += numSamples;
        head.advance(numSamples, sampleRate);
        return sent;
    }

    void run(std::int64_t samples, int numSamples)
    {
        for (std::int64_t done = 0; done < samples; done += numSamples)
            block(numSamples);
    }

    // True when every channel of the last block is silent.
    bool lastBlockSilent() const
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int sample = 0; sample < audio.getNumSamples(); ++sample)
                if (audio.getSample(channel, sample) != 0.0f)
                    return false;
        return true;
    }

    TemporaryHome home; // before the processor, which reads its settings from HOME
    LumveyProcessor processor;
    ScriptedPlayHead head;
    double sampleRate;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer hostMidi;
    std::vector<SentEvent> all;
    std::int64_t samplesDone = 0;
};

inline bool operator==(const SentEvent& a, const SentEvent& b)
{
    return a.sample == b.sample && a.status == b.status && a.note == b.note &&
           a.velocity == b.velocity;
}

inline std::ostream& operator<<(std::ostream& out, const SentEvent& event)
{
    return out << "{" << event.sample << " " << std::hex << event.status << std::dec << " "
               << event.note << " " << event.velocity << "}";
}

// Notes struck and not yet released at the end of events: empty when nothing hangs.
inline std::map<int, int> stuckNotes(const std::vector<SentEvent>& events)
{
    std::map<int, int> sounding;
    for (const SentEvent& event : events)
    {
        const int key = ((event.status & 0x0F) << 8) | event.note;
        if (event.isNoteOn())
            ++sounding[key];
        else if (event.isNoteOff() && sounding[key] > 0)
            --sounding[key];
    }
    for (auto it = sounding.begin(); it != sounding.end();)
        it = it->second == 0 ? sounding.erase(it) : std::next(it);
    return sounding;
}

// Four two-beat chords: steps 2 and 3 cover beats 4..8.
inline Sequence fourChords()
{
    return progressionOf({{48, 55, 64}, {53, 57, 60}, {55, 59, 62}, {57, 60, 64}}, 192);
}

// A session on the internal transport touching every path of the audio callback: playing, a new
// progression mid-play, a pause, an audition and a preview while stopped, the loop, a stop.
// `Driver` plays it: on the processor (ProcessorDriver) or on a bare player (PlayerDriver), so
// both builds' MIDI can be compared with what the player alone makes of it.
template <typename Driver>
void typicalSession(Driver& driver)
{
    driver.load(fourChords());
    driver.setPlaying(true);
    driver.run(48000 * 3, 512);
    auto other = fourChords();
    other.steps[1].notes.notes = {50, 53, 57, 62};
    other.loopStart = 1;
    driver.load(other);
    driver.run(48000 * 2, 480);
    driver.setPlaying(false);
    driver.run(4800, 256);
    driver.audition({60, 64, 67, 71});
    driver.run(48000 * 2, 512);
    driver.preview({{0.0, 1.0, 62, 90}, {0.5, 1.5, 66, 80}});
    driver.run(48000, 64);
    driver.stopPreview();
    driver.run(4800, 512);
    driver.setPlaying(true);
    driver.run(48000 * 10, 512); // loops
    driver.stop();
    driver.run(48000 * 2, 512);
}

// Plays the session on the processor's internal transport, with a strum, calling afterBlock
// after every block. Returns the MIDI sent.
template <typename AfterBlock>
std::vector<SentEvent> playTypicalSession(ProcessorRig& rig, AfterBlock afterBlock)
{
    struct ProcessorDriver
    {
        ProcessorRig& rig;
        AfterBlock& afterBlock;
        void load(Sequence sequence) { rig.load(std::move(sequence)); }
        void setPlaying(bool on)
        {
            if (rig.processor.playing.load() != on)
                rig.processor.togglePlayback();
        }
        void audition(std::vector<int> notes) { rig.processor.auditionNotes(std::move(notes)); }
        void preview(const std::vector<NoteEvent>& events) { rig.processor.playPreview(events); }
        void stopPreview() { rig.processor.stopPreview(); }
        void stop() { rig.processor.stopPlayback(); }
        void run(std::int64_t samples, int numSamples)
        {
            for (std::int64_t done = 0; done < samples; done += numSamples)
            {
                rig.block(numSamples);
                afterBlock();
            }
        }
    };
    rig.set("followHost", 0.0f);
    rig.set("strum", 0.4f);
    ProcessorDriver driver{rig, afterBlock};
    typicalSession(driver);
    return rig.all;
}

inline std::vector<SentEvent> playTypicalSession(ProcessorRig& rig)
{
    return playTypicalSession(rig, [] {});
}

// The same session on a bare player, fed the transport the processor's parameters describe.
inline std::vector<SentEvent> playTypicalSessionOnPlayer(const ProcessorRig& like)
{
    struct PlayerDriver
    {
        explicit PlayerDriver(double sampleRate) : rig(sampleRate) {}
        PlayerRig rig;
        void load(Sequence sequence) { rig.load(std::move(sequence)); }
        void setPlaying(bool on) { rig.state.playing = on; }
        void audition(std::vector<int> notes) { rig.player.requestAudition(std::move(notes), 96); }
        void preview(const std::vector<NoteEvent>& events)
        {
            rig.player.requestPreview(events, rig.state.bpm);
        }
        void stopPreview() { rig.player.requestStop(); }
        void stop()
        {
            rig.state.playing = false;
            rig.player.requestRewind();
        }
        void run(std::int64_t samples, int numSamples) { rig.run(samples, numSamples); }
    };
    const auto& parameters = like.processor.parameters;
    auto plain = [&](const char* id)
    {
        return parameters.getRawParameterValue(id)->load();
    };
    PlayerDriver driver(like.sampleRate);
    driver.rig.state.followHost = false;
    driver.rig.state.loopEnabled = plain("loopEnabled") > 0.5f;
    driver.rig.state.playFeel = like.processor.currentPlayFeel();
    driver.rig.state.midiChannel = static_cast<int>(plain("midiChannel"));
    driver.rig.state.bpm = plain("bpm");
    typicalSession(driver);
    return driver.rig.all;
}

// Heap traffic inside processBlock over thousands of blocks of a busy session: new progressions
// while playing, auditions and previews while stopped, loop seams, the host playing, relocating
// and stopping, block sizes changing. The first blocks, which only warm the host's buffer, are
// not counted.
inline HeapTraffic heapTrafficOfBusySession(ProcessorRig& rig)
{
    rig.set("followHost", 1.0f);
    rig.set("arpMode", 1.0f);
    rig.set("arpRate", 5.0f);
    rig.set("strum", -0.6f);
    rig.load(fourChords());
    rig.run(4096, 512);

    HeapTraffic total;
    const int sizes[] = {64, 512, 480, 128, 1024, 37};
    for (int i = 0; i < 3000; ++i)
    {
        const int phase = i % 300;
        if (phase == 0)
        {
            auto next = fourChords();
            next.steps[static_cast<std::size_t>(i / 300 % 4)].notes.notes.push_back(72 + i % 7);
            next.loopStart = i % 600 == 0 ? 2 : 0;
            rig.load(std::move(next));
        }
        rig.head.isPlaying = phase < 200;
        if (phase == 50 || phase == 120)
            rig.head.ppq = 7.9 - (phase == 120 ? 3.3 : 0.0); // relocations, one near the seam
        if (phase == 210)
            rig.processor.auditionNotes({60, 64, 67, 71, 74});
        if (phase == 240)
            rig.processor.playPreview(
                {{0.0, 0.5, 62, 90}, {0.25, 1.0, 66, 80}, {0.5, 2.0, 69, 70}});
        if (phase == 260)
            rig.processor.stopPreview();
        if (phase == 280)
            rig.processor.togglePlayback(); // the internal transport while the host stands still
        if (phase == 295)
            rig.processor.stopPlayback();

        const int numSamples = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        rig.audio.setSize(2, numSamples, false, false, true);
        rig.hostMidi.clear();
        const HeapTraffic traffic =
            heapTrafficDuring([&] { rig.processor.processBlock(rig.audio, rig.hostMidi); });
        total.allocations += traffic.allocations;
        total.frees += traffic.frees;
        rig.head.advance(numSamples, rig.sampleRate);
    }
    return total;
}

} // namespace lumvey::test
