#pragma once

#include "library/LibraryTypes.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvane
{

// Decodes at most the first 8 s of a file, every channel, with its stereo bias and width. Empty when the
// file cannot be opened, its header fails the plausibility check, it has no frames or its decoded audio
// would exceed byteBudget. Reads the file: never call it on the audio thread.
std::shared_ptr<LoadedSample> decodeSampleFile (const juce::File& file, size_t byteBudget);

} // namespace tolvane
