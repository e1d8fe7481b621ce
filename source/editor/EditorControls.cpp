/*
 * Adds the editor's controls as child components, styles them and binds them to plugin parameters.
 * Small helpers do the shared work, and the group functions run them over arrays and lists of
 * controls. buildControls has to run before the rest, because it creates the lock buttons that are
 * bound later and shows some controls that later functions hide. For a bound control, menu items
 * go in before the attachment, since attaching copies the parameter's value into the control.
 * Value overlays reach their slider through a stored callback, so one overlay can follow whichever
 * lane is selected.
 */
#include "editor/PluginEditor.h"
#include "core/StateValues.h"

using namespace tolvane::palette;

// The control kit (styling, undo-aware drags, double-click defaults, attachments) and the construction of
// every control group, in the order the constructor runs them.

namespace
{
    // Light fill and dark ink for a button whose toggle state is on. They work as a pair, so
    // changing one without the other can leave a lit button with unreadable text.
    const juce::Colour onFillColour { 0xfff1ece4u };
    const juce::Colour onTextColour { 0xff0b1220u };

    // Titles, suffixes, tooltips and the sound knobs of a strip are parallel: index 2 is TUNE in
    // all of them. A new order has to be applied to each, and also to the lane formatters of the
    // value overlays.
    constexpr const char* laneKnobTitles[] { "VOL", "PAN", "TUNE", "DECAY", "TONE" };
    constexpr const char* laneKnobSuffixes[] { "level", "pan", "tune", "decay", "tone" };
    constexpr const char* rumbleKnobTitles[] { "VOL", "LEN", "TUNE", "ATTK", "TONE", "DRIVE", "START", "END", "GLIDE", "DUCK" };
    // Nine suffixes stand against ten titles. The last knob, DUCK at index 9, takes its parameter
    // id from elsewhere, so this array must not be read at that index.
    constexpr const char* rumbleKnobSuffixes[] { "level", "length", "tune", "attack", "tone", "drive", "start", "end", "glide" };
    // Follows the order of rumbleKnobTitles. Each text goes on both the knob and its label.
    constexpr const char* rumbleKnobTooltips[] {
        "Volume for the RUMBLE lane.",
        "How long the RUMBLE voice holds and decays. Max can use the full sample length.",
        "Retune the RUMBLE lane in semitones.",
        "Fade the RUMBLE in more slowly for softer swells and click-free 808 entries.",
        "Brighter or darker low-end color.",
        "Add harmonics and grit so the RUMBLE reads harder on speakers.",
        "Move the playback start deeper into the assigned bass sample. This is sample start, not timing shift.",
        "Trim where the assigned bass sample window ends. Useful with long 808s, Stretch, and Loop.",
        "Pitch glide time between triggered RUMBLE notes.",
        "How much THUMP and KNOCK duck the RUMBLE layer.",
    };

    // The lane strips' construction tooltips: Core, then Shadow.
    struct LaneTooltip
    {
        // These point at string literals, which live as long as the program, so the struct can be
        // copied into tuples and passed around without owning text.
        const char* core;
        const char* shadow;
    };
    constexpr LaneTooltip laneKnobTooltips[] {
        { "Volume for this lane.", "Volume for this shadow lane." },
        { "Left or right placement.", "Left or right placement for this shadow lane." },
        { "Pitch up or down.", "Pitch up or down for this shadow lane." },
        { "Shorter or longer tail.", "Shorter or longer tail for this shadow lane." },
        { "Brighter or darker sound.", "Brighter or darker sound for this shadow lane." },
    };
    constexpr LaneTooltip laneGrooveTooltip { "Groove mode changes the lane rate or rhythmic subdivision inside the orbit.",
                                              "Groove mode changes the shadow lane rate or rhythmic subdivision inside the shadow orbit." };
    constexpr LaneTooltip laneShiftTooltip { "Shift moves the lane earlier or later against the global grid.",
                                             "Shift moves the shadow lane earlier or later against the global grid." };
    constexpr LaneTooltip laneChanceTooltip { "How often this lane plays.", "How often this shadow lane plays." };
    constexpr LaneTooltip laneWhenTooltip { "Choose which song moments this lane is allowed to play.",
                                            "Choose which song moments this shadow lane is allowed to play." };
    constexpr LaneTooltip laneCutTooltip { "Lanes in the same CUT group stop each other.",
                                           "Shadow lanes in the same CUT group stop each other." };
    // The global arrays are parallel too. Index 2 shows as GROOVE AMOUNT but drives the parameter
    // called swing, so the title can't be used to find the parameter.
    constexpr const char* globalKnobTitles[] { "MASTER", "TEMPO", "GROOVE AMOUNT", "DENSITY", "HUMAN", "ACCENT" };
    constexpr const char* globalKnobParameters[] { "master_gain", "tempo", "swing", "density", "humanize", "accent" };
    constexpr const char* globalKnobTooltips[] {
        "Overall output level for Meridune.",
        "Playback tempo in BPM for the current groove.",
        "Groove amount. At zero the groove stays neutral; increase it to strongly apply the selected Global Groove and the per-lane groove flavours.",
        "Density shapes how busy the groove feels across the instrument.",
        "Human adds timing and velocity variation so repeated hits feel less rigid.",
        "Accent pushes the stronger beats harder across the groove.",
    };

    // Stores a look as a named property on the component. The key is free text, so a misspelled
    // one compiles, sets an unrelated property and leaves the component without the intended look.
    // The default value of true makes a plain flag, and a few callers pass a number instead.
    void setSkin (juce::Component& component, const char* key, juce::var value = true)
    {
        component.getProperties().set (juce::Identifier (key), value);
    }

    // Caption labels ignore the mouse, so clicks pass to whatever lies beneath and a tooltip set
    // on one would not appear. Labels that carry a tooltip go through configureCentredLabel, which
    // leaves mouse handling on.
    void configureCaptionLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, dimTextColour.withAlpha (0.76f));
        label.setFont (TolvaneLookAndFeel::makeDisplayFont (7.0f, juce::Font::bold, 0.1f));
        label.setInterceptsMouseClicks (false, false);
    }

    // Sets the justification on each call, so a caller that wants left alignment has to change it
    // afterwards, as the duck labels do. Text that should stand out passes its own colour in place
    // of the dim default.
    void configureCentredLabel (juce::Label& label, const juce::String& text, float height, float kerning,
                                juce::Colour colour = dimTextColour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (TolvaneLookAndFeel::makeDisplayFont (height, juce::Font::bold, kerning));
    }
}

//============================================================================== the kit
void TolvaneAudioProcessorEditor::configureChoice (juce::ComboBox& box)
{
    box.setJustificationType (juce::Justification::centredLeft);
    // The background and outline are translucent, so the panel behind shows through: 0xb0000000 is
    // black at alpha 176 of 255, about 69 percent, and 0x22ffffff is white at about 13 percent.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xb0000000u));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x22ffffffu));
    box.setColour (juce::ComboBox::textColourId, textColour);
    box.setColour (juce::ComboBox::arrowColourId, dimTextColour);
}

// Gives a dial its look and drag feel but no undo handling. A caller that wants a drag bracketed
// as one undo step also calls configureUndoableSlider, whereas configureMiniSlider includes that
// call.
void TolvaneAudioProcessorEditor::configureKnob (juce::Slider& slider, const juce::String&)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from twelve o'clock. 215 to 505 degrees is a sweep of 290, and 505
    // minus 360 is 145, so the gap of 70 degrees is centred at the bottom and the middle of the
    // travel, 360, points straight up. The last argument stops a drag at either end instead of
    // letting it wrap round.
    slider.setRotaryParameters (juce::degreesToRadians (215.0f), juce::degreesToRadians (505.0f), true);
    // These settings apply only while velocity mode is on. The next call turns the mode off and
    // Shift swaps it, so a normal drag follows the distance moved, while a Shift drag follows the
    // speed of the mouse.
    slider.setVelocityModeParameters (0.9, 1, 0.09, true, juce::ModifierKeys::shiftModifier);
    slider.setVelocityBasedMode (false);
    // With the wheel disabled, scrolling across a knob leaves its parameter unchanged.
    slider.setScrollWheelEnabled (false);
}

// Straight sliders come out of this call with undo handling already in place, so callers need no
// second helper for it.
void TolvaneAudioProcessorEditor::configureMiniSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setVelocityModeParameters (0.8, 1, 0.08, true, juce::ModifierKeys::shiftModifier);
    slider.setVelocityBasedMode (false);
    slider.setScrollWheelEnabled (false);
    configureUndoableSlider (slider);
}

