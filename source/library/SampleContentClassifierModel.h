#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{

// The neural sample classifier. Its network arrives with the classifier; until then loading fails cleanly.
class SampleContentClassifierModel
{
public:
    bool loadFromJson (const void* data, size_t size, juce::String* error);
    bool isLoaded() const noexcept { return loaded; }

private:
    bool loaded = false;
};

} // namespace tolvane
