/*
 * Checks the editor's text tables and value read-outs against literal strings, then checks which
 * controls each page shows. The text tests call free functions directly, apart from one that
 * applies menu ids to a real processor and reads back the style and substyle. The page test is
 * driven by a table: each case gets a new processor and editor, an arranging function puts them in
 * a state, and the named controls are then looked up and tested for visibility. Cases therefore
 * cannot leak state into each other.
 */
#include "EditorTestSupport.h"

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using Bank = TolvaneAudioProcessor::DrumBank;

namespace
{
    using Description = juce::String (*) (int);

    // One expected sentence for one table value. The function is a plain pointer, so rows for
    // different description tables can sit in the same array; a function with another signature
    // needs its own check, as Tune All has below.
    struct DescriptionRow
    {
        Description function;
        int value;
        const char* expected;
    };
}

TEST (ChoiceDescriptions, TablesMatchTheirTexts)
{
    // Samples from each table, mostly its first value and some from the middle or the end, so a
    // sentence that was inserted, dropped or moved shows up as a shifted text. Rewording a
    // description means changing its row here too.
    const DescriptionRow rows[] {
        { generationModeDescription, 0, "Lets the generator choose a fitting style or substyle on its own." },
        { generationModeDescription, 2, "Blends between two selected styles or substyles." },
        { generationStyleDescription, 0, "A broad all-purpose drum language that stays genre-agnostic." },
        { generationStyleDescription, 11, "Clave-aware movement and hand-drum-informed syncopation." },
        { generationStyleDescription, 15, "Stripped-back hip hop with more space, fewer hits, and strong focal accents." },
        { generationSubstyleDescription, 0, "Lets Meridune choose the most fitting named substyle." },
        { generationSubstyleDescription, 1, "Warm, human pocket with musical fills and rounded dynamics." },
        { generationSubstyleDescription, 9, "Classic swing motion with ride-led triplet flow." },
        { generationSubstyleDescription, 15, "12/8-rooted Afro-Cuban motion with circular accents." },
        { generationSubstyleDescription, 24, "Deep swung shuffle with skipping hats, pocketed ghosts, and elastic backbeat pull." },
        { generationSubstyleDescription, 35, "Broken dance pulse with chopped syncopation and loop-like momentum." },
        { generationSubstyleDescription, 43, "Tight dembow-leaning Latin pop pulse with clipped modern low-end repetition." },
        { generationSubstyleDescription, 56, "New Orleans and cha-cha logic blended into a grease-lined cross-rhythm pocket." },
        { generationSubstyleDescription, 57, "Earthy New Orleans shuffle with tougher backbeat and parade-blues drag." },
        { generationFeelDescription, 0, "Lets the engine pick a style-safe pocket automatically." },
        { generationFeelDescription, 6, "Spreads the groove into a slower-feeling halftime pocket." },
        { generationRhythmModeDescription, 0, "Lets the selected style decide the rhythm language." },
        { generationRhythmModeDescription, 8, "Pushes more end-of-phrase setup and turnaround behaviour." },
        { grooveChoiceDescriptionFromIndex, 0, "Even sixteenth-note placement with no extra swing profile." },
        { grooveChoiceDescriptionFromIndex, 13, "A broad late pocket that relaxes the whole lane." },
        { grooveChoiceDescriptionFromIndex, 14, "A forward lean that makes the lane feel eager and pressing." },
        { globalGrooveDescription, 0, "Leaves the generated groove family untouched." },
        { globalGrooveDescription, 1, "Reframes the groove around triplet subdivision." },
        { globalGrooveDescription, 2, "Modern sixteenth swing that pushes the offbeats later." },
        { globalGrooveDescription, 14, "A broad late pocket that relaxes the whole lane." },
        { globalGrooveDescription, 15, "A forward lean that makes the lane feel eager and pressing." },
        { panModeDescription, 1, "Uses the binaural headphone renderer for front-back and elevation-aware placement." },
        { binauralProfileDescription, 2, "Uses the custom HRTF slot if you have loaded one." },
        { bassPlaybackModeDescription, 1, "Extends the bass body to sustain longer without simple repitch behaviour." },
        { laneConditionDescription, 0, "The lane can fire in every bar." },
        { laneConditionDescription, 6, "The lane only fires on odd-numbered bars." },
        { laneChokeGroupDescription, 0, "No choke grouping. The lane rings freely." },
        { laneChokeGroupDescription, 5, "Assigns the lane to custom choke Group B." },
        { labTargetDescription, 0, "Processes the entire core kit bus for broad glue, colour, or movement." },
        { labTargetDescription, 4, "Processes only the shadow orbit layer." },
        { labRoutingModeDescription, 1, "Stages the effect directly in the target chain for a stronger full-pass change." },
        { labSpectralShapeSourceDescription, 0, "Lets LAB choose the most relevant spectral sidechain source for the current target." },
        { labSpectralShapeSourceDescription, 6, "Uses the effect input itself rather than another bus for shaping." },
    };
    // The expected text is part of the failure message, because the numeric value alone would not
    // tell which table the row belongs to.
    for (const auto& row : rows)
        EXPECT_EQ (row.function (row.value), juce::String (row.expected)) << row.value << ": " << row.expected;

    // Every value of a table has its sentence, and no value outside it has one.
    const std::tuple<Description, int> sizes[] {
        { generationModeDescription, 3 }, { generationStyleDescription, 16 }, { generationSubstyleDescription, 58 },
        { generationFeelDescription, 7 }, { generationRhythmModeDescription, 9 }, { grooveChoiceDescriptionFromIndex, 15 },
        { globalGrooveDescription, 16 }, { panModeDescription, 2 }, { binauralProfileDescription, 3 },
        { bassPlaybackModeDescription, 3 }, { laneConditionDescription, 7 }, { laneChokeGroupDescription, 6 },
        { labTargetDescription, 5 }, { labRoutingModeDescription, 2 }, { labSpectralShapeSourceDescription, 7 },
    };
    // The count is also the first value past the end. For a count of 3, values 0, 1 and 2 must end
    // in a full stop, which an empty text would fail, while -1 and 3 must give an empty text.
    // Adding a choice to a table means raising its count here.
    for (auto [function, count] : sizes)
    {
        for (int value = 0; value < count; ++value)
            EXPECT_TRUE (function (value).endsWithChar ('.')) << count << " / " << value;
        EXPECT_TRUE (function (-1).isEmpty());
        EXPECT_TRUE (function (count).isEmpty()) << count;
    }
}

