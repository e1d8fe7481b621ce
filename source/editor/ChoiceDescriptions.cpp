/*
 * Turns choice indices, menu ids and knob values into the text the editor shows, and applies a
 * pick from the combined style menu to the processor. Descriptions sit in tables indexed by choice
 * value and are read through one bounds-checked lookup that gives an empty string when there is no
 * entry. The combined menu packs style and substyle into a single id, and the functions that
 * build, describe, encode and apply that id must agree on its ranges. Apart from the two functions
 * that write parameters and the one that fills a combo box, the code derives its results from its
 * arguments and constant tables.
 */
#include "editor/PluginEditor.h"

// Item tooltips of the editor's choice boxes and the value read-outs of its knobs. The texts are the
// product's vocabulary and are reproduced exactly.

namespace
{
    // Out-of-range values, negative ones included, give an empty string, which callers take to
    // mean that there is no description. The text is read as UTF-8, so an entry may hold
    // characters beyond ASCII.
    juce::String tableEntry (const char* const* table, int count, int value)
    {
        return value >= 0 && value < count ? juce::String (juce::CharPointer_UTF8 (table[value])) : juce::String();
    }

    // Takes the length from the array type itself, so adding or removing an entry needs no
    // separate count to be updated.
    template <size_t N>
    juce::String tableEntry (const char* const (&table)[N], int value)
    {
        return tableEntry (table, (int) N, value);
    }

    // Indexed by the mode's choice value, so the order here must follow the order of the choices;
    // the same holds for the tables below.
    const char* const generationModeTexts[] {
        "Lets the generator choose a fitting style or substyle on its own.",
        "Generates from one selected style or substyle only.",
        "Blends between two selected styles or substyles.",
    };

    // Sixteen entries, 0 to 15. Entry 15 is the minimal style, which the combined menu lists apart
    // from the others and reaches through numListedStyles.
    const char* const generationStyleTexts[] {
        "A broad all-purpose drum language that stays genre-agnostic.",
        "Modern hip hop pocket with balanced knock, hats, and swing options.",
        "Dustier head-nod groove with classic kick-snare focus and sampled feel.",
        "Fast hat logic, hard sub emphasis, and sharper modern phrasing.",
        "Four-on-the-floor momentum with club-oriented repetition and lift.",
        "Clean, direct, hook-friendly drum writing built to support songs.",
        "Dancefloor pulse with busy hats, live-feeling syncopation, and shine.",
        "Syncopated pocket with ghost-note attitude and rhythmic interplay.",
        "Live-kit backbone with stronger shell emphasis and driving fills.",
        "Looser drummer-style phrasing with ride-led motion and dynamics.",
        "Earthier shuffle-rooted pocket with roomy backbeat phrasing.",
        "Clave-aware movement and hand-drum-informed syncopation.",
        "Interlocking cyclical patterns with layered pulse and forward motion.",
        "Airier spacing, offbeat emphasis, and deep laid-back weight.",
        "Wider global rhythm influence with less fixed western genre bias.",
        "Stripped-back hip hop with more space, fewer hits, and strong focal accents.",
    };

