// The groove decoder: loading and its failure texts, the condition vector and decoding.
#include "GrooveModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tolvane;
using namespace groovemodeltest;

namespace
{
    // The tests below rely on this tree having two decoder layers, 16 latents and 29 condition
    // inputs.
    juce::var smallModel() { return makeRandomModelVar (7); }

    // The entries are plain numbers rather than names. Where it stands in for a name list, only
    // the count matters.
    juce::var numberArray (int count, float value)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (value);
        return list;
    }

    // The text is a function, so a case's JSON is built when the loop reaches it rather than when
    // the table is made. The name only labels failures.
    struct LoadCase
    {
        const char* name;
        std::function<juce::String()> text;
        const char* message;
    };

    // juce::var holds objects and arrays by reference, so a change made through getDynamicObject()
    // or getArray() reaches the tree that is then turned into text.
    juce::String mutated (const std::function<void (juce::var&)>& change)
    {
        auto root = smallModel();
        change (root);
        return toJson (root);
    }

    // Each shape is rows, then columns. With 16 latents and 29 condition inputs the first layer
    // must have 45 columns, a later layer needs as many columns as the one before has rows, and
    // the last needs at least 384 rows: three planes of 8 lanes by 16 steps. The weights are a
    // constant 0.1 because these tests are about dimensions.
    juce::String withShapes (const std::vector<LayerShape>& shapes)
    {
        return toJson (makeModelVar (16, 29, shapes, [] (size_t, int) { return 0.1f; }, [] (size_t, int) { return 0.0f; }));
    }

    // Uses EXPECT because a fatal gtest assertion needs a function returning void. After a failed
    // load the test therefore goes on with an unloaded model, and later failures may only be a
    // consequence of the first.
    GrooveCvaeModel loaded (const juce::String& json)
    {
        GrooveCvaeModel model;
        juce::String error;
        EXPECT_TRUE (model.loadFromJsonText (json, &error)) << error;
        return model;
    }
}

TEST (GrooveCvaeModel, DefectiveFilesFailWithTheirOwnMessage)
{
    // The messages are compared whole, so rewording one in the loader means editing this table.
    // The weight 1.0e39 is a valid JSON number and a finite double, but lies above the largest
    // float, about 3.4e38, so it must be caught as a float. The shape cases miss by one: 44
    // columns for 45 inputs, 95 columns after 96 rows, and 383 outputs for 384 plane cells.
    const std::vector<LoadCase> cases {
        { "not JSON", [] { return juce::String ("{\"latent_dim\": 16,"); }, "Failed to parse groove CVAE JSON." },
        { "root not an object", [] { return juce::String ("[1, 2, 3]"); }, "Groove CVAE JSON root was not an object." },
        { "latent_dim 0", [] { return mutated ([] (juce::var& r) { r.getDynamicObject()->setProperty ("latent_dim", 0); }); },
          "Groove CVAE metadata was invalid." },
        { "no layers", [] { return mutated ([] (juce::var& r) { r.getDynamicObject()->removeProperty ("layers"); }); },
          "Groove CVAE JSON had no decoder layers." },
        { "weight an object", [] { return mutated ([] (juce::var& r) { setLayerProperty (r, 0, "weight", juce::var (new juce::DynamicObject())); }); },
          "Groove CVAE layer arrays were invalid." },
        { "weight not finite", [] { return mutated ([] (juce::var& r) { r["layers"][1]["weight"].getArray()->set (5, 1.0e39); }); },
          "Groove CVAE layer arrays were invalid." },
        { "bias one short", [] { return mutated ([] (juce::var& r) { r["layers"][1]["bias"].getArray()->removeLast(); }); },
          "Groove CVAE layer shapes were invalid." },
        { "20 styles and 10 feels in 29", [] { return mutated ([] (juce::var& r)
          {
              // 20 style slots and 10 feel slots need 30 inputs, one more than the 29 available,
              // before any scalar is placed.
              r.getDynamicObject()->setProperty ("style_names", numberArray (20, 0.0f));
              r.getDynamicObject()->setProperty ("feel_names", numberArray (10, 0.0f));
          }); }, "Groove CVAE condition metadata was inconsistent." },
        { "only non-object layers", [] { return mutated ([] (juce::var& r)
          {
              // The array is not empty, so this differs from the missing "layers" case: entries
              // that are not objects are passed over, and the load fails because none is left.
              juce::Array<juce::var> layers { juce::var (3), juce::var ("layer") };
              r.getDynamicObject()->setProperty ("layers", layers);
          }); }, "Groove CVAE decoder layers could not be loaded." },
        { "first layer 44 wide", [] { return withShapes ({ { 96, 44 }, { 384, 96 } }); },
          "Groove CVAE first decoder layer width did not match latent + condition dimensions." },
        { "96 then 95 wide", [] { return withShapes ({ { 96, 45 }, { 384, 95 } }); },
          "Groove CVAE decoder layers were not dimensionally compatible." },
        { "last layer 383 rows", [] { return withShapes ({ { 96, 45 }, { 383, 96 } }); },
          "Groove CVAE decoder output was too small for hit, velocity, and timing planes." },
    };

    for (const auto& c : cases)
    {
        // A new model and error string per case, so that no message or loaded state carries over
        // from the case before.
        GrooveCvaeModel model;
        juce::String error;
        EXPECT_FALSE (model.loadFromJsonText (c.text(), &error)) << c.name;
        EXPECT_EQ (error, c.message) << c.name;
        EXPECT_FALSE (model.isLoaded()) << c.name;
    }

    // The table goes through the text loader, so the message for an empty asset, given by the
    // entry point that takes a pointer and a size, is checked here.
    GrooveCvaeModel model;
    juce::String error;
    EXPECT_FALSE (model.loadFromBinaryJson (nullptr, 0, &error));
    EXPECT_EQ (error, "Groove CVAE asset was empty.");
    EXPECT_FALSE (model.loadFromBinaryJson ("{}", 0, nullptr)); // no error text asked for
}

