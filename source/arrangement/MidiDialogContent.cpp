/*
 * Builds the MIDI dialog and ties its controls to the processor, which holds the routing; the
 * controls only show it and write changes back. Targets are numbered with the lanes from 0 to 7
 * and the bass at 8, and the same index picks a label, a note box and the processor's note. A
 * change of note goes from the box to the processor and is then reported from what the processor
 * holds. refreshCustomRoutingState reads everything back and must run whenever the map may have
 * changed, while refreshStatus takes the messages of the controls and the tile.
 */
#include "arrangement/ExportDialogParts.h"
#include "arrangement/ExportDialogs.h"

#include "editor/EditorDrawing.h"
#include "views/EditorPalette.h"
#include "views/InkContrast.h"

using namespace tolvane::palette;
using namespace tolvane::exportdialog;

namespace
{
    constexpr int bassTarget = 8;
    const juce::Colour rumbleLabelColour { 0xff4ade80 };

    bool isBassTarget (int target) noexcept { return target == bassTarget; }

    // What the routing captions stand on: the card's translucent fill over the dialog's backdrop.
    const juce::Colour dialogCardColour = backgroundColour.overlaidWith (dockFillColour);

    juce::Colour targetCaptionColour (int target)
    {
        // The bass is tested first because its index lies past the lanes' 0 to 7 and must not
        // reach the descriptors.
        return isBassTarget (target) ? rumbleLabelColour
                                     : TolvaneAudioProcessor::getLaneDescriptors()[(size_t) target].colour.brighter (0.15f);
    }

    // The two cards: MIDI out, folder and the custom map above; the MIDI export below.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> midiDialogCards (juce::Rectangle<int> bounds)
    {
        // At 700 by 720 the body is 660 by 576: the upper card takes 318, the gap 12 and the lower
        // card the remaining 246. Both resized and paint call this, so the controls stay on their
        // cards.
        auto body = bounds.reduced (20, 72);
        auto top = body.removeFromTop (318);
        body.removeFromTop (12);
        return { top, body };
    }
}

MidiDialogContent::MidiDialogContent (TolvaneAudioProcessor& owner) : processor (owner)
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &midiOutputToggle, &midiMapBox, &midiChannelBox, &setFolderButton, &openFolderButton, &folderLabel,
             &customMapLabel, &customHintLabel, &exportMidiButton, &midiTile, &statusLabel, &closeButton })
        addAndMakeVisible (child);
    for (auto& label : targetLabels)
        addAndMakeVisible (label);
    for (auto& box : targetNoteBoxes)
        addAndMakeVisible (box);

    // This calls resized at once, before the texts and note lists are filled in, so the layout
    // must not depend on them.
    setSize (700, 720);

    const auto status = [this] (const juce::String& text) { refreshStatus (text); };
    // Whether the note grid can be used depends on the chosen map, so its refresh is handed over
    // with the map controls.
    setUpMidiOutputControls (processor, midiOutputToggle, midiMapBox, midiChannelBox, status,
                             [this] { refreshCustomRoutingState(); });

    setUpFolderAndCloseButtons (*this, setFolderButton, openFolderButton, closeButton, folderChooser, processor, desktop,
                                [this] { refreshFolderLabel(); }, status);
    exportMidiButton.setButtonText ("EXPORT MIDI");
    exportMidiButton.onClick = [this] { exportMidi(); };
    styleDialogButtons ({ &setFolderButton, &openFolderButton, &exportMidiButton, &closeButton }, { &exportMidiButton });

    styleDialogLabel (folderLabel, dimTextColour, juce::Font (11.0f));
    styleDialogLabel (statusLabel, dimTextColour, juce::Font (11.0f));
    styleDialogLabel (customMapLabel, textColour, juce::Font (12.0f, juce::Font::bold));
    customMapLabel.setText ("Custom Machine Map", juce::dontSendNotification);
    styleDialogLabel (customHintLabel, dimTextColour, juce::Font (11.0f));

    const auto noteItems = buildMidiNoteChoices();
    for (int i = 0; i < numTargets; ++i)
    {
        const bool isBass = isBassTarget (i);
        const auto name = customMidiTargetName (i);
        auto& label = targetLabels[(size_t) i];
        label.setText (name, juce::dontSendNotification);
        // This colour is provisional: refreshCustomRoutingState, called at the end of the setup,
        // replaces it with one fitted to the card and the active map.
        styleDialogLabel (label, targetCaptionColour (i), juce::Font (11.0f, juce::Font::bold));

        auto& box = targetNoteBoxes[(size_t) i];
        // Item ids start at 1 because a ComboBox keeps 0 for no selection. An id is therefore the
        // note plus one: note 36 has id 37, and the handler below subtracts the one again.
        box.addItemList (noteItems, 1);
        box.setTooltip ("Choose the outgoing MIDI note for " + name + " when the Custom map is active.");
        box.setSelectedId (processor.getCustomMidiOutputNote (i, isBass) + 1, juce::dontSendNotification);
        // The index and the bass flag are copied, as the loop variables are gone when this runs.
        // The box can be held by reference because it is an element of a member array, not a
        // local.
        box.onChange = [this, i, isBass, &box]
        {
            processor.setCustomMidiOutputNote (i, box.getSelectedId() - 1, isBass);
            // The note is read back from the processor, so the message names what is stored rather
            // than what was asked for.
            refreshStatus (customMidiTargetName (i) + " routed to "
                           + midiNoteWithOctaveLabel (processor.getCustomMidiOutputNote (i, isBass)) + ".");
        };
    }

    midiTile.setAccent (midiTileAccent);
    midiTile.onStatusMessage = status;

    refreshFolderLabel();
    refreshCustomRoutingState();

    // With neither files nor a reveal target the tile reads "Render first" and ignores drags and
    // clicks.
    midiTile.setContent ("Arrangement MIDI",
                         "Export MIDI first, then drag this tile into your DAW or click it to reveal the file.", {}, {});
    refreshStatus ("Enable hardware MIDI out, choose a preset or custom note map, then export arrangement MIDI.");
}

