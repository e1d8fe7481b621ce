#include "library/SampleContentClassifierModel.h"

namespace tolvane
{

bool SampleContentClassifierModel::loadFromJson (const void* data, size_t size, juce::String* error)
{
    loaded = false;

    if (data == nullptr || size == 0)
    {
        if (error != nullptr)
            *error = "Sample classifier resource is missing.";
        return false;
    }

    if (error != nullptr)
        *error = "Sample classifier format is not supported.";
    return false;
}

} // namespace tolvane