// Brackets a whole drag in one undo transaction, however many values it passes through. The
// handlers are assigned, not added: an onDragStart or onDragEnd set earlier is lost, and one set
// later removes the bracket. Parameter attachments listen to the slider separately and are not
// affected.
void TolvaneAudioProcessorEditor::configureUndoableSlider (juce::Slider& slider)
{
    slider.onDragStart = [this]
    {
        // One counter is shared by the sliders set up here, so it holds the number of drags now
        // open. Two overlapping drags take it to 2, and each release closes one.
        ++openGestureTransactions;
        audioProcessor.beginUndoTransaction();
    };
    slider.onDragEnd = [this]
    {
        // Keeps begin and end calls paired. A drag end that arrives with the count already at zero
        // is ignored; without the test the count would turn negative and the processor would get
        // an end with no matching begin.
        if (openGestureTransactions > 0)
        {
            --openGestureTransactions;
            audioProcessor.endUndoTransaction();
        }
    };
}

void TolvaneAudioProcessorEditor::configureButton (juce::Button& button, juce::Colour colour)
{
    // Both toggle states are set in one go: the given colour with textColour when off, the light
    // fill with dark ink when on. A caller that wants another ink has to set it after this call,
    // as the page tabs do.
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::buttonOnColourId, onFillColour);
    button.setColour (juce::TextButton::textColourOffId, textColour);
    button.setColour (juce::TextButton::textColourOnId, onTextColour);
}

void TolvaneAudioProcessorEditor::configureSliderDefaultFromParameter (juce::Slider& slider, const juce::String& parameterId)
{
    // The stored default is a position from 0 to 1, and convertFrom0to1 maps it to the real range:
    // on a linear range of -12 to 12, a default of 0.5 becomes 0. A double-click goes to that
    // value, and so does a single click with Alt held. An unknown id gives a null pointer and
    // leaves the slider as it was.
    if (auto* parameter = audioProcessor.getValueTreeState().getParameter (parameterId))
        slider.setDoubleClickReturnValue (true, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
}

void TolvaneAudioProcessorEditor::attachSlider (juce::Slider& slider, const juce::String& parameterId)
{
    // The attachment gives the slider the parameter's range and current value, which is why
    // attached sliders have no setRange call here. It keeps a reference to the slider, so it has
    // to be destroyed before the slider is.
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.getValueTreeState(), parameterId, slider));
}

void TolvaneAudioProcessorEditor::attachComboBox (SearchableComboBox& box, const juce::String& parameterId)
{
    // Fill the box before it gets here. The attachment works out the item index from the number of
    // items: with five items, a value at 0.75 of the range selects index 3, as 0.75 times 4 is 3.
    // An empty box ends up with no selection, and a list whose length differs from the parameter's
    // choices can select the wrong entry.
    comboBoxAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        audioProcessor.getValueTreeState(), parameterId, box));
}

void TolvaneAudioProcessorEditor::attachButton (juce::Button& button, const juce::String& parameterId)
{
    // The link carries the toggle state, not the click itself. A button needs
    // setClickingTogglesState (true) as well, or a click leaves its state unchanged and the
    // parameter does not move.
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.getValueTreeState(), parameterId, button));
}

// A choice box bound to a choice parameter: items from its choice list, upper-cased, ids from 1; item
// tooltips from a description table; the box's own tooltip.
void TolvaneAudioProcessorEditor::configureAttachedChoice (SearchableComboBox& box, const juce::StringArray& choices,
                                                           juce::String (*description) (int), const juce::String& tooltip,
                                                           const juce::String& parameterId)
{
    configureChoice (box);
    juce::StringArray items;
    for (const auto& choice : choices)
        items.add (choice.toUpperCase());
    // A ComboBox uses id 0 for nothing selected, hence the start at 1. The list keeps the order of
    // the choices, so choice index n has id n + 1, and upper-casing changes only the text.
    box.addItemList (items, 1);
    box.setItemTooltipProvider (makeDescriptionTooltipProvider (description));
    box.setTooltip (tooltip);
    // The box takes the parameter's value during this call. An onChange handler that a caller
    // assigns afterwards therefore does not run for that first selection.
    attachComboBox (box, parameterId);
}