TEST (ChoiceDescriptions, ItemTooltipsFollowTheirRules)
{
    // The item name is trimmed and put in capitals, then joined to the description by a full stop
    // and a space. With an empty description the name stands alone, without a trailing full stop.
    EXPECT_EQ (composeItemTooltip ("  Random ", generationModeDescription (0)),
               "RANDOM. Lets the generator choose a fitting style or substyle on its own.");
    EXPECT_EQ (composeItemTooltip ("Full Kit", {}), "FULL KIT");

    // The provider takes combo box item ids, which start at 1, and turns them into table values
    // that start at 0: id 1 reads value 0 and id 5 reads value 4. Id 9 would be value 8, past the
    // five targets, so only the name comes back. Id 0 gives no text at all.
    const auto target = makeDescriptionTooltipProvider (labTargetDescription);
    EXPECT_EQ (target (1, "Full Kit"), "FULL KIT. Processes the entire core kit bus for broad glue, colour, or movement.");
    EXPECT_EQ (target (9, "Beyond"), "BEYOND") << "a choice without a description still answers";
    EXPECT_TRUE (target (0, "Heading").isEmpty());

    // With no provider set, the box joins the trimmed item text to its own trimmed tooltip and
    // keeps the item's case. With an empty tooltip only the item text is left.
    Editor::SearchableComboBox box;
    box.setTooltip ("Box tip. ");
    EXPECT_EQ (box.getItemTooltipForEntry (0, " Item "), "Item. Box tip.");
    box.setTooltip ({});
    EXPECT_EQ (box.getItemTooltipForEntry (0, " Item "), "Item");
    // The provider now takes precedence, which shows in the capitals. For id 0 it returns an empty
    // text, so the box goes back to its own rule and gives the plain item name.
    box.setItemTooltipProvider (target);
    EXPECT_EQ (box.getItemTooltipForEntry (5, "Shadow"), "SHADOW. Processes only the shadow orbit layer.");
    EXPECT_EQ (box.getItemTooltipForEntry (0, "Shadow"), "Shadow") << "an empty provider text falls back";

    // The effect tooltip keeps the name's mixed case, unlike the composed item tooltips above; the
    // bare description has no name in front.
    EXPECT_EQ (labEffectItemTooltip (TolvaneAudioProcessor::LabEffectType::Off), "Off. No Lab effect is active in this slot.");
    EXPECT_EQ (labEffectItemTooltip (TolvaneAudioProcessor::LabEffectType::TapeHeat),
               "Tape Heat. Soft saturation and gentle tone rounding for warmer, denser drums.");
    EXPECT_EQ (labEffectDescription (TolvaneAudioProcessor::LabEffectType::RoomBounce),
               "A short early-reflection room that adds wall bounce and stereo depth without a long tail.");
    EXPECT_EQ (labEffectDescription (TolvaneAudioProcessor::LabEffectType::SpectralFilter),
               "Imprints the tone of another texture onto the source while keeping its rhythm.");

    // These ids are item ids too: 1 is the Auto entry, later ids name a pitch class, and 0 gives
    // nothing. The name passed in is repeated inside the sentence for a pitch class.
    EXPECT_EQ (tuneAllTargetDescription (1, "Auto"), "AUTO. Follows the currently selected lane pitch target when Tune All runs.");
    EXPECT_EQ (tuneAllTargetDescription (3, "C#"), "C#. Retunes pitched lanes toward C# as the target pitch class.");
    EXPECT_TRUE (tuneAllTargetDescription (0, "x").isEmpty());

    // The octave is the id minus 4, so id 1 is -3, id 4 is 0 and id 7 is +3. The rows on either
    // side of zero also pin the singular "1 octave" against the plural "3 octaves".
    const std::pair<int, const char*> octaves[] {
        { 1, "-3 OCT. Transposes Tune All by 3 octaves downward." },
        { 3, "-1 OCT. Transposes Tune All by 1 octave downward." },
        { 4, "0 OCT. Keeps Tune All in the current octave range." },
        { 5, "+1 OCT. Transposes Tune All by 1 octave upward." },
        { 7, "+3 OCT. Transposes Tune All by 3 octaves upward." },
    };
    for (auto [id, text] : octaves)
        EXPECT_EQ (tuneAllOctaveDescription (id), juce::String (text));

    // The argument is the item id and not a number of bars: id 3 is the four-bar choice, and id 4
    // lies past the last entry.
    EXPECT_EQ (beatboxBarsDescription (1), "1 BAR. Quick one-bar beatbox capture after the fixed count-in.");
    EXPECT_EQ (beatboxBarsDescription (3), "4 BARS. Best for longer fills, transitions, or evolving beatbox takes.");
    EXPECT_TRUE (beatboxBarsDescription (4).isEmpty());
    // Here the argument is the step count itself, so 32 appears in the text unchanged, and 0 has
    // no description.
    EXPECT_EQ (stepGridLengthDescription (32), "32 steps. Shows 32 sixteenth-note steps at once in grid view.");
    EXPECT_TRUE (stepGridLengthDescription (0).isEmpty());
}

