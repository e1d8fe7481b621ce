#pragma once

// Reading and writing the values of a state tree. Every reader has a default for a missing property,
// treats text that is no number as 0 and clamps to its range; nothing here trusts the tree.
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cmath>
#include <memory>

namespace tolvane::state
{

// Deepest nesting a state may have: the root, a scene's own root and the pattern nodes below it are well inside.
constexpr int maxTreeDepth = 48;

// The framework's text-to-number reader gathers exponent digits in an int, which a long digit run overflows.
// Such a run is cut to five digits (still far beyond any double's range), so the value saturates to
// infinity or zero instead. Other text is returned as it is.
inline juce::String boundedNumberText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;

    bool digits = false;
    for (bool point = false;; ++p)
    {
        if (p.isDigit())
            digits = true;
        else if (*p == '.' && ! point)
            point = true;
        else
            break;
    }

    if (! digits || (*p != 'e' && *p != 'E'))
        return text;

    ++p;
    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto exponentStart = p;
    int exponentDigits = 0;
    while (p.isDigit())
    {
        ++p;
        ++exponentDigits;
    }

    if (exponentDigits <= 5)
        return text;

    return juce::String (text.getCharPointer(), exponentStart) + "99999" + juce::String (p);
}

// The number a property holds: parsed from text, or the number or flag itself; anything else reads 0.
inline double readNumber (const juce::var& value)
{
    if (value.isString())
        return boundedNumberText (value.toString()).getDoubleValue();

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);

    return 0.0;
}

inline float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto* value = tree.getPropertyPointer (key);
    return value != nullptr ? static_cast<float> (readNumber (*value)) : fallback;
}

// Whole numbers are truncated as the framework's text-to-int conversion does, then clamped; NaN reads 0.
inline int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high)
{
    const auto* value = tree.getPropertyPointer (key);
    if (value == nullptr)
        return fallback;

    auto number = std::trunc (readNumber (*value));
    if (std::isnan (number))
        number = 0.0;

    return static_cast<int> (juce::jlimit (static_cast<double> (low), static_cast<double> (high), number));
}

// True for a nonzero integer value, or for the text "true" or "yes" in any letter case.
inline bool readBool (const juce::ValueTree& tree, const juce::Identifier& key, bool fallback)
{
    const auto* value = tree.getPropertyPointer (key);
    if (value == nullptr)
        return fallback;

    if (value->isString())
    {
        const auto text = value->toString().trim();
        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;
    }

    return std::abs (std::trunc (readNumber (*value))) >= 1.0;
}

inline juce::String readText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    const auto* value = tree.getPropertyPointer (key);
    return value != nullptr ? value->toString() : juce::String();
}

// NaN reads 0, infinities take the nearer bound.
inline float clampFloat (float value, float low, float high) noexcept
{
    return std::isnan (value) ? 0.0f : juce::jlimit (low, high, value);
}

inline void writeFloat (juce::ValueTree& tree, const juce::Identifier& key, float value)
{
    tree.setProperty (key, static_cast<double> (value), nullptr);
}

// Identifiers "<prefix><n>" for n = 0..15, built once.
template <size_t N>
std::array<juce::Identifier, N> makeIndexedKeys (const char* prefix, const char* suffix = "")
{
    std::array<juce::Identifier, N> keys;
    for (size_t i = 0; i < N; ++i)
        keys[i] = juce::Identifier (juce::String (prefix) + juce::String (static_cast<int> (i)) + suffix);
    return keys;
}

// Upper bound of the element nesting of an XML text, scanned without building anything; stops counting
// once the bound exceeds maxDepth. Quoted attribute values, comments, CDATA and declarations are skipped,
// so the bound is never below the nesting the framework's parser would recurse into.
int boundedXmlNestingDepth (const char* text, size_t length, int maxDepth) noexcept;

// Parses the text of a state (a host chunk's XML or a preset file). A text nested deeper than any state
// is refused before the framework's recursive parser sees it.
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);

} // namespace tolvane::state