    // Entry 0 describes the automatic choice and entries 1 to 57 the named substyles.
    // substyleBaseStyles has the same 58 positions, so a substyle added here needs its base style
    // at the same index there.
    const char* const generationSubstyleTexts[] {
        "Lets Meridune choose the most fitting named substyle.",
        "Warm, human pocket with musical fills and rounded dynamics.",
        "Bright, driving backbeat with tambourine lift and tight pocket.",
        "Call-and-response church energy with swelling fills and shouts.",
        "Fast, raw downbeats with relentless eighths and little restraint.",
        "Train-beat shuffle with brushed snare and steady two-step drive.",
        "Heavy half-time backbeat that leaves wide room between hits.",
        "Loose, jangly indie drive with open hats and off-kilter fills.",
        "Swung rock backbeat with bouncing triplet push.",
        "Classic swing motion with ride-led triplet flow.",
        "Jazz phrasing over a syncopated funk backbone.",
        "Dense fusion subdivisions with linear fills and odd accents.",
        "Lazy triplet shuffle with a heavy backbeat and roomy swing.",
        "Interlocking Afrobeat pulse with busy hats and layered syncopation.",
        "Clave-driven Afro-Cuban cycle with tumbao-style accents.",
        "12/8-rooted Afro-Cuban motion with circular accents.",
        "Rumba clave pocket with hand-drum tones and open space.",
        "Northeastern Brazilian baiao lilt with a dotted low-end pulse.",
        "Rolling samba surdo drive with constant sixteenth motion.",
        "Gentle bossa nova cross-stick pattern with soft, even flow.",
        "Light, unobtrusive pop pocket that keeps out of the vocal's way.",
        "Slow one-drop weight with laid-back offbeat skank accents.",
        "Tight electronic pop pulse with crisp claps and programmed hats.",
        "Greasy New Orleans funk with second-line syncopation and ghosts.",
        "Deep swung shuffle with skipping hats, pocketed ghosts, and elastic backbeat pull.",
        "Funk syncopation pushed through a harder rock kit and accents.",
        "Cuban songo interplay that moves accents between kick, snare, and bell.",
        "Rapid funk sixteenths with tight ghost notes and sharp accents.",
        "Street-parade second line with rolling snare and brass-band bounce.",
        "Argentine chacarera 6/8 cycle with alternating accent weight.",
        "Complex prog phrasing with shifting accents and long fills.",
        "Marching jazz cadence with snare rolls and steady stride.",
        "Bahian samba-reggae drums with heavy surdo calls and open swing.",
        "Candomble-rooted ijexa groove with gentle, rolling hand-drum motion.",
        "Medium-fast jazz swing with crisp ride and comping snare.",
        "Broken dance pulse with chopped syncopation and loop-like momentum.",
        "Bouncy Caribbean calypso lilt with bright offbeat push.",
        "Linear jazz phrasing where no two limbs strike together.",
        "Pounding maracatu drum-line cycle with heavy alfaia accents.",
        "Latin percussion syncopation set over a funk backbeat.",
        "Springy Latin bounce with bright bell and syncopated low end.",
        "Highlife guitar-band groove with lilting bell and easy swing.",
        "Up-tempo jazz with racing ride patterns and light, quick comping.",
        "Tight dembow-leaning Latin pop pulse with clipped modern low-end repetition.",
        "Steady folk-rock backbeat with open, strummed-along drive.",
        "Slapback rockabilly shuffle with snappy snare and fast swing.",
        "Puerto Rican bomba call-and-response with barrel-drum cuts.",
        "Klezmer dance pulse with oom-pah accents and quickening drive.",
        "Fast merengue two-step with driving tambora and guira motion.",
        "Middle Eastern cycle with doumbek-style dum and tek accents.",
        "Venezuelan merengue in a lilting 5/8 feel with off-centre accents.",
        "Dominican merengue with pounding tambora and relentless pulse.",
        "Venezuelan sangueo procession groove with rolling drum calls.",
        "Venezuelan joropo gallop with racing 3/4 and 6/8 cross-accents.",
        "Ando festival pulse with steady drive and bright percussion layers.",
        "Frantic frevo march with rapid snare rolls and carnival push.",
        "New Orleans and cha-cha logic blended into a grease-lined cross-rhythm pocket.",
        "Earthy New Orleans shuffle with tougher backbeat and parade-blues drag.",
    };

    // Entry 0 leaves the pocket to the engine; the others name a definite feel.
    const char* const generationFeelTexts[] {
        "Lets the engine pick a style-safe pocket automatically.",
        "Sharper and more locked to the grid.",
        "Relaxes placement slightly behind the beat.",
        "Adds more lilt and unequal subdivision.",
        "Encourages syncopation, gaps, and less literal phrasing.",
        "Leans toward continuous forward motion and connective hits.",
        "Spreads the groove into a slower-feeling halftime pocket.",
    };

    // Entry 0 defers to the selected style, so it describes no rhythm of its own.
    const char* const generationRhythmModeTexts[] {
        "Lets the selected style decide the rhythm language.",
        "Keeps subdivision even and direct.",
        "Pulls the groove toward triplet subdivision.",
        "Uses a shuffled lilt rather than a fully even grid.",
        "Fragments phrasing into more syncopated shapes.",
        "Uses fewer hits and more open space.",
        "Increases event density and connective motion.",
        "Builds alternating statement-and-answer phrasing.",
        "Pushes more end-of-phrase setup and turnaround behaviour.",
    };

