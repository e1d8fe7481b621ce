#include "editor/PluginEditor.h"

#include "beatbox/BeatboxStatus.h"

#include "views/EditorViews.h"

// The refresh steps of the beatbox tray: the automatic transcription of a finished take, the capture state
// with the tray's reveal, the input meter, the stand-alone input check and the metronome flash, then the
// tray's controls, captions and tooltips.

namespace
{
    juce::String beatboxStatusCaption (int captureState, bool standaloneApp, bool inputReady)
    {
        switch (captureState)
        {
            case 1: return "One-bar count-in";
            case 2: return "Recording live input";
            case 3: return "Capture ready";
            case 4: return "Capture failed";
            default: break;
        }
        return standaloneApp && ! inputReady ? "Enable standalone input" : "One-bar count-in before record";
    }
}

// A finished take is transcribed once, inside an undo transaction: one step when it writes the pattern, none
// (and the redo history kept) when it fails. While a groove generation is pending the request stays raised:
// the generation's result would overwrite the transcribed pattern, so it waits for the first tick after that
// result.
void TolvaneAudioProcessorEditor::refreshBeatboxTranscription (RefreshTick& t)
{
    t.generationPending = audioProcessor.isGrooveGenerationPending();
    if (t.generationPending || ! audioProcessor.consumeBeatboxAutoGenerateRequest())
        return;

    asUndoTransaction ([this] { return audioProcessor.transcribeBeatboxCaptureToPattern(); });
    t.generationPending = audioProcessor.isGrooveGenerationPending();
}

void TolvaneAudioProcessorEditor::refreshBeatboxCapture (RefreshTick& t)
{
    t.captureState = audioProcessor.getBeatboxCaptureState();
    t.capturing = t.captureState == 1 || t.captureState == 2;
    t.captureReady = t.captureState == 3;

    const float target = beatboxTrayOpen || t.capturing ? 1.0f : 0.0f;
    t.trayRevealBefore = beatboxTrayReveal;
    beatboxTrayReveal += (target - beatboxTrayReveal) * 0.32f;
    if (std::abs (target - beatboxTrayReveal) < 0.01f)
        beatboxTrayReveal = target;

    t.statusText = audioProcessor.getBeatboxCaptureStatusText();
    const auto pulseSerial = audioProcessor.getBeatboxMetronomePulseSerial();
    const int countIn = audioProcessor.getBeatboxCountInBeatsRemaining();
    const auto input = audioProcessor.getInputMeterState();
    t.inputPeak = input.peak;
    t.inputRms = input.rms;
    inputPeakLevel += (t.inputPeak - inputPeakLevel) * 0.28f;
    inputRmsLevel += (t.inputRms - inputRmsLevel) * 0.24f;

    refreshStandaloneInput (t);

    if (pulseSerial != lastMetronomePulseSerial)
    {
        lastMetronomePulseSerial = pulseSerial;
        metronomeFlash = 1.0f;
    }
    countInBeatsShown = countIn;
    metronomeFlash *= t.capturing ? 0.8f : 0.72f;
    if (metronomeFlash < 0.02f)
        metronomeFlash = 0.0f;
}

// In the stand-alone application a device without an active input channel gets one switched on when the
// tray opens or a capture starts. A device that refuses the setup, or takes it and still has no active input,
// is tried once per opening: again only after the tray closed or at the next capture start.
void TolvaneAudioProcessorEditor::refreshStandaloneInput (RefreshTick& t)
{
    t.standaloneApp = standaloneInput.isStandaloneApp != nullptr && standaloneInput.isStandaloneApp();
    t.inputReady = true;
    t.inputMessage = {};

    const bool wanted = beatboxTrayOpen || t.capturing;
    if (! wanted || (t.capturing && ! standaloneInputCaptureSeen))
        standaloneInputEnableTried = false;
    standaloneInputCaptureSeen = t.capturing;

    if (! t.standaloneApp)
        return;

    const auto input = standaloneInput.readInput != nullptr ? standaloneInput.readInput() : StandaloneInputPort::Input {};
    if (! input.managerAvailable)
    {
        t.inputReady = false;
        t.inputMessage = "Standalone audio device manager is unavailable.";
        return;
    }
    if (! input.deviceOpen)
    {
        t.inputReady = false;
        t.inputMessage = "No standalone input device is open.";
        return;
    }

    t.inputReady = ! input.channelNames.isEmpty() && ! input.activeChannels.isZero();

    if (! t.inputReady && wanted && ! standaloneInputEnableTried)
    {
        standaloneInputEnableTried = true;
        auto channels = input.activeChannels;
        if (! input.defaultChannels.isZero() && ! channels.isZero())
            channels = input.defaultChannels;
        if (channels.isZero() && ! input.channelNames.isEmpty())
            channels.setBit (0);

        if (! channels.isZero() && standaloneInput.enableInputChannels != nullptr
            && standaloneInput.enableInputChannels (channels).isEmpty())
        {
            t.inputReady = true;
            t.inputMessage = "Standalone mic input auto-enabled.";
        }
    }

    if (! t.inputReady)
        t.inputMessage = input.channelNames.isEmpty() ? "No standalone input device is available."
                                                      : "No standalone input channel is active. Enable channel 1 or the mic pair.";
}

