#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tolvane
{

// True for ".wav", ".aif", ".aiff", ".flac", ".mp3" and ".ogg" (with the dot), ignoring case.
bool isSupportedSampleExtension (const juce::String& extension);

// The file name of the path's parent directory.
juce::String folderNameForPath (const juce::String& path);

// True when the path leads (links followed) to a regular file: never a device, pipe or socket, which could
// block or never end when read.
bool isRegularFile (const juce::File& file);

// Orders files by full path, naturally and ignoring case ("Kick 2" before "Kick 10"); paths equal but for
// case keep a fixed order.
void sortSampleFilesForScan (std::vector<juce::File>& files);

// Every regular file with a supported extension below the folders, once each, in scan order. Folders
// that are not directories are skipped. Symbolic links are followed, but every directory is entered once
// only (by its device and inode), so link cycles end; directories are reached through their real paths
// before any linked path. Sockets, pipes and devices are never returned. The walk ends early, with what
// it found so far, when shouldStop returns true.
std::vector<juce::File> findSampleFiles (const juce::StringArray& folders, const std::function<bool()>& shouldStop = {});

} // namespace tolvane