//============================================================================== adding the controls
void TolvaneAudioProcessorEditor::buildControls()
{
    // Later children lie above earlier ones where they overlap, so the order of these calls is
    // also the stacking order. Controls given to addAndMakeVisible start shown, while those given
    // to addChildComponent stay hidden until something makes them visible.
    for (auto* tab : { &galaxyTabButton, &bridgeTabButton, &orbitTabButton, &labTabButton })
        addAndMakeVisible (*tab);
    addAndMakeVisible (ringsViewButton);
    addAndMakeVisible (gridViewButton);
    addAndMakeVisible (shadowToggleButton);

    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
    {
        patternSlotButtons[(size_t) slot].setButtonText (patternLabelForSlot (slot));
        addAndMakeVisible (patternSlotButtons[(size_t) slot]);
    }
    addAndMakeVisible (addPatternSlotButton);
    addAndMakeVisible (copyPatternSlotButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (generateGrooveButton);
    addAndMakeVisible (mutateButton);
    addAndMakeVisible (topBarRenderButton);
    addAndMakeVisible (topBarSettingsButton);
    addAndMakeVisible (clearGrooveButton);

    addAndMakeVisible (beatboxRecordButton);
    addAndMakeVisible (beatboxCaptureButton);
    addChildComponent (beatboxInputButton);
    addAndMakeVisible (beatboxImportButton);

    for (auto* button : { &standaloneTransportButton, &galaxyDockButton, &stripMidiButton, &stripRenderButton,
                          &stripSettingsButton, &standaloneMinimiseButton, &standaloneCloseButton })
        addChildComponent (*button);

    // The casts give the braced list a single element type. Text buttons and combo boxes are
    // different classes, and without a common pointer type the loop could not deduce what it runs
    // over.
    for (juce::Component* control : { (juce::Component*) &addFolderButton, (juce::Component*) &rescanButton,
                                      (juce::Component*) &loadToLaneButton, (juce::Component*) &favoriteSelectedButton,
                                      (juce::Component*) &sampleContentOverrideBox, (juce::Component*) &spaceFilterAllButton,
                                      (juce::Component*) &spaceFilterFavoritesButton, (juce::Component*) &spaceFilterHistoryButton,
                                      (juce::Component*) &galaxyExpandButton })
        addAndMakeVisible (control);

    for (auto& bar : songBarButtons)
        addAndMakeVisible (bar);
    addAndMakeVisible (addSongBarButton);
    addAndMakeVisible (sampleSearchEditor);

    // generationSubstyleBox is shown here and hidden again by configureGenerationControls. Running
    // that function before this one would leave the box on screen.
    for (auto* box : { &generationModeBox, &generationStyleBox, &generationMorphStyleBox, &generationSubstyleBox,
                       &generationFeelBox, &generationRhythmModeBox, &gridLengthBox, &panModeBox, &hrtfProfileBox })
        addAndMakeVisible (*box);
    addAndMakeVisible (fullArrangementToggle);
    addAndMakeVisible (midiRecordToggle);
    addAndMakeVisible (tuneAllTargetBox);
    addAndMakeVisible (tuneAllOctaveBox);
    addAndMakeVisible (beatboxBarsBox);

    for (auto* label : { &generationModeLabel, &generationStyleLabel, &generationMorphStyleLabel, &generationBlendLabel,
                         &generationFeelLabel, &generationRhythmLabel, &fullArrangementLabel })
        addAndMakeVisible (*label);
    // Shown here and then hidden by configureCaptionsAndLabels, which for that reason has to run
    // later.
    addAndMakeVisible (tempoDisplay);
    addAndMakeVisible (presetDisplay);
    addChildComponent (beatboxStatusLabel);
    addAndMakeVisible (beatboxDetailLabel);
    addAndMakeVisible (folderScanStatusLabel);

    for (auto* label : { &laneGrooveCaption, &laneShiftCaption, &laneChanceCaption, &laneWhenCaption, &laneCutCaption,
                         &panModeLabel, &hrtfProfileLabel, &shadowBlendLabel })
        addAndMakeVisible (*label);

    addAndMakeVisible (rearToggle);
    addAndMakeVisible (elevationSlider);
    addAndMakeVisible (elevationLabel);
    addAndMakeVisible (movementToggle);
    addAndMakeVisible (diceMovementButton);
    // Slider and label share an index, so the label array must be at least as long as the slider
    // array.
    for (size_t i = 0; i < movementSliders.size(); ++i)
    {
        addAndMakeVisible (movementSliders[i]);
        addAndMakeVisible (movementLabels[i]);
    }

    addAndMakeVisible (sceneStoreButton);
    addAndMakeVisible (sceneClearButton);
    for (size_t i = 0; i < sceneButtons.size(); ++i)
    {
        // Button texts count from 1 while the array counts from 0, so index 0 reads S1.
        sceneButtons[i].setButtonText ("S" + juce::String ((int) i + 1));
        addAndMakeVisible (sceneButtons[i]);
    }
    addAndMakeVisible (shadowAssistButton);

    for (juce::Component* control : { (juce::Component*) &bassStepPreviousButton, (juce::Component*) &bassStepNextButton,
                                      (juce::Component*) &bassOctaveDownButton, (juce::Component*) &bassOctaveUpButton,
                                      (juce::Component*) &bassStepNoteLabel, (juce::Component*) &bassStepReadoutLabel,
                                      (juce::Component*) &kickDuckToggle, (juce::Component*) &duckAutoButton,
                                      (juce::Component*) &enableLabButton, (juce::Component*) &diceChainButton,
                                      (juce::Component*) &clearLabButton, (juce::Component*) &morphBlendSlider,
                                      (juce::Component*) &duckAmountSlider, (juce::Component*) &duckAttackSlider,
                                      (juce::Component*) &duckReleaseSlider, (juce::Component*) &duckAmountLabel,
                                      (juce::Component*) &duckAttackLabel, (juce::Component*) &duckReleaseLabel })
        addAndMakeVisible (control);

    // The shape is built once, outside the loop, and given to the lock button of each slot.
    const auto padlock = makeLabSlotLockShape();
    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        // The lock buttons do not exist until this line runs. The three colours are for the
        // normal, hover and pressed states, and their alphas rise from about 8 to 13 to 19
        // percent, so the padlock grows clearer under the mouse.
        labSlotLockButtons[s] = std::make_unique<juce::ShapeButton> ("LAB Slot " + juce::String (slot + 1) + " Lock",
                                                                     juce::Colour (0x142a3142u), juce::Colour (0x20384154u),
                                                                     juce::Colour (0x304a556cu));
        // The flags resize the button to the path, keep the path's proportions when the button is
        // given other bounds, and leave out the drop shadow.
        labSlotLockButtons[s]->setShape (padlock, true, true, false);
        labSlotLockButtons[s]->setOutline (juce::Colour (0x36f5f7ffu), 0.9f);
        labSlotLockButtons[s]->setClickingTogglesState (true);
        labSlotLockButtons[s]->shouldUseOnColours (true);

        for (juce::Component* control : { (juce::Component*) &labSlotTitleLabels[s], (juce::Component*) labSlotLockButtons[s].get(),
                                          (juce::Component*) &labSlotEnableButtons[s], (juce::Component*) &labSlotEffectBoxes[s],
                                          (juce::Component*) &labSlotTargetBoxes[s], (juce::Component*) &labSlotRoutingBoxes[s],
                                          (juce::Component*) &labSlotShapeSourceBoxes[s], (juce::Component*) &labSlotAmountKnobs[s],
                                          (juce::Component*) &labSlotMotionKnobs[s], (juce::Component*) &labSlotMixKnobs[s],
                                          (juce::Component*) &labSlotAmountLabels[s], (juce::Component*) &labSlotMotionLabels[s],
                                          (juce::Component*) &labSlotMixLabels[s] })
            addAndMakeVisible (control);
    }

    addAndMakeVisible (scanProgressBar);

    // The pill has to exist before the list below is built, or get() would hand over a null
    // pointer and the pill would be left out of the editor.
    rumbleLockPill = std::make_unique<LaneLockPill>();
    for (juce::Component* control : { (juce::Component*) &rumblePadButton, (juce::Component*) rumbleLockPill.get(),
                                      (juce::Component*) &rumblePreviousSampleButton, (juce::Component*) &rumbleAssignSampleButton,
                                      (juce::Component*) &rumbleNextSampleButton, (juce::Component*) &rumbleMuteToggle,
                                      (juce::Component*) &rumbleSoloToggle, (juce::Component*) &bassStepShiftKnob,
                                      (juce::Component*) &bassStepShiftLabel, (juce::Component*) &rumbleModeBox,
                                      (juce::Component*) &rumbleModeLabel, (juce::Component*) &rumbleRetriggerToggle,
                                      (juce::Component*) &rumbleRetriggerLabel })
        addAndMakeVisible (control);
    for (size_t i = 0; i < rumbleKnobs.size(); ++i)
    {
        addAndMakeVisible (rumbleKnobLabels[i]);
        addAndMakeVisible (rumbleKnobs[i]);
    }
    for (auto& caption : laneKnobCaptions)
        addAndMakeVisible (caption);
}

//============================================================================== configuration, in constructor order
void TolvaneAudioProcessorEditor::configureGenerationControls()
{
    sampleSearchEditor.setTextToShowWhenEmpty ("Search samples, folders, categories", dimTextColour);
    sampleSearchEditor.setTooltip ("Search samples, folders, categories");

    configureChoice (sampleContentOverrideBox);
    sampleContentOverrideBox.addItem ("AUTO DETECT", 1);
    // Id 1 is taken by AUTO DETECT, so type 0 has id 2 and type t has id t + 2. Code that reads
    // the selection has to subtract 2. The loop stops one short of the count, which leaves the
    // last SampleContentType value out of the menu.
    for (int type = 0; type < tolvane::numSampleContentTypes - 1; ++type)
        sampleContentOverrideBox.addItem (
            tolvane::sampleContentTypeToString (static_cast<tolvane::SampleContentType> (type)).toUpperCase(), type + 2);
    sampleContentOverrideBox.setTooltip ("Select a sample to override its detected label.");

    configureAttachedChoice (generationModeBox, tolvane::getGenerationModeChoices(), generationModeDescription,
                  "Generation mode. Random picks any genre or subgenre, Single uses one selection, Morph blends two selections.",
                  "generation_mode");
    // The mode affects the layout, so a change recalculates the bounds and then refreshes the page
    // state. This also runs when the parameter is changed from elsewhere, because the attachment
    // updates the box with a notification.
    generationModeBox.onChange = [this]
    {
        resized();
        updatePageState();
    };

    // These two menus have no attachment. One entry stands for a style and a substyle together,
    // which a single parameter binding can't express, so the selection is written to two
    // parameters by onChange and read back from the processor by hand.
    for (auto* box : { &generationStyleBox, &generationMorphStyleBox })
    {
        configureChoice (*box);
        populateCombinedGenerationMenu (*box);
        box->setItemTooltipProvider ([] (int id, const juce::String&) { return combinedGenerationMenuDescription (id); });
    }
    generationStyleBox.setTooltip ("Genre. Choose either a main style or a named subgenre from one combined list.");
    generationMorphStyleBox.setTooltip ("Morph target. Choose the second genre or subgenre to blend toward.");
    generationStyleBox.onChange = [this]
    {
        // The main and morph menus share one id scheme and differ only in the pair of parameter
        // ids passed here. Mixing up the pairs would compile, and one menu would then edit the
        // other's style.
        applyCombinedGenerationSelection (audioProcessor, "generation_style", "generation_substyle",
                                          generationStyleBox.getSelectedId());
    };
    generationMorphStyleBox.onChange = [this]
    {
        applyCombinedGenerationSelection (audioProcessor, "generation_morph_style", "generation_morph_substyle",
                                          generationMorphStyleBox.getSelectedId());
    };
    // The menu must already be filled, as the id is looked up among its items.
    // dontSendNotification keeps this first selection from running onChange, which would write the
    // values just read straight back to their parameters.
    generationStyleBox.setSelectedId (combinedGenerationMenuId (audioProcessor.getGenerationStyle(),
                                                                audioProcessor.getGenerationSubstyle()),
                                      juce::dontSendNotification);
    generationMorphStyleBox.setSelectedId (combinedGenerationMenuId (audioProcessor.getGenerationMorphStyle(),
                                                                     audioProcessor.getGenerationMorphSubstyle()),
                                           juce::dontSendNotification);

    configureAttachedChoice (generationSubstyleBox, tolvane::getGenerationSubstyleChoices(), generationSubstyleDescription,
                  "Subgenre. Choose a named preset like Soul, Samba, Motown, or Electropop. When active it can steer family, feel, and rhythm defaults.",
                  "generation_substyle");
    // Hiding the box does not undo its binding, so it goes on following generation_substyle, the
    // same parameter that the combined style menu is given to write.
    generationSubstyleBox.setVisible (false);

    configureAttachedChoice (generationFeelBox, tolvane::getGenerationFeelChoices(), generationFeelDescription,
                  "Choose the pocket for generated grooves. Random picks a style-safe feel.", "generation_feel");

    configureKnob (morphBlendSlider, "Morph Blend");
    // Overrides the NoTextBox style that configureKnob has just set, so it has to come after that
    // call. The text box is 42 by 16 pixels and sits to the right of the dial.
    morphBlendSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 42, 16);
    morphBlendSlider.textFromValueFunction = [] (double value) { return juce::String (juce::roundToInt (value * 100.0)) + "%"; };
    morphBlendSlider.valueFromTextFunction = [] (const juce::String& text)
    {
        const auto number = tolvane::state::boundedNumberText (text.upToFirstOccurrenceOf ("%", false, false)).getDoubleValue();
        return juce::jlimit (0.0, 1.0, number / 100.0);
    };
    morphBlendSlider.setDoubleClickReturnValue (true, 0.5);
    morphBlendSlider.setTooltip ("Morph blend. 0% = first genre, 100% = second genre.");
    attachSlider (morphBlendSlider, "generation_morph_blend");

    configureAttachedChoice (generationRhythmModeBox, tolvane::getGenerationRhythmModeChoices(), generationRhythmModeDescription,
                  "Choose the structural rhythm language for generated grooves: straight, triplet, shuffle, broken, sparse, busy, call-response, or turnaround.",
                  "generation_rhythm_mode");

    const std::pair<juce::Label*, const char*> captions[] {
        { &generationModeLabel, "MODE" }, { &generationStyleLabel, "STYLE" }, { &generationMorphStyleLabel, "MORPH TO" },
        { &generationBlendLabel, "BLEND" }, { &generationFeelLabel, "FEEL" }, { &generationRhythmLabel, "GROOVE" },
        { &fullArrangementLabel, "FULL ARRANGEMENT" },
    };
    for (auto& [label, text] : captions)
        configureCaptionLabel (*label, text);

    configureChoice (gridLengthBox);
    gridLengthBox.setTooltip ("Visible grid size. Fixed to sixteenth-note steps and capped at 32 so the cells stay readable.");
    gridLengthBox.setItemTooltipProvider ([] (int id, const juce::String&) { return stepGridLengthDescription (id); });
}

