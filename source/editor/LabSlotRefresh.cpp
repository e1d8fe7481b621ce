/*
 * Keeps the LAB slot controls in step with the effect each slot holds and builds the text for the
 * hovered card. updateLabSlotControls reads the slot's boxes, buttons and knobs and derives from
 * them the colours, captions, tooltips, the glyph queue and the portal image. isLabSlotActive
 * decides both the dimming and the bypass note, so card and text agree. The refresh has to run
 * after a control has its new value, as it uses what the controls hold at that moment.
 */
#include "editor/PluginEditor.h"

#include "editor/LabPagePainting.h"
#include "editor/LabSlotTexts.h"
#include "editor/WindowLayout.h"
#include "views/ControlImageCache.h"
#include "views/LabPortals.h"

using namespace tolvane::palette;

// The LAB slot controls follow their effect: colours from its palette, a dimmed look while the slot is
// silent, knob captions and tooltips named for the effect; on LAB the card's portal image, made ahead of the
// paint that shows it; and the footer summary of the hovered card.

bool TolvaneAudioProcessorEditor::isLabSlotActive (int slot) const
{
    if (slot < 0 || slot >= tolvane::numLabSlots)
        return false;
    const auto s = (size_t) slot;
    // Three conditions: Lab on, slot switched on, effect not Off. A box with nothing selected has
    // id 0, which counts as Off.
    return audioProcessor.isLabEnabled() && labSlotEnableButtons[s].getToggleState()
           && labEffectFromChoiceId (labSlotEffectBoxes[s].getSelectedId()) != TolvaneAudioProcessor::LabEffectType::Off;
}

