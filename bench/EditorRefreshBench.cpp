// Refresh ticks of the editor at 1120 x 740 with the Shadow bank on, all 16 lanes holding library samples and a
// library of 2,000 points: a tick with nothing changing on each page, a tick in which every lane's sample, lock
// and selection changed on ORBIT (layout included, painting not), and a full paint of the window.
#include "EditorBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
    using Bank = TolvaneAudioProcessor::DrumBank;
    using LockMode = TolvaneAudioProcessor::LaneLockMode;

    constexpr int libraryPoints = 2000, samplesPerLane = 2;

    // A processor whose library has 2,000 points, of which two per lane are real files; every lane of both
    // banks is assigned its first one.
    struct BusyLibrary
    {
        sampletest::TempFolder folder;
        TolvaneAudioProcessor processor;
        std::vector<juce::int64> laneSamples; // [lane * samplesPerLane + k]

        BusyLibrary()
        {
            SampleLibraryTestAccess::stopScanThread (processor);
            std::vector<tolvane::SamplePoint> points;
            juce::Random random (7);
            for (int i = 0; i < libraryPoints; ++i)
            {
                tolvane::SamplePoint point;
                const bool real = i < tolvane::numLanes * samplesPerLane;
                const auto file = folder.root.getChildFile ("sample " + juce::String (i) + ".wav");
                if (real)
                    sampletest::writeAudio (file, sampletest::render (0.2, [i] (double t, int)
                                                                      { return (float) (0.5 * std::sin (300.0 * (i + 1) * t) * std::exp (-t * 12.0)); }));
                point.path = file.getFullPathName();
                point.id = tolvane::sampleIdFromPath (point.path);
                point.name = file.getFileNameWithoutExtension();
                point.folder = folder.root.getFileName();
                point.category = static_cast<tolvane::SampleCategory> (i % 14);
                point.x = random.nextFloat();
                point.y = random.nextFloat();
                point.features.stereoBias = random.nextFloat() - 0.5f;
                point.features.stereoWidth = random.nextFloat();
                if (real)
                    laneSamples.push_back (point.id);
                points.push_back (point);
            }
            SampleLibraryTestAccess::setPoints (processor, points);
            SampleLibraryTestAccess::setFolders (processor, { folder.root.getFullPathName() });
            saveTutorialCompletedFlag (true); // a returning user: no tutorial over the pages
            if (auto* shadow = processor.getValueTreeState().getParameter ("shadow_enable"))
                shadow->setValueNotifyingHost (1.0f);
            assignKit (0);
        }

        void assignKit (int variant)
        {
            for (auto bank : { Bank::Core, Bank::Shadow })
                for (int lane = 0; lane < tolvane::numLanes; ++lane)
                    processor.assignSampleToLane (bank, laneSamples[(size_t) (lane * samplesPerLane + variant % samplesPerLane)], lane);
        }
    };

    void openEditor (TolvaneAudioProcessorEditor& editor, TolvaneAudioProcessorEditor::Page page)
    {
        editor.setSize (1120, 740);
        editor.refreshVisibleSamples (true);
        editor.selectPage (page);
        for (int i = 0; i < 120; ++i)
            editor.timerCallback();
    }

    void editorRefreshTickWithoutChange (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        BusyLibrary library;
        TolvaneAudioProcessorEditor editor (library.processor);
        openEditor (editor, static_cast<TolvaneAudioProcessorEditor::Page> (state.range (0)));

        for (auto _ : state)
            editor.timerCallback();

        state.counters["ticks_per_second"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
    }

    // Each iteration first changes, untimed, every lane's sample and lock and both selected lanes.
    void editorRefreshTickAfterKitChange (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        BusyLibrary library;
        auto& processor = library.processor;
        TolvaneAudioProcessorEditor editor (processor);
        openEditor (editor, TolvaneAudioProcessorEditor::ORBIT);

        int variant = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            ++variant;
            library.assignKit (variant);
            for (auto bank : { Bank::Core, Bank::Shadow })
            {
                for (int lane = 0; lane < tolvane::numLanes; ++lane)
                    processor.setLaneLockMode (bank, lane, static_cast<LockMode> ((lane + variant) % 4));
                processor.setSelectedLane (bank, variant % tolvane::numLanes);
            }
            state.ResumeTiming();

            editor.timerCallback();
        }
    }

    void editorFullRepaintAtDefaultSize (benchmark::State& state)
    {
        // With the busy library: without one the editor keeps to GALAXY behind the empty-library screen.
        const juce::ScopedJuceInitialiser_GUI juce;
        BusyLibrary library;
        TolvaneAudioProcessorEditor editor (library.processor);
        const auto page = static_cast<TolvaneAudioProcessorEditor::Page> (state.range (0));
        openEditor (editor, page);
        editorbench::settlePage (editor, page);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }
}

BENCHMARK (editorRefreshTickWithoutChange)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorRefreshTickAfterKitChange)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorFullRepaintAtDefaultSize)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);
