#include "plugin/SequencePlayer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace lumvey
{
namespace
{

juce::uint8 channelIndex(int channel)
{
    return static_cast<juce::uint8>(std::clamp(channel, 1, 16) - 1);
}

juce::uint8 midiNote(int note)
{
    return static_cast<juce::uint8>(std::clamp(note, 0, 127));
}

void sendNoteOff(juce::MidiBuffer& out, int sampleOffset, int note, int channel)
{
    // Clamped exactly like the note-on, so a note outside 0..127 is released where it sounds.
    const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0x80 | channelIndex(channel)),
                                  midiNote(note), 0};
    out.addEvent(bytes, 3, sampleOffset);
}

// Room left in a list before it would have to grow: its reserved room, or less when prepare has
// not reserved it yet.
template <typename T>
std::size_t roomOf(const std::vector<T>& list, std::size_t reserved)
{
    return std::min(reserved, list.capacity());
}

std::int64_t samplesFor(double beats, double beatsPerSample)
{
    return static_cast<std::int64_t>(beats / beatsPerSample);
}

} // namespace

std::shared_ptr<const TimedSequence> timedSequenceOf(std::shared_ptr<const Sequence> sequence)
{
    if (sequence == nullptr)
        return nullptr;
    auto timeline = timelineOf(*sequence);
    return std::make_shared<const TimedSequence>(
        TimedSequence{std::move(sequence), std::move(timeline)});
}

// --- Message thread ------------------------------------------------------------------------

void SequencePlayer::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    pendingEvents.reserve(pendingRoom);
    heldNotes.reserve(heldRoom);
    renderScratch.reserve(renderRoom);
    {
        const juce::SpinLock::ScopedLockType lock(uiLock);
        uiHeldNotes.reserve(heldRoom);
    }
    reset();
}

void SequencePlayer::setPendingSequence(std::shared_ptr<const Sequence> sequence)
{
    // The timeline is worked out here, on this thread and before the lock.
    auto timed = timedSequenceOf(std::move(sequence));
    std::shared_ptr<const TimedSequence> released;
    std::shared_ptr<const TimedSequence> retired;
    {
        const juce::SpinLock::ScopedLockType lock(sequenceLock);
        released = std::exchange(pendingSequence, std::move(timed));
        retired = std::move(retiredSequence);
    }
    // Both are dropped here, outside the lock, on this thread.
}

void SequencePlayer::requestAudition(std::vector<int> notes, int velocity)
{
    std::sort(notes.begin(), notes.end());
    {
        const juce::SpinLock::ScopedLockType lock(auditionLock);
        // The old list is released outside the lock, after the swap.
        std::swap(auditionNotes, notes);
        auditionVelocity = velocity;
        auditionRequested.store(true);
    }
}

void SequencePlayer::requestPreview(const std::vector<NoteEvent>& events, double bpm)
{
    const auto count = std::min(events.size(), previewRoom);
    const juce::SpinLock::ScopedLockType lock(previewLock);
    if (previewEvents.capacity() < previewRoom)
        previewEvents.reserve(previewRoom);
    previewEvents.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(count));
    previewBpm = bpm;
    previewRequested.store(true);
}

bool SequencePlayer::copySoundingNotes(std::vector<int>& into)
{
    const juce::SpinLock::ScopedTryLockType lock(uiLock);
    if (!lock.isLocked())
        return false;
    into = uiHeldNotes;
    return true;
}

// --- Audio thread: the block -----------------------------------------------------------------

