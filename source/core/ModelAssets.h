#pragma once

#include "BinaryData.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvane
{

// Builds a model from an embedded JSON resource; an absent or unreadable resource gives no model.
template <typename Model>
std::unique_ptr<Model> loadModelFromResource (const char* resourceName, juce::String* error)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr || size <= 0)
    {
        if (error != nullptr)
            *error = "Model resource " + juce::String (resourceName) + " is missing.";
        return {};
    }

    auto model = std::make_unique<Model>();
    if (! model->loadFromJson (data, static_cast<size_t> (size), error))
        return {};

    return model;
}

} // namespace tolvane