    // Used twice: directly for a lane's groove, and one place further along for the global groove.
    // Inserting an entry therefore shifts the texts of both lists.
    const char* const laneGrooveTexts[] {
        "Even sixteenth-note placement with no extra swing profile.",
        "Modern sixteenth swing that pushes the offbeats later.",
        "A looser, older-school sixteenth swing feel with extra wobble.",
        "Classic swung eighth-note pocket.",
        "A heavier swung eighth feel with more bounce.",
        "Leans into a quintuplet-style subdivision for odd rolling motion.",
        "Leans into a septuplet-style subdivision for more skewed flow.",
        "Pushes hits slightly early for a more urgent feel.",
        "Adds repeated catches and hesitant restarts inside the groove.",
        "Slides accents off center without fully dragging them late.",
        "Pulls selected hits later against the grid for a dragging pocket.",
        "Injects quick hiccups and reset-style rhythmic catches.",
        "Offsets the pocket asymmetrically so it feels slightly tilted.",
        "A broad late pocket that relaxes the whole lane.",
        "A forward lean that makes the lane feel eager and pressing.",
    };

    // Index 0 is stereo and index 1 binaural.
    const char* const panModeTexts[] {
        "Uses standard left-right stereo panning.",
        "Uses the binaural headphone renderer for front-back and elevation-aware placement.",
    };

    const char* const binauralProfileTexts[] {
        "Uses the embedded MIT KEMAR normal-pinna HRTF set.",
        "Uses the embedded MIT KEMAR large-pinna HRTF set.",
        "Uses the custom HRTF slot if you have loaded one.",
    };

    const char* const bassPlaybackModeTexts[] {
        "Repitches the assigned bass sample like a classic one-shot.",
        "Extends the bass body to sustain longer without simple repitch behaviour.",
        "Loops the selected playback window for intentional sustained repeats.",
    };

    // Index 0 is the unrestricted case; each later entry limits the bars in which the lane fires.
    const char* const laneConditionTexts[] {
        "The lane can fire in every bar.",
        "The lane only fires every second bar.",
        "The lane only fires every fourth bar.",
        "The lane is reserved for fill bars.",
        "The lane only fires on the first bar of the phrase.",
        "The lane only fires on even-numbered bars.",
        "The lane only fires on odd-numbered bars.",
    };

    // Index 0 means no group; the other entries name a shared one.
    const char* const laneChokeGroupTexts[] {
        "No choke grouping. The lane rings freely.",
        "Shares a choke group with hat-like lanes.",
        "Shares a choke group with shell-style lanes.",
        "Shares a choke group with the flex and FX family.",
        "Assigns the lane to custom choke Group A.",
        "Assigns the lane to custom choke Group B.",
    };

    const char* const labTargetTexts[] {
        "Processes the entire core kit bus for broad glue, colour, or movement.",
        "Focuses body-heavy drums like kicks, snares, and tom-style hits.",
        "Targets brighter material like hats, claps, rides, and top percussion.",
        "Hits the flex and FX material where strange tails and transitions live.",
        "Processes only the shadow orbit layer.",
    };

    const char* const labRoutingModeTexts[] {
        "Runs the effect on a side return so the dry target stays intact underneath.",
        "Stages the effect directly in the target chain for a stronger full-pass change.",
    };

    // Entry 0 leaves the source to LAB, and the last entry is the effect's own input, so neither
    // names a fixed bus.
    const char* const labSpectralShapeSourceTexts[] {
        "Lets LAB choose the most relevant spectral sidechain source for the current target.",
        "Uses the full core kit as the spectral contour source.",
        "Uses the shells bus as the spectral contour source.",
        "Uses the brighter topline bus as the spectral contour source.",
        "Uses the flex and FX bus as the spectral contour source.",
        "Uses the shadow orbit as the spectral contour source.",
        "Uses the effect input itself rather than another bus for shaping.",
    };