void SequencePlayer::playBlock(juce::MidiBuffer& out, const TransportState& state, int numSamples)
{
    numSamples = std::max(numSamples, 0);

    // Notes are released on the channel they were struck on: when the channel changes while
    // notes sound, they end here rather than hang on the old channel, and playback picks up on
    // the new channel as after a jump.
    const bool channelChanged =
        !heldNotes.empty() && channelIndex(heldChannel) != channelIndex(state.midiChannel);
    if (channelChanged)
        flushHeldNotes(out, 0, heldChannel);

    // Adopt the newest snapshot. The replaced one is parked for the message thread to release,
    // and a busy lock keeps the current snapshot for this block.
    bool sequenceChanged = false;
    {
        const juce::SpinLock::ScopedTryLockType lock(sequenceLock);
        if (lock.isLocked() && pendingSequence != activeSequence)
        {
            // Nothing is parked here: every hand-over and every reset collects the parked
            // snapshot, and only a hand-over or a reset makes the pending snapshot differ from
            // the active one.
            jassert(retiredSequence == nullptr);
            retiredSequence = std::exchange(activeSequence, pendingSequence);
            sequenceChanged = true;
        }
    }

    const bool playingNow = state.followHost ? state.hostPlaying : state.playing;

    if (activeSequence == nullptr || activeSequence->sequence->steps.empty())
    {
        // Requests wait until there is something to play.
        flushHeldNotes(out, 0, state.midiChannel);
        samplePosition += numSamples;
        currentStep.store(-1);
        wasPlaying = false;
        publishHeldNotes();
        return;
    }

    // activeSequence changes only at the top of a block, on this thread.
    const TimedSequence& timed = *activeSequence;
    if (playingNow)
        playMoving(out, timed, state, numSamples, sequenceChanged || channelChanged);
    else
        playStopped(out, timed.timeline, state, numSamples);
}

void SequencePlayer::playMoving(juce::MidiBuffer& out, const TimedSequence& timed,
                                const TransportState& state, int numSamples, bool mustRestart)
{
    const SequenceTimeline& timeline = timed.timeline;
    const double beatsPerSample = 1.0 / ((60.0 / std::max(state.bpm, 20.0)) * sampleRate);
    const double blockBeats = numSamples * beatsPerSample;

    // A stop request made while playing is dropped.
    stopRequested.store(false);

    const double total = timeline.totalBeats;
    const double loopStart = timeline.loopStartBeat;
    const double loopEnd = timeline.loopEndBeat;
    const double loopLength = std::max(loopEnd - loopStart, 0.25);
    const bool looping = state.loopEnabled && loopEnd > loopStart;
    // A floor modulo, so positions before the loop start wrap into the loop too.
    const auto wrap = [&](double beat)
    {
        return loopStart + (beat - loopStart) -
               std::floor((beat - loopStart) / loopLength) * loopLength;
    };

    double pos = 0.0;
    if (state.followHost)
    {
        pos = looping ? wrap(state.hostBeat) : state.hostBeat;
    }
    else
    {
        const bool restart = !wasPlaying && !looping && positionBeat >= total;
        const bool rewind = rewindRequested.exchange(false);
        if (rewind || restart)
            positionBeat = loopStart;
        pos = positionBeat;
        positionBeat = pos + blockBeats;
        if (looping)
        {
            pos = wrap(pos);
            positionBeat = wrap(positionBeat);
        }
    }

    if (!looping && pos >= total)
    {
        // Past the end: silent until the transport is started again.
        if (!heldNotes.empty())
            flushHeldNotes(out, 0, state.midiChannel);
        drainPending(out, numSamples, numSamples, state);
        samplePosition += numSamples;
        currentStep.store(-1);
        wasPlaying = true;
        expectedBeat = pos + blockBeats;
        publishHeldNotes();
        return;
    }

    const bool continuous = !mustRestart && wasPlaying &&
                            std::abs(pos - expectedBeat) <= std::max(0.5 * blockBeats, 0.02);
    std::optional<double> catchUpFrom;
    if (!continuous)
    {
        flushHeldNotes(out, 0, state.midiChannel);
        if (const int anchor = lastStepStartingBy(timeline, pos); anchor >= 0)
        {
            double from = timeline.starts[static_cast<std::size_t>(anchor)];
            // With an arpeggio only its last notes are worth restoring.
            if (state.playFeel.arpMode != ArpMode::Off)
                from = std::max(pos - 1.25, from);
            if (looping)
                from = std::max(loopStart, from);
            catchUpFrom = from;
        }
    }

    const double windowEnd = pos + blockBeats;
    double expected = windowEnd;
    if (looping && windowEnd > loopEnd)
    {
        const auto seam =
            static_cast<int>(std::clamp(samplesFor(loopEnd - pos, beatsPerSample), std::int64_t{0},
                                        static_cast<std::int64_t>(numSamples)));
        playWindow(out, timed, state, pos, loopEnd, 0, numSamples, beatsPerSample, loopEnd,
                   catchUpFrom);
        drainPending(out, seam, numSamples, state);
        flushHeldNotes(out, std::max(0, std::min(seam, numSamples - 1)), state.midiChannel);
        const double overrun = windowEnd - loopEnd;
        playWindow(out, timed, state, loopStart, loopStart + overrun, seam, numSamples,
                   beatsPerSample, loopEnd, std::nullopt);
        expected = wrap(loopStart + overrun);
    }
    else
    {
        playWindow(out, timed, state, pos, windowEnd, 0, numSamples, beatsPerSample,
                   looping ? loopEnd : std::numeric_limits<double>::max(), catchUpFrom);
        if (looping && windowEnd >= loopEnd)
            expected = loopStart;
    }

    expectedBeat = expected;
    wasPlaying = true;
    drainPending(out, numSamples, numSamples, state);
    samplePosition += numSamples;
    currentStep.store(stepAtBeat(timeline, pos));
    playheadBeat.store(pos);
    publishHeldNotes();
}

