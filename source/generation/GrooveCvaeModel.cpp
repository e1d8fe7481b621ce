#include "generation/GrooveCvaeModel.h"

namespace tolvane
{

bool GrooveCvaeModel::loadFromJson (const void* data, size_t size, juce::String* error)
{
    loaded = false;

    if (data == nullptr || size == 0)
    {
        if (error != nullptr)
            *error = "Groove model resource is missing.";
        return false;
    }

    if (error != nullptr)
        *error = "Groove model format is not supported.";
    return false;
}

} // namespace tolvane
