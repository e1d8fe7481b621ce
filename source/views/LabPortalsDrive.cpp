/*
 * Draws one portal per function by handing shadePortal a lambda that turns a pixel into a
 * PortalShade, an ink plus a level scaled by p.e. Values that don't depend on the pixel, such as
 * f.wave results, cell seeds and the NoisePlane, are worked out first and captured by reference,
 * so the lambda must not be kept after its function returns. Inside, a few pattern terms are mixed
 * into B, and sometimes K, which weight the chain of to calls that starts at f.ground(). The first
 * template flag is true exactly where a lambda reads p.n1 and the second where it reads p.n2, so
 * keep flags and reads in step.
 */
#include "views/LabPortalShading.h"

// Portals of the dynamics, drive, crush, pitch and grain effects: pressed bands, clipped stripes and cells.

namespace tolvane::portal
{
void portalThumpForge (PortalCanvas& c)
{
    const auto& f = c.f;
    const float spin = f.wave (2.8);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // The second argument moves with both f.a and f.A: it is 0.18 when both are 0 and 0.48
        // when both are 1.
        const float f1 = G (p.r, 0.12f * f.a + 0.18f * f.A + 0.18f, 70.0f);
        const float f2 = std::pow (C (8.0f * p.theta - spin), 4.5f);
        const float B = sat (0.82f * f1 + 0.24f * (1.0f - p.r)), K = f2 * (0.74f * f.A + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.7f * B).to (f.p1, 0.42f * K).to (f.p3, 0.18f * f.P + 0.18f * f1);
        // The constant 0.2 is a floor: where B and K are both 0 the level is still 0.2 * p.e, so
        // the portal dims there but doesn't vanish.
        return PortalShade { ink, p.e * (0.12f * K + 0.52f * B + 0.2f) };
    });
}

void portalGlueLatch (PortalCanvas& c)
{
    const auto& f = c.f;
    const float scroll = f.wave (0.8 + f.b);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Squaring band and negating it in the exponential gives a bell across p.y that peaks at 1
        // on p.y = 0. With f.a at 0 the factor is 3.2, so p.y = 0.3125 gives band = 1 and f1 of
        // about 0.37; f.a at 1 raises the factor to 6.0 and narrows the bell.
        const float band = p.y * (2.8f * f.a + 3.2f);
        const float f1 = std::exp (-band * band);
        // Falls off linearly from p.x = 0 and reaches zero at |p.x| of about 0.91 when f.b is 0,
        // or 0.625 when it is 1. Beyond that the difference is negative, and std::pow with the
        // fractional exponent 1.8 would give NaN, so sat has to come first.
        const float f2 = std::pow (sat (1.0f - std::abs (p.x) * (0.5f * f.b + 1.1f)), 1.8f);
        const float f3 = W (18.0f * p.y + scroll);
        const float B = sat (0.14f * f3 + 0.46f * f1 + 0.46f * f2);
        const auto ink = f.ground().to (f.p0, 0.62f * B).to (f.p1, 0.46f * f2).to (f.p3, 0.16f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.46f * B + 0.18f) };
    });
}

void portalSmackPress (PortalCanvas& c)
{
    const auto& f = c.f;
    const float hit = f.wave (3.0 * f.b + 4.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // A ridge along p.y = 0 that ends at |p.y| = 1/3 when f.a is 0 and at about 0.23 when it
        // is 1. Cubing sharpens it: p.y = 0.1 with f.a at 0 gives 0.7 before the power and 0.343
        // after.
        const float f1 = std::pow (sat (1.0f - std::abs (p.y) * (1.4f * f.a + 3.0f)), 3.0f);
        const float f2 = std::pow (W (hit - 18.0f * p.r), 3.4f);
        const float B = sat (0.64f * f1 + 0.28f * f2);
        const auto ink = f.ground().to (f.p0, 0.7f * B).to (f.p1, 0.28f * f1).to (f.p3, 0.2f * f.P + 0.2f * f2);
        return PortalShade { ink, p.e * (0.1f * f2 + 0.5f * B + 0.18f) };
    });
}

void portalValveStarve (PortalCanvas& c)
{
    const auto& f = c.f;
    // The two maps add f.t() with opposite signs, so the sampling point moves up in one coordinate
    // and down in the other. The seed base 131 is not shared with another NoisePlane here, which
    // keeps the veils from starting on the same seed.
    const NoisePlane veil (131.0f + f.s, 4, [&f] (float x) { return 2.8f * x + 0.1f * f.t(); },
                           [&f] (float y) { return 4.2f * y - 0.22f * f.t(); });
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        const float f2 = G (p.r, 0.26f, 34.0f);
        const float B = sat (0.58f * f1 + 0.4f * f2);
        // The raw noise tints towards f.p2 before the mix B tints towards f.p0. This is the one
        // portal here that uses f.p2, and swapping the steps could change the blend.
        const auto ink = f.ground().to (f.p2, 0.4f * f1).to (f.p0, 0.64f * B).to (f.p3, 0.16f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.48f * B + 0.18f) };
    });
}

