// Real decisions of the shipped classifier (with the rules) on small recorded sounds made by the training
// recipe (tools/make_classifier_fixtures.py), under neutral names so that the audio alone decides.
#include "BinaryData.h"
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleContentClassifierModel.h"

#include <gtest/gtest.h>

using namespace tolvane;

TEST (SampleClassifierDecisions, ShippedModelKnowsAKickAClosedHatAndALoop)
{
    SampleContentClassifierModel model;
    ASSERT_TRUE (model.loadFromBinaryJson (BinaryData::meridune_sample_content_model_json,
                                           static_cast<size_t> (BinaryData::meridune_sample_content_model_jsonSize), nullptr));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::pair<const char*, SampleContentType> cases[] {
        { "kick.wav", SampleContentType::Kick },
        { "closed-hat.wav", SampleContentType::ClosedHat },
        { "loop.wav", SampleContentType::Loop },
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = juce::File (MERIDUNE_TEST_DATA_DIR).getChildFile ("classifier").getChildFile (name);
        auto reader = openSampleReader (formats, file);
        ASSERT_NE (reader, nullptr);
        const auto features = analyseSampleReader (*reader);

        const auto input = makeSampleContentModelInput (features);
        const auto prediction = model.classify (std::vector<float> (input.begin(), input.end()));
        EXPECT_EQ (sampleContentTypeFromString (prediction.label), expected);

        const auto analysis = inferSampleContentWithClassifier (&model, "sample 1", features);
        EXPECT_EQ (analysis.contentType, expected);
        EXPECT_GE (analysis.confidence, model.getConfidenceThreshold());
    }
}
