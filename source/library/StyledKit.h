#pragma once

#include "core/Vocabulary.h"
#include "library/LibraryTypes.h"

namespace tolvane
{

// How well a sample suits a lane under a generation style (usually 0..1): a weighted sum of descriptors of
// its duration, attack, body, snap, low end and sheen, with one weight row per style and lane pair. A style
// outside the list is rated as Universal.
float styleSampleScore (GenerationStyle style, int lane, const SamplePoint& point);

} // namespace tolvane
