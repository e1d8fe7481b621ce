// Command-line companion of the classifier training (tools/train_sample_classifier.py).
//
//   MeriduneSampleFeatures features          reads audio paths from stdin, one per line; writes per file
//                                            "path<TAB>sourceSeconds<TAB>36 values" (the classifier inputs
//                                            exactly as the library scan computes them), "path<TAB>-" when
//                                            the file cannot be read
//   MeriduneSampleFeatures decide MODEL.json reads "name<TAB>36 values" lines from stdin, in scan order, and
//                                            decides each as the library scan does (classifier and rules,
//                                            the growing prototype bank, then the refine pass); writes
//                                            "finalType<TAB>classifierLabel<TAB>rulesType" per line.
//                                            MODEL "-" runs without a classifier.
//   MeriduneSampleFeatures variants          reads "path<TAB>seed<TAB>count" lines; writes per variant
//                                            "path#k<TAB>seconds<TAB>36 values": the classifier inputs of
//                                            `count` variants of the file (SampleVariants.h), made in memory
//   MeriduneSampleFeatures decode            reads "source<TAB>target<TAB>maxSeconds" lines; writes the first
//                                            maxSeconds of each readable source (Ogg Vorbis, FLAC, WAV, ...)
//                                            to target as 16-bit WAV at the source's own rate and channels
//                                            (two at most); writes "source<TAB>rate" per file, "source<TAB>-"
//                                            when it cannot be read
#include "library/SampleAnalysis.h"
#include "library/SampleClassificationRules.h"
#include "library/SampleContentClassifierModel.h"
#include "library/SampleContentPrototypes.h"
#include "library/SampleScan.h"
#include "SampleVariants.h"

#include <cmath>
#include <iostream>
#include <string>

using namespace tolvane;

namespace
{
    // The width of one feature row: the plain values first, then the embedding. featuresFromInputs
    // reads the same order back.
    constexpr int numInputs = SampleFeatures::numValues + sampleEmbeddingSize;