    // Effect types 1..57.
    const char* const labEffectTexts[] {
        "Soft saturation and gentle tone rounding for warmer, denser drums.",
        "A widened moving chorus that adds shimmer and stereo motion.",
        "A phaser-style sweep that carves moving notches through the sound.",
        "A metallic comb sweep that adds lift, edge, and jet-like motion.",
        "A filtered rhythmic delay for smoky echoes and dub-style tails.",
        "A compact reverb bloom for soft space and trailing atmosphere.",
        "Stereo widening with side-drive for bigger, brighter impact.",
        "Tempo-synced level chopping that turns the target into a pulse.",
        "A moving tone shaper that rotates energy between low and high bands.",
        "Narrow band-limited speaker tone with a small-device character.",
        "Lightweight consumer-speaker voicing with reduced low-end weight.",
        "Lo-fi midrange speaker color with softened top and worn texture.",
        "Vintage horn-style filtering with nasal mids and antique tone.",
        "Focused monitor-style voicing that tightens the target and exposes detail.",
        "Very small speaker filtering for brittle, pocket-radio style tone.",
        "Tilts the spectral balance brighter or darker around a moving pivot.",
        "Imprints the tone of another texture onto the source while keeping its rhythm.",
        "Adds animated filtered noise that follows the target's dynamics.",
        "Transient-and-body sculpting that hammers attack forward while tightening sustain.",
        "A smooth bus clamp that glues hits together and lifts detail with make-up gain.",
        "Fast, punchy compression that grabs the source and kicks snap back out.",
        "Asymmetric valve-style saturation with warm compression and hungry mids.",
        "Sharper diode clipping for buzzy edges, clipped peaks, and aggressive grit.",
        "Wavefold distortion that turns peaks into bright mirrored harmonics.",
        "Bit-depth and sample-hold crushing for digital grit, alias blur, and broken texture.",
        "A veiled pitch-drop texture with formant shaping for ghosted doubles and warped tails.",
        "A tuned comb resonator that turns hits into ringing pitched architecture.",
        "A chopped grain cloud that spills recent audio into smeared micro-repeats.",
        "A sideband burner that drags the source through metallic frequency-shift style heat.",
        "A reverse-swell wash that blooms backward into the target and trails away.",
        "Octave-down reinforcement that locks extra sub weight underneath the source.",
        "A pressed crossover smash that glues the body while spraying bright air on top.",
        "Separates transient edge from body so attack and sustain can be pushed independently.",
        "A spring-tank riot of boingy resonances, metallic bounce, and unstable trails.",
        "A ducked ambience halo that opens around the hits and falls back between them.",
        "A frozen shimmer loop that grabs recent audio and suspends it in a drifting icy hold.",
        "A cyclical tape-brake sink that drags the source downward, then releases it back to speed.",
        "A talking formant wire that pulls the source through shifting vowel mouths and nasal focus.",
        "A beat-repeat vault that traps recent slices into grid-locked loop rolls and skips.",
        "An envelope-quack filter that springs open on hits and snaps back with resonant bite.",
        "A bright lifted halo that throws reverb upward into glassy octave-like shimmer.",
        "A gated chapel plate that blooms fast, then shuts the tail into a dramatic cut.",
        "A prism blur that smears spectral edges into a softened, tilted melt.",
        "A shell-body forge that adds tuned drum wood, chest, and ringing physical mass.",
        "A smooth sidechain contour that pumps the target in a musical breathing curve.",
        "A transient-cast slap that throws only the attack edge into a short focused echo.",
        "A harmonic ash cloud that turns hits into a clustered resonant chord trail.",
        "A triggered pitch-envelope drop that snaps hits downward, then settles them back into tune.",
        "A rotary-style stereo spin with moving horn pan, gentle Doppler shift, and swirling tone.",
        "An airy top-lift that opens detail, lifts tails, and adds bright presence without extra mud.",
        "A transient smoother that rounds sharp attacks and tucks harsh spikes back into the body.",
        "A tempo-stepped filter sweep that moves through repeating tonal positions on the grid.",
        "A sympathetic wire rattle that adds snare-wire buzz, loose hardware shake, and short metallic chatter.",
        "An auto-swell that fades attacks in from silence for reverse-like entries and soft ramps.",
        "A bright transient bite that adds crisp edge, brittle crack, and extra top-end snap.",
        "A tuned sine layer that follows the source and stitches extra tone underneath the hit.",
        "A short early-reflection room that adds wall bounce and stereo depth without a long tail."
    };

