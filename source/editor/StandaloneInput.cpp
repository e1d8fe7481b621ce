// The framework's stand-alone window comes first: its members share names with the editor palette.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/PluginEditor.h"

// The stand-alone application's audio input as the beatbox tray sees it, through the window's device manager.
StandaloneInputPort makeStandaloneInputPort (TolvaneAudioProcessorEditor& editor)
{
    // The port's functions may be called after the editor is gone; this pointer then turns null
    // and they answer as if there were no window.
    juce::Component::SafePointer<TolvaneAudioProcessorEditor> safeEditor (&editor);
    StandaloneInputPort port;

    port.isStandaloneApp = []
    { return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone; };

    port.readInput = [safeEditor]
    {
        StandaloneInputPort::Input input;
        auto* window = safeEditor != nullptr ? safeEditor->findStandaloneWindow() : nullptr;
        if (window == nullptr)
            return input;

        input.managerAvailable = true;
        // With a manager but no current device, managerAvailable stays true and deviceOpen false,
        // so a caller can tell this from a missing window.
        if (auto* device = window->getDeviceManager().getCurrentAudioDevice())
        {
            input.deviceOpen = true;
            input.channelNames = device->getInputChannelNames();
            input.activeChannels = device->getActiveInputChannels();
        }
        return input;
    };

    port.enableInputChannels = [safeEditor] (const juce::BigInteger& channels)
    {
        auto* window = safeEditor != nullptr ? safeEditor->findStandaloneWindow() : nullptr;
        if (window == nullptr)
            return juce::String ("Standalone audio device manager is unavailable.");

        auto& manager = window->getDeviceManager();
        // Starting from the current setup keeps the output device, sample rate and buffer size;
        // only the input channels change.
        auto setup = manager.getAudioDeviceSetup();
        setup.inputChannels = channels;
        // While the default-channels flag is set, the manager uses its defaults in place of the
        // channels given above.
        setup.useDefaultInputChannels = false;
        // The second argument marks the setup as the user's choice, which the manager needs in
        // order to include it in its saved state.
        const auto error = manager.setAudioDeviceSetup (setup, true);
        // Only a setup that was accepted is saved, so a failed one does not come back at the next
        // start.
        if (error.isEmpty())
            if (auto* holder = window->getPluginHolder())
                holder->saveAudioDeviceState();
        return error;
    };
    return port;
}