// The Beatbox Record button breathes with the clock and swells with the input; the tray's controls follow the
// capture state.
void TolvaneAudioProcessorEditor::refreshBeatboxTrayControls (const RefreshTick& t)
{
    const float pulse = 0.5f + 0.5f * std::sin ((float) (t.nowSeconds * 1.35));
    const float peak = inputMeterPosition (juce::jmax (inputPeakLevel, t.inputPeak));
    const float rms = inputMeterPosition (juce::jmax (inputRmsLevel, t.inputRms));
    const float level = juce::jlimit (0.0f, 1.0f, peak * 0.48f + rms * 0.92f);

    const float scale = 1.0f + pulse * 0.024f + std::pow (level, 0.82f) * 0.11f;
    const auto centre = beatboxRecordButton.getBounds().toFloat().getCentre();
    beatboxRecordButton.setTransform (juce::AffineTransform::scale (scale, scale, centre.x, centre.y));
    beatboxRecordButton.setAlpha (juce::jlimit (0.86f, 1.0f, 0.88f + pulse * 0.08f + level * 0.14f + (t.capturing ? 0.04f : 0.0f)));

    beatboxCaptureButton.setEnabled (true);
    beatboxBarsBox.setEnabled (! t.capturing);
    beatboxImportButton.setEnabled (! t.capturing);
    beatboxInputButton.setEnabled (t.standaloneApp && ! t.capturing);

    const bool shown = beatboxTrayReveal > 0.02f || t.capturing;
    for (juce::Component* control : { (juce::Component*) &beatboxCaptureButton, (juce::Component*) &beatboxInputButton,
                                      (juce::Component*) &beatboxBarsBox, (juce::Component*) &beatboxImportButton,
                                      (juce::Component*) &beatboxStatusLabel })
    {
        control->setAlpha (beatboxTrayReveal);
        control->setVisible (shown && (control != &beatboxInputButton || t.standaloneApp));
    }
}

void TolvaneAudioProcessorEditor::refreshBeatboxTrayTexts (const RefreshTick& t)
{
    beatboxCaptureButton.setButtonText (t.capturing ? "STOP" : t.captureReady ? "RE-RECORD" : "RECORD");
    beatboxInputButton.setButtonText ("INPUT");
    beatboxImportButton.setButtonText (t.captureReady ? "REPLACE" : "IMPORT");
    // An import that refused its file, or cut it, says so in full.
    beatboxStatusLabel.setText (tolvane::BeatboxStatus::isImportNotice (t.statusText)
                                    ? t.statusText
                                    : beatboxStatusCaption (t.captureState, t.standaloneApp, t.inputReady),
                                juce::dontSendNotification);

    juce::String statusTooltip;
    if (t.statusText.isNotEmpty())
        statusTooltip << t.statusText << " ";
    if (t.standaloneApp && t.inputMessage.isNotEmpty())
        statusTooltip << t.inputMessage << " ";
    beatboxStatusLabel.setTooltip (statusTooltip + "Recording starts after a fixed one-bar count-in.");

    beatboxRecordButton.setToggleState (beatboxTrayOpen || t.capturing, juce::dontSendNotification);
    beatboxRecordButton.setTooltip (t.capturing       ? "Beatbox capture is running. Use Record to stop it."
                                    : beatboxTrayOpen ? "Hide beatbox capture controls."
                                                      : "Open beatbox capture controls.");

    beatboxCaptureButton.setTooltip (
        t.capturing                          ? "Stop beatbox capture."
        : t.standaloneApp && ! t.inputReady  ? "No standalone input channel is active. Click INPUT and enable the microphone channel."
        : audioProcessor.hasBeatboxInputBus() ? "Record a beatbox pattern from the plugin input or standalone microphone."
                                              : "This host has no active plugin input bus. Use Import instead.");

    if (! t.standaloneApp)
    {
        beatboxInputButton.setTooltip ("Standalone microphone input selection is only available in the standalone app.");
    }
    else
    {
        const auto device = getStandaloneInputDeviceName();
        if (t.inputMessage.isNotEmpty())
            beatboxInputButton.setTooltip (t.inputMessage + " Current standalone input: " + (device.isNotEmpty() ? device : "None")
                                           + ". Click to choose the microphone input.");
        else if (device.isNotEmpty())
            beatboxInputButton.setTooltip ("Current standalone input: " + device + ". Click to choose a microphone input.");
        else
            beatboxInputButton.setTooltip ("Choose the standalone microphone input used for live capture.");
    }

    if (t.capturing && standaloneSettingsPanel != nullptr && standaloneSettingsPanel->isVisible())
        setStandaloneSettingsVisible (false);

    if (std::abs (beatboxTrayReveal - t.trayRevealBefore) > 0.001f)
        relayout();
}
