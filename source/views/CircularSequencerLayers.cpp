/*
 * Caches the ring drawing as images split into circular bands, so that a change redraws the bands
 * it touches. setLayout comes first: it paints the background and works out which pixels belong to
 * each band. update then redraws a band of one variant when its fingerprint has changed, and show
 * copies that band into the shared picture when the picture holds another variant or an older
 * version of it.
 */
#include "views/CircularSequencerLayers.h"

#include <cmath>
#include <cstring>

namespace
{
// First pixel whose centre lies at or after x.
int firstPixelFrom (float x, int limit)
{
    // Pixel 2 has its centre at 2.5, so x = 2.5 gives 2 and x = 2.6 gives 3.
    return juce::jlimit (0, limit, (int) std::ceil (x - 0.5f));
}
} // namespace

bool CircularSequencerLayers::Layout::operator== (const Layout& other) const noexcept
{
    return width == other.width && height == other.height && scale == other.scale && stepCount == other.stepCount
           && bassStepCount == other.bassStepCount && centre == other.centre && bands == other.bands;
}

void CircularSequencerLayers::setLayout (const Layout& newLayout, const Painter& paintBackground)
{
    if (background.isValid() && newLayout == layout)
        return;

    layout = newLayout;
    const int w = juce::jmax (1, juce::roundToInt ((float) layout.width * layout.scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) layout.height * layout.scale));
    background = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (layout.scale));
        paintBackground (g);
    }
    // createCopy makes separate pixels; plain assignment of a juce::Image would share them, and
    // writing to the picture would then change the background.
    picture = background.createCopy();
    for (auto& variant : variants)
        variant = {};

    // Each band holds the pixels whose centres lie at a distance in [inner, outer) from the centre; on the left
    // half the bounds are taken the other way round, which still splits the rows between neighbouring bands.
    const auto numBands = layout.bands.size();
    spans.assign (numBands, {});
    const float cx = layout.centre.x * layout.scale, cy = layout.centre.y * layout.scale;
    for (size_t band = 0; band < numBands; ++band)
    {
        const float inner = layout.bands[band].getStart() * layout.scale;
        const float outer = layout.bands[band].getEnd() * layout.scale;
        for (int y = 0; y < h; ++y)
        {
            const float dy = std::abs ((float) y + 0.5f - cy);
            if (dy >= outer)
                continue;
            const float xo = std::sqrt (outer * outer - dy * dy);
            const auto add = [&] (float from, float to)
            {
                const int x0 = firstPixelFrom (from, w), x1 = firstPixelFrom (to, w);
                if (x1 > x0)
                    spans[band].push_back ({ y, x0, x1 });
            };
            if (dy < inner)
            {
                // The row crosses the inner circle, so the band has two pieces. With the centre at
                // x = 10, radii 3 and 5 and dy = 0, they are pixels 5 to 6 and 13 to 14.
                const float xi = std::sqrt (inner * inner - dy * dy);
                add (cx - xo, cx - xi);
                add (cx + xi, cx + xo);
            }
            else
            {
                add (cx - xo, cx + xo);
            }
        }
    }

    for (int v = 0; v < numVariants; ++v)
    {
        fingerprints[(size_t) v].assign (numBands, {});
        drawn[(size_t) v].assign (numBands, false);
        versions[(size_t) v].assign (numBands, 0);
    }
    // Variants and versions count from 0, so -1 matches neither and the first show of a drawn band
    // copies it.
    shownVariant.assign (numBands, -1);
    shownVersion.assign (numBands, -1);
}

bool CircularSequencerLayers::isCurrent (int variant, int band, const Fingerprint& fingerprint) const
{
    const auto v = (size_t) variant, b = (size_t) band;
    // Without the drawn flag, a band not yet painted would pass as current if the fingerprint
    // asked for equalled the default one.
    return drawn[v][b] && fingerprints[v][b] == fingerprint;
}

bool CircularSequencerLayers::update (int variant, int band, const Fingerprint& fingerprint, const Painter& paintBand)
{
    if (isCurrent (variant, band, fingerprint))
        return false;

    const auto v = (size_t) variant, b = (size_t) band;
    auto& image = variants[v];
    // The band's background is put back first, or the old drawing would show through the new one.
    // Drawing is not clipped, so paintBand has to stay inside its band.
    if (! image.isValid())
        image = background.createCopy();
    else
        copyBand (background, image, band);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (layout.scale));
    paintBand (g);

    fingerprints[v][b] = fingerprint;
    drawn[v][b] = true;
    ++versions[v][b];
    return true;
}

void CircularSequencerLayers::show (int variant, int band)
{
    const auto v = (size_t) variant, b = (size_t) band;
    if (! drawn[v][b] || (shownVariant[b] == variant && shownVersion[b] == versions[v][b]))
        return;
    copyBand (variants[v], picture, band);
    shownVariant[b] = variant;
    shownVersion[b] = versions[v][b];
}

void CircularSequencerLayers::copyBand (const juce::Image& from, juce::Image& to, int band) const
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
    // Copying raw bytes needs images of equal size and pixel format, which holds because they are
    // the background or copies of it. x1 is exclusive.
    for (const auto& span : spans[(size_t) band])
        std::memcpy (target.getPixelPointer (span.x0, span.y), source.getPixelPointer (span.x0, span.y),
                     (size_t) ((span.x1 - span.x0) * source.pixelStride));
}
