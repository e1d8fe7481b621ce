// The embedded groove decoder: it loads in the asset's shape and its raw planes make plausible grooves.
#include "core/PluginProcessor.h"

#include "BinaryData.h"
#include "generation/GrooveCvaeModel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolvane;

namespace
{
    // Unscoped, so the names index the planes directly. Their values are the lane numbers and must
    // stay in this order.
    enum { THUMP = 0, KNOCK, STRIKE, SLAP };

    // An unknown resource name yields a null pointer and size 0, which the loader reports as an
    // empty asset. The size is held at 0 or above before the cast, since a negative int would turn
    // into a huge size_t.
    GrooveCvaeModel embeddedDecoder()
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource ("meridune_groove_cvae_json", size);
        GrooveCvaeModel model;
        juce::String error;
        EXPECT_TRUE (model.loadFromBinaryJson (data, static_cast<size_t> (std::max (0, size)), &error)) << error;
        return model;
    }

    // Mean hit probabilities over 1,000 prior latents: per lane and step, and per step that STRIKE or SLAP (either)
    // plays, the backbeat.
    struct MeanHits
    {
        // Both arrays must start at zero because meanHits adds to them.
        GrooveCvaeDecodedPattern::Plane lanes {};
        std::array<float, 16> backbeat {};
    };

    MeanHits meanHits (const GrooveCvaeModel& model, GenerationStyle style, GenerationFeel feel, std::array<float, 7> scalars)
    {
        GrooveCvaeCondition condition;
        condition.styleIndex = static_cast<int32_t> (style);
        condition.feelIndex = static_cast<int32_t> (feel);
        condition.scalars = scalars;
        // Seeded anew in each call, so two conditions are compared over the same sequence of
        // latents and the means repeat exactly from run to run.
        juce::Random random (2026);
        MeanHits mean;

        constexpr int latents = 1000;
        for (int i = 0; i < latents; ++i)
        {
            const auto decoded = model.decode (random, condition);
            const auto& p = decoded.hitProbability;
            for (size_t step = 0; step < 16; ++step)
            {
                // Each sample is divided by 1000 as it is added, so the sum is the mean when the
                // loop ends.
                for (size_t lane = 0; lane < 8; ++lane)
                    mean.lanes[lane][step] += p[lane][step] / static_cast<float> (latents);
                // The chance that at least one of the two lanes plays, taking them as independent:
                // 0.5 and 0.4 give 1 - 0.5 x 0.6 = 0.7. It is worked out per latent and then
                // averaged, because the same formula on the two means would give another number
                // when the lanes vary together.
                mean.backbeat[step] += (1.0f - (1.0f - p[STRIKE][step]) * (1.0f - p[SLAP][step])) / static_cast<float> (latents);
            }
        }

        return mean;
    }

    // Steps 1, 3, 5 up to 15 are eight in number, hence the divisor. They lie between the eighths
    // and serve as the background level for the backbeat.
    float oddStepBackbeat (const MeanHits& m)
    {
        auto sum = 0.0f;
        for (size_t step = 1; step < 16; step += 2)
            sum += m.backbeat[step];
        return sum / 8.0f;
    }
}

// The widths follow from the metadata: 16 latents and 29 condition inputs make the first layer 45
// wide, and 384 outputs are three planes of 8 lanes by 16 steps.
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

    // The processor must find the decoder by itself, as the model loaded above is not handed to
    // it.
    TolvaneAudioProcessor processor (1);
    EXPECT_TRUE (processor.hasGrooveDecoder());
}

// Each condition is the style's most frequent feel in the training bars with their mean scalars.
TEST (GrooveDecoderAsset, RockAndPopCarryTheBackbeatAndTheDownbeat)
{
    const auto model = embeddedDecoder();
    const auto rock = meanHits (model, GenerationStyle::Rock, GenerationFeel::Tight,
                                { 0.4531f, 0.5736f, 0.6906f, 0.1459f, 0.5152f, 0.0f, 0.0f });
    const auto pop = meanHits (model, GenerationStyle::Pop, GenerationFeel::Tight,
                               { 0.4225f, 0.586f, 0.6763f, 0.1401f, 0.4306f, 0.0f, 0.0f });

    for (const auto* p : { &rock, &pop })
    {
        // Above a mean of 0.2 on the odd steps, the threefold bound is stricter than the fixed
        // 0.6. A decoder that simply plays everywhere therefore fails even with strong hits on 4
        // and 12.
        const auto odd = oddStepBackbeat (*p);
        for (size_t step : { 4u, 12u })
        {
            EXPECT_GE (p->backbeat[step], 0.6f) << step;
            EXPECT_GE (p->backbeat[step], 3.0f * odd) << step;
        }
        EXPECT_GE (p->lanes[THUMP][0], 0.6f);
    }
}

TEST (GrooveDecoderAsset, HouseFloorReggaeOneDropAndHalfTimeBackbeat)
{
    const auto model = embeddedDecoder();
    const auto house = meanHits (model, GenerationStyle::House, GenerationFeel::Tight,
                                 { 0.5541f, 0.3603f, 0.8899f, 0.1256f, 0.5564f, 0.0f, 0.0f });
    // In a bar of 16 steps these are the four quarter notes, the four-on-the-floor kick.
    for (size_t step : { 0u, 4u, 8u, 12u })
        EXPECT_GE (house.lanes[THUMP][step], 0.6f) << step;

    // Reggae's grooves keep the one-drop: THUMP on 8 and almost never on 4 or 12.
    const auto reggae = meanHits (model, GenerationStyle::Reggae, GenerationFeel::Rolling,
                                  { 0.4668f, 0.6577f, 0.9809f, 0.1856f, 0.1498f, 0.0f, 0.0f });
    EXPECT_GE (reggae.lanes[THUMP][8], 0.6f);
    EXPECT_LE (reggae.lanes[THUMP][4], 0.15f);
    EXPECT_LE (reggae.lanes[THUMP][12], 0.15f);

    // Afro is the style with the most half-time bars in the training set.
    const auto halfTime = meanHits (model, GenerationStyle::Afro, GenerationFeel::HalfTime,
                                    { 0.3988f, 0.5918f, 0.7659f, 0.1425f, 0.3561f, 0.0f, 0.0f });
    // In half time the backbeat moves from steps 4 and 12 to step 8. Only the ranking is checked,
    // not a level.
    EXPECT_GT (halfTime.backbeat[8], halfTime.backbeat[4]);
    EXPECT_GT (halfTime.backbeat[8], halfTime.backbeat[12]);
}