// "[]" parses but is not an object, so the second load fails. The layers of the first load must be
// gone by then, otherwise a caller could go on decoding with weights from a file it has already
// replaced.
TEST (GrooveCvaeModel, FailedReloadLeavesTheModelUnloaded)
{
    GrooveCvaeModel model;
    ASSERT_TRUE (model.loadFromJsonText (toJson (smallModel()), nullptr));
    EXPECT_FALSE (model.loadFromJsonText ("[]", nullptr));
    EXPECT_FALSE (model.isLoaded());
    EXPECT_TRUE (model.getLayers().empty());
}

TEST (GrooveCvaeModel, TolerantShapesLoad)
{
    // The stray entry goes between the two real layers, so skipping it must keep their order and
    // let the second layer's width be matched against the first rather than against the stray.
    auto withStray = smallModel();
    withStray["layers"].getArray()->insert (1, juce::var ("not a layer"));
    const auto strayModel = loaded (toJson (withStray));
    EXPECT_EQ (strayModel.getLayers().size(), 2u);

    const auto wide = loaded (withShapes ({ { 96, 45 }, { 96, 96 }, { 500, 96 } }));
    EXPECT_EQ (wide.getLayers().back().rows, 500);
    juce::Random random (3);
    const auto pattern = wide.decode (random, {});
    EXPECT_GT (pattern.hitProbability[7][15], 0.0f); // outputs 384..499 are ignored, the planes are filled

    // Without the name lists the counts fall back to 6 styles, 7 feels and 7 scalars. Together
    // they take 20 inputs, which fits in the 29 of this model, so the load still succeeds.
    auto noStyles = smallModel();
    noStyles.getDynamicObject()->removeProperty ("style_names");
    noStyles.getDynamicObject()->removeProperty ("feel_names");
    noStyles.getDynamicObject()->removeProperty ("scalar_names");
    const auto defaults = loaded (toJson (noStyles));
    EXPECT_EQ (defaults.getStyleCount(), 6);
    EXPECT_EQ (defaults.getFeelCount(), 7);
    EXPECT_EQ (defaults.getScalarCount(), 7);
}

TEST (GrooveCvaeModel, ConditionVectorClampsSlotsAndFitsScalars)
{
    const auto model = loaded (toJson (smallModel()));
    GrooveCvaeCondition condition;
    // One past the last style slot. Unclamped, it would set slot 15, which belongs to the feels.
    condition.styleIndex = 15;
    condition.feelIndex = -2;
    condition.scalars = { 0.1f, 0.2f, 1.7f, -0.5f, 0.5f, 1.0f, 0.0f };

    const auto v = model.makeConditionVector (condition);
    ASSERT_EQ (v.size(), 29u);
    EXPECT_EQ (v[14], 1.0f);   // Minimal HipHop's index lands in the last style slot
    EXPECT_EQ (v[15], 1.0f);   // a negative feel lands in the first feel slot
    EXPECT_FLOAT_EQ (v[22], 0.1f);
    EXPECT_FLOAT_EQ (v[24], 1.0f);
    EXPECT_FLOAT_EQ (v[25], 0.0f);
    EXPECT_FLOAT_EQ (v[26], 0.5f);
    // Exactly one slot in the style block and one in the feel block may be set. Checking slots 14
    // and 15 alone would not notice an extra one elsewhere.
    auto ones = 0;
    for (int i = 0; i < 22; ++i)
        ones += v[static_cast<size_t> (i)] == 1.0f ? 1 : 0;
    EXPECT_EQ (ones, 2);

    // With 25 condition inputs, 22 go to styles and feels and 3 are left, so the first three
    // scalars are kept and the last four dropped. The first layer is 16 + 25 = 41 wide to match.
    const auto narrow = loaded (toJson (makeModelVar (16, 25, { { 8, 41 }, { 384, 8 } }, [] (size_t, int) { return 0.0f; },
                                                      [] (size_t, int) { return 0.0f; })));
    condition.scalars = { 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f };
    const auto short25 = narrow.makeConditionVector (condition);
    ASSERT_EQ (short25.size(), 25u);
    EXPECT_FLOAT_EQ (short25[22], 0.3f);
    EXPECT_FLOAT_EQ (short25[23], 0.4f);
    EXPECT_FLOAT_EQ (short25[24], 0.5f);
}

