/*
 * Saves user files so that the target holds either its old content or the complete new one, and
 * reads regular files up to a size limit. A writer is opened, filled through its stream and
 * committed, in that order: the bytes go to a hidden temporary file beside the target, are synced
 * and checked, and only then is that file renamed over the target. A writer destroyed without a
 * successful commit removes its temporary file. The first write error is kept in the stream and
 * reported by the commit. The remaining functions claim new names, make folders and clear away old
 * temporary files.
 */
#include "core/UserFiles.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane
{
namespace
{
    // Negative means no pretended limit. Both counters are shared by all writers in the process.
    std::atomic<juce::int64> simulatedFreeBytes { -1 };
    std::atomic<juce::int64> totalBytesWritten { 0 };

    // The one place bytes reach the disk, with the test seam's pretended free space in front of it.
    ssize_t writeSome (int fd, const char* data, size_t size)
    {
        // Takes the bytes off the pretended free space before writing them. With 100 free and 150
        // asked, 100 are allowed and 0 remain, which gives a short write; the next call is allowed
        // none and fails with ENOSPC, as on a full disk. When another thread changes the count
        // first, the exchange fails, reloads free and the share is worked out again.
        auto allowed = size;
        for (auto free = simulatedFreeBytes.load(); free >= 0;)
        {
            allowed = static_cast<size_t> (juce::jmin (static_cast<juce::int64> (size), free));
            if (simulatedFreeBytes.compare_exchange_weak (free, free - static_cast<juce::int64> (allowed)))
                break;
        }

        if (allowed == 0 && size > 0)
        {
            errno = ENOSPC;
            return -1;
        }

        const auto written = ::write (fd, data, allowed);
        if (written > 0)
            totalBytesWritten += written;
        return written;
    }

    // Turns an errno value into a full sentence for the user. An exhausted quota reads the same as
    // a full disk.
    juce::String describeError (int code)
    {
        switch (code)
        {
            case ENOSPC:
            case EDQUOT: return "There is not enough free disk space.";
            case EROFS:  return "The disk is read-only.";
            case EACCES:
            case EPERM:  return "Permission to write there was denied.";
            default:     return "The system reported: " + juce::String (std::strerror (code)) + ".";
        }
    }

    // For kit.xml and the random number 0xa1b2 this gives .kit.xml_temp0000a1b2.saving. The
    // leading dot and the ending are what removeStaleSaveLeftovers looks for, so they must change
    // together.
    juce::String hiddenTemporaryName (const juce::File& target)
    {
        return "." + target.getFileName() + "_temp"
               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".saving";
    }

    // A rename changes the folder, not the file, so the folder needs its own sync for the new name
    // to survive a power cut. Failure is ignored, as the file is already in place by then.
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // The buffer holds 65536 bytes, and write-back starts after each 1048576 bytes or more, which
    // is 16 full buffers.
    constexpr size_t bufferBytes = 1u << 16;
    constexpr size_t writeBackBytes = 1u << 20;
}

// A buffered stream on the temporary file that stops at the first failed write and remembers why.
class UserFileWriter::Stream final : public juce::OutputStream
{
public:
    // Takes ownership of the descriptor. The destructor closes it without flushing, so bytes still
    // in the buffer are lost unless finish has run.
    explicit Stream (int fileDescriptor) : fd (fileDescriptor), buffer (bufferBytes) {}
    ~Stream() override { closeFile(); }

    void flush() override { flushBuffer(); }
    juce::int64 getPosition() override { return position; }

    // A failed seek is kept like a failed write and reported by the commit; a seek after a failure (a header
    // written last) is let through unperformed, as the file will not be kept.
    bool setPosition (juce::int64 newPosition) override
    {
        // The buffered bytes belong to the old position and have to be written before the file
        // offset moves. A negative position is refused without calling lseek and is recorded as
        // EINVAL.
        if (flushBuffer() && (newPosition < 0 || ::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0))
            fail (newPosition < 0 ? EINVAL : errno);
        position = newPosition;
        return true;
    }

    bool write (const void* data, size_t size) override
    {
        if (errorCode != 0)
            return false;

        // With 60000 bytes buffered, a write of 10000 would need 70000, so the buffer is emptied
        // first and the new bytes start at its front.
        if (used + size > bufferBytes && ! flushBuffer())
            return false;

        // A block this large skips the buffer. Nothing can be waiting in it at this point, because
        // any buffered byte would have forced the flush above, so the order of the bytes is kept.
        if (size >= bufferBytes)
        {
            if (! writeAll (static_cast<const char*> (data), size))
                return false;
        }
        else
        {
            std::memcpy (buffer.getData() + used, data, size);
            used += size;
        }

        position += static_cast<juce::int64> (size);
        // The furthest position written to, which is the size the file should have. After 1000
        // bytes, a seek to 0 and a 44-byte header, position is 44 but extent is still 1000.
        extent = juce::jmax (extent, position);
        return true;
    }

    // Everything to the disk and the file closed; the size the disk holds must be the size written.
    bool finish (juce::String& reason)
    {
        if (flushBuffer())
        {
            // A sync interrupted by a signal is tried again; any other error counts as a failed
            // save.
            while (::fsync (fd) != 0)
                if (errno != EINTR)
                {
                    fail (errno);
                    break;
                }
        }

        // The size is read while the descriptor is still open, after the flush has put the last
        // bytes into the file.
        struct stat info {};
        if (errorCode == 0 && ::fstat (fd, &info) != 0)
            fail (errno);

        // Closing can still report a write error. It is recorded only when there is no earlier
        // one, which would be nearer the cause.
        if (! closeFile() && errorCode == 0)
            fail (errno);

        if (errorCode != 0)
        {
            reason = describeError (errorCode);
            return false;
        }

        if (static_cast<juce::int64> (info.st_size) != extent)
        {
            reason = "The file on disk came out shorter than what was written; the disk may be full.";
            return false;
        }

        return true;
    }

    juce::String describeFailure() const { return errorCode != 0 ? describeError (errorCode) : juce::String(); }

private:
    // Keeps the first error, since later ones tend to follow from it. A code of 0 becomes EIO,
    // because 0 in errorCode means that nothing failed. Returns false so that callers can return
    // its result directly.
    bool fail (int code)
    {
        if (errorCode == 0)
            errorCode = code != 0 ? code : EIO;
        return false;
    }

    bool writeAll (const char* data, size_t size)
    {
        const auto total = size;
        while (size > 0)
        {
            // A write may take only part of the data: if 100 of 150 bytes are taken, the loop goes
            // on with the remaining 50. A result of 0 is treated as a full disk, as repeating it
            // could loop without end.
            const auto written = writeSome (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail (written == 0 ? ENOSPC : errno);

            data += written;
            size -= static_cast<size_t> (written);
        }
        startWriteBackEvery (total);
        return true;
    }

    bool flushBuffer()
    {
        if (errorCode != 0)
            return false;
        const auto pending = used;
        // Emptied before the write, so bytes from a failed write are not sent a second time; the
        // stored error blocks further writes anyway.
        used = 0;
        return writeAll (buffer.getData(), pending);
    }

    // A large file is handed to the disk as it grows, so the closing sync has only its last stretch to wait for.
    void startWriteBackEvery (size_t size) noexcept
    {
        unsyncedBytes += size;
        if (unsyncedBytes < writeBackBytes)
            return;

        // The range from 0 with length 0 covers the file to its end. The call only starts the
        // writing and its result is not used; the fsync in finish decides whether the data
        // arrived.
        unsyncedBytes = 0;
       #if defined(__linux__)
        ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
       #endif
    }

    // Can be called again after closing and then reports success. The descriptor is forgotten even
    // when the close fails, so the destructor does not close a number that may by then belong to
    // another file.
    bool closeFile()
    {
        if (fd < 0)
            return true;
        const auto closed = ::close (fd) == 0;
        fd = -1;
        return closed;
    }

    int fd;
    juce::HeapBlock<char> buffer;
    size_t used = 0, unsyncedBytes = 0;
    juce::int64 position = 0, extent = 0;
    int errorCode = 0;
};

UserFileWriter::UserFileWriter (juce::File targetFile) : target (std::move (targetFile)) {}

UserFileWriter::~UserFileWriter()
{
    // The stream closes its descriptor before the file is removed. The temporary path is empty
    // when open did not succeed, and after a commit that name no longer exists.
    stream.reset();
    if (! committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

bool UserFileWriter::open (juce::String& reason)
{
    jassert (stream == nullptr);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The temporary file is a sibling of the target because a rename replaces a file in one
        // step only within the same file system.
        const auto candidate = target.getSiblingFile (hiddenTemporaryName (target));
        const auto fd = ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            temporary = candidate;
            stream = std::make_unique<Stream> (fd);
            return true;
        }

        // O_EXCL refuses a name that is already taken, and the next attempt draws a new random
        // one. Errors that another name would not cure end the search at once.
        if (errno != EEXIST && errno != EINTR)
        {
            reason = describeError (errno);
            return false;
        }
    }

    reason = describeError (EEXIST);
    return false;
}

// Valid only between a successful open and the commit, which destroys the stream.
juce::OutputStream& UserFileWriter::getStream()
{
    jassert (stream != nullptr);
    return *stream;
}

juce::String UserFileWriter::getWriteFailure() const
{
    return stream != nullptr ? stream->describeFailure() : juce::String();
}

// Can succeed once per open: the stream is gone afterwards, so a second call fails with EBADF. On
// failure the target is untouched and the destructor removes the temporary file.
bool UserFileWriter::commit (juce::String& reason)
{
    if (stream == nullptr)
    {
        reason = describeError (EBADF);
        return false;
    }

    const auto whole = stream->finish (reason);
    stream.reset();
    if (! whole)
        return false;

    // Done only after the data has been synced and its size checked, so the target's name does not
    // come to point at an incomplete file.
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        reason = describeError (errno);
        return false;
    }

    committed = true;
    syncFolder (target.getParentDirectory());
    return true;
}

void UserFileWriter::simulateFreeSpace (juce::int64 bytes)
{
    // Any negative count turns the limit off.
    simulatedFreeBytes.store (bytes < 0 ? -1 : bytes);
}

juce::int64 UserFileWriter::bytesWritten()
{
    return totalBytesWritten.load();
}

bool writeUserFile (const juce::File& target, const void* data, size_t size, juce::String& reason)
{
    UserFileWriter writer (target);
    if (! writer.open (reason))
        return false;

    // With a size of 0 the data pointer is not used, and an empty file is committed. On the early
    // returns the writer's destructor cleans up.
    if (size > 0 && ! writer.getStream().write (data, size))
    {
        reason = writer.getWriteFailure();
        return false;
    }

    return writer.commit (reason);
}

namespace
{
    // Shared by the check on a path and the one on an open descriptor. The limit is inclusive:
    // with maxBytes 1000, a file of 1000 bytes passes and one of 1001 is refused. The reasons are
    // fragments for the caller to put into a sentence.
    bool checkOpenFile (const struct stat& info, size_t maxBytes, juce::String& reason)
    {
        if (! S_ISREG (info.st_mode))
        {
            reason = "it is not a regular file";
            return false;
        }

        if (info.st_size < 0 || static_cast<juce::uint64> (info.st_size) > maxBytes)
        {
            reason = "it is larger than " + juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (maxBytes));
            return false;
        }

        return true;
    }
}

