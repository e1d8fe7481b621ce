// The embedded groove decoder: it loads in the asset's shape and its raw planes make plausible grooves.
#include "core/PluginProcessor.h"

#include "BinaryData.h"
#include "generation/GrooveCvaeModel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvane;

namespace
{
    enum { THUMP = 0, KNOCK, STRIKE, SLAP };

    GrooveCvaeModel embeddedDecoder()
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("meridune_groove_cvae_json", size);
        GrooveCvaeModel model;
        juce::String error;
        EXPECT_TRUE (model.loadFromBinaryJson (data, static_cast<size_t> (std::max (0, size)), &error)) << error;
        return model;
    }

    // Mean hit probability per lane and step over 1,000 prior latents.
    GrooveCvaeDecodedPattern::Plane meanHits (const GrooveCvaeModel& model, GenerationStyle style, GenerationFeel feel,
                                              std::array<float, 7> scalars)
    {
        GrooveCvaeCondition condition;
        condition.styleIndex = static_cast<int32_t> (style);
        condition.feelIndex = static_cast<int32_t> (feel);
        condition.scalars = scalars;
        juce::Random random (2026);
        GrooveCvaeDecodedPattern::Plane mean {};

        constexpr int latents = 1000;
        for (int i = 0; i < latents; ++i)
        {
            const auto decoded = model.decode (random, condition);
            for (size_t lane = 0; lane < 8; ++lane)
                for (size_t step = 0; step < 16; ++step)
                    mean[lane][step] += decoded.hitProbability[lane][step] / static_cast<float> (latents);
        }

        return mean;
    }

    float backbeat (const GrooveCvaeDecodedPattern::Plane& p, size_t step) { return std::max (p[STRIKE][step], p[SLAP][step]); }

    float oddStepBackbeat (const GrooveCvaeDecodedPattern::Plane& p)
    {
        auto sum = 0.0f;
        for (size_t step = 1; step < 16; step += 2)
            sum += backbeat (p, step);
        return sum / 8.0f;
    }
}

TEST (GrooveDecoderAsset, LoadsInTheAssetsShape)
{
    const auto model = embeddedDecoder();
    ASSERT_TRUE (model.isLoaded());
    EXPECT_EQ (model.getLatentDim(), 16);
    EXPECT_EQ (model.getConditionDim(), 29);
    EXPECT_EQ (model.getStyleCount(), 15);
    EXPECT_EQ (model.getFeelCount(), 7);
    ASSERT_EQ (model.getLayers().size(), 3u);
    const std::array<std::pair<int, int>, 3> shapes { { { 96, 45 }, { 96, 96 }, { 384, 96 } } };
    for (size_t l = 0; l < 3; ++l)
    {
        EXPECT_EQ (model.getLayers()[l].rows, shapes[l].first);
        EXPECT_EQ (model.getLayers()[l].cols, shapes[l].second);
    }

    TolvaneAudioProcessor processor (1);
    EXPECT_TRUE (processor.hasGrooveDecoder());
}

// Each condition is the style's most frequent feel in the training bars with their mean scalars.
TEST (GrooveDecoderAsset, RockAndPopCarryTheBackbeatAndTheDownbeat)
{
    const auto model = embeddedDecoder();
    const auto rock = meanHits (model, GenerationStyle::Rock, GenerationFeel::Tight,
                                { 0.3066f, 0.675f, 0.4857f, 0.1832f, 0.5185f, 0.0f, 0.0f });
    const auto pop = meanHits (model, GenerationStyle::Pop, GenerationFeel::Tight,
                               { 0.3084f, 0.6035f, 0.5035f, 0.145f, 0.4279f, 0.0f, 0.0f });

    for (const auto* p : { &rock, &pop })
    {
        const auto odd = oddStepBackbeat (*p);
        for (size_t step : { 4u, 12u })
        {
            EXPECT_GE (backbeat (*p, step), 0.6f) << step;
            EXPECT_GE (backbeat (*p, step), 3.0f * odd) << step;
        }
        EXPECT_GE ((*p)[THUMP][0], 0.6f);
    }
}

TEST (GrooveDecoderAsset, HouseKeepsFourOnTheFloorAndHalfTimeMovesTheBackbeat)
{
    const auto model = embeddedDecoder();
    const auto house = meanHits (model, GenerationStyle::House, GenerationFeel::Tight,
                                 { 0.5306f, 0.3568f, 0.8025f, 0.1077f, 0.5592f, 0.0f, 0.0f });
    for (size_t step : { 0u, 4u, 8u, 12u })
        EXPECT_GE (house[THUMP][step], 0.6f) << step;

    // Reggae is the style with the most half-time bars in the training set.
    const auto halfTime = meanHits (model, GenerationStyle::Reggae, GenerationFeel::HalfTime,
                                    { 0.3431f, 0.5813f, 0.6352f, 0.126f, 0.3941f, 0.0f, 0.0f });
    EXPECT_GT (backbeat (halfTime, 8), backbeat (halfTime, 4));
    EXPECT_GT (backbeat (halfTime, 8), backbeat (halfTime, 12));
}
