#include "core/PluginProcessor.h"

#include "core/PresetFiles.h"
#include "core/StateValues.h"
#include "core/UserFiles.h"
#include "library/LibraryFiles.h"

#include <clocale>
#include <string_view>
#include <cwctype>
#include <locale.h>

using namespace tolvane;

namespace
{
    const juce::Identifier presetNameKey ("presetName");
    const juce::String presetExtension (".meridunepreset");
    constexpr int maxFilesPerStem = 999;
    constexpr int maxStemBytes = 120;              // leaves room for a number, the extension and a save's temporary name
    constexpr size_t maxPresetBytes = 4u << 20;

    // Preset files are read only when they are regular files of a sane size: a pipe or a device in the
    // folder would block or never end.
    bool readPresetFile (const juce::File& file, juce::String& text)
    {
        juce::MemoryBlock data;
        juce::String reason;
        if (! loadRegularFile (file, maxPresetBytes, data, reason))
            return false;

        text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()));
        return true;
    }

    // The root element's start tag at the head of an XML text, or empty when the head does not hold all of it.
    juce::String rootStartTag (const char* text, size_t size)
    {
        size_t i = size >= 3 && std::string_view (text, 3) == "\xEF\xBB\xBF" ? 3 : 0; // a byte-order mark
        for (;;)
        {
            while (i < size && juce::CharacterFunctions::isWhitespace (text[i]))
                ++i;
            if (i + 1 >= size || text[i] != '<')
                return {};

            const auto rest = std::string_view (text + i, size - i);
            if (rest.rfind ("<?", 0) == 0 || rest.rfind ("<!", 0) == 0)
            {
                const auto close = rest.rfind ("<!--", 0) == 0 ? rest.find ("-->") : rest.find ('>');
                if (close == std::string_view::npos)
                    return {};
                i += close + 1;
                continue;
            }

            char quote = 0;
            for (size_t j = i + 1; j < size; ++j)
            {
                if (quote != 0)
                    quote = text[j] == quote ? 0 : quote;
                else if (text[j] == '"' || text[j] == '\'')
                    quote = text[j];
                else if (text[j] == '>')
                {
                    auto tag = juce::String::fromUTF8 (text + i, static_cast<int> (j - i));
                    return tag.endsWithChar ('/') ? tag + ">" : tag + "/>";
                }
            }
            return {};
        }
    }

    // The stored name of a preset file, read from its root element, which holds it at the head of the file.
    // A file whose head is no such element is read whole; false when it is no preset to read at all.
    bool readStoredPresetName (const juce::File& file, juce::String& stored)
    {
        constexpr size_t headBytes = 8192;
        juce::MemoryBlock head;
        juce::String reason;
        if (! checkRegularFile (file, maxPresetBytes, reason) || ! loadRegularFileStart (file, headBytes, head, reason)
            || head.isEmpty())
            return false; // an empty file is a name another save has claimed and not yet written

        auto tag = rootStartTag (static_cast<const char*> (head.getData()), head.getSize());
        juce::String text;
        if (tag.isEmpty() && head.getSize() == headBytes && readPresetFile (file, text))
            tag = text;

        if (auto xml = state::parseStateXml (tag))
            stored = juce::ValueTree::fromXml (*xml).getProperty (presetNameKey).toString().trim();
        return true;
    }

    // The name a preset file is listed under: its stored name, or else its file name. Empty for a file that
    // is no preset to read.
    juce::String listedPresetName (const juce::File& file)
    {
        juce::String stored;
        if (! readStoredPresetName (file, stored))
            return {};

        return stored.isNotEmpty() ? stored : file.getFileNameWithoutExtension();
    }

    // The longest start of the text of at most maxBytes UTF-8 bytes, cut between characters.
    juce::String firstUtf8Bytes (const juce::String& text, int maxBytes)
    {
        const auto start = text.getCharPointer();
        auto end = start;

        for (auto next = start; ! next.isEmpty();)
        {
            ++next;
            if (next.getAddress() - start.getAddress() > maxBytes)
                break;
            end = next;
        }

        return { start, end };
    }

    // Letters and digits of every script: the framework's test knows only those of the C locale here, so the
    // UTF-8 locale's classification is asked first when the system has it.
    bool isLetterOrDigit (juce::juce_wchar c)
    {
        static const locale_t utf8 = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
        return utf8 != static_cast<locale_t> (nullptr) ? iswalnum_l (static_cast<wint_t> (c), utf8) != 0
                                                       : juce::CharacterFunctions::isLetterOrDigit (c);
    }

    juce::File presetFile (const juce::File& folder, const juce::String& stem, int number)
    {
        return folder.getChildFile ((number <= 1 ? stem : stem + "-" + juce::String (number)) + presetExtension);
    }

    // The existing files of names that sanitise to stem: the stem itself, then "<stem>-2", "<stem>-3" ...
    std::vector<juce::File> presetFilesForStem (const juce::File& folder, const juce::String& stem)
    {
        std::vector<std::pair<int, juce::File>> numbered;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, stem + "*" + presetExtension))
        {
            const auto base = file.getFileNameWithoutExtension();
            const auto suffix = base.substring (stem.length());

            if (base == stem)
                numbered.emplace_back (1, file);
            else if (suffix.startsWithChar ('-') && suffix.length() > 1 && suffix.length() <= 4
                     && suffix.substring (1).containsOnly ("0123456789"))
                numbered.emplace_back (suffix.substring (1).getIntValue(), file);
        }

        std::sort (numbered.begin(), numbered.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        std::vector<juce::File> files;
        for (auto& entry : numbered)
            files.push_back (entry.second);
        return files;
    }

    // Through the user-file writer, whose temporary file is hidden and has another extension, so a save cut
    // short never lists a broken preset.
    bool writePresetFile (const juce::XmlElement& xml, const juce::File& target, juce::String& reason)
    {
        UserFileWriter writer (target);
        if (! writer.open (reason))
            return false;

        xml.writeTo (writer.getStream());
        return writer.commit (reason);
    }

    // The file listed under a name: among the files of its stem first, then any preset file of the folder (a
    // file renamed on disk keeps its stored name).
    juce::File findPresetFileNamed (const juce::File& folder, const juce::String& name)
    {
        if (name.isEmpty() || ! folder.isDirectory())
            return {};

        for (const auto& file : presetFilesForStem (folder, TolvaneAudioProcessor::sanitizePresetNameForFile (name)))
            if (listedPresetName (file) == name)
                return file;

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension);
        files.sort();
        for (const auto& file : files)
            if (listedPresetName (file) == name)
                return file;

        return {};
    }
}