void TolvaneAudioProcessorEditor::configureGlobalMenus()
{
    // This box and its label are not added in buildControls. Being added here, they lie above the
    // controls that were added there.
    addAndMakeVisible (globalGrooveBox);
    configureAttachedChoice (globalGrooveBox, tolvane::getGlobalGrooveChoices(), globalGrooveDescription,
          "Global groove family reshapes the whole groove after generation. Leave it on Neutral for untouched playback.",
          "global_groove");
    // A new groove only needs the editor drawn again. The pan mode handler below does more,
    // because that choice affects the page state and the positions of controls too.
    globalGrooveBox.onChange = [this] { repaint(); };
    addAndMakeVisible (globalGrooveLabel);
    configureCentredLabel (globalGrooveLabel, "GLOBAL GROOVE", 9.2f, 0.08f);
    globalGrooveLabel.setTooltip ("Choose the post-generation groove family for the whole pattern.");

    configureAttachedChoice (panModeBox, tolvane::getPanModeChoices(), panModeDescription,
          "Pan mode. Stereo keeps the classic deck, Binaural places lanes around the listener.", "pan_mode");
    panModeBox.onChange = [this]
    {
        updatePageState();
        resized();
        repaint();
    };
    configureAttachedChoice (hrtfProfileBox, tolvane::getBinauralHrtfProfileChoices(), binauralProfileDescription,
          "Binaural HRTF set used while the pan mode is Binaural.", "binaural_hrtf_profile");

    fullArrangementToggle.setButtonText ("FULL ARRANGEMENT");
    fullArrangementToggle.setClickingTogglesState (true);
    fullArrangementToggle.setTooltip ("When checked, Generate Groove builds multiple groove sections and writes a full song arrangement. Leave it unchecked to generate only the current groove.");
    attachButton (fullArrangementToggle, "full_timeline_generation");
    midiRecordToggle.setClickingTogglesState (true);
    midiRecordToggle.setTooltip ("Arm quantized MIDI note capture into the active pattern slot. Lane trigger notes record drums, other notes near C2 record bass.");
    attachButton (midiRecordToggle, "midi_record_enable");

    configureChoice (tuneAllTargetBox);
    tuneAllTargetBox.addItem ("Auto", 1);
    const char* const pitchClassNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Ids are the pitch class plus 2, since Auto holds id 1: C is 2, A is 11 and B is 13.
    // Subtracting 2 from an id above 1 gives the number of semitones above C.
    for (int i = 0; i < 12; ++i)
        tuneAllTargetBox.addItem (pitchClassNames[i], i + 2);
    // There is no attachment to supply a starting value, so Auto is selected by hand, without a
    // change callback. The octave and bar menus below are started in the same way.
    tuneAllTargetBox.setSelectedId (1, juce::dontSendNotification);
    tuneAllTargetBox.setTooltip ("Choose the target note for Tune All. Auto follows the selected lane.");
    tuneAllTargetBox.setItemTooltipProvider (tuneAllTargetDescription);

    configureChoice (tuneAllOctaveBox);
    // Id 0 can't be used for an item, so shifts of -3 to 3 are stored as ids 1 to 7, and id 4
    // means no shift. A plus sign is added only above zero: 2 reads +2 OCT, 0 reads 0 OCT, and -3
    // brings its own minus.
    for (int shift = -3; shift <= 3; ++shift)
        tuneAllOctaveBox.addItem ((shift > 0 ? "+" : "") + juce::String (shift) + " OCT", shift + 4);
    tuneAllOctaveBox.setSelectedId (4, juce::dontSendNotification);
    tuneAllOctaveBox.setTooltip ("Shift Tune All up or down by up to three octaves.");
    tuneAllOctaveBox.setItemTooltipProvider ([] (int id, const juce::String&) { return tuneAllOctaveDescription (id); });

    configureChoice (beatboxBarsBox);
    // The ids are 1, 2 and 3, not bar counts: id 3 is the entry for 4 bars. The count is 2 to the
    // power of id - 1, so the id must not be used as a length.
    beatboxBarsBox.addItemList ({ "1 Bar", "2 Bars", "4 Bars" }, 1);
    beatboxBarsBox.setSelectedId (1, juce::dontSendNotification);
    beatboxBarsBox.setTooltip ("Beatbox capture length after the count-in.");
    beatboxBarsBox.setItemTooltipProvider ([] (int id, const juce::String&) { return beatboxBarsDescription (id); });
}

void TolvaneAudioProcessorEditor::configureCaptionsAndLabels()
{
    tempoDisplay.setVisible (false);
    presetDisplay.setText ("-- INIT --", juce::dontSendNotification);
    presetDisplay.setJustificationType (juce::Justification::centred);
    presetDisplay.setFont (TolvaneLookAndFeel::makeDisplayFont (11.0f, juce::Font::bold, 0.08f));

    beatboxStatusLabel.setText ("Beatbox capture idle.", juce::dontSendNotification);
    folderScanStatusLabel.setText ("No folder scan running.", juce::dontSendNotification);
    for (auto* label : { &beatboxStatusLabel, &beatboxDetailLabel, &folderScanStatusLabel })
    {
        label->setColour (juce::Label::textColourId, dimTextColour);
        label->setFont (TolvaneLookAndFeel::makeDisplayFont (9.0f, juce::Font::bold, 0.04f));
    }

    // One set of captions serves both banks, so it carries the core wording even when shadow
    // strips are being edited. The controls inside a strip choose their wording by bank.
    const std::tuple<juce::Label*, const char*, const char*> laneHeaders[] {
        { &laneGrooveCaption, "GROOVE", laneGrooveTooltip.core },
        { &laneShiftCaption, "SHIFT", laneShiftTooltip.core },
        { &laneChanceCaption, "CHANCE", "Chance controls how often this lane plays." },
        { &laneWhenCaption, "WHEN", "When decides which song moments this lane is allowed to play." },
        { &laneCutCaption, "CUT", laneCutTooltip.core },
    };
    for (auto& [label, text, tooltip] : laneHeaders)
    {
        configureCentredLabel (*label, text, 10.0f, 0.09f);
        label->setTooltip (tooltip);
    }
    for (auto& [label, text] : { std::pair { &panModeLabel, "PAN" }, std::pair { &hrtfProfileLabel, "HRTF" } })
        configureCentredLabel (*label, text, 9.0f, 0.08f);

    // The loop is bounded by the number of captions, so the title and tooltip tables must have at
    // least that many entries.
    for (size_t i = 0; i < laneKnobCaptions.size(); ++i)
    {
        configureCentredLabel (laneKnobCaptions[i], laneKnobTitles[i], 10.8f, 0.1f);
        laneKnobCaptions[i].setTooltip (laneKnobTooltips[i].core);
    }
}

