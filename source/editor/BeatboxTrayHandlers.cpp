/*
 * Sets up the beatbox tray's controls and turns their clicks into requests to the processor. The
 * planet button flips beatboxTrayOpen and triggers a new layout, and the capture button starts or
 * stops a take according to the processor's capture state. The bars box supplies the take length
 * both when it changes and when a take starts. Importing goes through an asynchronous file chooser
 * held by the editor, whose callback has to cope with the editor having closed in the meantime.
 */
#include "editor/PluginEditor.h"
#include "editor/InWindowChoosers.h"
#include "views/MeriduneImages.h"

using namespace tolvane::palette;

// The beatbox tray: the planet button that opens it, RECORD, the capture length and the import of an audio
// file. The capture itself runs on the audio thread; these handlers only ask for it.

namespace
{
    // Item 3 stands for four bars, so the id cannot serve as the length. Any other id, including
    // the 0 that a ComboBox reports without a selection, falls back to one bar.
    int beatboxBarsForItemId (int itemId) noexcept
    {
        return itemId == 3 ? 4 : itemId == 2 ? 2 : 1;
    }

    // State 1 is the count-in and state 2 the recording itself. Both count as running, so a click
    // during the count-in stops the take as well.
    bool captureRuns (int captureState) noexcept
    {
        return captureState == 1 || captureState == 2;
    }
}

// The copy owns its pixels: the process-wide planet is never dimmed, however many editors open.
juce::Image imageWithOpacity (const juce::Image& image, float opacity)
{
    if (! image.isValid())
        return {};

    // convertedToFormat hands back the same shared pixels when the image is already ARGB, so
    // createCopy has to come first. ARGB is needed because the alpha scaling below works on an
    // alpha channel.
    auto copy = image.createCopy().convertedToFormat (juce::Image::ARGB);
    copy.multiplyAllAlphas (juce::jlimit (0.0f, 1.0f, opacity));
    return copy;
}

// An invalid image gives a null pointer, which the caller passes on to the button as an absent
// image.
std::unique_ptr<juce::Drawable> makeDrawableFromImage (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}

void TolvaneAudioProcessorEditor::configureBeatboxTrayHandlers()
{
    const auto& planet = getMeridunePlanetImage();
    const auto normal = makeDrawableFromImage (imageWithOpacity (planet, 0.78f));
    const auto over = makeDrawableFromImage (imageWithOpacity (planet, 0.88f));
    const auto down = makeDrawableFromImage (imageWithOpacity (planet, 1.0f));
    const auto normalOn = makeDrawableFromImage (imageWithOpacity (planet, 1.0f));
    const auto overOn = makeDrawableFromImage (imageWithOpacity (planet, 1.0f));
    const auto downOn = makeDrawableFromImage (imageWithOpacity (planet, 0.92f));
    // DrawableButton makes its own copies of the drawables, so the local pointers may go out of
    // scope when this method returns.
    beatboxRecordButton.setImages (normal.get(), over.get(), down.get(), nullptr, normalOn.get(), overOn.get(), downOn.get(), nullptr);
    beatboxRecordButton.setEdgeIndent (0);
    // The on-images show the open tray; no plate is drawn behind the planet.
    beatboxRecordButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // The toggle state mirrors the tray and the capture and is written by the refresh; a click
    // that toggled it as well could disagree with them until the next tick.
    beatboxRecordButton.setClickingTogglesState (false);
    beatboxRecordButton.setTooltip ("Record a beatbox pattern from the plugin input or standalone microphone.");

    beatboxBarsBox.setTooltip ("Beatbox capture length. Recording starts after a one-bar count-in.");
    beatboxStatusLabel.setJustificationType (juce::Justification::centredLeft);
    beatboxStatusLabel.setColour (juce::Label::textColourId, dimTextColour);
    beatboxStatusLabel.setFont (TolvaneLookAndFeel::makeDisplayFont (10.2f, juce::Font::plain, 0.02f));
    beatboxStatusLabel.setText ("Beatbox capture idle.", juce::dontSendNotification);
    beatboxStatusLabel.setTooltip ("Mic capture status. Recording starts after a fixed one-bar count-in.");

    // While a capture runs the tray stays open.
    beatboxRecordButton.onClick = [this]
    {
        if (captureRuns (audioProcessor.getBeatboxCaptureState()))
            return;
        beatboxTrayOpen = ! beatboxTrayOpen;
        resized();
        repaint();
    };

    beatboxCaptureButton.onClick = [this]
    {
        // One button serves both purposes, so the state is read at click time: a running take is
        // stopped and nothing new is started.
        if (captureRuns (audioProcessor.getBeatboxCaptureState()))
        {
            audioProcessor.stopBeatboxCapture();
            return;
        }
        beatboxTrayOpen = true;
        audioProcessor.startBeatboxCapture (beatboxBarsForItemId (beatboxBarsBox.getSelectedId()), 1);
    };

    beatboxBarsBox.onChange = [this]
    {
        audioProcessor.setBeatboxCaptureBars (beatboxBarsForItemId (beatboxBarsBox.getSelectedId()));
    };

    beatboxImportButton.onClick = [this] { openBeatboxImportChooser(); };
}

// The chooser is released by a message posted from its callback, never inside the callback itself.
void TolvaneAudioProcessorEditor::openBeatboxImportChooser()
{
    // The member keeps the chooser alive while the dialog is open, since launching returns at
    // once. The native dialog is turned off and the editor is given as parent, so the browser
    // opens as a JUCE component.
    beatboxImportChooser = std::make_unique<juce::FileChooser> ("Import Beatbox Audio",
                                                                juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                                "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg", false, false, this);

    // The dialog can outlive the editor, so the callback holds a SafePointer, which turns null
    // when the editor is deleted.
    auto chosen = [safeThis = juce::Component::SafePointer<TolvaneAudioProcessorEditor> (this)] (const juce::File& file)
    {
        if (safeThis == nullptr)
            return;

        // A cancelled dialog yields an empty File, which fails this test, so nothing is imported
        // but the chooser is still released.
        if (file.existsAsFile())
            safeThis->audioProcessor.importBeatboxAudioFile (file);

        // Resetting the chooser here directly would destroy the object whose callback is still
        // running. The pointer is tested again inside the message because the editor may close
        // before it is delivered.
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->beatboxImportChooser.reset();
        });
    };

    // A launcher set on the editor replaces the standard launch and receives the same callback, so
    // both routes share the import and the release.
    if (beatboxImportChooserLauncher != nullptr)
        beatboxImportChooserLauncher (*beatboxImportChooser, std::move (chosen));
    else
        beatboxImportChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                           [chosen] (const juce::FileChooser& chooser) { chosen (chooser.getResult()); });
    editorchoosers::raiseInWindowChoosers (*this, true);
}
