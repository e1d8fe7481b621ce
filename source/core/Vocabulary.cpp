/*
 * Holds the fixed data of a drum instrument: lane identities, parameter identifiers, the texts of
 * its choice lists, and conversions between stored numbers and enumerations. A stored float goes
 * through choiceIndexFromValue, which turns it into a position within a list, and that position is
 * then cast to the matching enumeration. Texts and enumerators are joined by position alone, so an
 * entry added, moved or removed must change alike in the text list, the enumeration and the count
 * given to the converter. No function here needs another to be called first.
 */
#include "core/Vocabulary.h"

namespace tolvane
{

// The table is a function-local static, so the first call builds it, even when several threads
// arrive together, and later calls return the same object.
const std::array<LaneDescriptor, numLanes>& getLaneDescriptors()
{
    // The row position is the lane number. Notes do not rise with the lane: lane 4 has 42, lane 5
    // has 46 and lane 6 has 41, so a note must be looked up, not computed as 36 + lane. A missing
    // row would still compile and leave a null name in the last lane.
    static const std::array<LaneDescriptor, numLanes> descriptors {{
        { "THUMP",   juce::Colour (0xFF1D4ED8), 36 },
        { "KNOCK",   juce::Colour (0xFF6A11CB), 37 },
        { "STRIKE",  juce::Colour (0xFF22D3EE), 38 },
        { "SLAP",    juce::Colour (0xFFA3E635), 39 },
        { "TICK",    juce::Colour (0xFFE6F7FF), 42 },
        { "SPARK",   juce::Colour (0xFF00C6FF), 46 },
        { "GLITCH",  juce::Colour (0xFF7BE495), 41 },
        { "TEXTURE", juce::Colour (0xFF8D68FF), 43 },
    }};
    return descriptors;
}

juce::String makeLaneParameterId (int lane, juce::StringRef suffix)
{
    return "lane" + juce::String (lane) + "_" + juce::String (suffix);
}

// Core identifiers carry no bank prefix; the shadow bank puts "shadow_" in front. Lane 3 with
// suffix "level" gives "lane3_level" for Core and "shadow_lane3_level" for Shadow. The lane is
// written as given, zero-based and without a range check.
juce::String makeLaneParameterId (DrumBank bank, int lane, juce::StringRef suffix)
{
    if (isShadowBank (bank))
        return "shadow_lane" + juce::String (lane) + "_" + juce::String (suffix);

    return makeLaneParameterId (lane, suffix);
}

juce::String makeBassParameterId (juce::StringRef suffix)
{
    return "bass_" + juce::String (suffix);
}

// Slots are numbered from one in the identifier, unlike lanes: slot index 0 gives "lab_slot_1_"
// followed by the suffix.
juce::String makeLabSlotParameterId (int slotIndex, juce::StringRef suffix)
{
    return "lab_slot_" + juce::String (slotIndex + 1) + "_" + juce::String (suffix);
}

juce::StringArray getLaneLockModeChoices()   { return { "Off", "Pattern", "Sound", "Both" }; }

juce::StringArray getLaneConditionChoices()
{
    return { "Always", "Every 2 Bars", "Every 4 Bars", "Fill Bar", "First Bar", "Even Bars", "Odd Bars" };
}

juce::StringArray getLaneChokeGroupChoices() { return { "Off", "Hats", "Shells", "Flex", "Group A", "Group B" }; }

juce::StringArray getGlobalGrooveChoices()
{
    return { "Neutral", "Triplet", "Swing16", "Swing16 Vintage", "Swing8", "Swing8B", "Fivelet Flow",
             "Sevenlet Flow", "Rushed", "Stutter", "Slip", "Drag Grid", "Hiccup", "Off Center", "Lazy", "Ahead" };
}

// Not interchangeable with the global list: this one has 15 entries, starts with "Straight" and
// has no "Triplet", so from "Swing16" on each position is one lower. "Swing16" is 1 here but 2 in
// the global list and in GlobalGrooveType.
juce::StringArray getGrooveChoices()
{
    return { "Straight", "Swing16", "Swing16 Vintage", "Swing8", "Swing8B", "Fivelet Flow", "Sevenlet Flow",
             "Rushed", "Stutter", "Slip", "Drag Grid", "Hiccup", "Off Center", "Lazy", "Ahead" };
}

juce::StringArray getGenerationModeChoices() { return { "Random", "Single", "Morph" }; }

juce::StringArray getGenerationStyleChoices()
{
    return { "Universal", "Hip Hop", "Boom Bap", "Trap", "House", "Pop", "Disco", "Funk", "Rock", "Jazz",
             "Blues", "Latin", "Afro", "Reggae", "World", "Minimal HipHop" };
}

juce::StringArray getGenerationSubstyleChoices()
{
    return { "Auto", "Soul", "Motown", "Gospel", "Punk", "Country", "Rock Halftime", "Rock Indie",
             "Rock Shuffle", "Jazz Swing", "Jazz Funk", "Jazz Fusion", "Blues Shuffle", "Afrobeat",
             "Afro-Cuban", "Bembe", "Rhumba", "Baiao", "Samba", "Bossa Nova", "Soft Pop", "Slow Reggae",
             "Electropop", "New Orleans Funk", "Purdie Shuffle", "Funk Rock", "Songo", "Fast Funk",
             "Second Line", "Chacarera", "Prog Rock", "Jazz March", "Samba Reggae", "Ijexa",
             "Jazz Medium Fast", "Breakbeat", "Calypso", "Jazz Linear", "Maracatu", "Latin Funk",
             "Latin Bounce", "Highlife", "Jazz Fast", "Reggaeton", "Folk Rock", "Rockabilly", "Bomba",
             "Klezmer", "Merengue", "Middle Eastern", "Venezuelan Merengue", "Dominican Merengue",
             "Sangueo", "Joropo", "Ando", "Frevo", "New Orleans Cha-Cha", "New Orleans Shuffle" };
}

juce::StringArray getGenerationFeelChoices()
{
    return { "Random", "Tight", "Laidback", "Swing", "Broken", "Rolling", "Half-Time" };
}

juce::StringArray getGenerationRhythmModeChoices()
{
    return { "Auto", "Straight", "Triplet", "Shuffle", "Broken", "Sparse", "Busy", "Call/Resp", "Turnaround" };
}

juce::StringArray getPanModeChoices()                { return { "Stereo", "Binaural" }; }
juce::StringArray getBinauralHrtfProfileChoices()    { return { "MIT Normal", "MIT Large", "Custom" }; }
juce::StringArray getBridgeMovementTimeChoices()     { return { "1/4 Bar", "1/2 Bar", "1 Bar", "2 Bar", "4 Bar" }; }
juce::StringArray getBridgeMovementSignatureChoices() { return { "Orbit", "Ping", "Figure 8" }; }
juce::StringArray getBassPlaybackModeChoices()       { return { "Repitch", "Stretch", "Loop" }; }
juce::StringArray getMidiOutputMapChoices()          { return { "GM / Drum Rack", "TR-808", "TR-909", "Custom" }; }

juce::StringArray getLabEffectChoices()
{
    return { "Off", "Tape Heat", "Motion Chorus", "Phase Sweep", "Flange Lift", "Haze Delay", "Bloom Verb",
             "Width Drive", "Pulse Gate", "Orbit Filter", "Phone Speaker", "Laptop Speakers",
             "Cassette Speaker", "Gramophone", "Monitor Cone", "Tiny Speaker", "Tilt", "Spectral Filter",
             "Noise", "Thump Forge", "Glue Latch", "Smack Press", "Valve Starve", "Diode Raze", "Fold Sear",
             "Bit Rift", "Pitch Veil", "Comb Shrine", "Grain Spill", "Shift Burn", "Backwash", "Sub Anchor",
             "Crosslash", "Edge Split", "Spring Riot", "Duck Halo", "Ice Lock", "Brake Dive", "Vowel Wire",
             "Slice Vault", "Quack Coil", "Halo Lift", "Gate Chapel", "Prism Melt", "Body Smith",
             "Pump Fiction", "Attack Cast", "Chord Ash", "Pitch Drop", "Rotary Spin", "Air Boost",
             "Transient Soft", "Step Sweep", "Wire Rattle", "Fade In", "Top Bite", "Sine Layer", "Room Bounce" };
}

juce::StringArray getLabTargetChoices() { return { "Full Kit", "Shells", "Topline", "Flex / FX", "Shadow" }; }

juce::StringArray getLabSpectralShapeSourceChoices()
{
    return { "Auto Shape", "Full Kit", "Shells", "Topline", "Flex / FX", "Shadow", "Internal" };
}

juce::StringArray getLabRoutingModeChoices() { return { "Parallel", "Insert" }; }

juce::String labEffectTypeToString (LabEffectType type)
{
    // Built once and kept, so a lookup does not build the whole list of 58 strings again.
    static const juce::StringArray names = getLabEffectChoices();
    // A type outside the enumeration takes the name of the nearest end: -1 gives "Off" and 99
    // gives "Room Bounce". The upper limit comes from numLabEffectTypes, so that constant must
    // match the list length.
    return names[juce::jlimit (0, numLabEffectTypes - 1, static_cast<int> (type))];
}

namespace
{
    // Falls back to 0 for a value on either side of the range, where choiceIndexFromValue goes to
    // the nearest end. With a count of 6, the value 9 gives 0 here but 5 there.
    template <typename Enum>
    int indexIfValid (Enum value, int count)
    {
        const auto index = static_cast<int> (value);
        return (index >= 0 && index < count) ? index : 0;
    }
}

// The count in each of these calls is the number of enumerators, written by hand. Left too low
// after an enumerator is added, it would turn the new value into 0.
int laneChokeGroupToChoiceIndex (LaneChokeGroup group)                 { return indexIfValid (group, 6); }
int laneConditionToChoiceIndex (LaneCondition condition)               { return indexIfValid (condition, 7); }
int generationStyleToChoiceIndex (GenerationStyle style)               { return indexIfValid (style, 16); }
int generationFeelToChoiceIndex (GenerationFeel feel)                  { return indexIfValid (feel, 7); }
int generationRhythmModeToChoiceIndex (GenerationRhythmMode mode)      { return indexIfValid (mode, 9); }

// Turns a stored float into a list position from 0 to numChoices - 1; numChoices must be at least
// 1. With three choices, 1.6 gives 2, 7.0 gives 2 and -3.0 gives 0.
int choiceIndexFromValue (float value, int numChoices)
{
    // NaN cannot be ordered by the clamps below, so it is caught first. Infinity leaves here too
    // and gives the first entry, not the last.
    if (! std::isfinite (value))
        return 0;

    // Limits the size before rounding, because a float beyond the range of int has no valid
    // integer result. The bound is far above the list lengths used here, so it does not alter
    // which entry is chosen.
    const auto limited = juce::jlimit (-1.0e6f, 1.0e6f, value);
    return juce::jlimit (0, numChoices - 1, juce::roundToInt (limited));
}

// The casts below are valid because the index is already within the count and the enumerators run
// from 0 without gaps. A count larger than the enumeration would let a cast produce a value with
// no enumerator.
GenerationMode generationModeFromChoiceValue (float v)              { return static_cast<GenerationMode> (choiceIndexFromValue (v, 3)); }
GenerationStyle generationStyleFromChoiceValue (float v)            { return static_cast<GenerationStyle> (choiceIndexFromValue (v, 16)); }
GenerationSubstyle generationSubstyleFromChoiceValue (float v)      { return static_cast<GenerationSubstyle> (choiceIndexFromValue (v, numGenerationSubstyles)); }
GenerationFeel generationFeelFromChoiceValue (float v)              { return static_cast<GenerationFeel> (choiceIndexFromValue (v, 7)); }
GenerationRhythmMode generationRhythmModeFromChoiceValue (float v)  { return static_cast<GenerationRhythmMode> (choiceIndexFromValue (v, 9)); }
GlobalGrooveType globalGrooveTypeFromChoiceValue (float v)          { return static_cast<GlobalGrooveType> (choiceIndexFromValue (v, 16)); }
BinauralHrtfProfile binauralHrtfProfileFromChoiceValue (float v)    { return static_cast<BinauralHrtfProfile> (choiceIndexFromValue (v, 3)); }
// The index is 0 or 1 after clamping, so 0.4 gives Stereo, and 0.6 or 5.0 gives Binaural.
PanMode panModeFromChoiceValue (float v)                            { return choiceIndexFromValue (v, 2) > 0 ? PanMode::Binaural : PanMode::Stereo; }
LaneCondition laneConditionFromChoiceValue (float v)                { return static_cast<LaneCondition> (choiceIndexFromValue (v, 7)); }
LaneChokeGroup laneChokeGroupFromChoiceValue (float v)              { return static_cast<LaneChokeGroup> (choiceIndexFromValue (v, 6)); }
LaneLockMode laneLockModeFromChoiceValue (float v)                  { return static_cast<LaneLockMode> (choiceIndexFromValue (v, 4)); }
BassPlaybackMode bassPlaybackModeFromChoiceValue (float v)          { return static_cast<BassPlaybackMode> (choiceIndexFromValue (v, 3)); }

float defaultBridgeDepthForLane (int lane, bool shadow)
{
    // Both arrays take their size from their entries, so they must gain a value whenever numLanes
    // grows; otherwise a lane that passes isValidLane would read past the end.
    static constexpr float core[]   { 0.14f, 0.20f, 0.24f, 0.32f, 0.58f, 0.64f, 0.48f, 0.70f };
    static constexpr float shadows[] { 0.24f, 0.32f, 0.34f, 0.44f, 0.72f, 0.78f, 0.62f, 0.82f };

    // An invalid lane gets a middling depth of its own instead of the value of a neighbouring
    // lane.
    if (! isValidLane (lane))
        return shadow ? 0.54f : 0.38f;

    return shadow ? shadows[lane] : core[lane];
}

float laneElevationDegreesForSpatialScene (int lane)
{
    static constexpr float degrees[] { -22.0f, -12.0f, 4.0f, 12.0f, 26.0f, 34.0f, 18.0f, 28.0f };
    // Clamps where defaultBridgeDepthForLane falls back: lane -1 reads -22 degrees from lane 0,
    // and lane 8 reads 28 degrees from lane 7.
    return degrees[juce::jlimit (0, numLanes - 1, lane)];
}

} // namespace tolvane
