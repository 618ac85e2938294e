// The processor's real-time side: preparing for and running the audio callback, and the transport
// operations the editor uses to start, stop and preview.

#include "plugin/BuildVariant.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SoftLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumvey
{
namespace
{

// The most events the player can write into one block: a flush of every held note at the block
// start, at a jump and at a loop seam, a note-on for every event of up to three rendered windows,
// and every pending event falling due.
constexpr std::size_t maxEventsPerBlock =
    3 * SequencePlayer::heldRoom + 3 * SequencePlayer::renderRoom + SequencePlayer::pendingRoom;
// A MIDI buffer stores each event as its sample position, its size and its bytes.
constexpr std::size_t bytesPerNoteEvent = sizeof(std::int32_t) + sizeof(std::uint16_t) + 3;
constexpr std::size_t generatedMidiRoom = maxEventsPerBlock * bytesPerNoteEvent;
// The instrument also plays what arrives from a MIDI input: room for as much again.
constexpr std::size_t combinedMidiRoom = 2 * generatedMidiRoom;

constexpr double rampSeconds = 0.02;
constexpr float maximumOutputGain = 2.0f;
constexpr float silenceBelowDecibels = -48.0f;

// The plain value of a parameter; a lookup by ID that takes no lock and allocates nothing.
float plainValue(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    const auto* value = parameters.getRawParameterValue(id);
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

bool nearlyEqual(float a, float b)
{
    return std::abs(a - b) <= 1.0e-6f * std::max(1.0f, std::abs(a));
}

} // namespace

// --- Preparing ---------------------------------------------------------------------------------

void LumveyProcessor::prepareToPlay(double sampleRate, int)
{
    // Takes 44100 for a rate of 0 or less, reserves the player's lists and rewinds it.
    player.prepare(sampleRate);

    if (!isMidiOnlyBuild())
    {
        previewSynth.setCurrentPlaybackSampleRate(sampleRate);
        outputGain.reset(static_cast<int>(std::floor(std::max(sampleRate, 0.0) * rampSeconds)));
        outputGain.setCurrentAndTargetValue(outputGain.getTargetValue());
    }

    midiScratch.ensureSize(generatedMidiRoom);
    combinedMidi.ensureSize(combinedMidiRoom);
}

void LumveyProcessor::releaseResources()
{
    player.reset();
    if (!isMidiOnlyBuild())
        previewSynth.allNotesOff(0, false);
}

bool LumveyProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

// --- The audio callback --------------------------------------------------------------------------

void LumveyProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    const auto transport = transportForBlock();
    midiScratch.clear();
    player.playBlock(midiScratch, transport, numSamples);

    if (!isMidiOnlyBuild())
    {
        renderPreviewInstrument(buffer, midi, numSamples);
        // Many loud notes, or the level above 0 dB, would reach past full scale.
        softLimit::apply(buffer, numSamples);
    }

    // The host receives exactly the generated events; what it sent in is dropped with the
    // scratch buffer's next clear. Swapping keeps both buffers' room.
    midi.swapWith(midiScratch);
}

TransportState LumveyProcessor::transportForBlock()
{
    TransportState state;
    state.followHost = plainValue(parameters, parameterIds::followHost) > 0.5f;
    state.playing = playing.load();
    state.loopEnabled = plainValue(parameters, parameterIds::loopEnabled) > 0.5f;
    state.playFeel = currentPlayFeel();
    state.midiChannel = static_cast<int>(plainValue(parameters, parameterIds::midiChannel));
    state.bpm = plainValue(parameters, parameterIds::bpm);

    if (auto* head = getPlayHead(); head == nullptr)
    {
        state.followHost = false;
    }
    else if (const auto position = head->getPosition())
    {
        state.hostPlaying = position->getIsPlaying();
        hostPlaying.store(state.hostPlaying);
        if (const auto ppq = position->getPpqPosition())
            state.hostBeat = *ppq;
        if (const auto tempo = position->getBpm(); tempo && *tempo > 20.0)
        {
            hostBpm.store(*tempo);
            if (state.followHost)
                state.bpm = *tempo;
        }
    }

    // Play pressed while the host stands still runs the internal transport, at the host's tempo
    // when it reported one.
    if (state.followHost && !state.hostPlaying && state.playing)
        state.followHost = false;

    return state;
}

void LumveyProcessor::renderPreviewInstrument(juce::AudioBuffer<float>& buffer,
                                              const juce::MidiBuffer& hostMidi, int numSamples)
{
    // Notes played on a MIDI input sound on the instrument too.
    combinedMidi.clear();
    combinedMidi.addEvents(hostMidi, 0, -1, 0);
    combinedMidi.addEvents(midiScratch, 0, numSamples, 0);

    const float decibels = plainValue(parameters, parameterIds::outputLevel);
    const float gain = decibels > silenceBelowDecibels
                           ? std::min(std::pow(10.0f, decibels * 0.05f), maximumOutputGain)
                           : 0.0f;
    if (!nearlyEqual(gain, outputGain.getTargetValue()))
        outputGain.setTargetValue(gain);

    // The patch is read by each voice when its note starts. The last choice, the bass, is only
    // offered with bass-only playing; otherwise it falls back to the first patch.
    const int choice = juce::roundToInt(plainValue(parameters, parameterIds::instrument));
    const bool bassOnly = plainValue(parameters, parameterIds::bassOnly) > 0.5f;
    instrumentIndex = choice < 5 ? std::clamp(choice, 0, 5) : (bassOnly ? 5 : 0);

    previewSynth.renderNextBlock(buffer, combinedMidi, 0, numSamples);

    const int channels = buffer.getNumChannels();
    if (!outputGain.isSmoothing())
    {
        buffer.applyGain(0, numSamples, outputGain.getTargetValue());
        return;
    }
    if (channels == 0)
    {
        outputGain.skip(numSamples);
        return;
    }
    for (int sample = 0; sample < numSamples; ++sample)
    {
        const float sampleGain = outputGain.getNextValue();
        for (int channel = 0; channel < channels; ++channel)
            buffer.getWritePointer(channel)[sample] *= sampleGain;
    }
}

// --- Transport operations (message thread) -------------------------------------------------------

void LumveyProcessor::togglePlayback()
{
    const bool wasPlaying = playing.load();
    paused.store(wasPlaying);
    playing.store(!wasPlaying);
}

void LumveyProcessor::stopPlayback()
{
    playing.store(false);
    paused.store(false);
    player.requestRewind();
}

void LumveyProcessor::playPreview(const std::vector<NoteEvent>& events)
{
    // The internal transport halts where it is, so the phrase can sound on a stopped transport.
    if (playing.exchange(false))
        paused.store(true);
    const bool followHost = plainValue(parameters, parameterIds::followHost) > 0.5f;
    player.requestPreview(events,
                          followHost ? hostBpm.load() : plainValue(parameters, parameterIds::bpm));
}

void LumveyProcessor::stopPreview()
{
    player.requestStop();
}

} // namespace lumvey