    // One output line per non-empty path, in input order. A file that cannot be opened gets a dash
    // and does not stop the run.
    int writeFeatures()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        std::string line;
        while (std::getline (std::cin, line))
        {
            // Trimming also removes the carriage return that a list with Windows line ends leaves
            // on each path.
            const juce::String path = juce::String::fromUTF8 (line.c_str()).trim();
            if (path.isEmpty())
                continue;

            auto reader = openSampleReader (formats, juce::File (path));
            if (reader == nullptr)
            {
                std::cout << path << "\t-\n";
                continue;
            }

            // The lower bound on the rate avoids a division by zero for a reader that reports
            // none; 22,050 samples at 44,100 Hz give 0.5 s.
            const auto seconds = static_cast<double> (reader->lengthInSamples) / juce::jmax (1.0, reader->sampleRate);
            const auto input = makeSampleContentModelInput (analyseSampleReader (*reader));

            std::cout << path << '\t' << seconds;
            // Seven decimals, so a row read back by decide holds rounded values and not the exact
            // floats.
            for (const auto value : input)
                std::cout << '\t' << juce::String (value, 7);
            std::cout << '\n';
        }
        return 0;
    }

    // Rebuilds the features from a text row, starting at field `first`. The caller must have
    // checked the field count; text that is not a number reads as 0.
    SampleFeatures featuresFromInputs (const juce::StringArray& fields, int first)
    {
        SampleFeatures features;
        for (int i = 0; i < SampleFeatures::numValues; ++i)
            features.setValue (i, fields[first + i].getFloatValue());
        for (int i = 0; i < sampleEmbeddingSize; ++i)
            features.embed[static_cast<size_t> (i)] = fields[first + SampleFeatures::numValues + i].getFloatValue();
        return features;
    }

    // Lines depend on each other: each one is judged against the prototypes of the lines before
    // it, so the input order affects the result. Nothing is printed until all lines are in,
    // because the refine pass works on the whole set.
    int decide (const juce::String& modelPath)
    {
        SampleContentClassifierModel model;
        // A dash leaves the model unloaded, which makes the classifier pointer below null. A model
        // that fails to load ends the run with code 1 before any line is read.
        if (modelPath != "-")
        {
            juce::String error;
            if (! model.loadFromJsonText (juce::File (modelPath).loadFileAsString(), &error))
            {
                std::cerr << error << '\n';
                return 1;
            }
        }

        const SampleContentClassifierModel* classifier = model.isLoaded() ? &model : nullptr;
        auto bank = makeResetSampleContentPrototypeBank();
        // These three lists run in parallel: index i is the same accepted line in each, so every
        // pass through the loop must add to all of them.
        std::vector<SamplePoint> points;
        std::vector<juce::String> modelLabels, rulesTypes;

        std::string line;
        while (std::getline (std::cin, line))
        {
            juce::StringArray fields;
            // The empty quote set makes quotation marks ordinary characters, so a name containing
            // one still splits at its tabs.
            fields.addTokens (juce::String::fromUTF8 (line.c_str()), "\t", {});
            // A line with another number of fields is passed over and gives no output line, nor
            // does it take an index in the made-up paths.
            if (fields.size() != 1 + numInputs)
                continue;

            const auto name = fields[0];
            const auto features = featuresFromInputs (fields, 1);
            // The index makes the path unique even when names repeat: a kick.wav accepted third
            // becomes /library/2/kick.wav.
            const auto path = "/library/" + juce::String (static_cast<int> (points.size())) + "/" + name;

            auto analysis = inferSampleContentWithClassifier (classifier, name, features);
            // Consults the bank before this line's own point is added below, so a sound cannot
            // serve as evidence for itself.
            applyPrototypeBankToWeakAnalysis (path, features, analysis, bank);

            auto point = makeSamplePointForContentAnalysis (path, features, analysis);
            point.name = name;
            // From here on, later lines can be compared with this one.
            addPointToSampleContentPrototypeBank (bank, point);
            points.push_back (point);

            juce::String label = "-";
            if (classifier != nullptr)
            {
                // Asks the classifier on its own, without rules or prototypes, so the output can
                // show its answer next to the final type. The dash stays when there is no model or
                // the prediction is not valid.
                const auto input = makeSampleContentModelInput (features);
                const auto prediction = classifier->classify (std::vector<float> (input.begin(), input.end()));
                if (prediction.valid)
                    label = prediction.label;
            }
            modelLabels.push_back (label);
            // The rules' answer alone, from name and features, independent of the model and the
            // bank.
            rulesTypes.push_back (sampleContentTypeToString (inferSampleContent (name, features).contentType));
        }

        // May revise types in the light of all points. The output loop pairs by index, so the
        // points must keep their order here.
        refineSampleContentPoints (points);

        for (size_t i = 0; i < points.size(); ++i)
            std::cout << sampleContentTypeToString (points[i].contentType) << '\t' << modelLabels[i] << '\t'
                      << rulesTypes[i] << '\n';
        return 0;
    }
}

namespace
{
    // Calls job with the fields of every line of standard input that has three tab-separated fields.
    template <typename Job>
    int forEachThreeFieldLine (Job&& job)
    {
        // Lines with more or fewer than three fields are skipped silently. The job runs to its end
        // before the next line is read, so callers may capture their locals by reference.
        std::string line;
        while (std::getline (std::cin, line))
        {
            juce::StringArray fields;
            fields.addTokens (juce::String::fromUTF8 (line.c_str()), "\t", {});
            if (fields.size() == 3)
                job (fields);
        }
        return 0;
    }
}

