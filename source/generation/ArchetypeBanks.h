#pragma once

#include "generation/GrooveIngredients.h"

namespace tolvane
{

// Short rhythmic ideas per role, held as small per-step weights (at most 0.24), never as velocities.
struct LowEndArchetype
{
    StepArray thumpWeights {}, knockWeights {};
    float thumpTiming = 0.0f, knockTiming = 0.0f, weight = 1.0f;
};

struct BackbeatArchetype
{
    StepArray primaryWeights {}, secondaryWeights {}, ghostWeights {};
    float primaryTiming = 0.0f, secondaryTiming = 0.0f, ghostTiming = 0.0f;
};

struct HatArchetype
{
    StepArray tickWeights {}, sparkWeights {}, extraWeights {};
    float tickTiming = 0.0f, sparkTiming = 0.0f, weight = 1.0f;
};

struct OrnamentArchetype
{
    StepArray glitchWeights {}, textureWeights {}, sharedWeights {};
    float timing = 0.0f, weight = 1.0f;
};

// Disco and Minimal HipHop have banks of their own; every other style takes its family's bank.
const std::vector<LowEndArchetype>& lowEndArchetypeBankFor (GenerationStyle style);
const std::vector<BackbeatArchetype>& backbeatArchetypeBankFor (GenerationStyle style);
const std::vector<HatArchetype>& hatArchetypeBankFor (GenerationStyle style);
const std::vector<OrnamentArchetype>& ornamentArchetypeBankFor (GenerationStyle style);

float substyleLowEndArchetypeScore (const LowEndArchetype& archetype, const GenerationSubstyleFingerprint& fingerprint);
float substyleBackbeatArchetypeScore (const BackbeatArchetype& archetype, const GenerationSubstyleFingerprint& fingerprint);
float substyleHatArchetypeScore (const HatArchetype& archetype, const GenerationSubstyleFingerprint& fingerprint);
float substyleOrnamentArchetypeScore (const OrnamentArchetype& archetype, const GenerationSubstyleFingerprint& fingerprint);

} // namespace tolvane
