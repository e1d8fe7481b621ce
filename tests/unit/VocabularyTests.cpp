/*
 * Pins the parameter identifiers, choice lists, value conversions and lane defaults of the
 * vocabulary to literal values. The conversions build on the lists: a choice value is rounded to a
 * position and kept inside the list, so a changed list size or order also moves the results
 * expected further down. The tests share no state and need no processor.
 */
#include <gtest/gtest.h>

#include "core/Vocabulary.h"

#include <set>

using namespace tolvane;

TEST (Vocabulary, ParameterIdentifiers)
{
    EXPECT_EQ (makeLaneParameterId (DrumBank::Shadow, 0, "solo"), "shadow_lane0_solo");
    EXPECT_EQ (makeLaneParameterId (DrumBank::Core, 7, "groove"), "lane7_groove");
    // A bank value outside the enum gets the Core form, without a prefix.
    EXPECT_EQ (makeLaneParameterId (static_cast<DrumBank> (5), 2, "tune"), "lane2_tune");
    EXPECT_EQ (makeLaneParameterId (3, "decay"), "lane3_decay");
    EXPECT_EQ (makeBassParameterId ("lock_mode"), "bass_lock_mode");
    // Lab slots are numbered from one in the identifier, so index 1 becomes slot 2, whereas lane
    // identifiers keep the index as it is.
    EXPECT_EQ (makeLabSlotParameterId (1, "mix"), "lab_slot_2_mix");
}

TEST (Vocabulary, LaneDescriptorsHaveDistinctNotes)
{
    const auto& lanes = getLaneDescriptors();
    EXPECT_STREQ (lanes[6].name, "GLITCH");
    EXPECT_EQ (lanes[6].midiNote, 41);
    EXPECT_EQ (lanes[7].midiNote, 43);

    std::set<int> notes;
    for (const auto& lane : lanes)
        notes.insert (lane.midiNote);
    // A set drops duplicates, so the sizes agree only when no two lanes share a note.
    EXPECT_EQ (notes.size(), lanes.size());
}

TEST (Vocabulary, ChoiceListSizes)
{
    const std::pair<juce::StringArray, int> lists[] {
        { getLaneLockModeChoices(), 4 },          { getLaneConditionChoices(), 7 },
        { getLaneChokeGroupChoices(), 6 },        { getGlobalGrooveChoices(), 16 },
        { getGrooveChoices(), 15 },               { getGenerationModeChoices(), 3 },
        { getGenerationStyleChoices(), 16 },      { getGenerationSubstyleChoices(), 58 },
        { getGenerationFeelChoices(), 7 },        { getGenerationRhythmModeChoices(), 9 },
        { getPanModeChoices(), 2 },               { getBinauralHrtfProfileChoices(), 3 },
        { getBridgeMovementTimeChoices(), 5 },    { getBridgeMovementSignatureChoices(), 3 },
        { getBassPlaybackModeChoices(), 3 },      { getMidiOutputMapChoices(), 4 },
        { getLabEffectChoices(), 58 },            { getLabTargetChoices(), 5 },
        { getLabSpectralShapeSourceChoices(), 7 }, { getLabRoutingModeChoices(), 2 },
    };

    for (const auto& [list, size] : lists)
        EXPECT_EQ (list.size(), size) << list.joinIntoString (", ");

    // The lane groove list is the global list without "Triplet", "Straight" standing for "Neutral".
    auto global = getGlobalGrooveChoices();
    // Removing one entry takes the 16 global grooves to the 15 lane grooves. The whole lists are
    // compared, so the order has to match too.
    global.remove (1);
    global.set (0, "Straight");
    EXPECT_EQ (global, getGrooveChoices());
    // The enum value serves as the position in the list, so an effect inserted in only one of the
    // two would shift the names after it.
    EXPECT_EQ (getLabEffectChoices()[static_cast<int> (LabEffectType::RoomBounce)], "Room Bounce");
    EXPECT_EQ (getLabEffectChoices()[static_cast<int> (LabEffectType::TinySpeaker)], "Tiny Speaker");
}

