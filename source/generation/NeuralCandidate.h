#pragma once

#include "generation/GrooveCvaeModel.h"
#include "generation/GrooveRun.h"

namespace tolvane
{

// One candidate from three decodes of the groove decoder, steered by the style's archetypes. Falls back to the
// procedural generator when the decoder is absent or unloaded, or when the shaped result holds fewer than 5 hits.
GrooveCandidate generateNeuralCandidate (const GrooveRunContext& context, const GrooveCvaeModel* model,
                                         juce::Random& random);

// A shaped neural candidate with fewer than 5 hits gives way to the procedural candidate of the same generator.
GrooveCandidate keepNeuralOrFallBack (GrooveCandidate shaped, const GrooveRunContext& context, juce::Random& random);

// The run's candidate sources: the procedural ones, plus neural candidates when the decoder is usable.
GrooveCandidateSource makeGrooveCandidateSource (const GrooveCvaeModel* model);

} // namespace tolvane
