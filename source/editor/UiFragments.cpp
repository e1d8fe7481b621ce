#include "editor/EditorDrawing.h"

juce::String joinUiFragments (std::initializer_list<juce::String> fragments, const juce::String& separator)
{
    juce::String joined;
    for (const auto& fragment : fragments)
    {
        if (fragment.isEmpty())
            continue;
        if (joined.isNotEmpty())
            joined << separator;
        joined << fragment;
    }
    return joined;
}