//============================================================================== current name
juce::String TolvaneAudioProcessor::getCurrentPresetName() const
{
    const juce::ScopedLock lock (presetLock);
    return currentPresetName;
}

void TolvaneAudioProcessor::setCurrentPresetNameInternal (const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    currentPresetName = name.isEmpty() ? juce::String ("-- init --") : name;
}

//============================================================================== files and names
juce::File TolvaneAudioProcessor::getUserPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library").getChildFile ("Application Support").getChildFile ("Tolvane Meridune").getChildFile ("Presets");
}

// Letters and digits of any script stay; every run of other characters becomes one "-".
juce::String TolvaneAudioProcessor::sanitizePresetNameForFile (const juce::String& name)
{
    juce::String stem;
    bool lastWasSeparator = false;

    for (auto text = name.getCharPointer(); ! text.isEmpty();)
    {
        const auto c = text.getAndAdvance();

        if (isLetterOrDigit (c))
        {
            stem << juce::String::charToString (c);
            lastWasSeparator = false;
        }
        else if (! lastWasSeparator)
        {
            stem << "-";
            lastWasSeparator = true;
        }
    }

    stem = firstUtf8Bytes (stem.trimCharactersAtStart ("-"), maxStemBytes).trimCharactersAtEnd ("-");
    return stem.isEmpty() ? juce::String ("Meridune-Preset") : stem;
}

juce::StringArray TolvaneAudioProcessor::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = getUserPresetFolder();

    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
    {
        const auto name = listedPresetName (file);
        if (name.isNotEmpty())
            names.addIfNotAlreadyThere (name);
    }

    names.sort (true);
    return names;
}

//============================================================================== save and load
// A name whose file is taken by another preset (a different name that sanitises alike) gets the next free
// numbered file instead of replacing it; saving a name again replaces its own file. The file is written
// beside the target and moved over it, so a failed write leaves the previous file whole.
bool TolvaneAudioProcessor::saveCurrentPreset (const juce::String& name, juce::String& error)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
    {
        error = "Preset name was empty.";
        return false;
    }

    const auto folder = getUserPresetFolder();
    if (! makeFolder (folder))
    {
        error = "Could not create the preset folder.";
        return false;
    }

    auto tree = createStateTree (true);
    tree.setProperty (presetNameKey, trimmed, nullptr);

    const auto xml = tree.createXml();
    if (xml == nullptr)
    {
        error = "Could not serialize the preset.";
        return false;
    }

    // A new name claims its file before writing, so a save in another process never takes the same one.
    auto target = findPresetFileNamed (folder, trimmed);
    bool claimed = false;
    const auto stem = sanitizePresetNameForFile (trimmed);
    for (int number = 1; target == juce::File() && number <= maxFilesPerStem; ++number)
    {
        if (const auto candidate = presetFile (folder, stem, number); ! candidate.exists() && claimNewFile (candidate))
        {
            target = candidate;
            claimed = true;
        }
    }

    juce::String reason;
    if (target == juce::File() || ! writePresetFile (*xml, target, reason))
    {
        if (claimed && target.getSize() == 0)
            target.deleteFile();
        error = "Could not write the preset file." + (reason.isNotEmpty() ? " " + reason : juce::String());
        return false;
    }

    setCurrentPresetNameInternal (trimmed);
    return true;
}

bool userPresetExists (const TolvaneAudioProcessor& processor, const juce::String& name)
{
    return findPresetFileNamed (processor.getUserPresetFolder(), name.trim()) != juce::File();
}

// A preset is found by the name it is listed under; a file of the same stem that lists another name is
// another preset and is never loaded in its place. The name's own file that cannot be read at all is
// reported as invalid.
bool TolvaneAudioProcessor::loadUserPreset (const juce::String& name, juce::String& error)
{
    const auto folder = getUserPresetFolder();
    auto file = findPresetFileNamed (folder, name.trim());

    if (const auto own = presetFile (folder, sanitizePresetNameForFile (name), 1);
        file == juce::File() && own.exists() && listedPresetName (own).isEmpty())
        file = own;

    if (file == juce::File() || ! file.exists())
    {
        error = "Preset file was not found.";
        return false;
    }

    juce::String text;
    if (! readPresetFile (file, text))
    {
        error = "Preset file was invalid.";
        return false;
    }

    return applyPresetText (text, error);
}

// The reader of a preset file's text: anything that is not a state is refused and changes nothing.
bool TolvaneAudioProcessor::applyPresetText (const juce::String& text, juce::String& error)
{
    const auto xml = state::parseStateXml (text);
    if (xml == nullptr)
    {
        error = "Preset file could not be read.";
        return false;
    }

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! isStateTree (tree))
    {
        error = "Preset file was invalid.";
        return false;
    }

    applyStateTree (tree, true);
    return true;
}