    // Base style of every named substyle 1..57 (0 = Universal).
    constexpr int substyleBaseStyles[] {
        // Indexed by substyle, with values that are style indices. Substyle 12 maps to style 10,
        // for example, and substyle 21 to style 13. Position 0 is the automatic substyle.
        0, 7, 7, 7, 8, 8, 8, 8, 8, 9, 9, 9, 10, 12, 11, 11, 11, 11, 11, 11, 5, 13, 5, 7, 7, 8, 11, 7, 14, 14,
        8, 9, 12, 12, 9, 6, 14, 9, 12, 7, 11, 12, 9, 11, 8, 8, 11, 14, 11, 14, 11, 11, 11, 14, 11, 11, 11, 10,
    };

    // Lies above the plain style ids 1 to 15 and below the substyle offset. Code that tests for
    // ids below the offset has to test for this one first, or it would be read as a plain style.
    constexpr int minimalHipHopMenuId = 90;
    // Substyle n gets the id 100 + n, so the 57 named substyles take 101 to 157 and stay clear of
    // the style ids.
    constexpr int substyleMenuIdOffset = 100;
    // Doubles as the index of the minimal style: the listed styles are 0 to 14, so the one left
    // over is 15.
    constexpr int numListedStyles = 15; // Minimal HipHop is listed on its own (id 90)
}

//==============================================================================
juce::String TolvaneAudioProcessorEditor::SearchableComboBox::getItemTooltipForEntry (int itemId,
                                                                                      const juce::String& itemText) const
{
    // The provider has the first say, but an empty answer from it is not final and falls through
    // to the generic text below.
    if (itemTooltipProvider != nullptr)
    {
        auto text = itemTooltipProvider (itemId, itemText);
        if (text.isNotEmpty())
            return text;
    }

    const auto item = itemText.trim();
    // getTooltip is not a const method in JUCE, hence the cast; the call reads the box's tooltip
    // and changes nothing here.
    const auto tip = const_cast<SearchableComboBox*> (this)->getTooltip().trim();

    // Without a description of its own the item borrows the tooltip of the whole box, giving the
    // item name, a full stop and the box's text.
    if (item.isNotEmpty() && tip.isNotEmpty())
        return item + ". " + tip;

    // At most one of the two is non-empty at this point, so the result is the one that exists, or
    // an empty string.
    return item.isNotEmpty() ? item : tip;
}

// An item without a description still gets its name in capitals, with no trailing full stop.
juce::String composeItemTooltip (const juce::String& itemText, const juce::String& description)
{
    auto text = itemText.trim().toUpperCase();
    return description.isNotEmpty() ? text + ". " + description : text;
}

// Adapts a table lookup to the provider signature. A plain function pointer is captured by value,
// so the provider depends on nothing that could go out of scope.
ItemTooltipProvider makeDescriptionTooltipProvider (juce::String (*description) (int))
{
    return [description] (int itemId, const juce::String& itemText)
    {
        // Item ids start at 1 because JUCE reserves 0 for no selection, while the tables start at
        // 0: item 3 reads entry 2. An id of 0 or less gives an empty string, which lets the box's
        // own tooltip step in.
        return itemId > 0 ? composeItemTooltip (itemText, description (itemId - 1)) : juce::String();
    };
}

juce::String generationModeDescription (int value)       { return tableEntry (generationModeTexts, value); }
juce::String generationStyleDescription (int value)      { return tableEntry (generationStyleTexts, value); }
juce::String generationSubstyleDescription (int value)   { return tableEntry (generationSubstyleTexts, value); }
juce::String generationFeelDescription (int value)       { return tableEntry (generationFeelTexts, value); }
juce::String generationRhythmModeDescription (int value) { return tableEntry (generationRhythmModeTexts, value); }
juce::String grooveChoiceDescriptionFromIndex (int value) { return tableEntry (laneGrooveTexts, value); }
juce::String panModeDescription (int value)              { return tableEntry (panModeTexts, value); }
juce::String binauralProfileDescription (int value)      { return tableEntry (binauralProfileTexts, value); }
juce::String bassPlaybackModeDescription (int value)     { return tableEntry (bassPlaybackModeTexts, value); }
juce::String laneConditionDescription (int value)        { return tableEntry (laneConditionTexts, value); }
juce::String laneChokeGroupDescription (int value)       { return tableEntry (laneChokeGroupTexts, value); }
juce::String labTargetDescription (int value)            { return tableEntry (labTargetTexts, value); }
juce::String labRoutingModeDescription (int value)       { return tableEntry (labRoutingModeTexts, value); }
juce::String labSpectralShapeSourceDescription (int value) { return tableEntry (labSpectralShapeSourceTexts, value); }

