/*
 * Collects the supported sample files below a set of folders and returns them in a stable natural
 * order. Each folder is walked depth-first through its real subdirectories, while links to
 * directories go into a queue that is worked off after the given folders. One Walk carries the
 * visited directories and the found paths through all of this, so overlapping folders add nothing
 * twice.
 */
#include "library/SampleFileWalk.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tolvane
{

namespace
{
    using DirectoryId = std::pair<dev_t, ino_t>;

    enum class EntryKind { other, directory, regularFile };

    // The kind of the entry the path leads to (links followed), with its identity for directories.
    EntryKind statEntry (const juce::File& file, DirectoryId& id)
    {
        struct stat info {};
        // stat judges a link by its target; a broken link or an unreachable path fails here and is
        // passed over.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return EntryKind::other;

        if (S_ISDIR (info.st_mode))
        {
            id = { info.st_dev, info.st_ino };
            return EntryKind::directory;
        }

        return S_ISREG (info.st_mode) ? EntryKind::regularFile : EntryKind::other;
    }

    struct Walk
    {
        // Held by reference, so the caller's function must outlive the walk. An empty function
        // means the walk is never stopped.
        const std::function<bool()>& shouldStop;
        std::set<DirectoryId> visited;
        std::set<juce::String> found;
        std::deque<juce::File> linkedDirectories;

        bool stopped() const { return shouldStop && shouldStop(); }

        // Depth-first over real subdirectories; linked ones wait until every real path has been walked.
        void walkTree (const juce::File& root)
        {
            std::vector<juce::File> pending { root };

            // The stop function is asked once per directory, so a directory already taken is
            // listed and examined to its end.
            while (! pending.empty() && ! stopped())
            {
                const auto directory = pending.back();
                pending.pop_back();

                auto children = directory.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                          juce::File::FollowSymlinks::yes);
                std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
                           { return a.getFileName() > b.getFileName(); }); // popped in ascending order

                for (const auto& child : children)
                {
                    DirectoryId id {};
                    const auto kind = statEntry (child, id);

                    if (kind == EntryKind::directory)
                    {
                        // The target is not marked as visited yet, so a real path found later can
                        // still claim it. The mark is set when the link leaves the queue.
                        if (child.isSymbolicLink())
                            linkedDirectories.push_back (child);
                        else if (visited.insert (id).second)
                            pending.push_back (child);
                    }
                    else if (kind == EntryKind::regularFile && isSupportedSampleExtension (child.getFileExtension()))
                    {
                        found.insert (child.getFullPathName());
                    }
                }
            }
        }
    };
}

bool isSupportedSampleExtension (const juce::String& extension)
{
    for (const char* supported : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        if (extension.equalsIgnoreCase (supported))
            return true;
    return false;
}

juce::String folderNameForPath (const juce::String& path)
{
    return juce::File (path).getParentDirectory().getFileName();
}

void sortSampleFilesForScan (std::vector<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto& pa = a.getFullPathName();
        const auto& pb = b.getFullPathName();
        // Names such as "kick.wav" and "Kick.wav" compare as 0 here; the plain comparison then
        // decides, so the result does not depend on the input order.
        const int natural = pa.compareNatural (pb, false);
        return natural != 0 ? natural < 0 : pa.compare (pb) < 0;
    });
}

std::vector<juce::File> findSampleFiles (const juce::StringArray& folders, const std::function<bool()>& shouldStop)
{
    Walk walk { shouldStop, {}, {}, {} };

    for (const auto& path : folders)
    {
        // A relative path would depend on the working directory, so it is passed over.
        if (walk.stopped() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File folder (path);
        DirectoryId id {};
        // The folder itself is claimed too, so one given twice, or nested in a folder already
        // walked, is not walked again.
        if (statEntry (folder, id) == EntryKind::directory && walk.visited.insert (id).second)
            walk.walkTree (folder);
    }

    // Walking a linked tree can add further links to the queue; the loop still ends, because a
    // directory can be claimed only once.
    while (! walk.linkedDirectories.empty() && ! walk.stopped())
    {
        const auto directory = walk.linkedDirectories.front();
        walk.linkedDirectories.pop_front();

        DirectoryId id {};
        if (statEntry (directory, id) == EntryKind::directory && walk.visited.insert (id).second)
            walk.walkTree (directory);
    }

    std::vector<juce::File> files;
    files.reserve (walk.found.size());
    for (const auto& path : walk.found)
        files.emplace_back (path);

    sortSampleFilesForScan (files);
    return files;
}

bool isRegularFile (const juce::File& file)
{
    DirectoryId unused;
    return statEntry (file, unused) == EntryKind::regularFile;
}

} // namespace tolvane
