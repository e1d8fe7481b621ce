/*
 * Computes the colour and alpha of each pixel for Off and the effects at positions 1 to 9 of the
 * recipe table. A recipe first prepares what holds for the whole image, its own noise field and
 * its wrapped wave phases, and then hands shadePortal a formula that runs per pixel. The formula
 * blends from the deep palette colour through the others, where later steps cover earlier ones,
 * and scales alpha by the rim falloff. The two template flags must match the use of n1 and n2,
 * which otherwise read 0.
 */
#include "views/LabPortalShading.h"

// Portals of Off and the first nine effects: veils, rings, stripes and spokes.

namespace tolvane::portal
{
// Reads no knob or meter itself, and also stands in for a type outside the recipe table. Alpha
// stays between 0.12 and 0.30 of the rim falloff before the canvas scaling.
void portalOff (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (71.0f + f.s, 4, [&f] (float x) { return 2.0f * x + 0.04f * f.t(); },
                           [&f] (float y) { return 2.0f * y - 0.02f * f.t(); });
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        return PortalShade { f.ground().to (f.p1, 0.24f * f1), p.e * (0.18f * f1 + 0.12f) };
    });
}

void portalTapeHeat (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (7.0f + f.s, 4, [&f] (float x) { return 2.1f * x + 0.08f * f.t(); },
                           [&f] (float y) { return 1.6f * y - 0.05f * f.t(); });
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = sat (0.25f * f.P + 0.9f * p.n1 + 0.3f * (1.0f - p.r));
        // Zero until n2 exceeds 0.5 - 0.1 a. The clamp must come before the power, since a
        // negative base with exponent 1.8 gives NaN; f2 feeds only the colour, so the alpha check
        // in shadePortal would not catch it.
        const float f2 = std::pow (sat (0.1f * f.a + p.n2 - 0.5f), 1.8f);
        const float f3 = veil.at (p);
        const auto ink = f.ground().to (f.p2, 0.55f * f3).to (f.p0, 0.75f * f1).to (f.p1, 0.65f * f2 + 0.14f * f.P)
                             .to (f.p3, 0.22f * f2 + 0.24f * f.P);
        return PortalShade { ink, p.e * (0.54f * f1 + 0.38f) };
    });
}

void portalMotionChorus (PortalCanvas& c)
{
    const auto& f = c.f;
    const float drift = f.wave (18.0 * (0.9 + f.b));
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        // T peaks wherever its argument is a multiple of pi, so the slanted ridges lie pi / 30.6,
        // about 0.10, apart along y, and n1 bends them by up to 4 rad. The power below thins them:
        // 0.5 becomes 0.16.
        const float f1 = T (drift + 18.0f * (0.9f * p.x + 1.7f * p.y) + 4.0f * p.n1);
        const float f2 = sat (0.7f * p.n2 + 0.22f * (1.0f - p.r));
        const float K = std::pow (sat (f1), 2.6f);
        const auto ink = f.ground().to (f.p0, 0.8f * f2).to (f.p1, 0.75f * K).to (f.p3, 0.26f * f.P + 0.18f * K);
        return PortalShade { ink, p.e * (0.16f * K + 0.52f * f2 + 0.28f) };
    });
}

void portalPhaseSweep (PortalCanvas& c)
{
    const auto& f = c.f;
    const float sweep = f.wave (1.8 * f.b + 1.6);
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        // Subtracting the sweep from a phase that grows toward the centre makes the rings travel
        // inward; they lie pi / 19, about 0.17, apart. f2 adds a fixed ring at radius 0.46.
        const float f1 = std::abs (std::sin (3.2f * p.n1 + 19.0f * (1.0f - p.r) - sweep));
        const float f2 = G (p.r, 0.46f, 52.0f) * (0.5f * p.n2 + 0.5f);
        const float B = sat (0.35f * f1 + f2);
        const auto ink = f.ground().to (f.p0, 0.76f * B).to (f.p1, 0.44f * f1).to (f.p3, 0.18f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.58f * B + 0.24f) };
    });
}

void portalFlangeLift (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (29.0f + f.s, 4, [&f] (float x) { return 2.3f * x + 0.12f * f.t(); },
                           [&f] (float y) { return 3.2f * y - 0.08f * f.t(); });
    const float lift = f.wave (5.2), bend = f.wave (1.8);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W (lift + 15.0f * p.y + std::sin (5.0f * p.x + bend) * (2.0f * f.b + 3.0f));
        // Folds the wave so that f2 is 1 where f1 crosses 0.5 and 0 at its crests and troughs,
        // which gives two thin lines per period; f1 = 0.75 yields 0.5 to the power 2.3, about
        // 0.20.
        const float f2 = std::pow (sat (1.0f - 2.0f * std::abs (f1 - 0.5f)), 2.3f);
        const float f3 = veil.at (p);
        const auto ink = f.ground().to (f.p2, 0.55f * f3).to (f.p1, 0.75f * f2).to (f.p3, 0.16f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.18f * f2 + 0.42f * f3 + 0.24f) };
    });
}