// Values 0 and 1 have their own texts since the lane table has no counterpart for them. Value 2
// then reads lane entry 1, value 15 reads entry 14, and a negative or larger value gives an empty
// string.
juce::String globalGrooveDescription (int value)
{
    if (value == 0)
        return "Leaves the generated groove family untouched.";
    if (value == 1)
        return "Reframes the groove around triplet subdivision.";

    // The other global grooves share the lane grooves' names, one place further along.
    return value >= 2 ? grooveChoiceDescriptionFromIndex (value - 1) : juce::String();
}

juce::String labEffectDescription (TolvaneAudioProcessor::LabEffectType type)
{
    // Types start at 1 and the table at 0. Type 0 therefore looks up -1, gets an empty string and
    // ends in the text for an inactive slot, as does a type beyond the table.
    const auto text = tableEntry (labEffectTexts, (int) type - 1);
    return text.isNotEmpty() ? text : juce::String ("No Lab effect is active in this slot.");
}

// Prefixes the effect's display name, so the tooltip makes sense without the menu beside it.
juce::String labEffectItemTooltip (TolvaneAudioProcessor::LabEffectType type)
{
    return tolvane::labEffectTypeToString (type) + ". " + labEffectDescription (type);
}

// Item 1 is the automatic target. From item 2 on the pitch name is taken from the item's own text,
// so this function needs no note table, and ids below 1 give an empty string.
juce::String tuneAllTargetDescription (int itemId, const juce::String& itemText)
{
    if (itemId == 1)
        return "AUTO. Follows the currently selected lane pitch target when Tune All runs.";
    if (itemId >= 2)
        return itemText.toUpperCase() + ". Retunes pitched lanes toward " + itemText + " as the target pitch class.";
    return {};
}

juce::String tuneAllOctaveDescription (int itemId)
{
    // Item 4 is the neutral position: item 3 gives -1 and item 6 gives +2.
    const int shift = itemId - 4;
    if (shift == 0)
        return "0 OCT. Keeps Tune All in the current octave range.";

    const int size = std::abs (shift);
    // The plus sign is added by hand because a converted number carries only a minus. Item 6 reads
    // "+2 OCT. Transposes Tune All by 2 octaves upward." and item 3 reads "-1 OCT. Transposes Tune
    // All by 1 octave downward."
    return (shift > 0 ? "+" : "") + juce::String (shift) + " OCT. Transposes Tune All by " + juce::String (size)
           + " octave" + (size == 1 ? "" : "s") + (shift > 0 ? " upward." : " downward.");
}

// Keyed by item id and not by bar count, so item 3 is the four-bar entry, in line with the mapping
// the capture handlers use.
juce::String beatboxBarsDescription (int itemId)
{
    switch (itemId)
    {
        case 1:  return "1 BAR. Quick one-bar beatbox capture after the fixed count-in.";
        case 2:  return "2 BARS. Gives a little more room for a looped phrase or response.";
        case 3:  return "4 BARS. Best for longer fills, transitions, or evolving beatbox takes.";
        default: return {};
    }
}

juce::String stepGridLengthDescription (int steps)
{
    // A count of zero or less has no meaningful text, so the caller gets an empty string.
    if (steps <= 0)
        return {};
    const juce::String n (steps);
    return n + " steps. Shows " + n + " sixteenth-note steps at once in grid view.";
}

//============================================================================== combined generation menu
TolvaneAudioProcessor::GenerationStyle baseStyleForSubstyle (TolvaneAudioProcessor::GenerationSubstyle substyleValue)
{
    const int substyle = (int) substyleValue;
    // Checked against the table's real size, so an automatic, negative or unknown substyle yields
    // style 0 without reading outside the array.
    const int base = substyle >= 1 && substyle < (int) std::size (substyleBaseStyles) ? substyleBaseStyles[substyle] : 0;
    return static_cast<TolvaneAudioProcessor::GenerationStyle> (base);
}

