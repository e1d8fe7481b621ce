// Command-line companion of the groove-decoder training (tools/train_groove_decoder.py): writes grooves of the
// procedural generator for styles the training sources lack.
//
//   MeriduneGroovePatterns   reads "style feel density humanize accent swing tempo seed" lines from stdin (style
//                            and feel as choice indices, macros 0..1, tempo in BPM); for each, runs a fresh
//                            procedural GENERATE GROOVE on an isolated processor and writes one line of
//                            128 velocities then 128 timing offsets (lane-major, 16 steps a lane)
//   MeriduneGroovePatterns --fit
//                            reads "style feel" and 128 velocities a line; writes 1 when the groove fits the style
//                            as the instrument defines it (its hard rule and its low-end archetypes), else 0
#include "core/PluginProcessor.h"
#include "generation/GrooveCandidates.h"
#include "generation/StyleRules.h"

#include <iostream>
#include <sstream>
#include <string>

using namespace tolvane;

namespace
{
    void setParameter (TolvaneAudioProcessor& p, const juce::String& id, float value)
    {
        if (auto* parameter = p.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    int judgeFit()
    {
        std::string line;
        while (std::getline (std::cin, line))
        {
            std::istringstream fields (line);
            int style = 0, feel = 0;
            LaneStepGrid velocities {};
            auto complete = static_cast<bool> (fields >> style >> feel);

            for (auto& lane : velocities)
                for (auto& v : lane)
                    complete = complete && static_cast<bool> (fields >> v);

            const auto fits = complete && style >= 0 && style < 16 && feel >= 0 && feel < 7
                           && fitsStyleDefinition (static_cast<GenerationStyle> (style), static_cast<GenerationFeel> (feel), velocities);
            std::cout << (fits ? "1\n" : "0\n");
        }
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--fit")
        return judgeFit();

    juce::ScopedJuceInitialiser_GUI juce;
    TolvaneAudioProcessor processor (1);
    processor.setGrooveCandidateSource (makeProceduralCandidateSource());

    std::string line;
    while (std::getline (std::cin, line))
    {
        std::istringstream fields (line);
        int style = 0, feel = 0;
        float density = 0.5f, humanize = 0.3f, accent = 0.5f, swing = 0.0f, tempo = 120.0f;
        long long seed = 1;

        if (! (fields >> style >> feel >> density >> humanize >> accent >> swing >> tempo >> seed))
        {
            std::cout << "-\n";
            continue;
        }

        setParameter (processor, "generation_mode", 1.0f); // one chosen style
        setParameter (processor, "generation_style", static_cast<float> (style));
        setParameter (processor, "generation_substyle", 0.0f);
        setParameter (processor, "generation_feel", static_cast<float> (feel));
        setParameter (processor, "generation_rhythm_mode", 0.0f);
        setParameter (processor, "density", density);
        setParameter (processor, "humanize", humanize);
        setParameter (processor, "accent", accent);
        setParameter (processor, "swing", swing);
        setParameter (processor, "tempo", tempo);
        processor.debugSetGrooveSeed (static_cast<int64_t> (seed));
        processor.requestGrooveGeneration (false);

        std::ostringstream out;
        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
                out << processor.getStepVelocity (DrumBank::Core, lane, step) << ' ';
        for (int lane = 0; lane < numLanes; ++lane)
            for (int step = 0; step < numSteps; ++step)
                out << processor.getStepTimingOffset (DrumBank::Core, lane, step) << (lane == numLanes - 1 && step == numSteps - 1 ? "" : " ");
        std::cout << out.str() << '\n';
    }

    return 0;
}
