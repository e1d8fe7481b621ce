/*
 * Defines the sizes, enumerations and lookup functions with which code names lanes, banks, effects
 * and generation options. The enumerations start at 0 and rise by one, so a value doubles as a
 * position in its choice list. Stored floats become enumerators through the FromChoiceValue
 * functions, and the ToChoiceIndex functions lead back to positions. Reordering enumerators
 * therefore changes what an already stored number means, while appending one at the end keeps the
 * old numbers intact. The small inline checks at the end guard indexes, either by rejecting them
 * or by clamping them.
 */
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tolvane
{

// Which drum kit: lanes 0..7 exist in both. Any value other than Shadow means Core.
enum class DrumBank : int { Core = 0, Shadow = 1 };

inline bool isShadowBank (DrumBank bank) noexcept { return bank == DrumBank::Shadow; }
// Gives 0 or 1, so it can index an array of numBanks entries even when a DrumBank was cast from
// some other number: a cast 7 is not Shadow and gives 0.
inline int bankIndex (DrumBank bank) noexcept { return isShadowBank (bank) ? 1 : 0; }

// The lane tables hold one entry for each of these lanes, so a change here needs new rows in the
// descriptors, the bridge depths and the elevations.
constexpr int numLanes = 8;
constexpr int numBanks = 2;
constexpr int numPatternSlots = 9;
constexpr int numSteps = 16;
constexpr int numSongBars = 16;
constexpr int numLabSlots = 3;
// Equals the number of LabTarget enumerators and of entries in getLabTargetChoices; the three
// change together.
constexpr int numLabTargets = 5;

// One row of the lane table. The struct does not store its own lane number; the row's position in
// getLaneDescriptors gives it.
struct LaneDescriptor
{
    // Points at a string literal in the table, so it lives as long as the program and must not be
    // freed.
    const char* name;
    juce::Colour colour;
    int midiNote;
};

enum class LaneLockMode : int { Off = 0, Pattern, Sound, Both };
enum class LaneCondition : int { Always = 0, Every2Bars, Every4Bars, FillBar, FirstBar, EvenBars, OddBars };
enum class LaneChokeGroup : int { Off = 0, Hats, Shells, Flex, GroupA, GroupB };

// Matches getGlobalGrooveChoices, not getGrooveChoices, whose positions differ. Its 16 enumerators
// are also the count written in globalGrooveTypeFromChoiceValue.
enum class GlobalGrooveType : int
{
    Neutral = 0, Triplet, Swing16, Swing16Vintage, Swing8, Swing8B, FiveletFlow, SevenletFlow,
    Rushed, Stutter, Slip, DragGrid, Hiccup, OffCenter, Lazy, Ahead
};

enum class GenerationMode : int { Random = 0, Single, Morph };

enum class GenerationStyle : int
{
    Universal = 0, HipHop, BoomBap, Trap, House, Pop, Disco, Funk, Rock, Jazz, Blues, Latin, Afro,
    Reggae, World, MinimalHipHop
};

// 58 values, 0 to 57, in the order of getGenerationSubstyleChoices. The substyles are not grouped
// by style: JazzSwing is 9 but JazzMarch is 31, so a style cannot be found from a range of values.
enum class GenerationSubstyle : int
{
    Auto = 0, Soul, Motown, Gospel, Punk, Country, RockHalftime, RockIndie, RockShuffle, JazzSwing, JazzFunk,
    JazzFusion, BluesShuffle, Afrobeat, AfroCuban, Bembe, Rhumba, Baiao, Samba, BossaNova, SoftPop, SlowReggae,
    Electropop, NewOrleansFunk, PurdieShuffle, FunkRock, Songo, FastFunk, SecondLine, Chacarera, ProgRock,
    JazzMarch, SambaReggae, Ijexa, JazzMediumFast, Breakbeat, Calypso, JazzLinear, Maracatu, LatinFunk,
    LatinBounce, Highlife, JazzFast, Reggaeton, FolkRock, Rockabilly, Bomba, Klezmer, Merengue, MiddleEastern,
    VenezuelanMerengue, DominicanMerengue, Sangueo, Joropo, Ando, Frevo, NewOrleansChaCha, NewOrleansShuffle
};

enum class GenerationFeel : int { Random = 0, Tight, Laidback, Swing, Broken, Rolling, HalfTime };

enum class GenerationRhythmMode : int
{
    Auto = 0, Straight, Triplet, Shuffle, Broken, Sparse, Busy, CallResp, Turnaround
};

enum class PanMode : int { Stereo = 0, Binaural };
enum class BinauralHrtfProfile : int { MitNormal = 0, MitLarge, Custom };
enum class BassPlaybackMode : int { Repitch = 0, Stretch, Loop };
enum class MidiOutputMap : int { GmDrumRack = 0, Tr808, Tr909, Custom };
enum class LabTarget : int { FullKit = 0, Shells, Topline, FlexFx, Shadow };
// AutoShape takes 0, so the five names shared with LabTarget sit one higher here: Shadow is 4
// there and 5 here. A direct cast between the two would choose the wrong source.
enum class LabSpectralShapeSource : int { AutoShape = 0, FullKit, Shells, Topline, FlexFx, Shadow, Internal };
enum class LabRoutingMode : int { Parallel = 0, Insert };

// The order must follow getLabEffectChoices, because labEffectTypeToString uses the value as an
// index into that list: SpectralFilter is 17 and finds "Spectral Filter".
enum class LabEffectType : int
{
    Off = 0, TapeHeat, MotionChorus, PhaseSweep, FlangeLift, HazeDelay, BloomVerb, WidthDrive,
    PulseGate, OrbitFilter, PhoneSpeaker, LaptopSpeakers, CassetteSpeaker, Gramophone, MonitorCone,
    TinySpeaker, Tilt, SpectralFilter, Noise, ThumpForge, GlueLatch, SmackPress, ValveStarve,
    DiodeRaze, FoldSear, BitRift, PitchVeil, CombShrine, GrainSpill, ShiftBurn, Backwash, SubAnchor,
    Crosslash, EdgeSplit, SpringRiot, DuckHalo, IceLock, BrakeDive, VowelWire, SliceVault, QuackCoil,
    HaloLift, GateChapel, PrismMelt, BodySmith, PumpFiction, AttackCast, ChordAsh, PitchDrop,
    RotarySpin, AirBoost, TransientSoft, StepSweep, WireRattle, FadeIn, TopBite, SineLayer, RoomBounce
};

// Written by hand, one more than the last enumerator: RoomBounce is 57. If an effect is appended
// without raising this, labEffectTypeToString gives it the name of the effect before it.
constexpr int numLabEffectTypes = 58;
// Happens to equal numLabEffectTypes but counts a separate list, so the two must not stand in for
// each other. It limits generationSubstyleFromChoiceValue, where a value too low would make the
// last substyles unreachable.
constexpr int numGenerationSubstyles = 58;

// Lane identities, built once.
const std::array<LaneDescriptor, numLanes>& getLaneDescriptors();

// Parameter identifiers.
juce::String makeLaneParameterId (int lane, juce::StringRef suffix);
juce::String makeLaneParameterId (DrumBank bank, int lane, juce::StringRef suffix);
juce::String makeBassParameterId (juce::StringRef suffix);
// The number in the identifier is the slot index plus one, so pass the zero-based index, not the
// number seen in the text.
juce::String makeLabSlotParameterId (int slotIndex, juce::StringRef suffix); // slot index 0..2

// Choice lists, entries in value order.
juce::StringArray getLaneLockModeChoices();
juce::StringArray getLaneConditionChoices();
juce::StringArray getLaneChokeGroupChoices();
juce::StringArray getGlobalGrooveChoices();
juce::StringArray getGrooveChoices();
juce::StringArray getGenerationModeChoices();
juce::StringArray getGenerationStyleChoices();
juce::StringArray getGenerationSubstyleChoices();
juce::StringArray getGenerationFeelChoices();
juce::StringArray getGenerationRhythmModeChoices();
juce::StringArray getPanModeChoices();
juce::StringArray getBinauralHrtfProfileChoices();
juce::StringArray getBridgeMovementTimeChoices();
juce::StringArray getBridgeMovementSignatureChoices();
juce::StringArray getBassPlaybackModeChoices();
juce::StringArray getMidiOutputMapChoices();
juce::StringArray getLabEffectChoices();
juce::StringArray getLabTargetChoices();
juce::StringArray getLabSpectralShapeSourceChoices();
juce::StringArray getLabRoutingModeChoices();

// Returns the same text that the choice list shows, and clamps an invalid type to the first or
// last name.
juce::String labEffectTypeToString (LabEffectType type);

// Enumeration -> choice index: the value itself when valid, else 0.
int laneChokeGroupToChoiceIndex (LaneChokeGroup group);
int laneConditionToChoiceIndex (LaneCondition condition);
int generationStyleToChoiceIndex (GenerationStyle style);
int generationFeelToChoiceIndex (GenerationFeel feel);
int generationRhythmModeToChoiceIndex (GenerationRhythmMode mode);

// Stored choice value -> enumeration: rounded, clamped into the list.
int choiceIndexFromValue (float value, int numChoices);
// These accept a raw float, not one normalised to 0..1: 1.0 means the second entry, not the last.
// NaN and infinity give the enumerator with value 0.
GenerationMode generationModeFromChoiceValue (float value);
GenerationStyle generationStyleFromChoiceValue (float value);
GenerationSubstyle generationSubstyleFromChoiceValue (float value);
GenerationFeel generationFeelFromChoiceValue (float value);
GenerationRhythmMode generationRhythmModeFromChoiceValue (float value);
GlobalGrooveType globalGrooveTypeFromChoiceValue (float value);
BinauralHrtfProfile binauralHrtfProfileFromChoiceValue (float value);
PanMode panModeFromChoiceValue (float value);
LaneCondition laneConditionFromChoiceValue (float value);
LaneChokeGroup laneChokeGroupFromChoiceValue (float value);
LaneLockMode laneLockModeFromChoiceValue (float value);
BassPlaybackMode bassPlaybackModeFromChoiceValue (float value);

// Lane defaults shared by the parameter layout, the spatial code and bridge movement.
float defaultBridgeDepthForLane (int lane, bool shadow);
// Degrees, negative for lanes 0 and 1 and positive for the rest. An invalid lane is clamped, not
// rejected.
float laneElevationDegreesForSpatialScene (int lane);

// Use before indexing a lane table directly, since a negative lane or lane 8 lies outside it.
inline bool isValidLane (int lane) noexcept { return lane >= 0 && lane < numLanes; }
inline bool isValidStep (int step) noexcept { return step >= 0 && step < numSteps; }
// Clamps instead of rejecting, so the result can index numPatternSlots entries: -1 becomes 0 and 9
// becomes 8. A caller that must notice a bad slot has to test it before this call.
inline int normalizePatternSlot (int slot) noexcept { return juce::jlimit (0, numPatternSlots - 1, slot); }

} // namespace tolvane
