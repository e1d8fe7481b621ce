/*
 * Snaps a picture's anchor to quarter pixels, looks up an image for that placement and blits it on
 * whole physical pixels. On a miss the caller's render function paints the image first. The
 * finished image stays in the map until the map fills up and is emptied.
 */
#include "views/SpriteCache.h"

#include <cmath>

void SpriteCache::draw (juce::Graphics& g, const juce::String& key, juce::Point<float> anchor, juce::Rectangle<float> extent,
                        const Render& render)
{
    const float scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float quartersX = std::round (anchor.x * scale * 4.0f), quartersY = std::round (anchor.y * scale * 4.0f);
    if (! std::isfinite (quartersX) || ! std::isfinite (quartersY) || std::abs (quartersX) > 1.0e7f || std::abs (quartersY) > 1.0e7f)
        return;

    // The anchor's whole physical pixel and the quarter within it; the image reaches one pixel past extent.
    const int pixelX = (int) std::floor (quartersX / 4.0f), pixelY = (int) std::floor (quartersY / 4.0f);
    // At scale 2, x = 10.3 gives 82 quarters: pixel 20 and subX 0.5. Flooring keeps the remainder
    // within 0 to 0.75 for negative anchors too.
    const float subX = (quartersX - 4.0f * (float) pixelX) / 4.0f, subY = (quartersY - 4.0f * (float) pixelY) / 4.0f;
    const auto reach = (extent * scale).getSmallestIntegerContainer().expanded (1);
    if (reach.isEmpty() || reach.getWidth() > 4096 || reach.getHeight() > 4096)
        return;

    const auto fullKey = key + "|" + juce::String (scale, 3) + "|" + juce::String (subX, 2) + "," + juce::String (subY, 2)
                         + "|" + reach.toString();
    auto found = images.find (fullKey);
    if (found == images.end())
    {
        if (images.size() >= 160) // a bounded cache: pictures that change (a fading flash) soon drop out
            images.clear();
        juce::Image image (juce::Image::ARGB, reach.getWidth(), reach.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics painter (image);
            painter.addTransform (juce::AffineTransform::scale (scale));
            // Shifts the anchor so that reach's top left lands on image pixel 0, then divides by
            // scale because the painter multiplies by it.
            render (painter, { ((float) -reach.getX() + subX) / scale, ((float) -reach.getY() + subY) / scale });
        }
        found = images.emplace (fullKey, std::move (image)).first;
    }

    g.setOpacity (1.0f);
    g.drawImageTransformed (found->second, juce::AffineTransform::translation ((float) (pixelX + reach.getX()),
                                                                               (float) (pixelY + reach.getY()))
                                               .scaled (1.0f / scale));
}
