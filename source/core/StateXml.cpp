#include "core/StateValues.h"

#include <cstring>

namespace tolvane::state
{

namespace
{
    // Position just past the first occurrence of the terminator at or after from, or length when none.
    size_t skipPast (const char* text, size_t length, size_t from, const char* terminator) noexcept
    {
        const auto terminatorLength = std::strlen (terminator);

        for (auto i = from; i + terminatorLength <= length; ++i)
            if (std::memcmp (text + i, terminator, terminatorLength) == 0)
                return i + terminatorLength;

        return length;
    }

    bool startsWithAt (const char* text, size_t length, size_t at, const char* prefix) noexcept
    {
        const auto prefixLength = std::strlen (prefix);
        return at + prefixLength <= length && std::memcmp (text + at, prefix, prefixLength) == 0;
    }
}

int boundedXmlNestingDepth (const char* text, size_t length, int maxDepth) noexcept
{
    int depth = 0, deepest = 0;
    size_t i = 0;

    while (i < length && text[i] != 0)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWithAt (text, length, i, "<!--"))
        {
            i = skipPast (text, length, i + 4, "-->");
            continue;
        }

        if (startsWithAt (text, length, i, "<![CDATA["))
        {
            i = skipPast (text, length, i + 9, "]]>");
            continue;
        }

        if (startsWithAt (text, length, i, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (text, length, i + 2, ">");
            continue;
        }

        // An opening tag (declarations and processing instructions count too: that only raises the bound).
        deepest = juce::jmax (deepest, ++depth);
        if (deepest > maxDepth)
            return deepest;

        char quote = 0;
        bool selfClosing = false;

        for (++i; i < length && text[i] != 0; ++i)
        {
            const auto c = text[i];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = text[i - 1] == '/';
                ++i;
                break;
            }
        }

        if (selfClosing)
            --depth;
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();

    if (boundedXmlNestingDepth (utf8, std::strlen (utf8), maxTreeDepth) > maxTreeDepth)
        return {};

    return juce::XmlDocument::parse (text);
}

} // namespace tolvane::state