// Encodes the pair of parameters as one menu id, the counterpart of
// applyCombinedGenerationSelection. A chosen substyle takes precedence over its style: style 7
// with substyle 1 gives 101, while style 7 with substyle 0 gives 8.
int combinedGenerationMenuId (TolvaneAudioProcessor::GenerationStyle style, TolvaneAudioProcessor::GenerationSubstyle substyle)
{
    // Tested before the substyle, so the minimal style keeps its own id whatever the substyle
    // parameter holds.
    if ((int) style == numListedStyles)
        return minimalHipHopMenuId;
    return (int) substyle != 0 ? (int) substyle + substyleMenuIdOffset : (int) style + 1;
}

// Decodes the same id ranges as the menu and returns the name in capitals with its description.
juce::String combinedGenerationMenuDescription (int id)
{
    // Has to come before the range test below, since 90 is also under the substyle offset.
    if (id == minimalHipHopMenuId)
        return "MINIMAL HIP HOP. " + generationStyleDescription (numListedStyles);

    if (id < substyleMenuIdOffset)
    {
        const auto styles = tolvane::getGenerationStyleChoices();
        // Ids 1 to 15 are the listed styles. The rest of the range below the offset is unassigned
        // and gives an empty string.
        return id - 1 >= 0 && id - 1 < numListedStyles
                   ? styles[id - 1].toUpperCase() + ". " + generationStyleDescription (id - 1)
                   : juce::String();
    }

    const auto substyles = tolvane::getGenerationSubstyleChoices();
    // Id 113 becomes substyle 13. The offset has been ruled out as an upper bound above, so the
    // value cannot be negative and only its upper end needs a check.
    const int substyle = id - substyleMenuIdOffset;
    return substyle < substyles.size() ? substyles[substyle].toUpperCase() + ". " + generationSubstyleDescription (substyle)
                                       : juce::String();
}

void populateCombinedGenerationMenu (juce::ComboBox& box)
{
    const auto styles = tolvane::getGenerationStyleChoices();
    // Leaves out the last style, which is added below under its own id. This relies on the minimal
    // style being the final entry of the style choices.
    for (int i = 0; i < styles.size() - 1; ++i)
        box.addItem (styles[i].toUpperCase(), i + 1);

    box.addSeparator();
    box.addItem ("MINIMAL HIP HOP", minimalHipHopMenuId);

    const auto substyles = tolvane::getGenerationSubstyleChoices();
    // Starts at 1 because the automatic substyle is not an item of its own; picking a plain style
    // is what selects it.
    for (int i = 1; i < substyles.size(); ++i)
        box.addItem (substyles[i].toUpperCase(), i + substyleMenuIdOffset);
}