// Restyles one slot from its current selections. The slot indexes the arrays unchecked, unlike in
// isLabSlotActive, so callers must pass 0 to numLabSlots - 1.
void TolvaneAudioProcessorEditor::updateLabSlotControls (int slot)
{
    const auto s = (size_t) slot;
    const auto slotEffect = labEffectFromChoiceId (labSlotEffectBoxes[s].getSelectedId());
    const auto palette = labEffectPaletteForType (slotEffect);
    const bool active = isLabSlotActive (slot);
    // k dims an inactive slot: a box outline of 0.34 * k + 0.10 has alpha 0.44 when active and
    // about 0.29 when not. The added constant is the part of the outline that dimming does not
    // touch.
    const float k = active ? 1.0f : 0.56f;

    labSlotTitleLabels[s].setColour (juce::Label::textColourId,
                                     active ? palette.highlight.withAlpha (0.96f) : textColour.withAlpha (0.78f));

    if (auto* lock = labSlotLockButtons[s].get())
    {
        const bool locked = lock->getToggleState();
        const auto normal = locked ? palette.primary.interpolatedWith (palette.highlight, 0.26f).withAlpha (0.92f)
                                   : palette.deep.interpolatedWith (coolButtonColour, 0.42f).withAlpha (0.42f);
        const auto over = locked ? palette.highlight.withAlpha (0.98f) : palette.secondary.withAlpha (0.56f);
        const auto down = locked ? palette.highlight.brighter (0.18f).withAlpha (0.98f) : palette.highlight.withAlpha (0.98f);
        // The same colours go to both button states, because locked has already picked between the
        // two looks.
        lock->setColours (normal, over, down);
        lock->setOnColours (normal, over, down);
        lock->setOutline (palette.highlight.withAlpha (locked ? 0.92f : 0.36f), locked ? 1.35f : 1.0f);
        lock->setTooltip (locked ? "This LAB slot is locked. Dice Chain will keep its effect, target, and knob settings."
                                 : "Lock this LAB slot so Dice Chain will not replace its settings.");
    }

    auto& onButton = labSlotEnableButtons[s];
    onButton.setColour (juce::TextButton::buttonColourId, coolButtonColour.interpolatedWith (palette.deep, 0.52f));
    onButton.setColour (juce::TextButton::buttonOnColourId, palette.primary.interpolatedWith (palette.highlight, 0.38f));
    onButton.setColour (juce::TextButton::textColourOffId, textColour.withAlpha (0.92f));
    onButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff07101b));

    for (auto* box : { &labSlotEffectBoxes[s], &labSlotTargetBoxes[s], &labSlotRoutingBoxes[s], &labSlotShapeSourceBoxes[s] })
    {
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xb0000000));
        box->setColour (juce::ComboBox::outlineColourId, palette.secondary.withAlpha (0.34f * k + 0.10f));
        box->setColour (juce::ComboBox::textColourId, textColour.withAlpha (0.96f));
        box->setColour (juce::ComboBox::arrowColourId, palette.highlight.withAlpha (0.82f * k + 0.10f));
    }

    const auto spec = labControlSpecForEffect (slotEffect);
    const std::array<std::pair<juce::Slider*, const char*>, 3> knobs { { { &labSlotAmountKnobs[s], spec.primaryTooltip },
                                                                         { &labSlotMotionKnobs[s], spec.secondaryTooltip },
                                                                         { &labSlotMixKnobs[s], spec.mixTooltip } } };
    for (auto [knob, tooltip] : knobs)
    {
        knob->setColour (juce::Slider::rotarySliderFillColourId,
                         palette.primary.interpolatedWith (palette.highlight, 0.30f).withAlpha (0.95f * k));
        knob->setColour (juce::Slider::rotarySliderOutlineColourId,
                         palette.secondary.interpolatedWith (palette.highlight, 0.18f).withAlpha (0.38f * k + 0.12f));
        knob->setColour (juce::Slider::thumbColourId, palette.highlight.withAlpha (0.95f * k));
        {
            // The inner braces end this object's scope straight after setAlpha, so it does not
            // cover the tooltip change that follows.
            const ScopedControlPlacementChange alphaOnly;
            knob->setAlpha (k);
        }
        knob->setTooltip (tooltip);
    }

    const std::array<std::pair<juce::Label*, const char*>, 3> captions { { { &labSlotAmountLabels[s], spec.primaryName },
                                                                           { &labSlotMotionLabels[s], spec.secondaryName },
                                                                           { &labSlotMixLabels[s], spec.mixName } } };
    for (auto [caption, text] : captions)
    {
        caption->setColour (juce::Label::textColourId,
                            palette.primary.interpolatedWith (palette.highlight, 0.42f).withAlpha (0.82f * k + 0.12f));
        {
            const ScopedControlPlacementChange alphaOnly;
            caption->setAlpha (k);
        }
        caption->setText (text, juce::dontSendNotification);
    }

    labSlotEffectBoxes[s].setTooltip (labEffectItemTooltip (slotEffect));
    labSlotShapeSourceBoxes[s].setTooltip (spec.filterSourceTooltip);

    // The card's footer summary, shown when it is hovered: its letters are queued to be loaded ahead of the
    // paint that first shows them.
    const std::array<int, 5> summaryInputs { labSlotEffectBoxes[s].getSelectedId(), labSlotTargetBoxes[s].getSelectedId(),
                                             labSlotRoutingBoxes[s].getSelectedId(), labSlotShapeSourceBoxes[s].getSelectedId(),
                                             active ? 1 : 0 };
    // Besides the slot's own number, these five values settle the summary text, so an unchanged
    // set brings no new letters and the string is not built again. A new input to
    // getHoveredLabSlotSummary must join the set too, or a change in it alone queues nothing.
    if (summaryInputs != labSummaryInputs[s])
    {
        labSummaryInputs[s] = summaryInputs;
        labSummaryGlyphs.want (getHoveredLabSlotSummary (slot));
    }

    // The paint that follows asks the portal cache for this image with these inputs: made here, it is found
    // made, so no paint waits for an image to be computed.
    if (currentPage == LAB && audioProcessor.isLabEnabled())
    {
        // The card and cloud rectangles come from the same functions paintLabPageLive uses, so for
        // the same content area both arrive at the same cloud, and with it the same portal size.
        const auto cards = labPaintedCardBounds (editorlayout::computeFrameAreas (getLocalBounds(), beatboxTrayReveal).content);
        const auto cloud = labCloudAreaForCard (cards[s]);
        if (! cloud.isEmpty())
        {
            const auto portal = labcloud::geometryFor (cloud).portal;
            const tolvane::portal::PortalRequest request { slotEffect, palette, (float) labSlotAmountKnobs[s].getValue(),
                                                           (float) labSlotMotionKnobs[s].getValue(),
                                                           (float) labSlotMixKnobs[s].getValue(),
                                                           audioProcessor.getLabVisualState (slot), active, slot };
            // Fractional sizes are rounded up: a portal 101.2 px wide asks for an image of 102.
            tolvane::portal::prepareLabPortal (request, tolvane::portal::PortalClock::now(), (int) std::ceil (portal.getWidth()),
                                               (int) std::ceil (portal.getHeight()));
        }
    }
}