// One menu holds both styles and substyles, so its ids must tell the two apart: substyles sit at
// 100 plus their value, Universal is at 1 and MinimalHipHop at 90. The test checks the mapping in
// both directions and then its effect on a processor.
TEST (ChoiceDescriptions, CombinedGenerationMenu)
{
    using Style = TolvaneAudioProcessor::GenerationStyle;
    using Substyle = TolvaneAudioProcessor::GenerationSubstyle;
    // MinimalHipHop gives 90 even when a substyle is passed, whereas Trap with substyle 5 gives
    // 100 + 5 = 105. Universal with substyle 0 falls back to the style's own id, 1.
    EXPECT_EQ (combinedGenerationMenuId (Style::MinimalHipHop, static_cast<Substyle> (5)), 90);
    EXPECT_EQ (combinedGenerationMenuId (Style::Trap, static_cast<Substyle> (5)), 105);
    EXPECT_EQ (combinedGenerationMenuId (Style::Universal, static_cast<Substyle> (0)), 1);
    // Choosing a substyle also fixes its parent style, so a substyle id alone is enough to set
    // both parameters. Substyle 0 belongs to no particular style and maps to Universal.
    EXPECT_EQ (baseStyleForSubstyle (static_cast<Substyle> (14)), Style::Latin);
    EXPECT_EQ (baseStyleForSubstyle (static_cast<Substyle> (57)), Style::Blues);
    EXPECT_EQ (baseStyleForSubstyle (static_cast<Substyle> (0)), Style::Universal);

    EXPECT_EQ (combinedGenerationMenuDescription (101), "SOUL. Warm, human pocket with musical fills and rounded dynamics.");
    EXPECT_EQ (combinedGenerationMenuDescription (100), "AUTO. Lets Meridune choose the most fitting named substyle.");
    // Ids that belong to no entry: 0, the values around the lone 90, the one just below the
    // substyle range, and 158, which would be substyle 58 when the last one is 57.
    for (int id : { 0, 16, 89, 91, 99, 158 })
        EXPECT_TRUE (combinedGenerationMenuDescription (id).isEmpty()) << id;

    // The three selections run on one processor and their order matters: each starts from what the
    // previous one left. Id 114 stores substyle 14 together with its parent style Latin.
    TolvaneAudioProcessor processor;
    applyCombinedGenerationSelection (processor, "generation_style", "generation_substyle", 114);
    EXPECT_EQ (processor.getGenerationStyle(), Style::Latin);
    EXPECT_EQ ((int) processor.getGenerationSubstyle(), 14);
    // A pure style entry must also put the substyle back to 0, or the 14 from the previous
    // selection would remain beside a style it does not belong to.
    applyCombinedGenerationSelection (processor, "generation_style", "generation_substyle", 90);
    EXPECT_EQ (processor.getGenerationStyle(), Style::MinimalHipHop);
    EXPECT_EQ ((int) processor.getGenerationSubstyle(), 0);
    // MinimalHipHop from the previous call has to survive, which shows that id 0 leaves the
    // parameters alone instead of resetting them.
    applyCombinedGenerationSelection (processor, "generation_style", "generation_substyle", 0);
    EXPECT_EQ (processor.getGenerationStyle(), Style::MinimalHipHop) << "id 0 writes nothing";
}