void TolvaneAudioProcessorEditor::configureBridgeControls()
{
    // Only the click behaviour is set here. The checkbox skin of both toggles is applied in
    // configureButtonSkins.
    rearToggle.setClickingTogglesState (true);
    movementToggle.setClickingTogglesState (true);

    configureMiniSlider (elevationSlider);
    configureCentredLabel (elevationLabel, "ELEV +0 deg", 9.0f, 0.06f);

    const char* const movementTitles[] { "TIME", "SIGN", "AMT", "L/R", "F/B" };
    for (size_t i = 0; i < movementSliders.size(); ++i)
    {
        // TIME, SIGN and AMT are dials and need the undo helper as a second call. L/R and F/B are
        // straight sliders, whose helper includes it. Either way a drag ends up as one undo step.
        if (i < 3)
        {
            configureKnob (movementSliders[i], movementTitles[i]);
            configureUndoableSlider (movementSliders[i]);
        }
        else
        {
            configureMiniSlider (movementSliders[i]);
        }
        configureCentredLabel (movementLabels[i], movementTitles[i], 9.0f, 0.06f);
    }

    for (auto* label : { &duckAmountLabel, &duckAttackLabel, &duckReleaseLabel })
    {
        // The text is chosen by comparing the label's address with the members, and whatever
        // matches neither of the first two reads REL. A fourth label added to the list would also
        // read REL unless it got a test of its own.
        configureCentredLabel (*label, label == &duckAmountLabel ? "DUCK" : label == &duckAttackLabel ? "ATT" : "REL", 9.2f, 0.08f);
        label->setJustificationType (juce::Justification::centredLeft);
    }
}

void TolvaneAudioProcessorEditor::configureButtonSkins()
{
    for (auto* tab : { &galaxyTabButton, &bridgeTabButton, &orbitTabButton, &labTabButton })
    {
        configureButton (*tab, coolButtonAltColour);
        // A page tab draws no fill, so the current tab keeps light ink instead of the dark ink of a lit button.
        tab->setColour (juce::TextButton::textColourOnId, textColour);
        setSkin (*tab, "tolvaneTopNavTab");
    }

    // Colours and skins are set in separate passes, so one button can appear in several of these
    // lists. A button added only to a skin list keeps the default colours of the look and feel,
    // and one added only here gets no skin property.
    for (juce::Button* button : { (juce::Button*) &ringsViewButton, (juce::Button*) &gridViewButton,
                                  (juce::Button*) &shadowToggleButton, (juce::Button*) &sceneStoreButton,
                                  (juce::Button*) &sceneClearButton, (juce::Button*) &shadowAssistButton,
                                  (juce::Button*) &fullArrangementToggle, (juce::Button*) &halfTempoButton,
                                  (juce::Button*) &movementToggle, (juce::Button*) &midiRecordToggle,
                                  (juce::Button*) &addPatternSlotButton, (juce::Button*) &copyPatternSlotButton,
                                  (juce::Button*) &clearGrooveButton, (juce::Button*) &beatboxCaptureButton,
                                  (juce::Button*) &beatboxImportButton, (juce::Button*) &addFolderButton,
                                  (juce::Button*) &rescanButton, (juce::Button*) &favoriteSelectedButton,
                                  (juce::Button*) &spaceFilterAllButton, (juce::Button*) &spaceFilterFavoritesButton,
                                  (juce::Button*) &spaceFilterHistoryButton, (juce::Button*) &addSongBarButton,
                                  (juce::Button*) &duckAutoButton, (juce::Button*) &diceChainButton,
                                  (juce::Button*) &diceMovementButton, (juce::Button*) &clearLabButton,
                                  (juce::Button*) &rumblePreviousSampleButton, (juce::Button*) &rumbleAssignSampleButton,
                                  (juce::Button*) &rumbleNextSampleButton, (juce::Button*) &rumbleRetriggerToggle,
                                  (juce::Button*) &bassStepPreviousButton, (juce::Button*) &bassStepNextButton,
                                  (juce::Button*) &bassOctaveDownButton, (juce::Button*) &bassOctaveUpButton })
        configureButton (*button, coolButtonColour);
    for (auto& slot : patternSlotButtons)
        configureButton (slot, coolButtonColour);
    for (auto& button : labSlotEnableButtons)
        configureButton (button, coolButtonColour);

    configureButton (mutateButton, coolButtonAltColour);
    for (auto& scene : sceneButtons)
        configureButton (scene, coolButtonAltColour);
    for (auto& bar : songBarButtons)
        configureButton (bar, coolButtonAltColour);
    configureButton (rumblePadButton, coolButtonAltColour);

    for (juce::Button* button : { (juce::Button*) &undoButton, (juce::Button*) &redoButton,
                                  (juce::Button*) &topBarSettingsButton, (juce::Button*) &beatboxInputButton,
                                  (juce::Button*) &standaloneTransportButton, (juce::Button*) &galaxyDockButton,
                                  (juce::Button*) &stripMidiButton, (juce::Button*) &stripRenderButton,
                                  (juce::Button*) &stripSettingsButton, (juce::Button*) &standaloneMinimiseButton,
                                  (juce::Button*) &standaloneCloseButton })
        configureButton (*button, coolGhostButtonColour);

    for (juce::Button* button : { (juce::Button*) &generateGrooveButton, (juce::Button*) &loadToLaneButton,
                                  (juce::Button*) &enableLabButton })
        configureButton (*button, onFillColour);
    // Moves each channel 6 percent of the way from the dark blue to the cyan, which gives a faint
    // tint: green goes from 28 to about 39 and blue from 44 to about 55.
    configureButton (topBarRenderButton, juce::Colour (0xff111c2cu).interpolatedWith (juce::Colour (0xff22d3eeu), 0.06f));
    configureButton (galaxyExpandButton, juce::Colour (0xd0101a2bu));
    configureButton (tuneAllButton, juce::Colour (0xff1d4ed8u));

    for (juce::Component* toggle : { (juce::Component*) &rearToggle, (juce::Component*) &movementToggle,
                                     (juce::Component*) &fullArrangementToggle, (juce::Component*) &rumbleRetriggerToggle })
        setSkin (*toggle, "tolvaneCheckboxToggle");

    for (juce::Component* button : { (juce::Component*) &topBarRenderButton, (juce::Component*) &generateGrooveButton,
                                     (juce::Component*) &mutateButton, (juce::Component*) &halfTempoButton,
                                     (juce::Component*) &galaxyExpandButton, (juce::Component*) &rumblePreviousSampleButton,
                                     (juce::Component*) &rumbleAssignSampleButton, (juce::Component*) &rumbleNextSampleButton })
        setSkin (*button, "tolvaneSpaceMiniButton");

    // The number has to be passed explicitly. If it were left out, the property would hold true,
    // which reads as 1 when taken as an integer and would match the tier of mutateButton. The tier
    // is a separate key, so it adds to the mini button property set above and does not replace it.
    setSkin (topBarRenderButton, "tolvaneActionFamilyTier", 0);
    setSkin (generateGrooveButton, "tolvaneActionFamilyTier", 2);
    setSkin (mutateButton, "tolvaneActionFamilyTier", 1);
    setSkin (galaxyExpandButton, "tolvaneActionFamilyTier", 0);

    for (auto& slot : patternSlotButtons)
        setSkin (slot, "tolvaneCompactGlyphButton");
    // These three already hold the mini button property, and they keep it, since a component can
    // carry several of these keys at once.
    for (juce::Component* button : { (juce::Component*) &rumblePreviousSampleButton, (juce::Component*) &rumbleAssignSampleButton,
                                     (juce::Component*) &rumbleNextSampleButton })
        setSkin (*button, "tolvaneCompactGlyphButton");

    for (juce::Component* button : { (juce::Component*) &topBarSettingsButton, (juce::Component*) &beatboxInputButton,
                                     (juce::Component*) &standaloneTransportButton, (juce::Component*) &galaxyDockButton,
                                     (juce::Component*) &stripMidiButton, (juce::Component*) &stripRenderButton,
                                     (juce::Component*) &stripSettingsButton, (juce::Component*) &standaloneMinimiseButton,
                                     (juce::Component*) &standaloneCloseButton })
        setSkin (*button, "tolvaneTextActionButton");

    setSkin (rumblePadButton, "tolvaneSpaceLanePad");
    setSkin (rumbleMuteToggle, "tolvaneSpaceMiniToggle");
    setSkin (rumbleSoloToggle, "tolvaneSpaceMiniToggle");

    // Tooltips given at construction; the refresh rewrites those that follow state.
    galaxyTabButton.setTooltip ("GALAXY: browse the sample field, locks, the RUMBLE layer, and similarity swaps.");
    bridgeTabButton.setTooltip ("BRIDGE: stereo uses the original half-stage deck, while ambisonic binaural opens a full 360 arena.");
    orbitTabButton.setTooltip ("ORBIT: sequence the lanes, shape the groove, and build the song flow.");
    labTabButton.setTooltip ("LAB: build or generate creative FX chains for the kit and shadow layers.");
    ringsViewButton.setTooltip ("Classic orbit rings with the circular sequencer.");
    gridViewButton.setTooltip ("Step grid mode with bar guides, span control, and per-step RUMBLE note arrows.");
    topBarRenderButton.setTooltip ("Open the render window for arrangement WAV export, stems, and export tiles.");
    topBarSettingsButton.setTooltip ("Open plugin settings, tutorial, and website links.");
    stripMidiButton.setTooltip ("Open MIDI routing, note map, channel, and arrangement MIDI export.");
    stripRenderButton.setTooltip ("Open the render window for arrangement WAV export, stems, and export tiles.");
    halfTempoButton.setTooltip ("Half tempo. Halves Meridune's effective tempo without changing the stored Tempo knob value. Toggle it off to return to normal speed.");
    standaloneTransportButton.setTooltip ("Stop standalone playback.");
    stripSettingsButton.setTooltip ("Open standalone audio settings.");
    standaloneMinimiseButton.setTooltip ("Minimise the standalone window.");
    standaloneCloseButton.setTooltip ("Close the standalone window.");
    // The window's own buttons never take the keyboard: a click on the page hands the focus to the first
    // child that wants it, and a stray Return or Space must not close or minimise the window.
    standaloneMinimiseButton.setWantsKeyboardFocus (false);
    standaloneCloseButton.setWantsKeyboardFocus (false);
    galaxyExpandButton.setTooltip ("Expand or collapse the Galaxy controls.");
    shadowToggleButton.setTooltip ("Turn the linked shadow orbit on or off.");
    shadowAssistButton.setTooltip ("Build a complementary shadow layer with supporting rhythm, sound swaps, and lane conditions.");
    addPatternSlotButton.setTooltip ("Append an empty groove slot and switch to it.");
    copyPatternSlotButton.setTooltip ("Arm copy mode, then click the groove slot you want to duplicate into.");
    addSongBarButton.setTooltip ("Add another song bar to the arrangement.");
    sceneStoreButton.setTooltip ("Save the current state to a scene slot.");
    sceneClearButton.setTooltip ("Erase a saved scene slot.");
    for (int slot = 0; slot < tolvane::numPatternSlots; ++slot)
        patternSlotButtons[(size_t) slot].setTooltip ("Switch to groove " + patternLabelForSlot (slot) + ".");
    // The number is raised by 1 to agree with the S1, S2 and later texts that buildControls puts
    // on the buttons.
    for (int scene = 0; scene < (int) sceneButtons.size(); ++scene)
        sceneButtons[(size_t) scene].setTooltip ("Load scene " + juce::String (scene + 1)
                                                 + ". If Save or Erase is armed, this slot saves or erases instead.");
    // Both buttons stay lit after a click, so their toggle state can stand for the armed mode that
    // the scene tooltips describe.
    sceneStoreButton.setClickingTogglesState (true);
    sceneClearButton.setClickingTogglesState (true);
}