// Sets a choice parameter the way a user's gesture would, so that the host hears of the change and
// can record it.
void setChoiceParameterIndex (TolvaneAudioProcessor& processor, const juce::String& parameterId, int index)
{
    // An unknown parameter id gives a null pointer, and the call then does nothing.
    if (auto* parameter = processor.getValueTreeState().getParameter (parameterId))
    {
        // The begin and end calls frame the write as one complete gesture, which hosts use for
        // automation; they have to stay paired.
        parameter->beginChangeGesture();
        // Hosts work with values from 0 to 1, so the index is converted through the parameter's
        // own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }
}

// Splits a menu id back into style and substyle. Id 8 gives style 7 with substyle 0, id 90 gives
// style 15 with substyle 0, and id 113 gives substyle 13 with its base style 12.
void applyCombinedGenerationSelection (TolvaneAudioProcessor& processor, const juce::String& styleParameterId,
                                       const juce::String& substyleParameterId, int id)
{
    // A box without a selection reports 0, which must not overwrite the current parameters.
    if (id <= 0)
        return;

    // Starts from the plain style reading, with the substyle automatic; the branches below replace
    // it for the other two kinds of id.
    int style = id - 1, substyle = 0;
    if (id == minimalHipHopMenuId)
        style = numListedStyles;
    else if (id > substyleMenuIdOffset)
    {
        substyle = id - substyleMenuIdOffset;
        // The menu id carries no style for a substyle, so it comes from the table, which keeps the
        // two parameters consistent.
        style = (int) baseStyleForSubstyle (static_cast<TolvaneAudioProcessor::GenerationSubstyle> (substyle));
    }

    // Both parameters are written on every pick. A plain style thus resets the substyle to 0;
    // leaving the old one in place would make combinedGenerationMenuId report the former substyle
    // again.
    setChoiceParameterIndex (processor, styleParameterId, style);
    setChoiceParameterIndex (processor, substyleParameterId, substyle);
}

//============================================================================== value formatters
juce::String formatGainValue (double value)
{
    // Takes in zero and negative gains, for which no logarithm exists, and treats everything down
    // from -80 dB as silence.
    if (value <= 0.0001)
        return "-inf dB";
    // A gain of 1.0 shows "0.0 dB" and 0.5 shows "-6.0 dB". The -100 dB floor is not reached, as
    // the test above has already caught such small gains.
    return juce::String (juce::Decibels::gainToDecibels ((float) value, -100.0f), 1) + " dB";
}

juce::String formatPanValue (double value)
{
    // Rounding comes before the test for centre, so a tiny offset such as 0.004 reads "C" and not
    // "0R".
    const int percent = juce::roundToInt (std::abs (value) * 100.0);
    if (percent == 0)
        return "C";
    // The sign is dropped from the number and shown as a letter: -0.25 reads "25L".
    return juce::String (percent) + (value < 0.0 ? "L" : "R");
}

juce::String formatSemitoneValue (double value)
{
    // Values that would round to zero at one decimal are set to exactly 0, so -0.03 reads "0.0 st"
    // without a stray sign.
    if (std::abs (value) < 0.05)
        value = 0.0;
    // Only positive values need a sign added, as the conversion supplies the minus: 7 reads "+7.0
    // st".
    return (value > 0.0 ? "+" : "") + juce::String (value, 1) + " st";
}

juce::String formatTimeValue (double value)
{
    // Takes a time in seconds and switches to whole milliseconds below a tenth of a second: 0.045
    // reads "45 ms".
    if (value < 0.1)
        return juce::String (juce::roundToInt (value * 1000.0)) + " ms";
    // Below one second two decimals are kept, above it one: 0.25 reads "0.25 s" and 2.5 reads "2.5
    // s".
    return juce::String (value, value < 1.0 ? 2 : 1) + " s";
}

juce::String formatPercentValue (double value)
{
    // Takes a fraction, not a percentage: 0.5 reads "50%". Values above 1 are not clamped, so 1.2
    // reads "120%".
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

juce::String formatSignedPercentValue (double value)
{
    const int percent = juce::roundToInt (value * 100.0);
    // The sign is chosen from the rounded number, so 0.004 reads "0%" and not "+0%".
    return (percent > 0 ? "+" : "") + juce::String (percent) + "%";
}

// The position of the knob decides its unit: the first is a gain, the second a tempo, and the
// others are fractions shown as percentages. Reordering the global knobs means changing these
// tests.
juce::String formatGlobalKnobValue (size_t index, double value)
{
    if (index == 0)
        return formatGainValue (value);
    if (index == 1)
        return juce::String (value, 1) + " BPM";
    return formatPercentValue (value);
}

//============================================================================== pattern slot labels and colours
juce::String patternLabelForSlot (int slot)
{
    // Slots 0 to 25 become A to Z. After the alphabet the label changes to a number counted from
    // 1, so slot 26 reads "P27".
    if (slot >= 0 && slot < 26)
        return juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    return "P" + juce::String (slot + 1);
}

juce::Colour patternColourForSlot (int slot)
{
    // One colour for each of the first nine slots.
    static constexpr juce::uint32 colours[] { 0xff1d4ed8, 0xff22d3ee, 0xffa3e635, 0xff8d68ff, 0xfffb7185,
                                              0xfff59e0b, 0xff14b8a6, 0xff60a5fa, 0xffc084fc };
    // The index is clamped and does not wrap around: slots from 8 on share the last colour, and a
    // negative slot takes the first.
    return juce::Colour (colours[juce::jlimit (0, 8, slot)]);
}
