#pragma once

#include "core/PluginProcessor.h"

namespace
{
    void setParameter (TolvaneAudioProcessor& p, const char* id, float value)
    {
        if (auto* parameter = p.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Every lane of both banks and the bass on every step; or, coreOnly, the eight Core lanes alone (the Shadow bank
    // off, the bass silent).
    void writeBusyGroove (TolvaneAudioProcessor& p, bool coreOnly = false)
    {
        using tolvane::DrumBank;
        setParameter (p, "shadow_enable", coreOnly ? 0.0f : 1.0f);
        setParameter (p, "shadow_mix", 0.8f);

        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
            for (int lane = 0; lane < tolvane::numLanes; ++lane)
                for (int step = 0; step < tolvane::numSteps; ++step)
                    p.setStepVelocity (bank, 0, lane, step, 0.35f + 0.04f * static_cast<float> (step));

        for (int step = 0; step < tolvane::numSteps; ++step)
            p.setBassStepVelocity (0, step, coreOnly ? 0.0f : 0.8f);
    }
}