void TolvaneAudioProcessorEditor::configureRumbleGroup()
{
    for (size_t i = 0; i < rumbleKnobs.size(); ++i)
    {
        // The index test has to come before the array read, as the suffixes end at index 8. DUCK
        // binds to the same parameter as duckAmountSlider, which is attached later, so moving
        // either control also moves the other.
        const juce::String parameterId = i < 9 ? tolvane::makeBassParameterId (rumbleKnobSuffixes[i])
                                               : juce::String ("bass_duck_amount");
        configureCentredLabel (rumbleKnobLabels[i], rumbleKnobTitles[i], 10.4f, 0.1f);
        rumbleKnobLabels[i].setTooltip (rumbleKnobTooltips[i]);
        configureKnob (rumbleKnobs[i], rumbleKnobTitles[i]);
        configureUndoableSlider (rumbleKnobs[i]);
        rumbleKnobs[i].setTooltip (rumbleKnobTooltips[i]);
        configureSliderDefaultFromParameter (rumbleKnobs[i], parameterId);
        attachSlider (rumbleKnobs[i], parameterId);
    }

    configureChoice (rumbleModeBox);
    // The choices keep their own spelling here, unlike those in configureAttachedChoice, which are
    // upper-cased. The items still have to be in place before the box is attached.
    rumbleModeBox.addItemList (tolvane::getBassPlaybackModeChoices(), 1);
    rumbleModeBox.setItemTooltipProvider (makeDescriptionTooltipProvider (bassPlaybackModeDescription));
    rumbleModeBox.setTooltip ("How RUMBLE plays its sample.");
    attachComboBox (rumbleModeBox, tolvane::makeBassParameterId ("mode"));
    configureCentredLabel (rumbleModeLabel, "MODE", 10.4f, 0.1f);

    rumbleRetriggerToggle.setClickingTogglesState (true);
    attachButton (rumbleRetriggerToggle, tolvane::makeBassParameterId ("retrigger"));
    configureCentredLabel (rumbleRetriggerLabel, "RETRIG", 10.4f, 0.1f);

    for (auto* toggle : { &rumbleMuteToggle, &rumbleSoloToggle })
        toggle->setClickingTogglesState (true);
    attachButton (rumbleMuteToggle, tolvane::makeBassParameterId ("mute"));
    attachButton (rumbleSoloToggle, tolvane::makeBassParameterId ("solo"));

    configureKnob (bassStepShiftKnob, "SHIFT");
    configureUndoableSlider (bassStepShiftKnob);
    // No attachment supplies a range for this knob, so the range and the double-click value are
    // set by hand. From -0.24 to 0.24 in steps of 0.001 makes 480 steps, with 0 exactly in the
    // middle.
    bassStepShiftKnob.setRange (-0.24, 0.24, 0.001);
    bassStepShiftKnob.setDoubleClickReturnValue (true, 0.0);
    configureCentredLabel (bassStepShiftLabel, "SHIFT", 10.4f, 0.1f);

    bassStepNoteLabel.setJustificationType (juce::Justification::centred);
    bassStepNoteLabel.setColour (juce::Label::textColourId, textColour);
    bassStepNoteLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    bassStepReadoutLabel.setJustificationType (juce::Justification::centredLeft);
    bassStepReadoutLabel.setColour (juce::Label::textColourId, dimTextColour);
    bassStepReadoutLabel.setFont (juce::Font (9.0f));
}