TEST (Vocabulary, ChoiceValueConversions)
{
    // 15.6 rounds to 16, one past the last of the 16 styles, and is held at 15. A negative value
    // is held at the first entry.
    EXPECT_EQ (generationStyleFromChoiceValue (15.6f), GenerationStyle::MinimalHipHop);
    EXPECT_EQ (generationStyleFromChoiceValue (-2.0f), GenerationStyle::Universal);
    EXPECT_EQ (generationSubstyleFromChoiceValue (57.4f), GenerationSubstyle::NewOrleansShuffle);
    EXPECT_EQ (generationSubstyleFromChoiceValue (120.0f), GenerationSubstyle::NewOrleansShuffle);
    // Holding a value between limits with plain comparisons does not catch NaN, and converting NaN
    // to an integer is undefined in C++, so it needs its own path to the first choice.
    EXPECT_EQ (generationSubstyleFromChoiceValue (std::numeric_limits<float>::quiet_NaN()), GenerationSubstyle::Auto);
    EXPECT_EQ (panModeFromChoiceValue (0.4f), PanMode::Stereo);
    EXPECT_EQ (panModeFromChoiceValue (0.6f), PanMode::Binaural);
    EXPECT_EQ (panModeFromChoiceValue (7.0f), PanMode::Binaural);
    EXPECT_EQ (globalGrooveTypeFromChoiceValue (1.4f), GlobalGrooveType::Triplet);
    EXPECT_EQ (binauralHrtfProfileFromChoiceValue (9.0f), BinauralHrtfProfile::Custom);
    EXPECT_EQ (generationModeFromChoiceValue (1.5f), GenerationMode::Morph);
    // 8.49 rounds down to 8, the last of the 9 rhythm modes, so this result comes from rounding
    // and not from the limit.
    EXPECT_EQ (generationRhythmModeFromChoiceValue (8.49f), GenerationRhythmMode::Turnaround);
    EXPECT_EQ (laneConditionFromChoiceValue (9.0f), LaneCondition::OddBars);
    EXPECT_EQ (laneChokeGroupFromChoiceValue (-1.0f), LaneChokeGroup::Off);

    EXPECT_EQ (labEffectTypeToString (static_cast<LabEffectType> (17)), "Spectral Filter");
    // For names, a value above the range ends at the last effect and one below it at "Off".
    EXPECT_EQ (labEffectTypeToString (static_cast<LabEffectType> (99)), "Room Bounce");
    EXPECT_EQ (labEffectTypeToString (static_cast<LabEffectType> (-4)), "Off");

    // In this direction an unknown enum value goes to index 0 and is not held at the last one: 7
    // is one past the 7 feels and gives 0, while HalfTime gives 6.
    EXPECT_EQ (generationFeelToChoiceIndex (static_cast<GenerationFeel> (7)), 0);
    EXPECT_EQ (generationFeelToChoiceIndex (GenerationFeel::HalfTime), 6);
    EXPECT_EQ (laneChokeGroupToChoiceIndex (static_cast<LaneChokeGroup> (-1)), 0);
    EXPECT_EQ (laneConditionToChoiceIndex (static_cast<LaneCondition> (7)), 0);
    EXPECT_EQ (generationStyleToChoiceIndex (GenerationStyle::Reggae), 13);
    EXPECT_EQ (generationRhythmModeToChoiceIndex (static_cast<GenerationRhythmMode> (9)), 0);
}

TEST (Vocabulary, LaneDefaults)
{
    EXPECT_FLOAT_EQ (defaultBridgeDepthForLane (8, false), 0.38f);
    // Lane numbers outside the bank, such as -1 here and -3 or 12 below, still have to return a
    // usable figure.
    EXPECT_FLOAT_EQ (defaultBridgeDepthForLane (-1, true), 0.54f);
    EXPECT_FLOAT_EQ (defaultBridgeDepthForLane (5, true), 0.78f);
    EXPECT_FLOAT_EQ (laneElevationDegreesForSpatialScene (-3), -22.0f);
    EXPECT_FLOAT_EQ (laneElevationDegreesForSpatialScene (12), 28.0f);
    EXPECT_FLOAT_EQ (laneElevationDegreesForSpatialScene (5), 34.0f);
}