TEST (ValueFormatters, ReadOutsAsGiven)
{
    using Formatter = juce::String (*) (double);
    // The values sit on the edges where a text changes form. Gain 0.0001 is -80 dB and reads as
    // -inf, while 0.000101 still shows -79.9. Pan -0.004 rounds to 0 percent and reads C. A shift
    // of -0.04 rounds to 0.0 and loses its sign. The time format is chosen before rounding: 0.0999
    // is below 0.1 and gives 100 ms, and 0.999 is below 1 and keeps two decimals as 1.00 s.
    const std::tuple<Formatter, double, const char*> cases[] {
        { formatGainValue, 0.0001, "-inf dB" }, { formatGainValue, 1.0, "0.0 dB" }, { formatGainValue, 0.5, "-6.0 dB" },
        { formatGainValue, 0.000101, "-79.9 dB" },
        { formatPanValue, -0.004, "C" }, { formatPanValue, 0.006, "1R" }, { formatPanValue, -0.5, "50L" },
        { formatPanValue, 0.3, "30R" },
        { formatSemitoneValue, -0.04, "0.0 st" }, { formatSemitoneValue, -0.2, "-0.2 st" },
        { formatSemitoneValue, 0.2, "+0.2 st" }, { formatSemitoneValue, 2.0, "+2.0 st" }, { formatSemitoneValue, -3.5, "-3.5 st" },
        { formatTimeValue, 0.05, "50 ms" }, { formatTimeValue, 0.0999, "100 ms" }, { formatTimeValue, 0.1, "0.10 s" },
        { formatTimeValue, 0.25, "0.25 s" }, { formatTimeValue, 0.999, "1.00 s" }, { formatTimeValue, 1.0, "1.0 s" },
        { formatTimeValue, 1.5, "1.5 s" },
        { formatPercentValue, 0.45, "45%" }, { formatSignedPercentValue, 0.3, "+30%" },
        { formatSignedPercentValue, -0.25, "-25%" }, { formatSignedPercentValue, 0.0, "0%" },
    };
    for (auto [format, value, expected] : cases)
        EXPECT_EQ (format (value), juce::String (expected)) << value;

    // The knob index selects the format: 0 reads as gain, 1 as tempo and 3 as a percentage, where
    // 0.333 rounds to 33%.
    EXPECT_EQ (formatGlobalKnobValue (0, 1.0), "0.0 dB");
    EXPECT_EQ (formatGlobalKnobValue (1, 97.5), "97.5 BPM");
    EXPECT_EQ (formatGlobalKnobValue (3, 0.333), "33%");
}