bool checkRegularFile (const juce::File& file, size_t maxBytes, juce::String& reason)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted and judged by the size
    // of that file.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        reason = file.exists() ? "it could not be opened" : "it does not exist";
        return false;
    }

    return checkOpenFile (info, maxBytes, reason);
}

namespace
{
    // Reads a regular file, opened without waiting and checked again once open so that a pipe put in its place
    // never blocks: the whole of it when it holds at most maxBytes (wholeFile), else its first maxBytes.
    bool readRegularFile (const juce::File& file, size_t maxBytes, bool wholeFile, juce::MemoryBlock& data,
                          juce::String& reason)
    {
        data.reset();
        // When only the start is wanted, the file's size should not matter, so the limit is set
        // far above any real file.
        const auto limit = wholeFile ? maxBytes : std::numeric_limits<size_t>::max() / 2;
        if (! checkRegularFile (file, limit, reason))
            return false;

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            reason = "it could not be opened";
            return false;
        }

        struct stat info {};
        bool ok = ::fstat (fd, &info) == 0 && checkOpenFile (info, limit, reason);
        if (ok)
        {
            // A file that grows while it is read is cut off one byte past the limit.
            data.setSize (juce::jmin (maxBytes + 1, static_cast<size_t> (info.st_size) + 1), false);
            // The buffer has one byte more than the reported size, so the end is found without
            // growing it: for 500 bytes it holds 501, the first read can get 500 and the next asks
            // for 1 and gets 0. A file that has grown fills it, and it then goes to 1003 bytes or
            // maxBytes + 1, whichever is less.
            size_t used = 0;
            while (used < maxBytes + 1)
            {
                if (used == data.getSize())
                    data.setSize (juce::jmin (maxBytes + 1, used * 2 + 1), false);

                const auto got = ::read (fd, static_cast<char*> (data.getData()) + used, data.getSize() - used);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                {
                    reason = "it could not be read";
                    ok = false;
                }
                if (got <= 0)
                    break;
                used += static_cast<size_t> (got);
            }

            // Reaching maxBytes + 1 proves there is more than allowed. A whole-file read is then
            // refused, while a read of the start drops the extra byte.
            if (ok && used > maxBytes)
            {
                if (wholeFile)
                {
                    reason = "it is larger than " + juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (maxBytes));
                    ok = false;
                }
                used = maxBytes;
            }
            data.setSize (ok ? used : 0, false);
        }

        ::close (fd);
        if (! ok)
            data.reset();
        return ok;
    }
}

