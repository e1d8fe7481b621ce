/*
 * Checks the lookups that give a Lab slot its texts: effect descriptions, knob names and tooltips,
 * and the short labels of target, routing and shape source. They are called directly, without
 * building an editor, often with plain numbers cast to the enums. Some numbers lie outside the
 * ranges: effect lookups then answer as for Off, label lookups with an empty string.
 */
#include "editor/LabSlotTexts.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <set>

using LabEffectType = TolvaneAudioProcessor::LabEffectType;

namespace
{
LabEffectType effect (int index) { return static_cast<LabEffectType> (index); }
} // namespace

TEST (LabSlotTexts, ChoiceIdsClampToTheEffectRange)
{
    // A choice id is the effect index plus one, so 18 gives 17. Ids of 0 and below, such as a
    // combo box with nothing selected, give effect 0, and 200 stops at the last effect, 57.
    for (auto [id, expected] : { std::pair { 0, 0 }, { 1, 0 }, { 2, 1 }, { 18, 17 }, { 58, 57 }, { 200, 57 }, { -4, 0 } })
        EXPECT_EQ ((int) labEffectFromChoiceId (id), expected) << id;
}

TEST (LabSlotTexts, EveryTypeHasItsOwnDescription)
{
    // The set drops duplicates, so 58 entries mean that no two types share a text. The 58 is
    // written out and has to change with numLabEffectTypes.
    std::set<juce::String> descriptions;
    for (int type = 0; type < tolvane::numLabEffectTypes; ++type)
        descriptions.insert (labEffectDescription (effect (type)));
    EXPECT_EQ (descriptions.size(), 58u);

    EXPECT_EQ (labEffectDescription (effect (0)), "No Lab effect is active in this slot.");
    EXPECT_EQ (labEffectDescription (effect (99)), "No Lab effect is active in this slot.");
    // Uniqueness would not notice two swapped texts, so this one is tied to its number.
    EXPECT_EQ (labEffectDescription (effect (53)),
               "A sympathetic wire rattle that adds snare-wire buzz, loose hardware shake, and short metallic chatter.");
}

TEST (LabSlotTexts, SendKnobOnlyOnTheReturnEffects)
{
    const std::set<int> sends { 5, 6, 30, 34, 35, 41, 42, 57 };
    for (int type = 0; type < tolvane::numLabEffectTypes; ++type)
    {
        const auto spec = labControlSpecForEffect (effect (type));
        const bool send = sends.count (type) > 0;
        EXPECT_STREQ (spec.mixName, send ? "SEND" : "BLEND") << type;
        // The wording goes with the name: only the send tooltips open with "Sets the ".
        EXPECT_EQ (juce::String (spec.mixTooltip).startsWith ("Sets the "), send) << type;
        EXPECT_TRUE (juce::String (spec.mixTooltip).endsWith ("the dry target.")) << type;
    }
}

TEST (LabSlotTexts, FilterSourceTooltipChangesOnlyForSpectralFilter)
{
    // Runs one past each end of the effect numbers, -1 and 58, which must get the unavailable
    // text.
    for (int type = -1; type <= 58; ++type)
        EXPECT_EQ (juce::String (labControlSpecForEffect (effect (type)).filterSourceTooltip),
                   type == 17 ? "Filter Source: choose which LAB bus supplies the spectral color. Auto picks the best active companion bus."
                              : "Filter Source is available when Spectral Filter is selected.")
            << type;
}

TEST (LabSlotTexts, KnobTooltipsAreOwnSentences)
{
    const auto generic = labControlSpecForEffect (effect (0));
    EXPECT_STREQ (generic.primaryName, "AMOUNT");
    EXPECT_STREQ (generic.secondaryName, "MOTION");
    EXPECT_STREQ (generic.mixName, "BLEND");
    EXPECT_STREQ (labControlSpecForEffect (effect (77)).primaryTooltip, generic.primaryTooltip);

    std::set<juce::String> tooltips;
    for (int type = 1; type < tolvane::numLabEffectTypes; ++type)
    {
        const auto spec = labControlSpecForEffect (effect (type));
        EXPECT_STRNE (spec.primaryTooltip, spec.secondaryTooltip) << type;
        for (const auto* tip : { spec.primaryTooltip, spec.secondaryTooltip })
        {
            EXPECT_TRUE (juce::String (tip).endsWith (".")) << type;
            EXPECT_STRNE (tip, generic.primaryTooltip);
            EXPECT_STRNE (tip, generic.secondaryTooltip);
            tooltips.insert (tip);
        }
    }
    // Off is left out, so 57 effects with two tips each make 114 different sentences; one tip
    // shared anywhere would lower the count.
    EXPECT_EQ (tooltips.size(), 2u * 57u);

    const auto haze = labControlSpecForEffect (LabEffectType::HazeDelay);
    EXPECT_STREQ (haze.primaryName, "FEEDBACK");
    EXPECT_STREQ (haze.secondaryName, "TIME");
    EXPECT_STREQ (haze.primaryTooltip, "Sets how much of the echo feeds back into itself.");
}

TEST (LabSlotTexts, ShortLabelsAndTheirRanges)
{
    EXPECT_EQ (labTargetLabel (TolvaneAudioProcessor::LabTarget::FlexFx), "Flex FX");
    EXPECT_EQ (labTargetLabel (static_cast<TolvaneAudioProcessor::LabTarget> (5)), "");
    EXPECT_EQ (labRoutingModeLabel (TolvaneAudioProcessor::LabRoutingMode::Insert), "Insert");
    EXPECT_EQ (labRoutingModeLabel (static_cast<TolvaneAudioProcessor::LabRoutingMode> (-1)), "");
    EXPECT_EQ (labSpectralShapeSourceLabel (TolvaneAudioProcessor::LabSpectralShapeSource::AutoShape), "Auto");
    EXPECT_EQ (labSpectralShapeSourceLabel (TolvaneAudioProcessor::LabSpectralShapeSource::Internal), "Internal");
    EXPECT_EQ (labSpectralShapeSourceLabel (static_cast<TolvaneAudioProcessor::LabSpectralShapeSource> (7)), "");
}