void SequencePlayer::playStopped(juce::MidiBuffer& out, const SequenceTimeline& timeline,
                                 const TransportState& state, int numSamples)
{
    if (wasPlaying)
    {
        flushHeldNotes(out, 0, state.midiChannel);
        currentStep.store(-1);
    }
    if (rewindRequested.exchange(false))
    {
        positionBeat = expectedBeat = timeline.loopStartBeat;
        currentStep.store(-1);
        playheadBeat.store(positionBeat);
    }
    wasPlaying = false;

    if (auditionRequested.exchange(false))
    {
        flushHeldNotes(out, 0, state.midiChannel);
        scheduleAudition(state);
    }
    if (stopRequested.exchange(false))
        flushHeldNotes(out, 0, state.midiChannel);
    if (previewRequested.load())
        schedulePreview(out, state);

    drainPending(out, numSamples, numSamples, state);
    samplePosition += numSamples;
    publishHeldNotes();
}

void SequencePlayer::scheduleAudition(const TransportState& state)
{
    // Scheduled straight from the waiting list while holding its lock, so nothing is copied;
    // when the message thread holds the lock right now, the audition is dropped.
    const juce::SpinLock::ScopedTryLockType lock(auditionLock);
    if (!lock.isLocked())
        return;

    const auto count = static_cast<int>(auditionNotes.size());
    const float strum = state.playFeel.strum;
    const float spread = std::abs(strum);
    const auto noteLength = static_cast<std::int64_t>(sampleRate * auditionMilliseconds / 1000.0);
    for (int i = 0; i < count; ++i)
    {
        if (!hasRoomForPending(2))
            break;
        // A negative strum plays from the top note down.
        const int order = strum < 0.0f ? count - 1 - i : i;
        // The spread reaches 0.1 s at full strum.
        const double delay =
            (count == 1 || strum == 0.0f) ? 0.0 : order / double(count - 1) * spread * 0.2 * 0.5;
        // The first note to sound is accented by up to 8.
        const int accent = order == 0 ? static_cast<int>(std::lroundf(spread * 8.0f)) : 0;
        const int velocity = std::clamp(auditionVelocity + accent, 1, 127);
        const std::int64_t on = samplePosition + static_cast<std::int64_t>(delay * sampleRate);
        const int note = auditionNotes[static_cast<std::size_t>(i)];
        pendingEvents.push_back({on, note, velocity, true});
        pendingEvents.push_back({on + noteLength, note, 0, false});
    }
}