// Builds the strips of one bank. The bank decides which set of controls is filled, which
// parameters they are bound to and which tooltip wording they get. Run it once for each bank: a
// second run for the same bank would add the menu items again and put a second attachment on each
// bound control.
void TolvaneAudioProcessorEditor::configureLaneStrips (DrumBank bank)
{
    auto& strips = laneControls (bank);
    const auto& descriptors = TolvaneAudioProcessor::getLaneDescriptors();
    const auto tooltipFor = [bank] (const LaneTooltip& tooltip)
    { return juce::String (bank == DrumBank::Shadow ? tooltip.shadow : tooltip.core); };

    for (int lane = 0; lane < tolvane::numLanes; ++lane)
    {
        const auto l = (size_t) lane;
        // Puts bank, lane and suffix together into a parameter id, so the loops below need to name
        // only the suffix.
        const auto id = [bank, lane] (const char* suffix) { return tolvane::makeLaneParameterId (bank, lane, suffix); };

        auto& pad = strips.pads[l];
        pad.setButtonText (descriptors[l].name);
        configureButton (pad, coolButtonAltColour);
        setSkin (pad, "tolvaneSpaceLanePad");
        addAndMakeVisible (pad);

        // The strip owns the pill through this pointer, while the editor only lists it as a child.
        // The pointer is empty before this line, so the accent colour and tooltip can't be set any
        // earlier.
        strips.lockPills[l] = std::make_unique<LaneLockPill>();
        strips.lockPills[l]->setAccentColour (descriptors[l].colour);
        strips.lockPills[l]->setTooltip ("Pattern lock keeps rhythm. Sound lock keeps the assigned sample. Both keeps both.");
        addAndMakeVisible (*strips.lockPills[l]);

        const std::pair<juce::TextButton*, const char*> browse[] {
            { &strips.previousSampleButtons[l], "<" }, { &strips.assignSampleButtons[l], "+" },
            { &strips.nextSampleButtons[l], ">" }, { &strips.rerollButtons[l], "\xe2\x86\xbb" },
        };
        for (auto& [button, text] : browse)
        {
            // The last text is a character outside ASCII, stored as three UTF-8 bytes. Read
            // through a plain char pointer, juce::String would take each byte for a character of
            // its own, so the encoding is named here.
            button->setButtonText (juce::CharPointer_UTF8 (text));
            configureButton (*button, coolButtonColour);
            setSkin (*button, "tolvaneSpaceMiniButton");
            addAndMakeVisible (*button);
        }

        for (auto [toggle, suffix, text] : { std::tuple { &strips.muteToggles[l], "mute", "M" },
                                             std::tuple { &strips.soloToggles[l], "solo", "S" } })
        {
            toggle->setButtonText (text);
            toggle->setClickingTogglesState (true);
            setSkin (*toggle, "tolvaneSpaceMiniToggle");
            addAndMakeVisible (*toggle);
            attachButton (*toggle, id (suffix));
        }

        for (size_t k = 0; k < strips.soundKnobs[l].size(); ++k)
        {
            auto& knob = strips.soundKnobs[l][k];
            configureKnob (knob, laneKnobTitles[k]);
            configureUndoableSlider (knob);
            knob.setTooltip (tooltipFor (laneKnobTooltips[k]));
            addAndMakeVisible (knob);
            // The default is read for each lane, so a double-click returns the knob to the default
            // of that lane's own parameter, not to a number shared by all lanes.
            configureSliderDefaultFromParameter (knob, id (laneKnobSuffixes[k]));
            attachSlider (knob, id (laneKnobSuffixes[k]));
        }

        // Entries of the braced list must have the same type for the loop to deduce it. The
        // literals become const char* inside std::tuple, so nudge and probability match despite
        // their different lengths. The parameter suffixes differ from the titles on screen: SHIFT
        // drives nudge and CHANCE drives probability.
        for (auto [knob, suffix, title, tooltip] : { std::tuple { &strips.shiftKnobs[l], "nudge", "SHIFT", laneShiftTooltip },
                                                     std::tuple { &strips.chanceKnobs[l], "probability", "CHANCE", laneChanceTooltip } })
        {
            configureKnob (*knob, title);
            configureUndoableSlider (*knob);
            knob->setTooltip (tooltipFor (tooltip));
            addAndMakeVisible (*knob);
            configureSliderDefaultFromParameter (*knob, id (suffix));
            attachSlider (*knob, id (suffix));
        }

        // The description functions need one common signature, as they are part of the tuple type.
        // Item texts keep their spelling, and id n stands for choice n - 1. Another menu for the
        // strip can be added as one more tuple, as long as its list matches the choices of its
        // parameter.
        for (auto [box, suffix, choices, description, tooltip] :
             { std::tuple { &strips.grooveBoxes[l], "groove", tolvane::getGrooveChoices(), &grooveChoiceDescriptionFromIndex, laneGrooveTooltip },
               std::tuple { &strips.whenBoxes[l], "condition", tolvane::getLaneConditionChoices(), &laneConditionDescription, laneWhenTooltip },
               std::tuple { &strips.cutBoxes[l], "choke", tolvane::getLaneChokeGroupChoices(), &laneChokeGroupDescription, laneCutTooltip } })
        {
            configureChoice (*box);
            box->setTooltip (tooltipFor (tooltip));
            box->addItemList (choices, 1);
            box->setItemTooltipProvider (makeDescriptionTooltipProvider (description));
            addAndMakeVisible (*box);
            attachComboBox (*box, id (suffix));
        }
    }

    // The kit buttons belong to the strip set and not to a lane, so they are set up once, after
    // the lane loop.
    for (auto* button : { &strips.kitPreviousButton, &strips.kitNextButton })
    {
        configureButton (*button, coolButtonColour);
        setSkin (*button, "tolvaneSpaceMiniButton");
        addAndMakeVisible (*button);
    }
}

void TolvaneAudioProcessorEditor::configureKickDuckAndGlobalKnobs()
{
    addAndMakeVisible (tuneAllButton);
    tuneAllButton.setTooltip ("Retune all pitched lanes to the selected note and octave target.");

    kickDuckToggle.setClickingTogglesState (true);
    duckAutoButton.setClickingTogglesState (true);
    attachButton (kickDuckToggle, "bass_duck_enable");
    attachButton (duckAutoButton, "bass_duck_auto");
    // No separate undo call is needed for these three, because configureMiniSlider makes it. The
    // attachment comes last, after the default has been read from the same parameter.
    for (auto [slider, parameterId] : { std::pair { &duckAmountSlider, "bass_duck_amount" },
                                        std::pair { &duckAttackSlider, "bass_duck_attack" },
                                        std::pair { &duckReleaseSlider, "bass_duck_release" } })
    {
        configureMiniSlider (*slider);
        configureSliderDefaultFromParameter (*slider, parameterId);
        attachSlider (*slider, parameterId);
    }

    for (size_t i = 0; i < globalKnobs.size(); ++i)
    {
        auto& knob = globalKnobs[i];
        configureKnob (knob, globalKnobTitles[i]);
        configureUndoableSlider (knob);
        configureSliderDefaultFromParameter (knob, globalKnobParameters[i]);
        knob.setTooltip (globalKnobTooltips[i]);
        addAndMakeVisible (knob);

        auto& title = globalKnobTitleLabels[i];
        // Index 2 is GROOVE AMOUNT, the longest of the titles, which gets a height of 8.4 and
        // tighter spacing where the others get 11. The minimum scale below also lets a title be
        // squeezed to 78 percent of its width before it is cut short.
        configureCentredLabel (title, globalKnobTitles[i], i == 2 ? 8.4f : 11.0f, i == 2 ? 0.05f : 0.1f);
        title.setMinimumHorizontalScale (0.78f);
        title.setTooltip (globalKnobTooltips[i]);
        addAndMakeVisible (title);

        auto& value = globalKnobValueLabels[i];
        configureCentredLabel (value, {}, 8.2f, 0.04f, textColour.withAlpha (0.92f));
        value.setMinimumHorizontalScale (0.68f);
        value.setInterceptsMouseClicks (false, false);
        // At alpha 0 the label still counts as visible and can be laid out and updated, but it
        // paints nothing until the alpha is raised.
        value.setAlpha (0.0f);
        addAndMakeVisible (value);

        // Kept by knob index instead of in the shared vector. It has to be made before the value
        // text is set below, because getValue() returns the parameter's value only once the
        // attachment has copied it into the knob.
        globalKnobAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            audioProcessor.getValueTreeState(), globalKnobParameters[i], knob);
        value.setText (formatGlobalKnobValue (i, knob.getValue()), juce::dontSendNotification);
    }

    halfTempoButton.setClickingTogglesState (true);
    // Half tempo has no attachment: its state is read from the processor once, here, and each
    // click writes it back. The silent flag means that showing the stored state does not count as
    // a click.
    halfTempoButton.setToggleState (audioProcessor.isTempoHalved(), juce::dontSendNotification);
    // The button flips its state before onClick runs, so getToggleState() already returns the new
    // setting and must not be inverted.
    halfTempoButton.onClick = [this] { audioProcessor.setTempoHalved (halfTempoButton.getToggleState()); };
    addAndMakeVisible (halfTempoButton);
}

