/*
 * Draws a paint callback into an off-screen picture, then compares two such pictures pixel by
 * pixel, tests one for emptiness or writes it to disk. Pixels the callback leaves alone stay
 * transparent, and the blank test rests on that. One comparison answers yes or no; the other
 * returns two numbers, so that a caller can set its own limits.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace rendertest
{
// Paints into a cleared ARGB image of the given size.
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

// The largest difference of any channel (alpha too) between two pictures of one size, and how many pixels differ.
inline std::pair<int, int> pixelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0, differing = 0;
    // The loops follow the size of a alone, so unequal sizes have to be ruled out before the call.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Channels are bytes that widen to int when subtracted, so 10 - 250 gives -240 and abs
            // makes it 240 instead of wrapping.
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            largest = juce::jmax (largest, d);
            differing += d > 0 ? 1 : 0;
        }
    return { largest, differing };
}

inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// Snapshots go to "snapshots" in the build folder.
inline juce::File snapshotFile (const juce::String& name)
{
    const juce::File folder (MERIDUNE_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder.getChildFile (name);
}

inline bool writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFile (name);
    // FileOutputStream goes on at the end of an existing file, so an old snapshot has to go first
    // or the new PNG would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace rendertest
