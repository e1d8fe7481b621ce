// A processor with a hand-made sample library: files written to a temporary folder and published as
// points without a scan.
#pragma once

#include "PlaybackTestSupport.h"
#include "SampleTestSupport.h"

#include <gtest/gtest.h>

namespace sampletest
{
struct LibraryFixture : ::testing::Test
{
    using Processor = TolvaneAudioProcessor;
    using DrumBank = tolvane::DrumBank;
    using SampleCategory = tolvane::SampleCategory;
    using SampleContentType = tolvane::SampleContentType;
    using SamplePoint = tolvane::SamplePoint;

    TempFolder folder;
    Processor p;
    std::vector<SamplePoint> points;

    void SetUp() override { SampleLibraryTestAccess::stopScanThread (p); }

    // Writes the sound and returns a point for it (not yet published).
    SamplePoint addSample (const juce::String& name, const juce::AudioBuffer<float>& audio,
                           SampleCategory category = SampleCategory::Perc,
                           SampleContentType type = SampleContentType::Unknown, double rate = defaultRate)
    {
        const auto file = folder.root.getChildFile (name + ".wav");
        EXPECT_TRUE (writeAudio (file, audio, rate));
        return addPoint (file.getFullPathName(), category, type);
    }

    // A point for a path that need not exist.
    SamplePoint addPoint (const juce::String& path, SampleCategory category,
                          SampleContentType type = SampleContentType::Unknown)
    {
        SamplePoint point;
        point.path = path;
        point.id = tolvane::sampleIdFromPath (path);
        point.name = juce::File (path).getFileNameWithoutExtension();
        point.folder = juce::File (path).getParentDirectory().getFileName();
        point.category = category;
        point.contentType = type;
        point.colour = tolvane::colourForCategory (category);
        points.push_back (point);
        return point;
    }

    void publish() { SampleLibraryTestAccess::setPoints (p, points); }

    void runBlock (int samples = 512, juce::AudioBuffer<float>* out = nullptr)
    {
        juce::AudioBuffer<float> local (2, samples);
        auto& buffer = out != nullptr ? *out : local;
        buffer.setSize (2, samples);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }
};
}