void SequencePlayer::schedulePreview(juce::MidiBuffer& out, const TransportState& state)
{
    // A busy lock leaves the request waiting for the next block.
    const juce::SpinLock::ScopedTryLockType lock(previewLock);
    if (!lock.isLocked())
        return;
    previewRequested.store(false);
    flushHeldNotes(out, 0, state.midiChannel);

    const double samplesPerBeat = 60.0 / std::max(previewBpm, 20.0) * sampleRate;
    for (const NoteEvent& event : previewEvents)
    {
        if (!hasRoomForPending(2))
            break;
        const std::int64_t on =
            samplePosition + static_cast<std::int64_t>(event.startBeat * samplesPerBeat);
        const std::int64_t off = std::max(
            samplePosition + static_cast<std::int64_t>(event.endBeat * samplesPerBeat), on + 1);
        pendingEvents.push_back({on, event.note, event.velocity, true});
        pendingEvents.push_back({off, event.note, 0, false});
    }
}

void SequencePlayer::publishHeldNotes()
{
    const juce::SpinLock::ScopedTryLockType lock(uiLock);
    if (!lock.isLocked())
        return;
    const auto count = std::min(heldNotes.size(), uiHeldNotes.capacity());
    uiHeldNotes.assign(heldNotes.begin(), heldNotes.begin() + static_cast<std::ptrdiff_t>(count));
}

// --- Audio thread: the operations ------------------------------------------------------------

void SequencePlayer::reset()
{
    samplePosition = 0;
    rewindRequested.store(true);
    positionBeat = expectedBeat = 0.0;
    wasPlaying = false;
    pendingEvents.clear();
    heldNotes.clear();
    renderScratch.clear();
    // Runs while no block is processed, so the snapshots may be released here.
    activeSequence.reset();
    std::shared_ptr<const TimedSequence> parked;
    {
        const juce::SpinLock::ScopedLockType lock(sequenceLock);
        parked = std::move(retiredSequence);
    }
    currentStep.store(-1);
    playheadBeat.store(0.0);
}

bool SequencePlayer::hasRoomForPending(std::size_t extra) const
{
    return pendingEvents.size() + extra <= roomOf(pendingEvents, pendingRoom);
}

void SequencePlayer::addNoteOn(juce::MidiBuffer& out, int sampleOffset, int note, int velocity,
                               const TransportState& state)
{
    const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0x90 | channelIndex(state.midiChannel)),
                                  midiNote(note),
                                  static_cast<juce::uint8>(std::clamp(velocity, 1, 127))};
    out.addEvent(bytes, 3, sampleOffset);
    heldChannel = state.midiChannel;
    if (heldNotes.size() < roomOf(heldNotes, heldRoom))
        heldNotes.push_back(bytes[1]);
}

void SequencePlayer::sendNoteOn(juce::MidiBuffer& out, int sampleOffset, int note, int velocity,
                                int numSamples, const TransportState& state)
{
    // Note-offs due at or before this note-on go out first: when a chord change keeps a common
    // tone, the old note's release must reach the instrument before the new note starts, or the
    // new note would be cut at once.
    drainPending(out, sampleOffset + 1, numSamples, state);
    addNoteOn(out, sampleOffset, note, velocity, state);
}

