#pragma once

// Reading and writing the values of a state tree. Every reader has a default for a missing property,
// treats text that is no number as 0 and clamps to its range; nothing here trusts the tree.
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace tolvane::state
{

// Deepest nesting a state may have: the root, a scene's own root and the pattern nodes below it are well inside.
constexpr int maxTreeDepth = 48;

// The framework's text-to-number parser sums the digits of an exponent in an int without a bound. An exponent
// of more than five significant digits, far beyond any double, is shortened to 99999 so that it reads as the
// same infinity or zero without overflowing.
inline juce::String withBoundedExponents (const juce::String& text)
{
    constexpr size_t longestExponent = 5;
    const auto* raw = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    const auto isDigit = [raw] (size_t i) { return raw[i] >= '0' && raw[i] <= '9'; };

    std::string bounded;
    size_t copied = 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((raw[i] != 'e' && raw[i] != 'E') || ! (isDigit (i - 1) || raw[i - 1] == '.'))
            continue;

        auto end = i + 1;
        if (end < length && (raw[end] == '+' || raw[end] == '-'))
            ++end;
        const auto digits = end;
        while (end < length && raw[end] == '0')
            ++end;
        const auto significant = end;
        while (end < length && isDigit (end))
            ++end;

        if (end - significant > longestExponent)
        {
            bounded.append (raw + copied, digits - copied).append ("99999");
            copied = end;
        }
        i = end - 1;
    }

    if (copied == 0)
        return text;

    bounded.append (raw + copied, length - copied);
    return juce::String::fromUTF8 (bounded.data(), static_cast<int> (bounded.size()));
}

// The number a property holds: parsed from text, or the number or flag itself; anything else reads 0.
inline double readNumber (const juce::var& value)
{
    if (value.isString())
        return withBoundedExponents (value.toString()).getDoubleValue();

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
