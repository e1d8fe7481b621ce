#include "arrangement/StagedExportFile.h"

namespace tolvane
{
namespace
{
    // Forwards to the staged stream and notes any write or seek that fails.
    class CheckedStream final : public juce::OutputStream
    {
    public:
        CheckedStream (juce::OutputStream& targetStream, bool& failedFlag) : target (targetStream), failed (failedFlag) {}

        void flush() override { target.flush(); }
        juce::int64 getPosition() override { return target.getPosition(); }

        bool setPosition (juce::int64 position) override
        {
            return note (target.setPosition (position));
        }

        bool write (const void* data, size_t numBytes) override
        {
            return note (target.write (data, numBytes));
        }

    private:
        bool note (bool ok)
        {
            failed = failed || ! ok;
            return ok;
        }

        juce::OutputStream& target;
        bool& failed;
    };
}

StagedExportFile::StagedExportFile (juce::File targetFile, ExportStreamFactory streamFactory)
    : target (std::move (targetFile)), factory (std::move (streamFactory))
{
}

StagedExportFile::~StagedExportFile()
{
    stream.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

bool StagedExportFile::open (const juce::String& openError, juce::String& error)
{
    if (! target.getParentDirectory().createDirectory())
    {
        error = "Could not create export folder.";
        return false;
    }

    temporary = target.getSiblingFile ("." + target.getFileName() + ".partial").getNonexistentSibling (false);
    if (factory != nullptr)
        stream = factory (temporary);
    else if (auto file = temporary.createOutputStream (32768); file != nullptr && file->openedOk())
        stream = std::move (file);

    if (stream == nullptr)
    {
        temporary.deleteFile();
        temporary = juce::File();
        error = openError;
        return false;
    }

    return true;
}

std::unique_ptr<juce::OutputStream> StagedExportFile::createWriteStream()
{
    jassert (stream != nullptr);
    return std::make_unique<CheckedStream> (*stream, writeFailed);
}

bool StagedExportFile::commit (const juce::String& writeError, juce::String& error)
{
    if (stream != nullptr)
    {
        stream->flush();
        if (auto* file = dynamic_cast<juce::FileOutputStream*> (stream.get()); file != nullptr && file->getStatus().failed())
            writeFailed = true;
        stream.reset();
    }

    if (writeFailed || temporary == juce::File() || ! temporary.moveFileTo (target))
    {
        error = writeError;
        return false;
    }

    committed = true;
    return true;
}

juce::File freeExportSibling (const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    auto candidate = folder.getChildFile (base + extension);
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (base + " (" + juce::String (n) + ")" + extension);
    return candidate;
}
} // namespace tolvane