MidiDialogContent::~MidiDialogContent() = default;

void MidiDialogContent::setDesktopServices (ExportDesktopServices services)
{
    desktop = std::move (services);
    // The tile keeps services of its own, so it has to be given the new ones too. They come from
    // the member because the parameter has just been moved from.
    midiTile.setDesktopServices (desktop);
}

void MidiDialogContent::refreshFolderLabel()
{
    showExportFolder (processor, folderLabel);
}

void MidiDialogContent::refreshStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void MidiDialogContent::exportMidi()
{
    exportMidiToTile (processor, midiTile, [this] (const juce::String& text) { refreshStatus (text); });
}

void MidiDialogContent::refreshCustomRoutingState()
{
    // The processor's map alone decides the state here, so this can be called at any time and as
    // often as needed.
    const bool custom = processor.getMidiOutputMap() == TolvaneAudioProcessor::MidiOutputMap::Custom;
    customHintLabel.setText (custom ? "Route each Meridune lane to the exact MIDI note your external machine expects."
                                    : "Choose Custom above to unlock per-lane MIDI routing for external hardware.",
                             juce::dontSendNotification);

    // Inert targets dim, but their captions still read: the dimming is in the caption's colour (a disabled label
    // draws at half its colour's alpha), not in the label's alpha.
    const float alpha = custom ? 1.0f : 0.45f;
    for (int i = 0; i < numTargets; ++i)
    {
        auto& label = targetLabels[(size_t) i];
        auto& box = targetNoteBoxes[(size_t) i];
        const auto accent = targetCaptionColour (i);
        // Colour and enabled state belong together: the dimmed colour is worked out for a label
        // that is then disabled and draws at half alpha. Changing one without the other would
        // alter how readable the caption is.
        label.setColour (juce::Label::textColourId,
                         custom ? tolvane::ink::legibleInk (accent, dialogCardColour)
                                : tolvane::ink::legibleInk (accent.withAlpha (alpha), dialogCardColour, tolvane::ink::legibleRatio, 0.5f));
        label.setEnabled (custom);
        box.setEnabled (custom);
        box.setAlpha (alpha);
        // Selecting silently keeps the refresh from running onChange, which would write the note
        // back and overwrite the status line.
        box.setSelectedId (processor.getCustomMidiOutputNote (i, isBassTarget (i)) + 1, juce::dontSendNotification);
    }
}

