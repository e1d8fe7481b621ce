#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tolvane
{
// Opens the stream an export file is written through (a file output stream unless a test replaces it).
using ExportStreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

// An export file written under a hidden temporary name beside its target and renamed onto it only when whole.
// Whatever fails on the way, the temporary file is deleted and an older file at the target stays as it was.
class StagedExportFile
{
public:
    StagedExportFile (juce::File target, ExportStreamFactory factory);
    ~StagedExportFile();

    // Creates the target's folder and opens the temporary file; false with the error set when either fails.
    bool open (const juce::String& openError, juce::String& error);

    // A stream into the temporary file that remembers every failed write (a writer may own and delete it).
    std::unique_ptr<juce::OutputStream> createWriteStream();

    // Flushes and closes the temporary file and renames it onto the target; false with writeError when anything
    // written did not reach the disk or the rename fails.
    bool commit (const juce::String& writeError, juce::String& error);

private:
    juce::File target, temporary;
    ExportStreamFactory factory;
    std::unique_ptr<juce::OutputStream> stream;
    bool writeFailed = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedExportFile)
};

// target, or the first of "base (2)", "base (3)" ... (before the extension) that names nothing yet.
juce::File freeExportSibling (const juce::File& folder, const juce::String& base, const juce::String& extension);
} // namespace tolvane
