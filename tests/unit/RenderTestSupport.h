#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace rendertest