bool loadRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, juce::String& reason)
{
    return readRegularFile (file, maxBytes, true, data, reason);
}

// A file larger than maxBytes is not an error here; the rest of it is left unread.
bool loadRegularFileStart (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, juce::String& reason)
{
    return readRegularFile (file, maxBytes, false, data, reason);
}

// Checking and creating are one step, so when two processes want the same name only one gets true.
// False can also mean another error, such as a missing folder. The file is left empty for the
// caller to fill.
bool claimNewFile (const juce::File& file)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

// Works like claimNewFile, with mkdir failing when the name exists. The parent folder has to exist
// already.
bool claimNewFolder (const juce::File& folder)
{
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0;
}

bool makeFolder (const juce::File& folder)
{
    // A parent made by another process between the check and mkdir fails that try; the next one goes on from it.
    for (int attempt = 0; attempt < 8; ++attempt)
        if (folder.isDirectory() || folder.createDirectory().wasOk())
            return true;

    return folder.isDirectory();
}

void removeStaleSaveLeftovers (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    // A temporary file modified within the last minute may belong to a save still running, perhaps
    // in another process, so it is left alone.
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        // The leading dot is required in each case, so a visible file named song.saving is kept.
        // Subfolders are not searched.
        const bool leftover = name.startsWithChar ('.')
                              && (name.endsWith (".saving") || name.endsWith (".partial")
                                  || name.matchesWildcard (".library-state_temp*.xml", false)
                                  || name.matchesWildcard (".sample-analysis-cache.xml_temp*.gz", false)
                                  || name.matchesWildcard (".ui-state_temp*.xml", false));

        if (leftover && entry.getModificationTime() < cutoff)
            entry.getFile().deleteFile();
    }
}
} // namespace tolvane
