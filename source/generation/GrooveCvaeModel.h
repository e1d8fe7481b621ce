#pragma once

#include <juce_core/juce_core.h>

namespace tolvane
{

// The neural groove decoder. Its network arrives with the generator; until then loading fails cleanly.
class GrooveCvaeModel
{
public:
    bool loadFromJson (const void* data, size_t size, juce::String* error);
    bool isLoaded() const noexcept { return loaded; }

private:
    bool loaded = false;
};

} // namespace tolvane