namespace
{
    // Reads "path<TAB>seed<TAB>count" lines; writes "path#k<TAB>seconds<TAB>36 values" for each variant k.
    int writeVariantFeatures()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // The format manager is set up once and shared by all lines. A source that cannot be
        // opened produces no output lines.
        return forEachThreeFieldLine ([&] (const juce::StringArray& fields)
        {
            auto reader = openSampleReader (formats, juce::File (fields[0]));
            if (reader == nullptr)
                return;

            // Seven seconds are plenty: keeping 2 s at the highest speed, about 1.26, and the
            // strongest shortening, 0.9, uses up about 2.8 s of source.
            const auto length = static_cast<int> (juce::jmin<juce::int64> (reader->lengthInSamples,
                                                                          static_cast<juce::int64> (reader->sampleRate * 7.0)));
            const auto channels = static_cast<int> (juce::jlimit (1u, 2u, reader->numChannels));
            // At least one sample long, so an empty file still gives a valid, silent buffer.
            juce::AudioBuffer<float> source (channels, juce::jmax (1, length));
            source.clear();
            // The right channel is asked for only when the buffer has one.
            reader->read (&source, 0, length, 0, true, channels > 1);

            const auto seed = fields[1].getLargeIntValue();
            for (int k = 0; k < fields[2].getIntValue(); ++k)
            {
                // The factor 1009 keeps the seeds of neighbouring jobs apart for up to 1009
                // variants each: job seed 3 gives 3027, 3028 and so on, and job seed 4 starts at
                // 4036.
                const auto variant = training::makeSampleVariant (source, reader->sampleRate, seed * 1009 + k, 2.0);
                training::BufferAudioReader variantReader (variant.audio, variant.sampleRate);
                // The variant goes through the same analysis as a file on disk, so its row is
                // comparable with those of writeFeatures.
                const auto input = makeSampleContentModelInput (analyseSampleReader (variantReader));
                // The seconds are the length of the whole varied sound, which can exceed the
                // roughly 2 s of audio that were kept and analysed.
                std::cout << fields[0] << '#' << k << '\t' << variant.seconds;
                for (const auto value : input)
                    std::cout << '\t' << juce::String (value, 7);
                std::cout << '\n';
            }
        });
    }
}

namespace
{
    int decodeFiles()
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        juce::WavAudioFormat wav;

        return forEachThreeFieldLine ([&] (const juce::StringArray& fields)
        {

            auto reader = openSampleReader (formats, juce::File (fields[0]));
            const juce::File target (fields[1]);
            // A file output stream appends to an existing file, so an old target must go before
            // the stream is opened.
            target.deleteFile();
            std::unique_ptr<juce::OutputStream> stream (target.createOutputStream());
            if (reader == nullptr || reader->sampleRate <= 0.0 || stream == nullptr)
            {
                std::cout << fields[0] << "\t-\n";
                return;
            }

            const auto channels = static_cast<int> (juce::jlimit (1u, 2u, reader->numChannels));
            // The shorter of the file and the limit: 0.5 s at 44,100 Hz stops after 22,050
            // samples.
            const auto length = juce::jmin<juce::int64> (reader->lengthInSamples,
                                                         static_cast<juce::int64> (reader->sampleRate * fields[2].getDoubleValue()));
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate,
                                                                                  static_cast<unsigned int> (channels), 16, {}, 0));
            if (writer == nullptr)
            {
                std::cout << fields[0] << "\t-\n";
                return;
            }
            // A writer that was created owns the stream and deletes it, so the pointer lets go
            // only now. When creation fails, the pointer still owns the stream and closes it.
            stream.release();

            juce::AudioBuffer<float> block (channels, 65536);
            // Copies in blocks so memory use does not grow with the file: 100,000 samples go as
            // 65,536 and then 34,464.
            for (juce::int64 done = 0; done < length;)
            {
                const auto count = static_cast<int> (juce::jmin<juce::int64> (block.getNumSamples(), length - done));
                block.clear();
                reader->read (&block, 0, count, done, true, channels > 1);
                writer->writeFromAudioSampleBuffer (block, 0, count);
                done += count;
            }
            // Destroying the writer completes the WAV header and closes the file, so the target is
            // finished before its line is printed.
            writer.reset();
            std::cout << fields[0] << '\t' << reader->sampleRate << '\n';
        });
    }
}

int main (int argc, char** argv)
{
    // With no argument the mode is empty, matches nothing and ends at the usage text with exit
    // code 2. So does decide without a model argument.
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "features")
        return writeFeatures();
    if (mode == "variants")
        return writeVariantFeatures();
    if (mode == "decode")
        return decodeFiles();
    if (mode == "decide" && argc > 2)
        return decide (juce::String::fromUTF8 (argv[2]));

    std::cerr << "usage: MeriduneSampleFeatures features < paths | decide MODEL.json < features | variants < jobs | decode < files\n";
    return 2;
}
