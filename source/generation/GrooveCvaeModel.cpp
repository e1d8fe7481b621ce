#include "generation/GrooveCvaeModel.h"

namespace tolvane
{

bool GrooveCvaeModel::loadFromJson (const void* data, size_t size, juce::String* error)
{
    loaded = false;
    juce::ignoreUnused (data, size);

    if (error != nullptr)
        *error = "Groove model format is not supported.";
    return false;
}

} // namespace tolvane
