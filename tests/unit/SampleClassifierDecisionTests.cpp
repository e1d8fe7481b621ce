// Real decisions of the shipped classifier (with the rules) on small recorded sounds made by the training
// recipe (tools/make_classifier_fixtures.py), under neutral names so that the audio alone decides.
#include "BinaryData.h"
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleContentClassifierModel.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace
{
    // Takes a fixture from file to features. If no reader can be made, the result is a default
    // SampleFeatures and not an error, so callers assert a positive peak before they use the rest.
    SampleFeatures analyseFixture (const char* name)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto file = juce::File (MERIDUNE_TEST_DATA_DIR).getChildFile ("classifier").getChildFile (name);
        auto reader = openSampleReader (formats, file);
        return reader != nullptr ? analyseSampleReader (*reader) : SampleFeatures {};
    }

    // No error string is collected here, so a failed load shows up just as false; callers must
    // assert it before they classify.
    bool loadShippedModel (SampleContentClassifierModel& model)
    {
        return model.loadFromBinaryJson (BinaryData::meridune_sample_content_model_json,
                                         static_cast<size_t> (BinaryData::meridune_sample_content_model_jsonSize), nullptr);
    }

    SampleContentModelPrediction classifyFeatures (const SampleContentClassifierModel& model, const SampleFeatures& features)
    {
        const auto input = makeSampleContentModelInput (features);
        return model.classify (std::vector<float> (input.begin(), input.end()));
    }
}

TEST (SampleClassifierDecisions, ShippedModelKnowsAKickAClosedHatAndALoop)
{
    SampleContentClassifierModel model;
    ASSERT_TRUE (loadShippedModel (model));

    const std::pair<const char*, SampleContentType> cases[] {
        { "kick.wav", SampleContentType::Kick },
        { "closed-hat.wav", SampleContentType::ClosedHat },
        { "loop.wav", SampleContentType::Loop },
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        const auto features = analyseFixture (name);
        ASSERT_GT (features.peak, 0.0f);
        // Checks the network's own label first and then the full path through the rules. A failure
        // of the second check alone thus points at the rules, not at the model or the fixture.
        EXPECT_EQ (sampleContentTypeFromString (classifyFeatures (model, features).label), expected);

        const auto analysis = inferSampleContentWithClassifier (&model, "sample 1", features);
        EXPECT_EQ (analysis.contentType, expected);
        EXPECT_GE (analysis.confidence, model.getConfidenceThreshold());
    }
}

// A file's level and stereo image say more about its collection than about its sound (packs are
// normalised, multi-velocity kits and renders are not; kits pan their pieces): the shipped model ignores them.
TEST (SampleClassifierDecisions, ShippedModelIgnoresLevelAndStereoImage)
{
    SampleContentClassifierModel model;
    ASSERT_TRUE (loadShippedModel (model));

    for (const auto* name : { "kick.wav", "closed-hat.wav", "loop.wav" })
    {
        SCOPED_TRACE (name);
        const auto features = analyseFixture (name);
        ASSERT_GT (features.peak, 0.0f);
        // The unchanged features give the reference. It must be valid, as otherwise two failed
        // predictions could match each other.
        const auto reference = classifyFeatures (model, features);
        ASSERT_TRUE (reference.valid);

        // Gain multiplies peak and rms alike, so their ratio stays, while bias and width replace
        // the measured values. The first case drops the level to a twentieth with both stereo
        // values at 0, the second keeps the level and sets the stereo values alone, and the third
        // alters both.
        const struct { float gain, bias, width; } changes[] { { 0.05f, 0.0f, 0.0f }, { 1.0f, -0.4f, 0.6f }, { 0.3f, 0.3f, 0.2f } };
        for (const auto& change : changes)
        {
            auto changed = features;
            changed.peak *= change.gain;
            changed.rms *= change.gain;
            changed.stereoBias = change.bias;
            changed.stereoWidth = change.width;
            const auto prediction = classifyFeatures (model, changed);
            EXPECT_EQ (prediction.label, reference.label);
            EXPECT_NEAR (prediction.confidence, reference.confidence, 1.0e-3f);
        }
    }
}