void portalHazeDelay (PortalCanvas& c)
{
    const auto& f = c.f;
    // Each noise coordinate depends on both x and y, so this field needs the mapped constructor
    // rather than the separable one.
    const NoisePlane veil (53.0f + f.s, 4, [&f] (float x, float y)
                           { return NoisePoint { 4.8f * (x + y) + f.t() * (1.4f * f.M + 0.6f), 6.0f * (y - x) - 0.18f * f.t() }; });
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        const float slant = p.x + 0.35f * p.y;
        const float f2 = G (slant, 0.08f + 0.42f * f.M, 16.0f);
        // Movement drives the two bands apart: their centres are 0.30 from each other at M = 0 and
        // 1.08 at M = 1. Where they overlap the sum can pass 1, hence the clamp in K.
        const float f3 = f2 + 0.7f * G (slant, -0.22f - 0.36f * f.M, 12.0f);
        const float B = sat (0.7f * f1 + 0.35f * f3), K = sat (f3);
        const auto ink = f.ground().to (f.p0, 0.6f * B).to (f.p1, 0.62f * K).to (f.p3, 0.26f * f.M + 0.14f * f.P);
        return PortalShade { ink, p.e * (0.14f * K + 0.48f * B + 0.22f) };
    });
}

void portalBloomVerb (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (61.0f + f.s, 5, [&f] (float x) { return 2.7f * x + 0.06f * f.t(); },
                           [&f] (float y) { return 2.7f * y - 0.04f * f.t(); });
    const float swell = f.wave (2.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        // Knob c widens the glow by lowering the exponent from 6 to 4.6: at radius 0.5 it rises
        // from 0.22 to 0.32. The rings of f3 are multiplied by it and so fade toward the rim.
        const float f2 = p.D (6.0f - 1.4f * f.c);
        const float f3 = W (-6.0f * f.M + 14.0f * (1.0f - p.r) - swell);
        const float B = sat (0.7f * f1 + 0.65f * f2), K = f3 * f2;
        const auto ink = f.ground().to (f.p1, 0.48f * f1).to (f.p0, 0.52f * f2 + 0.2f * f.E).to (f.p3, 0.48f * K + 0.22f * f.P);
        return PortalShade { ink, p.e * (0.18f * K + 0.52f * B + 0.2f) };
    });
}

void portalWidthDrive (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (77.0f + f.s, 3, [&f] (float x) { return 6.5f * x + 0.14f * f.t(); },
                           [&f] (float y) { return 3.5f * y - 0.11f * f.t(); });
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = std::pow (sat (std::abs (p.x) * (1.15f - 0.45f * p.r)), 0.78f);
        const float f2 = veil.at (p);
        // Without the clamp the square would turn positive again beyond |y| = 0.625 and light the
        // top and bottom, with 0.36 at y = 1.
        const float B = sat (0.72f * f1 + 0.24f * f2), K = std::pow (sat (1.0f - 1.6f * std::abs (p.y)), 2.0f);
        const auto ink = f.ground().to (p.x < 0.0f ? f.p0 : f.p1, 0.72f * B).to (f.p2, 0.28f * f2)
                             .to (f.p3, 0.22f * f.P + 0.14f * K);
        return PortalShade { ink, p.e * (0.5f * B + 0.24f) };
    });
}

void portalPulseGate (PortalCanvas& c)
{
    const auto& f = c.f;
    const float pulse = f.wave (5.0 * f.b + 6.0), spin = f.wave (1.2);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // With the radius subtracted from the pulse, the rings run outward, 2 pi / 20 or about
        // 0.31 apart.
        const float f1 = std::pow (W (pulse - 20.0f * p.r), 2.8f);
        // Six spokes. The factor on theta must stay whole, or a seam appears where the angle
        // wraps.
        const float f2 = std::pow (C (6.0f * p.theta + spin), 5.0f);
        const float K = f2 * (0.8f * f.A + 0.4f);
        const auto ink = f.ground().to (f.p2, 0.44f * f1).to (f.p0, 0.78f * f1).to (f.p3, 0.44f * K + 0.18f * f.P);
        return PortalShade { ink, p.e * (0.14f * K + 0.56f * f1 + 0.18f) };
    });
}

void portalOrbitFilter (PortalCanvas& c)
{
    const auto& f = c.f;
    const float wobble = f.wave (1.1 + f.b), swirl = f.wave (1.6 * f.b + 1.6);
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        // The ring's radius swings between 0.40 and 0.48 in three lobes around the disc.
        const float f1 = 0.04f * std::sin (wobble + 3.0f * p.theta) + 0.44f;
        const float f2 = G (p.r, f1, 84.0f) * (0.58f * p.n2 + 0.42f);
        const float f3 = W (3.6f * p.n1 + 5.0f * p.theta + swirl);
        const float f4 = p.D (18.0f);
        const float B = sat (0.16f * f3 + f2), K = sat (0.12f * f.M + 0.18f * f4 + 0.82f * f2);
        // Black has to come last, so that no palette colour lightens the centre again. It reaches
        // 92 % at radius 0 and about 18 % at 0.3, while f4 also raises alpha there, so the middle
        // is dark rather than clear.
        const auto ink = f.ground().to (f.p0, 0.74f * f2).to (f.p1, 0.36f * f3).to (f.p3, 0.22f * f2 + 0.2f * f.P)
                             .to (juce::Colours::black, sat (0.92f * f4));
        return PortalShade { ink, p.e * (0.12f * K + 0.52f * B + 0.18f) };
    });
}
} // namespace tolvane::portal