juce::StringArray MidiDialogContent::buildMidiNoteChoices()
{
    juce::StringArray items;
    // The position in the list must equal the note number, since the boxes derive their ids from
    // it.
    for (int note = 0; note < 128; ++note)
        items.add (midiNoteWithOctaveLabel (note) + " (" + juce::String (note) + ")");
    return items;
}

juce::String MidiDialogContent::customMidiTargetName (int target)
{
    if (isBassTarget (target))
        return "RUMBLE";
    // An index out of range is clamped to a lane, so -3 gives the name of lane 0 and 12 that of
    // lane 7.
    return TolvaneAudioProcessor::getLaneDescriptors()[(size_t) juce::jlimit (0, 7, target)].name;
}

//============================================================================== layout and painting
void MidiDialogContent::resized()
{
    auto [topCard, lowerCard] = midiDialogCards (getLocalBounds());

    // The inside of the upper card is 632 by 294, and the rows and gaps below add up to 292. A
    // taller row needs a taller card in midiDialogCards.
    auto inner = topCard.reduced (14, 12);
    inner.removeFromTop (14 + 8);
    placeFromLeft (inner.removeFromTop (30), { { &midiOutputToggle, 136, 10 }, { &midiMapBox, 128, 10 },
                                               { &midiChannelBox, 80, 10 }, { &setFolderButton, 84, 8 },
                                               { &openFolderButton, 96, 0 } });

    inner.removeFromTop (8);
    folderLabel.setBounds (inner.removeFromTop (20));
    inner.removeFromTop (10);
    customMapLabel.setBounds (inner.removeFromTop (16));
    customHintLabel.setBounds (inner.removeFromTop (18));
    inner.removeFromTop (10);

    const auto grid = inner.removeFromTop (158);
    // Three columns with two gaps of 10 make cells of 204 in a width of 632. Target 4 sits in
    // column 1 of row 1, at 214 across and 56 down; target 8 starts 112 down and ends at 158, the
    // full height of the grid.
    const int cellWidth = (grid.getWidth() - 20) / 3;
    for (int i = 0; i < numTargets; ++i)
    {
        auto cell = juce::Rectangle<int> (grid.getX() + (i % 3) * (cellWidth + 10), grid.getY() + (i / 3) * 56, cellWidth, 46);
        targetLabels[(size_t) i].setBounds (cell.removeFromTop (14));
        cell.removeFromTop (4);
        targetNoteBoxes[(size_t) i].setBounds (cell.removeFromTop (26));
    }

    auto lower = lowerCard.reduced (14, 12);
    lower.removeFromTop (14 + 8);
    exportMidiButton.setBounds (lower.removeFromTop (34).removeFromLeft (132));
    lower.removeFromTop (10);
    midiTile.setBounds (lower.removeFromTop (104));
    lower.removeFromTop (10);
    auto bottom = lower.removeFromBottom (28);
    // The status line leaves 86 at the right: 80 for the close button and a gap of 6. The lower
    // limit keeps its width from going negative in a very narrow dialog.
    statusLabel.setBounds (bottom.removeFromLeft (juce::jmax (0, bottom.getWidth() - 86)));
    closeButton.setBounds (bottom.removeFromRight (80));
}

void MidiDialogContent::paint (juce::Graphics& g)
{
    paintDialogFrame (g, getLocalBounds(), 1251, "MIDI ROUTING & EXPORT",
                      "Open the same MIDI controls in plugin and standalone: hardware out, preset maps, custom routing, "
                      "and MIDI export.");
    const auto [topCard, lowerCard] = midiDialogCards (getLocalBounds());
    paintDialogCard (g, topCard, 1252, { 16, 12 }, "HARDWARE MIDI OUT");
    paintDialogCard (g, lowerCard, 1253, { 16, 12 }, "ARRANGEMENT MIDI");
}
