#include "library/SampleContentClassifierModel.h"

namespace tolvane
{

bool SampleContentClassifierModel::loadFromJson (const void* data, size_t size, juce::String* error)
{
    loaded = false;
    juce::ignoreUnused (data, size);

    if (error != nullptr)
        *error = "Sample classifier format is not supported.";
    return false;
}

} // namespace tolvane