//============================================================================== page state
namespace
{
    // One editor state with the controls it must show and must hide. The names are keys of
    // EditorTestAccess::namedControls, and only the names listed in a case are checked for it.
    struct PageCase
    {
        const char* name;
        std::function<void (TolvaneAudioProcessor&, TolvaneAudioProcessorEditor&)> arrange;
        std::vector<const char*> shown, hidden;
    };

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that
    // setValueNotifyingHost expects, so a choice is set by its index. The id must exist, because
    // the pointer is used directly.
    void setValue (TolvaneAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST_F (EditorFixture, EachPageShowsExactlyItsControlsForTheState)
{
    using P = TolvaneAudioProcessor;
    using E = TolvaneAudioProcessorEditor;
    // Where a case changes the processor or an editor field directly, it calls updatePageState
    // afterwards, so that visibility is worked out from the new state; a case that only selects a
    // page or uses the dock action relies on that call.
    const std::vector<PageCase> cases {
        { "galaxy", [] (P&, E& e) { e.selectPage (E::GALAXY); },
          { "galaxyView", "mode", "feel", "rhythm", "stripMidi", "stripRender", "stripSettings", "galaxyDock", "rumblePad",
            "coreKitPrev", "corePad0" },
          { "bridgeView", "sampleList", "folderList", "search", "loadToLane", "midiRec", "style", "morphTo", "substyle",
            "blend", "tempoDisplay", "topRender", "topSettings", "dockV", "transport", "rings", "shadowButton", "songBar0",
            "tuneAll", "globalGroove", "pan", "shadowKitPrev", "shadowPad0", "coreRings", "enableLab", "laneCaption0" } },
        { "galaxy dock", [] (P&, E& e) { e.selectPage (E::GALAXY); e.triggerGalaxyDockAction(); },
          { "folderList", "search", "loadToLane", "midiRec", "galaxyView" }, { "sampleList", "dockV" } },
        { "galaxy shadow", [] (P& p, E& e) { p.setShadowEnabled (true); e.selectPage (E::GALAXY); e.updatePageState(); },
          { "shadowKitPrev", "shadowPad0", "corePad0" }, { "shadowBlend", "shadowRings" } },
        { "bridge stereo", [] (P&, E& e) { e.selectPage (E::BRIDGE); },
          { "bridgeView", "pan", "panLabel", "diceMovement", "rumblePad", "corePad0" }, { "hrtf", "hrtfLabel", "galaxyView" } },
        { "bridge binaural", [] (P& p, E& e) { setValue (p, "pan_mode", 1.0f); e.selectPage (E::BRIDGE); e.updatePageState(); },
          { "hrtf", "hrtfLabel", "pan" }, { "galaxyView" } },
        { "orbit rings", [] (P&, E& e) { e.selectPage (E::ORBIT); },
          { "rings", "grid", "shadowButton", "songBar0", "addBar", "tuneAll", "tuneTarget", "globalGroove", "kickDuck",
            "laneGrooveCaption", "store", "scene0", "coreRings", "laneCaption0", "coreLane0Vol" },
          { "gridLength", "coreGrid", "shadowRings", "shadowBlend", "shadowAssist", "bassStepPrev", "rumbleKnob0",
            "coreLane1Vol", "rumblePad", "corePad0", "pan" } },
        { "orbit grid", [] (P&, E& e) { e.selectPage (E::ORBIT); EditorTestAccess::setOrbitViewMode (e, 1); e.updatePageState(); },
          { "gridLength", "coreGrid" }, { "coreRings", "shadowGrid" } },
        { "orbit shadow lane", [] (P& p, E& e)
          {
              // The shadow layer is enabled before its lane and bank are chosen, because the
              // editor goes back to the Core bank when it finds the layer off.
              p.setShadowEnabled (true);
              p.setSelectedLane (TolvaneAudioProcessor::DrumBank::Shadow, 0);
              EditorTestAccess::setOrbitEditBank (e, TolvaneAudioProcessor::DrumBank::Shadow);
              e.selectPage (E::ORBIT);
              e.updatePageState();
          },
          { "shadowRings", "shadowBlend", "shadowAssist", "shadowLane0Vol", "coreRings" }, { "coreLane0Vol" } },
        { "orbit bass step", [] (P&, E& e)
          {
              // With a bass step selected, the step controls and RUMBLE knobs take the place of
              // the lane and Tune All controls, which is why those are in the hidden list.
              EditorTestAccess::coreRings (e).setSelectedBassStep (3);
              e.selectPage (E::ORBIT);
              e.updatePageState();
          },
          { "bassStepPrev", "rumbleKnob0" }, { "tuneAll", "tuneTarget", "laneGrooveCaption", "coreLane0Vol", "laneCaption0" } },
        { "mode single", [] (P& p, E& e) { setValue (p, "generation_mode", 1.0f); e.updatePageState(); },
          { "mode", "style" }, { "morphTo", "blend", "substyle" } },
        { "mode morph", [] (P& p, E& e) { setValue (p, "generation_mode", 2.0f); e.updatePageState(); },
          { "style", "morphTo", "blend" }, { "substyle" } },
        { "orbit other lane", [] (P& p, E& e) { p.setSelectedLane (TolvaneAudioProcessor::DrumBank::Core, 1); e.selectPage (E::ORBIT); e.updatePageState(); },
          { "coreLane1Vol" }, { "coreLane0Vol" } },
        { "lab off", [] (P&, E& e) { e.selectPage (E::LAB); },
          { "enableLab", "clearLab", "laneCaption0" }, { "labSlot0Effect", "labSlot0Shape", "coreRings", "corePad0" } },
        { "lab spectral", [] (P& p, E& e)
          {
              // The parameter counts slots from 1 and the control names count from 0, so
              // lab_slot_1_effect drives labSlot0. Slot 1 keeps its default effect and must not
              // show a shape box.
              setValue (p, "lab_enable", 1.0f);
              setValue (p, "lab_slot_1_effect", 17.0f);
              e.selectPage (E::LAB);
              e.updatePageState();
          },
          { "labSlot0Effect", "labSlot0Shape" }, { "labSlot1Shape" } },
        { "shadow off while editing it", [] (P& p, E& e)
          {
              // Two refreshes are needed: the first takes in the enabled layer while the Shadow
              // bank is being edited, the second sees it switched off and must leave that bank. A
              // single refresh at the end would never pass through the state being tested.
              p.setShadowEnabled (true);
              EditorTestAccess::setOrbitEditBank (e, TolvaneAudioProcessor::DrumBank::Shadow);
              e.selectPage (E::ORBIT);
              e.updatePageState();
              p.setShadowEnabled (false);
              e.updatePageState();
          },
          { "coreLane0Vol", "coreRings" }, { "shadowRings", "shadowLane0Vol", "shadowBlend", "shadowAssist" } },
    };

    for (const auto& c : cases)
    {
        // On the first pass this releases the editor opened by SetUp. The editor was built on a
        // reference to the processor, so it has to go before the processor is replaced.
        editor.reset();
        processor = std::make_unique<TolvaneAudioProcessor>();
        openEditor();
        c.arrange (*processor, *editor);
        // Looked up after the case is arranged. The map holds raw pointers into this editor, so it
        // must not be used once the editor is reset at the end of the pass.
        auto controls = Access::namedControls (*editor);
        for (auto* name : c.shown)
        {
            // Fatal, because the subscript on the next line would insert a null pointer for an
            // unknown name and then follow it.
            ASSERT_TRUE (controls.count (name)) << name;
            EXPECT_TRUE (controls[name]->isVisible()) << c.name << ": " << name << " should show";
        }
        for (auto* name : c.hidden)
        {
            ASSERT_TRUE (controls.count (name)) << name;
            EXPECT_FALSE (controls[name]->isVisible()) << c.name << ": " << name << " should be hidden";
        }
        // The name is a const char*, so it is wrapped in a juce::String to compare the characters
        // and not the addresses.
        if (juce::String (c.name) == "lab off")
        {
            // The button is in the case's shown list, so it must be visible and yet disabled while
            // LAB is off.
            EXPECT_FALSE (controls["clearLab"]->isEnabled());
        }
        if (juce::String (c.name) == "shadow off while editing it")
        {
            // Hiding the shadow controls is not enough; the edit bank itself must have moved back
            // to Core, or later edits would still go to the layer that is off.
            EXPECT_EQ (Access::orbitEditBank (*editor), TolvaneAudioProcessor::DrumBank::Core);
        }
        // Closed here so that the next pass can replace the processor with no editor attached to
        // it.
        editor.reset();
    }
}
