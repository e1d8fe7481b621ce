#include "core/StateValues.h"

#include <cstring>
#include <string_view>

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

namespace
{
// Strict UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short. The framework's parser steps over malformed sequences by their lead byte and can run
// past the end of the text.
bool isValidUtf8 (const char* text, size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < length;)
    {
        const auto lead = bytes[i];
        size_t extra = 0;
        uint32_t minimum = 0, value = 0;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        if ((lead & 0xe0) == 0xc0)      { extra = 1; minimum = 0x80;    value = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; minimum = 0x800;   value = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; minimum = 0x10000; value = lead & 0x07u; }
        else return false;

        if (i + extra >= length)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }

        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
}

namespace
{
// True when the text holds no processing instruction but, at most, one leading XML declaration without a
// "<" inside it. The framework's parser can loop without end on instructions nested in its declaration or
// scattered in the content; a state never holds any.
bool hasOnlyLeadingDeclaration (const char* text, size_t length) noexcept
{
    const std::string_view view (text, length);
    size_t from = view.substr (0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (from < length && juce::CharacterFunctions::isWhitespace (text[from]))
        ++from;

    if (view.compare (from, 2, "<?") == 0)
    {
        const auto end = view.find ("?>", from + 2);
        if (end == std::string_view::npos || view.substr (from + 1, end - from - 1).find ('<') != std::string_view::npos)
            return false;

        from = end + 2;
    }

    return view.find ("<?", from) == std::string_view::npos;
}

// True when every "&" starts one of the five named entities or a well-formed character reference to a
// character other than 0, the only forms the framework's writer produces. Its parser reads past the end of
// the text on some malformed references.
bool hasOnlyWellFormedEntities (const char* text, size_t length) noexcept
{
    const std::string_view view (text, length);

    for (auto amp = view.find ('&'); amp != std::string_view::npos; amp = view.find ('&', amp + 1))
    {
        const auto rest = view.substr (amp + 1);
        if (rest.rfind ("amp;", 0) == 0 || rest.rfind ("lt;", 0) == 0 || rest.rfind ("gt;", 0) == 0
            || rest.rfind ("quot;", 0) == 0 || rest.rfind ("apos;", 0) == 0)
            continue;

        if (rest.empty() || rest[0] != '#')
            return false;

        const bool hex = rest.size() > 1 && rest[1] == 'x';
        size_t i = hex ? 2 : 1, digits = 0;
        uint32_t value = 0;

        for (; i < rest.size() && digits < 8; ++i, ++digits)
        {
            const auto c = rest[i];
            const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (c));
            if (digit < 0 || (! hex && digit > 9))
                break;
            value = value * (hex ? 16u : 10u) + static_cast<uint32_t> (digit);
        }

        if (digits == 0 || digits >= 8 || i >= rest.size() || rest[i] != ';' || value == 0 || value > 0x10ffff)
            return false;
    }

    return true;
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

    const auto length = std::strlen (utf8);

    if (! isValidUtf8 (utf8, length) || ! hasOnlyLeadingDeclaration (utf8, length) || ! hasOnlyWellFormedEntities (utf8, length)
        || boundedXmlNestingDepth (utf8, length, maxTreeDepth) > maxTreeDepth)
        return {};

    return juce::XmlDocument::parse (text);
}

} // namespace tolvane::state