void portalDiodeRaze (PortalCanvas& c)
{
    const auto& f = c.f;
    const float buzz = f.wave (2.0 * f.b + 3.4);
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W (18.0f * (1.4f * p.x + 2.0f * p.y) + buzz);
        // Only the part of p.n2 above a threshold survives, and f.a lowers that threshold from
        // 0.46 to 0.34. With f.a at 0, p.n2 = 0.66 leaves 0.2, which the power cuts to about 0.03.
        const float f2 = std::pow (sat (0.12f * f.a + p.n2 - 0.46f), 2.2f);
        const float B = sat (0.48f * f1 + 0.52f * f2);
        const auto ink = f.ground().to (f.p0, 0.6f * B).to (f.p1, 0.3f * f1).to (f.p3, 0.18f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.46f * B + 0.16f) };
    });
}

void portalFoldSear (PortalCanvas& c)
{
    const auto& f = c.f;
    const float fold = f.wave (1.8 + f.b);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Taking the absolute value of p.x mirrors the stripes about p.x = 0, while the 3.0 * p.y
        // term slants each half, so they meet in a fold.
        const float f1 = T (fold + std::abs (p.x) * (10.0f * f.a + 8.0f) + 3.0f * p.y);
        const float f2 = p.D (9.0f - 2.0f * f.a);
        const float B = sat (0.44f * f1 + 0.46f * f2);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.36f * f1).to (f.p3, 0.16f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.46f * B + 0.18f) };
    });
}

void portalBitRift (PortalCanvas& c)
{
    const auto& f = c.f;
    // The cell count runs from 5 to 11 as f.b goes from 0 to 1, and the argument of cellSeed from
    // 2 to 6, so turning f.b changes both the grid and its seed.
    const float cells = 6.0f * f.b + 5.0f, seed = f.cellSeed (4.0f * f.b + 2.0f), scan = f.wave (8.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f3 = cellHash (p, cells, cells, seed);
        const float f4 = W (32.0f * p.y - scan);
        // K is the cube of the scan term, so it keeps only the brightest lines: 0.5 becomes 0.125.
        // B uses the same term uncubed at a low weight, leaving the cells dominant.
        const float B = sat (0.72f * f3 + 0.16f * f4), K = std::pow (sat (f4), 3.0f);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.34f * K).to (f.p3, 0.14f * f.P + 0.1f * f3);
        return PortalShade { ink, p.e * (0.4f * B + 0.14f) };
    });
}

void portalPitchVeil (PortalCanvas& c)
{
    const auto& f = c.f;
    const float slide = f.wave (0.8 + f.b);
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        // Adding 3.0 * p.n1 inside the argument bends the stripes. At f.b = 0 a change of 1 in
        // p.n1 displaces them as much as 0.3 in p.x; at f.b = 1 the stripes are denser and the
        // same change is worth only 0.125.
        const float f1 = W (3.0f * p.n1 + p.x * (14.0f * f.b + 10.0f) + slide);
        const float f2 = G (p.r, 0.18f * f.a + 0.24f, 46.0f);
        const float B = sat (0.2f * (1.0f - p.r) + 0.34f * f1 + 0.48f * f2);
        const float K = std::pow (sat (0.1f * f.b + p.n2 - 0.3f), 2.0f);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.28f * f1 + 0.18f * K).to (f.p3, 0.16f * f.P + 0.14f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalCombShrine (PortalCanvas& c)
{
    const auto& f = c.f;
    const float ring = f.wave (1.4 * f.b + 1.4);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // f.a tightens both patterns at once: the factor on p.r goes from 26 to 50 here, and the
        // one on p.theta from 6 to 10 in the next term.
        const float f1 = W (p.r * (24.0f * f.a + 26.0f) - ring);
        const float f2 = std::pow (C (p.theta * (4.0f * f.a + 6.0f)), 3.2f);
        const float B = sat (0.18f * (1.0f - p.r) + 0.42f * f1 + 0.34f * f2);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.3f * f1 + 0.18f * f2).to (f.p3, 0.16f * f.P + 0.14f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.18f) };
    });
}

void portalGrainSpill (PortalCanvas& c)
{
    const auto& f = c.f;
    const float cells = 9.0f * f.a + 4.0f, seed = f.cellSeed (5.0f * f.b + 3.0f), smear = f.wave (2.0 * f.b + 1.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f3 = cellHash (p, cells, cells, seed);
        const float f4 = W (10.0f * (p.x - p.y) + smear);
        // K squares the cell value, so mid cells fall back faster than bright ones: 0.5 gives 0.25
        // while 0.9 gives 0.81. It feeds the later tints, and B keeps the plain value.
        const float B = sat (0.16f * (1.0f - p.r) + 0.58f * f3 + 0.22f * f4), K = f3 * f3;
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.28f * K + 0.18f * f4).to (f.p3, 0.14f * f.P + 0.14f * K);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalShiftBurn (PortalCanvas& c)
{
    const auto& f = c.f;
    const float burn = f.wave (2.4 * f.b + 2.6);
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W ((1.4f * p.x + 1.8f * p.y) * (10.0f * f.a + 14.0f) + burn);
        // Works as a threshold on p.n2 that f.b lowers from 0.34 to 0.18, so a higher f.b lets
        // more of the noise through.
        const float f2 = std::pow (sat (0.16f * f.b + p.n2 - 0.34f), 2.0f);
        const float B = sat (0.16f * (1.0f - p.r) + 0.42f * f1 + 0.42f * f2);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.24f * f1 + 0.18f * f2).to (f.p3, 0.16f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.16f) };
    });
}
} // namespace tolvane::portal