TEST (GrooveCvaeModel, DecodeIsDeterministicAndDrawsTwiceTheLatent)
{
    const auto model = loaded (toJson (smallModel()));
    GrooveCvaeCondition condition;
    condition.styleIndex = 8;
    condition.feelIndex = 1;

    // Three generators with the same seed: two decode and must agree exactly, the third only
    // counts draws.
    juce::Random a (42), b (42), counted (42);
    const auto first = model.decode (a, condition);
    const auto second = model.decode (b, condition);
    EXPECT_EQ (first.hitProbability, second.hitProbability);
    EXPECT_EQ (first.velocity, second.velocity);
    EXPECT_EQ (first.timingOffset, second.timingOffset);

    // Two draws for each of the 16 latents make 32. If decode drew more or fewer, the next
    // integers would differ, and whatever a caller draws afterwards from the same generator would
    // change for a given seed.
    for (int i = 0; i < 32; ++i)
        counted.nextFloat();
    EXPECT_EQ (a.nextInt(), counted.nextInt());

    for (size_t lane = 0; lane < 8; ++lane)
        for (size_t step = 0; step < 16; ++step)
        {
            EXPECT_GE (first.hitProbability[lane][step], 0.0f);
            EXPECT_LE (first.hitProbability[lane][step], 1.0f);
            EXPECT_LE (std::abs (first.timingOffset[lane][step]), 0.18f);
        }
}

// An unloaded model must return the default pattern before it touches the generator. Drawing
// latents first would move one generator ahead of the other and break the last comparison.
TEST (GrooveCvaeModel, UnloadedDecodeIsSilentAndDrawsNothing)
{
    GrooveCvaeModel model;
    juce::Random used (9), untouched (9);
    const auto pattern = model.decode (used, {});
    EXPECT_EQ (pattern.hitProbability, GrooveCvaeDecodedPattern {}.hitProbability);
    EXPECT_EQ (pattern.velocity, GrooveCvaeDecodedPattern {}.velocity);
    EXPECT_EQ (used.nextInt(), untouched.nextInt());
}

// Finite weights can still overflow: inf - inf in the last layer must not become a hit.
TEST (GrooveCvaeModel, NonFiniteOutputsAreNoHits)
{
    // The first layer has two hidden units over 45 inputs. With the scalars at 1, seven inputs of
    // 3.0e38 already add up to 2.1e39, beyond the float range, so both units become infinite.
    const auto json = toJson (makeModelVar (16, 29, { { 2, 45 }, { 384, 2 } },
                                            [] (size_t layer, int index)
                                            {
                                                // The index runs along rows of 45, so the remainder
                                                // is the column. Columns 0 to 15 carry the latents
                                                // and get weight 0, which keeps the random draws out
                                                // of the result.
                                                if (layer == 0)
                                                    return index % 45 >= 16 ? 3.0e38f : 0.0f; // condition inputs only
                                                // Weights of +1 and -1 on the two infinite units
                                                // give inf - inf, which is NaN, for each output.
                                                return index % 2 == 0 ? 1.0f : -1.0f;
                                            },
                                            [] (size_t, int) { return 0.0f; }));
    const auto model = loaded (json);
    GrooveCvaeCondition condition;
    condition.scalars.fill (1.0f);
    juce::Random random (1);
    const auto pattern = model.decode (random, condition);

    // A NaN cell must read as no hit, exactly 0. Velocity and timing need only be finite, as no
    // particular value is asked of them.
    for (size_t lane = 0; lane < 8; ++lane)
        for (size_t step = 0; step < 16; ++step)
        {
            EXPECT_EQ (pattern.hitProbability[lane][step], 0.0f);
            EXPECT_TRUE (std::isfinite (pattern.velocity[lane][step]));
            EXPECT_TRUE (std::isfinite (pattern.timingOffset[lane][step]));
        }
}

// e^200 overflows a float, so the plain form e^x / (1 + e^x) would give inf / inf, a NaN, at 200.
// At -200 the true value is far below the smallest float, which is why exact 0 is expected, and at
// 200 the result rounds to exactly 1.
TEST (GrooveCvaeModel, SigmoidIsStableAtTheExtremes)
{
    EXPECT_FLOAT_EQ (GrooveCvaeModel::sigmoid (0.0f), 0.5f);
    EXPECT_EQ (GrooveCvaeModel::sigmoid (-200.0f), 0.0f);
    EXPECT_EQ (GrooveCvaeModel::sigmoid (200.0f), 1.0f);
    EXPECT_EQ (GrooveCvaeModel::relu (-1.0f), 0.0f);
    EXPECT_EQ (GrooveCvaeModel::relu (2.0f), 2.0f);
}
