/*
 * Stages an export in a temporary file and moves it onto the target at commit, along one of two
 * routes. Without a factory, open() builds a WriterStream and the user-file writer does the
 * staging; with one, the factory's stream writes to a hidden sibling file that this class renames
 * or deletes itself. Writers get a CheckedStream on top of either, which shares the writeFailed
 * flag, so one failed write blocks the later commit. The order is open(), createWriteStream(),
 * writing, then commit().
 */
#include "arrangement/StagedExportFile.h"

#include "core/UserFiles.h"

namespace tolvane
{
namespace
{
    // Forwards to the staged stream and notes any write or seek that fails. A negative position marks the file
    // failed without touching it: a writer that gives up says so before the commit.
    class CheckedStream final : public juce::OutputStream
    {
    public:
        // Keeps references to the owner's stream and flag, so it must not be used once the owner
        // is gone or, on the factory route, after commit() has closed the stream.
        CheckedStream (juce::OutputStream& targetStream, bool& failedFlag) : target (targetStream), failed (failedFlag) {}

        void flush() override { target.flush(); }
        juce::int64 getPosition() override { return target.getPosition(); }

        bool setPosition (juce::int64 position) override
        {
            // The sign is tested first, so a negative position never reaches the target.
            return note (position >= 0 && target.setPosition (position));
        }

        bool write (const void* data, size_t numBytes) override
        {
            return note (target.write (data, numBytes));
        }

    private:
        bool note (bool ok)
        {
            // Sticky: a later write that succeeds does not clear an earlier failure.
            failed = failed || ! ok;
            return ok;
        }

        juce::OutputStream& target;
        bool& failed;
    };

    // The staged stream of a real export: the user-file writer's, which checks that every byte reached the disk.
    class WriterStream final : public juce::OutputStream
    {
    public:
        explicit WriterStream (const juce::File& target) : writer (target) {}

        void flush() override { writer.getStream().flush(); }
        juce::int64 getPosition() override { return writer.getStream().getPosition(); }
        bool setPosition (juce::int64 position) override { return writer.getStream().setPosition (position); }
        bool write (const void* data, size_t numBytes) override { return writer.getStream().write (data, numBytes); }

        UserFileWriter writer;
    };
}

StagedExportFile::StagedExportFile (juce::File targetFile, ExportStreamFactory streamFactory)
    : target (std::move (targetFile)), factory (std::move (streamFactory))
{
}

StagedExportFile::~StagedExportFile()
{
    // Closed before the deletion below, as some platforms refuse to delete an open file.
    stream.reset(); // a writer's uncommitted temporary file goes with it
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

bool StagedExportFile::open (const juce::String& openError, juce::String& error)
{
    if (! makeFolder (target.getParentDirectory()))
    {
        error = "Could not create export folder.";
        return false;
    }

    if (factory == nullptr)
    {
        auto staged = std::make_unique<WriterStream> (target);
        // On failure the local writer is destroyed here and the member stream stays null.
        if (juce::String reason; ! staged->writer.open (reason))
        {
            error = openError + " " + reason;
            return false;
        }
        stream = std::move (staged);
        return true;
    }

    // The same folder keeps the final move on one volume. "mix.wav" is staged as
    // ".mix.wav.partial", or under a numbered name if that one exists.
    temporary = target.getSiblingFile ("." + target.getFileName() + ".partial").getNonexistentSibling (false);
    stream = factory (temporary);
    if (stream == nullptr)
    {
        // The factory may have created the file before it failed. Clearing the path also makes a
        // later commit() fail and leaves the destructor nothing to delete.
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
    const auto failWith = [&] (const juce::String& reason)
    {
        error = writeError + (reason.isNotEmpty() ? " " + reason : juce::String());
        return false;
    };

    // The stream's type tells the routes apart; a null stream falls through and fails below on the
    // empty path.
    if (auto* staged = dynamic_cast<WriterStream*> (stream.get()))
    {
        // Fetched first, because a set writeFailed skips the writer's commit() and this is then
        // the reason reported.
        auto reason = staged->writer.getWriteFailure();
        if (writeFailed || ! staged->writer.commit (reason))
            return failWith (reason);

        committed = true;
        return true;
    }

    if (stream != nullptr)
    {
        stream->flush();
        // The file must be closed before it is moved.
        stream.reset();
    }

    if (writeFailed || temporary == juce::File() || ! temporary.moveFileTo (target))
        return failWith ({});

    committed = true;
    return true;
}

juce::File freeExportSibling (const juce::File& folder, const juce::String& base, const juce::String& extension)
{
    // The extension brings its own dot. With "Take.wav" and "Take (2).wav" present the result is
    // "Take (3).wav"; nothing is created, so the name is not reserved.
    auto candidate = folder.getChildFile (base + extension);
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (base + " (" + juce::String (n) + ")" + extension);
    return candidate;
}
} // namespace tolvane
