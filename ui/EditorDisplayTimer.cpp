#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "ui/PluginEditor.h"

// The editor's display timer: what the views show of the running player. It is the only reader
// of the playhead, the current step and the sounding notes; it reads atomics, only try-locks the
// sounding-note list, and repaints only what changed.

namespace lumvey
{
namespace
{

float parameterValue(const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return parameters.getRawParameterValue(id)->load();
}

} // namespace

void LumveyEditor::timerCallback()
{
    settleFocusOnce();

    const bool viewPlaying = processor.playing.load() || processor.hostPlaying.load();

    const juce::String playText = processor.playing.load() ? "Pause" : "Play";
    if (transportBar.playButton.getButtonText() != playText)
    {
        transportBar.playButton.setButtonText(playText);
        transportBar.playButton.repaint();
    }

    const bool follow = parameterValue(processor.parameters, parameterIds::followHost) > 0.5f;
    const double hostTempo = processor.hostBpm.load();
    auto& tempoSlider = transportBar.tempoSlider;
    transportBar.tempoLabel.setText(follow ? "HOST TEMPO" : "TEMPO", juce::dontSendNotification);
    if (follow != transportBar.hostTempoShown)
    {
        transportBar.hostTempoShown = follow;
        tempoSlider.setEnabled(!follow);
        const double tempo =
            follow ? hostTempo : parameterValue(transportBar.state, parameterIds::bpm);
        tempoSlider.setValue(tempo, juce::dontSendNotification);
    }
    else if (follow)
    {
        tempoSlider.setValue(hostTempo, juce::dontSendNotification);
    }

    // The timeline repaints itself only while playing, so when playing stops it needs one more
    // frame from here, or the playhead and the sounding step stay on screen after Stop.
    sequenceView.playheadStep = processor.player.currentStep.load();
    sequenceView.playheadBeat = processor.player.playheadBeat.load();
    const bool stoppedPlaying = sequenceView.isPlaying && !viewPlaying;
    sequenceView.isPlaying = viewPlaying;
    const bool paused = processor.paused.load();
    const bool pauseChanged = paused != sequenceView.isPaused;
    sequenceView.isPaused = paused;
    if (stoppedPlaying || pauseChanged)
        sequenceView.repaint();

    const auto feel = processor.currentPlayFeel();
    if (const bool arpOn = feel.arpMode != ArpMode::Off; arpOn != chordEditor.arpActive)
    {
        chordEditor.arpActive = arpOn;
        if (chordEditor.isVisible())
            chordEditor.refresh(false);
    }

    // The explorer refuses previews while the host plays the progression it follows.
    const bool hostPlays = follow && processor.hostPlaying.load();
    if (hostPlays != chordEditor.explorer.hostPlaying)
    {
        chordEditor.explorer.hostPlaying = hostPlays;
        chordEditor.explorer.refreshControls();
    }

    if (feel.bassOnly != sequenceView.bassOnlyMode)
    {
        sequenceView.bassOnlyMode = feel.bassOnly;
        sequenceView.repaint();
    }
    followBassOnly(feel.bassOnly);

    // When the audio thread is publishing, the previous copy stays, so the keyboard never blanks.
    processor.player.copySoundingNotes(soundingNotes);
    if (soundingNotes != keyboardPanel.soundingNotes)
    {
        keyboardPanel.soundingNotes = soundingNotes;
        keyboardPanel.repaint();
    }
}

} // namespace lumvey