void TolvaneAudioProcessorEditor::configureLabSlots()
{
    enableLabButton.setClickingTogglesState (true);
    attachButton (enableLabButton, "lab_enable");

    for (int slot = 0; slot < tolvane::numLabSlots; ++slot)
    {
        const auto s = (size_t) slot;
        const auto id = [slot] (const char* suffix) { return tolvane::makeLabSlotParameterId (slot, suffix); };

        configureCentredLabel (labSlotTitleLabels[s], "LAB SLOT " + juce::String (slot + 1), 10.0f, 0.1f, textColour);
        // Depends on buildControls, since the pointer would be empty here without it. The toggling
        // that this binding needs was also switched on there.
        attachButton (*labSlotLockButtons[s], id ("lock"));
        labSlotEnableButtons[s].setButtonText ("ON");
        labSlotEnableButtons[s].setClickingTogglesState (true);
        attachButton (labSlotEnableButtons[s], id ("enable"));

        auto& effectBox = labSlotEffectBoxes[s];
        configureChoice (effectBox);
        effectBox.addItemList (tolvane::getLabEffectChoices(), 1);
        effectBox.setItemTooltipProvider ([] (int itemId, const juce::String&)
        {
            // Item ids count from 1 and effect types from 0, so item 1 is type 0 and item 2 is
            // type 1. An id of 0 or less has no type, and it returns an empty tooltip where the
            // subtraction would give a negative one.
            return itemId > 0 ? labEffectItemTooltip (static_cast<TolvaneAudioProcessor::LabEffectType> (itemId - 1))
                              : juce::String();
        });
        attachComboBox (effectBox, id ("effect"));

        // All three menus are filled and bound for each slot, whatever effect the slot holds, so
        // choosing another effect needs no new binding.
        for (auto [box, suffix, choices, description] :
             { std::tuple { &labSlotTargetBoxes[s], "target", tolvane::getLabTargetChoices(), &labTargetDescription },
               std::tuple { &labSlotRoutingBoxes[s], "routing", tolvane::getLabRoutingModeChoices(), &labRoutingModeDescription },
               std::tuple { &labSlotShapeSourceBoxes[s], "shape_source", tolvane::getLabSpectralShapeSourceChoices(),
                            &labSpectralShapeSourceDescription } })
        {
            configureChoice (*box);
            box->addItemList (choices, 1);
            box->setItemTooltipProvider (makeDescriptionTooltipProvider (description));
            attachComboBox (*box, id (suffix));
        }

        // The knob and its label take the same title from one tuple. These labels later serve as
        // anchors for the value overlays, so each knob needs its own.
        for (auto [knob, label, suffix, title] :
             { std::tuple { &labSlotAmountKnobs[s], &labSlotAmountLabels[s], "amount", "AMOUNT" },
               std::tuple { &labSlotMotionKnobs[s], &labSlotMotionLabels[s], "motion", "MOTION" },
               std::tuple { &labSlotMixKnobs[s], &labSlotMixLabels[s], "mix", "MIX" } })
        {
            configureKnob (*knob, title);
            configureUndoableSlider (*knob);
            configureSliderDefaultFromParameter (*knob, id (suffix));
            attachSlider (*knob, id (suffix));
            configureCentredLabel (*label, title, 8.5f, 0.06f);
        }
    }
}

void TolvaneAudioProcessorEditor::configureShadowBlend()
{
    configureKnob (shadowBlendSlider, "SHADOW BLEND");
    configureUndoableSlider (shadowBlendSlider);
    configureSliderDefaultFromParameter (shadowBlendSlider, "shadow_mix");
    shadowBlendSlider.setTooltip ("Blend the shadow orbit signal into the main sequencer output.");
    addAndMakeVisible (shadowBlendSlider);
    // Makes the same kind of link as attachSlider but keeps it in a member of its own, so it can
    // be reached or reset without searching the shared vector.
    shadowBlendAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.getValueTreeState(), "shadow_mix", shadowBlendSlider);

    configureCentredLabel (shadowBlendLabel, "SHADOW BLEND", 10.0f, 0.09f);
    shadowBlendLabel.setTooltip ("Blend decides how much of the shadow orbit is mixed into the main output.");
}

//============================================================================== value overlays
void TolvaneAudioProcessorEditor::addSliderValueOverlay (std::function<juce::Slider*()> getSlider, juce::Label& anchor,
                                                         std::function<juce::String (double)> formatValue)
{
    // Registers a label that can show a slider's value, tied to an anchor label. The slider is
    // given as a function because the knob behind a lane caption depends on the selected lane and
    // bank, and that function may return null. The anchor is kept by address, so it has to outlive
    // the overlay.
    auto label = std::make_unique<juce::Label>();
    label->setInterceptsMouseClicks (false, false);
    label->setMinimumHorizontalScale (0.52f);
    label->setAlpha (0.0f);
    addAndMakeVisible (*label);

    // The record takes a raw pointer before ownership moves into the second vector. The label
    // stays at the same heap address, so the pointer holds even when either vector grows. If the
    // labels are ever cleared, the records have to go with them.
    sliderValueOverlays.push_back ({ std::move (getSlider), &anchor, label.get(), std::move (formatValue), 0.0f });
    sliderValueOverlayLabels.push_back (std::move (label));
}

// Finds the knob that a lane caption stands for at this moment. Indexes 0 to 4 are the sound knobs
// in the order of laneKnobTitles, 5 is shift, and a higher value gives chance. The index must not
// be negative, and callers have to accept null as no knob to show.
juce::Slider* TolvaneAudioProcessorEditor::getVisibleLaneKnob (int knobIndex)
{
    // Lane knobs are offered only on the orbit page, and not while isVisibleEditBassHud() holds,
    // whatever lane is selected.
    if (currentPage != ORBIT || isVisibleEditBassHud())
        return nullptr;

    // orbitEditBank may still name the shadow bank after the shadow layer has been hidden, so it
    // is used only while that layer is shown. The selected lane is then asked for in the same
    // bank, so lane and strip belong together.
    const auto bank = shadowLayerShown ? orbitEditBank : DrumBank::Core;
    const int lane = audioProcessor.getSelectedLane (bank);
    // Has to come before the cast to size_t: a lane of -1 would turn into a huge index and read
    // outside the strip arrays.
    if (! tolvane::isValidLane (lane))
        return nullptr;

    auto& strips = laneControls (bank);
    const auto l = (size_t) lane;
    if (knobIndex < 5)
        return &strips.soundKnobs[l][(size_t) knobIndex];
    return knobIndex == 5 ? &strips.shiftKnobs[l] : &strips.chanceKnobs[l];
}

void TolvaneAudioProcessorEditor::configureSliderValueOverlays()
{
    using Formatter = juce::String (*) (double);
    // Follows laneKnobTitles: gain for VOL, pan for PAN, semitones for TUNE, time for DECAY and
    // percent for TONE. The formatters share one signature, so a swapped pair would compile and
    // show values in the wrong unit.
    const Formatter laneFormatters[] { formatGainValue, formatPanValue, formatSemitoneValue, formatTimeValue, formatPercentValue };
    // k is captured by value because the callback runs long after the loop has ended, when a
    // reference to it would dangle.
    for (int k = 0; k < 5; ++k)
        addSliderValueOverlay ([this, k] { return getVisibleLaneKnob (k); }, laneKnobCaptions[(size_t) k], laneFormatters[k]);
    // 5 and 6 are codes that getVisibleLaneKnob understands, not positions in the sound knob
    // array, which ends at 4. They are anchored to the SHIFT and CHANCE captions.
    addSliderValueOverlay ([this] { return getVisibleLaneKnob (5); }, laneShiftCaption, formatSignedPercentValue);
    addSliderValueOverlay ([this] { return getVisibleLaneKnob (6); }, laneChanceCaption, formatPercentValue);

    // Ten entries in the order of rumbleKnobTitles: LEN, ATTK and GLIDE show a time, while START
    // and END show a percentage. The loop runs over the knobs, so a knob added there needs a
    // formatter here as well.
    const Formatter rumbleFormatters[] { formatGainValue, formatTimeValue, formatSemitoneValue, formatTimeValue, formatPercentValue,
                                         formatPercentValue, formatPercentValue, formatPercentValue, formatTimeValue, formatPercentValue };
    // This callback returns the same slider whatever page is open, unlike the lane callbacks,
    // which can return null.
    for (size_t i = 0; i < rumbleKnobs.size(); ++i)
        addSliderValueOverlay ([this, i] { return &rumbleKnobs[i]; }, rumbleKnobLabels[i], rumbleFormatters[i]);

    addSliderValueOverlay ([this] { return &bassStepShiftKnob; }, bassStepShiftLabel, formatSignedPercentValue);
    addSliderValueOverlay ([this] { return &shadowBlendSlider; }, shadowBlendLabel, formatPercentValue);

    // Each slot adds three overlays, one for each of its knobs, and s is captured by value for the
    // same reason as the loop variables above.
    for (size_t s = 0; s < (size_t) tolvane::numLabSlots; ++s)
    {
        addSliderValueOverlay ([this, s] { return &labSlotAmountKnobs[s]; }, labSlotAmountLabels[s], formatPercentValue);
        addSliderValueOverlay ([this, s] { return &labSlotMotionKnobs[s]; }, labSlotMotionLabels[s], formatPercentValue);
        addSliderValueOverlay ([this, s] { return &labSlotMixKnobs[s]; }, labSlotMixLabels[s], formatPercentValue);
    }
}
