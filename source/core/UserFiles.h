#pragma once

// Reading and writing the files kept for the user, safely on a full disk and against special files.

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvane
{
// Every file kept for the user is written through this: a hidden temporary file beside the target is written
// whole, flushed, synced and measured on disk, and only then renamed onto the target. A write cut short (a full
// disk, a quota) or any other failure deletes the temporary file and leaves the old target as it was.
class UserFileWriter
{
public:
    explicit UserFileWriter (juce::File target);
    ~UserFileWriter(); // an uncommitted temporary file is deleted

    // Creates the temporary file; false with the reason when it cannot be made.
    bool open (juce::String& reason);

    // The temporary file's stream; seeking back (a header written last) is allowed. Valid after open.
    juce::OutputStream& getStream();

    // Flushes, syncs and checks that the file on disk holds every byte written, then renames it onto the
    // target. False with the reason otherwise.
    bool commit (juce::String& reason);

    // Why a write into the stream failed; empty while none has.
    juce::String getWriteFailure() const;

    const juce::File& getTarget() const noexcept { return target; }

    // Test seam: from now on every write through any writer behaves as on a disk with this many bytes free;
    // a negative value restores the real disk. bytesWritten counts all bytes that writers put on disk.
    static void simulateFreeSpace (juce::int64 bytes);
    static juce::int64 bytesWritten();

    class Stream;

private:
    juce::File target, temporary;
    std::unique_ptr<Stream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (UserFileWriter)
};

// Whether the file is a regular file (links followed) of at most maxBytes: a pipe or a device could block or
// never end. Check before a reader opens a file that the user chose. On failure, reason says why.
bool checkRegularFile (const juce::File& file, size_t maxBytes, juce::String& reason);

// loadRegularFile (declared with the library files) reads a whole regular file of at most maxBytes; it opens the
// file without waiting and checks it again once open, so a pipe put in its place never blocks. This reads the
// first maxBytes (or fewer) of a regular file of any size, as safely.
bool loadRegularFileStart (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, juce::String& reason);

// The whole of a small file written through a UserFileWriter. False with the reason on failure.
bool writeUserFile (const juce::File& target, const void* data, size_t size, juce::String& reason);

// Creates an empty file under the name only when nothing has it yet, so two savers (in any process) never take
// the same name. False when the name is taken or cannot be made.
bool claimNewFile (const juce::File& file);

// Makes the folder only when nothing has its name yet; false when it exists or cannot be made.
bool claimNewFolder (const juce::File& folder);

// Makes the folder and its parents, or finds it made; another process making the same path at the same moment is
// not a failure.
bool makeFolder (const juce::File& folder);

// Hidden files a save left behind when it was cut off (a crash mid-save) in the folder, older than a minute,
// are removed.
void removeStaleSaveLeftovers (const juce::File& folder);
} // namespace tolvane