juce::Point<int> TolvaneAudioProcessorEditor::readMousePosition() const
{
    // mousePositionSource, when set, replaces the real pointer position, and with it the one the
    // hover test below uses.
    return mousePositionSource != nullptr ? mousePositionSource() : getMouseXYRelative();
}

int TolvaneAudioProcessorEditor::getHoveredLabSlot() const
{
    const auto mouse = readMousePosition();
    // Off the LAB page or outside the editor no card counts as hovered, and -1 stands for none.
    // getHoveredLabSlotSummary turns -1 into an empty string, so the two can be chained without a
    // check between them.
    if (currentPage != LAB || ! getLocalBounds().contains (mouse))
        return -1;

    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
        if (labSlotCardBounds[(size_t) slot].contains (mouse))
            return slot;
    return -1;
}

juce::String TolvaneAudioProcessorEditor::getHoveredLabSlotSummary (int slot) const
{
    if (slot < 0 || slot >= tolvane::numLabSlots)
        return {};

    const auto s = (size_t) slot;
    const auto slotEffect = labEffectFromChoiceId (labSlotEffectBoxes[s].getSelectedId());
    // Returns ahead of the bypass note, since an empty slot is inactive too and would otherwise be
    // called bypassed.
    if (slotEffect == TolvaneAudioProcessor::LabEffectType::Off)
        return "Slot " + juce::String (slot + 1) + " is empty.";

    // Box ids start at 1 and the enums at 0. Target id 2 gives 1, Shells; id 0, nothing selected,
    // gives -1 and is raised to 0. last is the highest enum value allowed and must grow with the
    // label lists.
    const auto choice = [] (const SearchableComboBox& box, int last) { return juce::jlimit (0, last, box.getSelectedId() - 1); };
    auto summary = tolvane::labEffectTypeToString (slotEffect) + " on "
                   + labTargetLabel (static_cast<TolvaneAudioProcessor::LabTarget> (choice (labSlotTargetBoxes[s], 4)))
                   + " ("
                   + labRoutingModeLabel (static_cast<TolvaneAudioProcessor::LabRoutingMode> (choice (labSlotRoutingBoxes[s], 1)))
                   + "): " + labEffectDescription (slotEffect);

    if (slotEffect == TolvaneAudioProcessor::LabEffectType::SpectralFilter)
        summary << " Shape source: "
                << labSpectralShapeSourceLabel (
                       static_cast<TolvaneAudioProcessor::LabSpectralShapeSource> (choice (labSlotShapeSourceBoxes[s], 6)))
                << ".";

    // Also true for a slot that is switched on while the Lab as a whole is off.
    if (! isLabSlotActive (slot))
        summary << " This slot is currently bypassed.";
    return summary;
}
