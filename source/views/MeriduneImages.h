#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

// The embedded wordmark and planet images. Message thread only, but for the decoding a prefetch starts.
juce::Image loadMeridunePlanetImage();
juce::Image loadMeriduneWordmarkImage();
// The planet, decoded once and kept for the process's life (invalid when it cannot be decoded).
const juce::Image& getMeridunePlanetImage();
// The wordmark, decoded once and kept for the process's life (invalid when it cannot be decoded).
const juce::Image& getMeriduneWordmarkImage();
// Decodes the wordmark on a thread of its own, so the first paint that draws it finds it decoded, or waits
// only for what is left; destroying it waits until the decoding is done.
class MeriduneWordmarkPrefetch
{
public:
    MeriduneWordmarkPrefetch();
    ~MeriduneWordmarkPrefetch();
    MeriduneWordmarkPrefetch (const MeriduneWordmarkPrefetch&) = delete;
    MeriduneWordmarkPrefetch& operator= (const MeriduneWordmarkPrefetch&) = delete;

private:
    std::thread decoding;
};
// The wordmark recoloured to a colour (its coverage kept, one cached copy per ARGB value), or a null image.
const juce::Image& getTintedMeriduneWordmarkImage (juce::Colour colour);
// The box a wordmark takes: the place of the caption "TOLVANE MERIDUNE" in the context's current font.
juce::Rectangle<float> makeMeriduneWordmarkBounds (const juce::Graphics& g, juce::Rectangle<float> area,
                                                   juce::Justification justification);
// Draws the tinted wordmark into its box; false (and nothing drawn) when the image is unavailable.
bool drawMeriduneWordmark (juce::Graphics& g, juce::Rectangle<float> area, juce::Justification justification,
                           juce::Colour colour, int placementFlags);

// A box of the given size placed in an area by a justification's flags (left/top unless centred, right
// or bottom); it may stick out of the area.
juce::Rectangle<float> placeBoxByJustification (juce::Rectangle<float> area, float width, float height,
                                                juce::Justification justification);

// Recolours an image: every pixel becomes the colour with its alpha scaled by the pixel's alpha.
juce::Image tintImageCoverage (const juce::Image& source, juce::Colour colour);

// An image reduced to width x height by averaging the source pixels under each target pixel (an ARGB copy).
juce::Image reduceImageByAreaAverage (const juce::Image& source, int width, int height);
// Draws the tinted wordmark stretched into a whole-pixel rectangle. The wordmark is many times larger than
// anywhere it is shown, so it is first averaged down to the rectangle's device pixels (one cached copy per
// colour and size); sampling the full image straight into a small box would drop most of its strokes.
void drawTintedWordmarkInto (juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> target);