void SequencePlayer::drainPending(juce::MidiBuffer& out, int uptoSample, int numSamples,
                                  const TransportState& state)
{
    if (pendingEvents.empty())
        return;
    const int limit = std::clamp(uptoSample, 0, std::max(numSamples, 0));
    const std::int64_t due = samplePosition + limit;
    const std::int64_t last = std::max(numSamples - 1, 0);

    // The due events move to the tail and go out in time order, a note-off before a note-on of
    // the same sample, lower notes first. Handled in list order instead, the note-off of a short
    // audition or preview note could come before its own note-on and leave the note recorded as
    // sounding. Both algorithms work in place, so nothing is allocated.
    const auto firstDue =
        std::partition(pendingEvents.begin(), pendingEvents.end(),
                       [due](const PendingEvent& e) { return e.sampleTime >= due; });
    std::sort(firstDue, pendingEvents.end(),
              [](const PendingEvent& a, const PendingEvent& b) {
                  return std::tie(a.sampleTime, a.noteOn, a.note) <
                         std::tie(b.sampleTime, b.noteOn, b.note);
              });

    for (auto event = firstDue; event != pendingEvents.end(); ++event)
    {
        // An overdue event goes out at the block's start.
        const auto offset =
            static_cast<int>(std::clamp(event->sampleTime - samplePosition, std::int64_t{0}, last));
        if (event->noteOn)
        {
            addNoteOn(out, offset, event->note, event->velocity, state);
        }
        else
        {
            sendNoteOff(out, offset, event->note, state.midiChannel);
            const auto held = std::find(heldNotes.begin(), heldNotes.end(), midiNote(event->note));
            if (held != heldNotes.end())
                heldNotes.erase(held);
        }
    }
    pendingEvents.erase(firstDue, pendingEvents.end());
}

void SequencePlayer::playWindow(juce::MidiBuffer& out, const TimedSequence& timed,
                                const TransportState& state, double fromBeat, double toBeat,
                                int startSample, int numSamples, double beatsPerSample,
                                double limitBeat, std::optional<double> catchUpFrom)
{
    const Sequence& sequence = *timed.sequence;
    const int lastSample = std::max(numSamples, 1) - 1;
    const std::size_t renderLimit = roomOf(renderScratch, renderRoom);

    if (catchUpFrom && fromBeat > *catchUpFrom)
    {
        renderScratch.clear();
        renderEvents(sequence, timed.timeline, state.playFeel, *catchUpFrom, fromBeat,
                     renderScratch, renderLimit);
        const int sample = std::clamp(startSample, 0, lastSample);
        for (const NoteEvent& event : renderScratch)
        {
            const double end = std::min(limitBeat, event.endBeat);
            if (!(end > fromBeat) || !hasRoomForPending(1))
                continue;
            sendNoteOn(out, sample, event.note, event.velocity, numSamples, state);
            const std::int64_t length =
                std::max<std::int64_t>(1, samplesFor(end - fromBeat, beatsPerSample));
            pendingEvents.push_back({samplePosition + sample + length, event.note, 0, false});
        }
    }

    renderScratch.clear();
    renderEvents(sequence, timed.timeline, state.playFeel, fromBeat, toBeat, renderScratch,
                 renderLimit);
    for (const NoteEvent& event : renderScratch)
    {
        const double length = std::min(limitBeat, event.endBeat) - event.startBeat;
        if (length <= 0.0 || !hasRoomForPending(1))
            continue;
        const auto offset = static_cast<int>(std::clamp<std::int64_t>(
            startSample + samplesFor(event.startBeat - fromBeat, beatsPerSample), 0, lastSample));
        sendNoteOn(out, offset, event.note, event.velocity, numSamples, state);
        const std::int64_t samples = std::max<std::int64_t>(1, samplesFor(length, beatsPerSample));
        pendingEvents.push_back({samplePosition + offset + samples, event.note, 0, false});
    }
}

void SequencePlayer::flushHeldNotes(juce::MidiBuffer& out, int sampleOffset, int channel)
{
    for (const int note : heldNotes)
        sendNoteOff(out, sampleOffset, note, channel);
    heldNotes.clear();
    pendingEvents.clear();
}

} // namespace lumvey
