/*
 * Checks the loading and the arithmetic of the small feed-forward classifier. The embedded model
 * is loaded to pin its shape, its class order and the form of a prediction. The other tests build
 * tiny JSON documents in memory, edit them and load them as text, which keeps the numbers small
 * enough to work out by hand. A document must load first; then an input is normalised, run through
 * the layers and turned by softmax into a label with confidence, second confidence and margin.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleContentClassifierModel.h"

#include <cmath>

using namespace tolvane;

namespace
{
    // A small valid document: two inputs, one hidden layer of two, the given classes; weights by formula.
    juce::DynamicObject::Ptr makeDocument (int classes = 3)
    {
        // Builds one dense layer with rows as outputs and cols as inputs. Weights cycle through
        // -1, 0 and 1 times the scale, row after row, so the 2 by 2 hidden layer at 0.5 holds
        // -0.5, 0, 0.5, -0.5. Biases rise by 0.1 per row.
        auto layer = [] (int rows, int cols, float scale)
        {
            juce::DynamicObject::Ptr object = new juce::DynamicObject();
            juce::Array<juce::var> weight, bias;
            for (int i = 0; i < rows * cols; ++i)
                weight.add (scale * static_cast<float> ((i % 3) - 1));
            for (int r = 0; r < rows; ++r)
                bias.add (0.1 * r);
            object->setProperty ("rows", rows);
            object->setProperty ("cols", cols);
            object->setProperty ("weight", weight);
            object->setProperty ("bias", bias);
            // The var takes a counted reference, so the object outlives the local Ptr.
            return juce::var (object.get());
        };

        juce::DynamicObject::Ptr document = new juce::DynamicObject();
        juce::Array<juce::var> names;
        for (int c = 0; c < classes; ++c)
            names.add (juce::String ("Class") + juce::String (c));
        document->setProperty ("input_dim", 2);
        document->setProperty ("class_names", names);
        document->setProperty ("input_mean", juce::Array<juce::var> { 0.5, -0.25 });
        document->setProperty ("input_std", juce::Array<juce::var> { 2.0, 0.5 });
        // The second layer's cols must equal the first one's rows, and its rows the class count;
        // the loader rejects either mismatch.
        document->setProperty ("layers", juce::Array<juce::var> { layer (2, 2, 0.5f), layer (classes, 2, 1.0f) });
        return document;
    }

    juce::String toJson (const juce::DynamicObject::Ptr& document) { return juce::JSON::toString (juce::var (document.get())); }

    // Gives a pointer into the document itself, so an edit through it changes what toJson writes.
    // The document keeps ownership and must stay alive while the pointer is used.
    juce::DynamicObject* layerOf (const juce::DynamicObject::Ptr& document, int index)
    {
        return document->getProperty ("layers")[index].getDynamicObject();
    }
}

TEST (SampleClassifierModel, EmbeddedModelIs36To64To32To16)
{
    SampleContentClassifierModel model;
    juce::String error;
    ASSERT_TRUE (model.loadFromBinaryJson (BinaryData::meridune_sample_content_model_json,
                                           static_cast<size_t> (BinaryData::meridune_sample_content_model_jsonSize), &error))
        << error;

    ASSERT_TRUE (model.isLoaded());
    EXPECT_EQ (model.getInputDim(), 36);
    ASSERT_EQ (model.getLayers().size(), 3u);
    // Each pair is rows, cols. The cols of a layer repeat the rows of the one before it, and the
    // last 16 rows match the 16 class names.
    const int shapes[3][2] { { 64, 36 }, { 32, 64 }, { 16, 32 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (model.getLayers()[i].rows, shapes[i][0]);
        EXPECT_EQ (model.getLayers()[i].cols, shapes[i][1]);
    }

    // Order counts as much as spelling: an output is matched to its name by index, so two swapped
    // names would give wrong labels without a load error.
    const juce::StringArray expectedClasses { "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Tom", "Cymbal",
                                              "Tonal Perc", "808 Bass", "Tonal Bass", "Impact FX", "Riser FX",
                                              "Texture FX", "Vocal", "Tonal", "Loop" };
    EXPECT_EQ (model.getClassNames(), expectedClasses);
    EXPECT_GT (model.getConfidenceThreshold(), 0.0f);
    EXPECT_LT (model.getConfidenceThreshold(), 1.0f);

    // Every class name maps to a content type, and a prediction is a proper distribution's top two.
    for (const auto& name : model.getClassNames())
        EXPECT_NE (sampleContentTypeFromString (name), SampleContentType::Unknown) << name;

    SampleFeatures features;
    features.duration = 0.4f;
    features.low = 0.8f;
    features.transient = 0.7f;
    const auto input = makeSampleContentModelInput (features);
    const auto prediction = model.classify (std::vector<float> (input.begin(), input.end()));
    EXPECT_TRUE (prediction.valid);
    EXPECT_GE (prediction.confidence, prediction.secondConfidence);
    EXPECT_FLOAT_EQ (prediction.margin, prediction.confidence - prediction.secondConfidence);
    EXPECT_LE (prediction.confidence + prediction.secondConfidence, 1.0001f);
}

TEST (SampleClassifierModel, MalformedDocumentsGiveTheirExactError)
{
    struct Case
    {
        const char* what;
        std::function<juce::String()> json;
        const char* error;
    };

    // Wraps an edit into a function that builds a new valid document on each call, so no case sees
    // another one's changes and json can run twice. The edit is captured by value because the
    // parameter is gone by the time the case runs.
    const auto edited = [] (std::function<void (juce::DynamicObject::Ptr&)> edit)
    {
        return [edit]
        {
            auto document = makeDocument();
            edit (document);
            return toJson (document);
        };
    };

    // The loader reports one error, so a case has to pass the checks before the one it aims at.
    // That is why the first width case also sets mean and deviation to three values, and why the
    // last case adds a sixteenth name to the finished text while the output layer keeps 15 rows.
    const Case cases[] {
        { "not JSON", [] { return juce::String ("{ nope"); }, "Failed to parse sample classifier JSON." },
        { "empty text", [] { return juce::String(); }, "Failed to parse sample classifier JSON." },
        { "array root", [] { return juce::String ("[1, 2]"); }, "Sample classifier JSON root was not an object." },
        { "zero inputs", edited ([] (auto& d) { d->setProperty ("input_dim", 0); }), "Sample classifier metadata was invalid." },
        { "no classes", edited ([] (auto& d) { d->setProperty ("class_names", juce::Array<juce::var>()); }), "Sample classifier metadata was invalid." },
        { "class names not an array", edited ([] (auto& d) { d->setProperty ("class_names", "Kick"); }), "Sample classifier metadata was invalid." },
        { "mean not an array", edited ([] (auto& d) { d->setProperty ("input_mean", 1.0); }), "Sample classifier normalization arrays were invalid." },
        { "std missing", edited ([] (auto& d) { d->removeProperty ("input_std"); }), "Sample classifier normalization arrays were invalid." },
        { "std too short", edited ([] (auto& d) { d->setProperty ("input_std", juce::Array<juce::var> { 1.0 }); }),
          "Sample classifier normalization arrays did not match input dimensions." },
        { "no layers", edited ([] (auto& d) { d->removeProperty ("layers"); }), "Sample classifier JSON had no layers." },
        { "empty layers", edited ([] (auto& d) { d->setProperty ("layers", juce::Array<juce::var>()); }), "Sample classifier JSON had no layers." },
        { "bias not an array", edited ([] (auto& d) { layerOf (d, 0)->setProperty ("bias", 0.0); }), "Sample classifier layer arrays were invalid." },
        { "weight one too many", edited ([] (auto& d) { layerOf (d, 1)->getProperty ("weight").getArray()->add (0.0); }),
          "Sample classifier layer shapes were invalid." },
        { "zero rows", edited ([] (auto& d) { layerOf (d, 0)->setProperty ("rows", 0); }), "Sample classifier layer shapes were invalid." },
        { "only non-object layers", edited ([] (auto& d) { d->setProperty ("layers", juce::Array<juce::var> { 1, "x" }); }),
          "Sample classifier layers could not be loaded." },
        { "first width", edited ([] (auto& d) { d->setProperty ("input_dim", 3); d->setProperty ("input_mean", juce::Array<juce::var> { 0, 0, 0 });
                                                d->setProperty ("input_std", juce::Array<juce::var> { 1, 1, 1 }); }),
          "Sample classifier first layer width did not match input dimensions." },
        { "chain", edited ([] (auto& d)
          {
              // Three cols with nine weights fit the layer's own 3 rows, so its shape check
              // passes. The clash is with the first layer, which gives 2 values.
              auto* last = layerOf (d, 1);
              last->setProperty ("cols", 3);
              juce::Array<juce::var> weight;
              for (int i = 0; i < 9; ++i)
                  weight.add (0.0);
              last->setProperty ("weight", weight);
          }),
          "Sample classifier layers were not dimensionally compatible." },
        { "15 outputs for 16 classes", [] { return toJson (makeDocument (15)).replace ("\"Class14\"", "\"Class14\", \"Class15\""); },
          "Sample classifier output width did not match the class count." },
    };

    for (const auto& c : cases)
    {
        SampleContentClassifierModel model;
        // A good model is loaded first, so the failed load has something to clear. Afterwards the
        // model must refuse even an input of the right width and not go on with the old weights.
        ASSERT_TRUE (model.loadFromJsonText (toJson (makeDocument()), nullptr));

        juce::String error;
        EXPECT_FALSE (model.loadFromJsonText (c.json(), &error)) << c.what;
        EXPECT_EQ (error, juce::String (c.error)) << c.what;
        EXPECT_FALSE (model.isLoaded()) << c.what;
        EXPECT_FALSE (model.classify ({ 0.0f, 0.0f }).valid) << c.what;
        EXPECT_FALSE (model.loadFromJsonText (c.json(), nullptr)) << c.what; // no error string is fine
    }

    SampleContentClassifierModel model;
    juce::String error;
    // A null pointer with a size and a real pointer with size 0 get the same error, ahead of any
    // parsing.
    EXPECT_FALSE (model.loadFromBinaryJson (nullptr, 10, &error));
    EXPECT_EQ (error, "Sample classifier asset was empty.");
    const char text[] = "{}";
    EXPECT_FALSE (model.loadFromBinaryJson (text, 0, &error));
    EXPECT_EQ (error, "Sample classifier asset was empty.");
}

TEST (SampleClassifierModel, ThresholdsNormalisationAndNetwork)
{
    SampleContentClassifierModel model;
    ASSERT_TRUE (model.loadFromJsonText (toJson (makeDocument()), nullptr));
    // The document sets no thresholds, so these are the defaults.
    EXPECT_FLOAT_EQ (model.getConfidenceThreshold(), 0.52f);
    EXPECT_FLOAT_EQ (model.getMarginThreshold(), 0.08f);

    auto document = makeDocument();
    document->setProperty ("confidence_threshold", 0.653366);
    document->setProperty ("margin_threshold", 0.22);
    document->setProperty ("input_std", juce::Array<juce::var> { 0.0, 0.5 });
    ASSERT_TRUE (model.loadFromJsonText (toJson (document), nullptr));
    EXPECT_FLOAT_EQ (model.getConfidenceThreshold(), 0.653366f);
    EXPECT_FLOAT_EQ (model.getMarginThreshold(), 0.22f);

    // A deviation of 0 only centres its input.
    const auto normalised = model.normalizeInput ({ 1.5f, 0.75f });
    ASSERT_EQ (normalised.size(), 2u);
    // (1.5 - 0.5) / 1 = 1, with 1 standing in for the deviation of 0, and (0.75 + 0.25) / 0.5 = 2.
    EXPECT_FLOAT_EQ (normalised[0], 1.0f);
    EXPECT_FLOAT_EQ (normalised[1], 2.0f);
    EXPECT_TRUE (model.normalizeInput ({ 1.0f }).empty());

    // Hidden layer: ReLU; last layer: linear.
    const auto& layers = model.getLayers();
    // Recomputes the hidden layer from row-major weights, where row r starts at r * 2. The sums
    // are -0.5 and 0.1 + 0.5 - 1.0 = -0.4, so ReLU turns both into 0 and the logits below equal
    // the output biases 0, 0.1 and 0.2.
    std::vector<float> hidden (2);
    for (size_t r = 0; r < 2; ++r)
        hidden[r] = SampleContentClassifierModel::relu (layers[0].bias[r] + layers[0].weight[r * 2] * normalised[0]
                                                        + layers[0].weight[r * 2 + 1] * normalised[1]);
    const auto logits = model.runNetwork (normalised);
    ASSERT_EQ (logits.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ (logits[r], layers[1].bias[r] + layers[1].weight[r * 2] * hidden[0] + layers[1].weight[r * 2 + 1] * hidden[1]);

    const auto prediction = model.classify ({ 1.5f, 0.75f });
    ASSERT_TRUE (prediction.valid);
    // Softmax by hand: 1 + 1.105 + 1.221 = 3.326, so Class2 wins with 1.221 / 3.326, about 0.367.
    double sum = 0.0;
    for (const auto logit : logits)
        sum += std::exp (logit);
    const auto best = std::max_element (logits.begin(), logits.end());
    EXPECT_NEAR (prediction.confidence, std::exp (*best) / sum, 1.0e-5);
    EXPECT_EQ (prediction.label, "Class" + juce::String (static_cast<int> (best - logits.begin())));

    EXPECT_FALSE (model.classify ({ 1.0f }).valid);
    EXPECT_EQ (model.classify ({ 1.0f }).confidence, 0.0f);

    EXPECT_EQ (SampleContentClassifierModel::relu (-2.0f), 0.0f);
    EXPECT_EQ (SampleContentClassifierModel::relu (0.0f), 0.0f);
    EXPECT_EQ (SampleContentClassifierModel::relu (1.5f), 1.5f);

    // A failed read leaves the vector as it was, while a successful one replaces the contents
    // instead of appending, so the 7 is gone afterwards.
    std::vector<float> kept { 7.0f };
    EXPECT_FALSE (SampleContentClassifierModel::readFlatFloatArray (juce::var (3), kept));
    EXPECT_EQ (kept, std::vector<float> { 7.0f });
    EXPECT_TRUE (SampleContentClassifierModel::readFlatFloatArray (juce::Array<juce::var> { 1, 2.5 }, kept));
    EXPECT_EQ (kept, (std::vector<float> { 1.0f, 2.5f }));
}

TEST (SampleClassifierModel, SingleClassAndTies)
{
    auto single = makeDocument (1);
    SampleContentClassifierModel model;
    ASSERT_TRUE (model.loadFromJsonText (toJson (single), nullptr));
    // With one class softmax gives 1 whatever the input. There is no runner-up, so its confidence
    // is 0 and the margin is the full 1.
    auto prediction = model.classify ({ 0.3f, -0.2f });
    ASSERT_TRUE (prediction.valid);
    EXPECT_EQ (prediction.label, "Class0");
    EXPECT_FLOAT_EQ (prediction.confidence, 1.0f);
    EXPECT_EQ (prediction.secondConfidence, 0.0f);
    EXPECT_FLOAT_EQ (prediction.margin, 1.0f);

    // Two classes with identical weights: the first wins, the second is the runner-up.
    auto tie = makeDocument (2);
    layerOf (tie, 1)->setProperty ("weight", juce::Array<juce::var> { 0.5, 0.5, 0.5, 0.5 });
    // The generated biases 0 and 0.1 would break the tie, so they are levelled too.
    layerOf (tie, 1)->setProperty ("bias", juce::Array<juce::var> { 0.0, 0.0 });
    ASSERT_TRUE (model.loadFromJsonText (toJson (tie), nullptr));
    prediction = model.classify ({ 0.3f, -0.2f });
    // The label is filled in although a confidence of 0.5 and a margin of 0 lie under the default
    // thresholds 0.52 and 0.08, so comparing with them is left to the caller.
    EXPECT_EQ (prediction.label, "Class0");
    EXPECT_FLOAT_EQ (prediction.confidence, 0.5f);
    EXPECT_FLOAT_EQ (prediction.secondConfidence, 0.5f);
    EXPECT_EQ (prediction.margin, 0.0f);
}
