/*
 * Shades one portal per function, each by reading its settings from c.f, fixing its wave offsets,
 * grid sizes or noise plane once, and then passing shadePortal a lambda for the pixels. The
 * lambdas blend a broad shape with a moving or grainy pattern into B. K usually takes one of those
 * terms and scales it by a gain made from f.A, f.P or f.M, so those inputs strengthen the accent
 * tint without changing the shape. Template flags follow the reads of p.n1 and p.n2, and the
 * locals captured by reference must outlive the shading call.
 */
#include "views/LabPortalShading.h"

// Portals of the envelope, layering, modulation and room effects: pumps, chords, spins and bounces.

namespace tolvane::portal
{
void portalPumpFiction (PortalCanvas& c)
{
    const auto& f = c.f;
    const float pump = f.wave (1.4 * f.b + 2.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // The offset comes first and p.r is subtracted, so when pump grows, a point of equal
        // argument moves to a larger p.r and the rings travel outwards.
        const float f1 = W (pump - 12.0f * p.r);
        // The base reaches zero at p.r of about 1.04 when f.a is 0 and about 0.85 when it is 1, so
        // f.a shrinks the glow. Past that point sat must stop the negative base, as std::pow would
        // return NaN for it.
        const float f2 = std::pow (sat (1.0f - p.r * (0.22f * f.a + 0.96f)), 2.4f);
        const float B = sat (0.28f * f1 + 0.44f * f2), K = f1 * (0.34f * f.A + 0.3f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.2f * K + 0.16f * f2).to (f.p3, 0.12f * f.P + 0.12f * f1);
        return PortalShade { ink, p.e * (0.4f * B + 0.16f) };
    });
}

void portalAttackCast (PortalCanvas& c)
{
    const auto& f = c.f;
    const float cast = f.wave (3.0 * f.b + 3.8);
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        // Adding 0.4 * p.y to p.x slants the stripes, and f.a raises their density factor from 20
        // to 30. The power 3.4 thins them: a value of 0.5 drops to about 0.09.
        const float f1 = std::pow (W ((0.4f * p.y + p.x) * (10.0f * f.a + 20.0f) - cast), 3.4f);
        const float f2 = G (p.r, 0.08f * f.A + 0.18f, 74.0f);
        // K is f2 times a gain from 0.4 to 0.74 as f.P goes from 0 to 1, so it stays zero wherever
        // f2 is zero.
        const float B = sat (0.1f * p.n2 + 0.34f * f1 + 0.42f * f2), K = f2 * (0.34f * f.P + 0.4f);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.22f * f1 + 0.2f * K).to (f.p3, 0.18f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalChordAsh (PortalCanvas& c)
{
    const auto& f = c.f;
    const float turn = f.wave (1.2 * f.b + 1.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Three terms at fixed positions 0.22, 0.44 and 0.68 stand for the chord; neither f.a nor
        // f.b moves them. The third argument drops from 84 to 52 as the position grows, and the
        // middle one gets the largest weight in B, 0.26 against 0.22.
        const float f1 = G (p.r, 0.22f, 84.0f), f2 = G (p.r, 0.44f, 66.0f), f3 = G (p.r, 0.68f, 52.0f);
        const float f4 = W (p.theta * (2.0f * f.a + 3.0f) - turn);
        // Only f4 carries the wave offset, so it is the moving part. K adds f.M to it, which lifts
        // the accent evenly over the whole portal, even where f4 is 0.
        const float B = sat (0.18f * f4 + 0.22f * f3 + 0.22f * f1 + 0.26f * f2), K = sat (0.42f * f4 + 0.18f * f.M);
        const auto ink = f.ground().to (f.p0, 0.52f * B).to (f.p1, 0.18f * f2 + 0.22f * K)
                             .to (f.p3, 0.1f * f4 + 0.14f * f.P + 0.12f * f3);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalPitchDrop (PortalCanvas& c)
{
    const auto& f = c.f;
    const float fall = f.wave (1.6 * f.b + 2.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = G (p.r, 0.14f * f.a + 0.22f, 82.0f);
        // The pattern varies 4.5 times faster in p.y than in p.x, so the stripes lie nearly flat
        // with a slight slope. Subtracting fall moves them towards larger 1.8 * p.y - 0.4 * p.x as
        // it grows.
        const float f2 = W ((1.8f * p.y - 0.4f * p.x) * (8.0f * f.b + 10.0f) - fall);
        const float B = sat (0.16f * (1.0f - p.r) + 0.5f * f1 + 0.22f * f2), K = f1 * (0.4f * f.A + 0.32f);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.22f * f2 + 0.2f * K).to (f.p3, 0.16f * f.P + 0.16f * f1);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalRotarySpin (PortalCanvas& c)
{
    const auto& f = c.f;
    const float spin = f.wave (2.6 * f.a + 1.8);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // Because p.theta and p.r share one argument, a line of equal value must turn as p.r
        // changes, which draws spiral arms. With f.a at 0, a step of 0.1 in p.r adds 1.8 and is
        // balanced by a turn of -0.45. f.a raises the angular factor as well as the argument of
        // f.wave.
        const float f1 = W (-spin + p.theta * (4.0f * f.a + 4.0f) + 18.0f * p.r);
        const float f2 = G (p.r, 0.1f * f.b + 0.48f, 40.0f);
        const float B = sat (0.18f * p.n1 + 0.3f * f1 + 0.4f * f2), K = f2 * (0.32f * f.P + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.22f * f1 + 0.18f * K).to (f.p3, 0.14f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalAirBoost (PortalCanvas& c)
{
    const auto& f = c.f;
    // Scaling p.y by 4.8 and p.x by only 2.0 stretches the noise sideways by a factor of 2.4,
    // giving streaks instead of round patches.
    const NoisePlane veil (161.0f + f.s, 4, [&f] (float x) { return 2.0f * x + 0.08f * f.t(); },
                           [&f] (float y) { return 4.8f * y - 0.18f * f.t(); });
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = std::pow (sat (1.0f - p.r * (0.18f * f.a + 0.9f)), 2.2f);
        const float f2 = veil.at (p);
        // f.P is added inside B, so it brightens the whole portal by up to 0.08 at f.P = 1, apart
        // from its own tint towards f.p3.
        const float B = sat (0.08f * f.P + 0.46f * f1 + 0.22f * f2), K = f2 * (0.26f * f.M + 0.24f);
        const auto ink = f.ground().to (f.p0, 0.52f * B).to (f.p1, 0.18f * K + 0.14f * f1).to (f.p3, 0.14f * f.P + 0.12f * f2);
        return PortalShade { ink, p.e * (0.4f * B + 0.18f) };
    });
}

void portalTransientSoft (PortalCanvas& c)
{
    const auto& f = c.f;
    const float ease = f.wave (1.2);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // f.a shapes only this term, lowering the argument from 9 to 7, while f.b affects only the
        // ripple below. The wave offset uses a fixed 1.2, so neither control changes it.
        const float f1 = p.D (9.0f - 2.0f * f.a);
        const float f2 = C (p.r * (8.0f * f.b + 14.0f) - ease);
        const float B = sat (0.48f * f1 + 0.18f * f2), K = f1 * (0.22f * f.A + 0.26f);
        const auto ink = f.ground().to (f.p0, 0.5f * B).to (f.p1, 0.16f * K + 0.14f * f2).to (f.p3, 0.12f * f.P + 0.14f * f1);
        return PortalShade { ink, p.e * (0.38f * B + 0.18f) };
    });
}

void portalStepSweep (PortalCanvas& c)
{
    const auto& f = c.f;
    // f.a sets both grid sizes but by different amounts: 3 by 3 at 0 and 10 by 8 at 1. f.b changes
    // only the seed, so it can vary the cells without altering their size.
    const float columns = 7.0f * f.a + 3.0f, rows = 5.0f * f.a + 3.0f, seed = f.cellSeed (4.0f * f.b + 1.4f);
    const float sweep = f.wave (2.0 * f.b + 2.4);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f3 = cellHash (p, columns, rows, seed);
        const float f4 = T (p.y * (10.0f * f.b + 10.0f) - sweep);
        // f4 passes through sat before the power because the exponent 2.2 is fractional and a
        // negative base would yield NaN.
        const float B = sat (0.1f * (1.0f - p.r) + 0.48f * f3 + 0.22f * f4), K = std::pow (sat (f4), 2.2f);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.22f * K + 0.16f * f3).to (f.p3, 0.14f * f.P + 0.16f * K);
        return PortalShade { ink, p.e * (0.4f * B + 0.15f) };
    });
}

void portalWireRattle (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        // A thin line along p.y = 0 that ends at |p.y| = 1/6 when f.b is 0 and at 1/12 when it is
        // 1. No f.wave offset is used in this portal, so any movement has to come through the
        // pixel or frame values.
        const float f1 = std::pow (sat (1.0f - std::abs (p.y) * (6.0f * f.b + 6.0f)), 3.2f);
        const float f2 = std::pow (sat (0.16f * f.a + p.n2 - 0.34f), 2.1f);
        const float B = sat (0.1f * (1.0f - p.r) + 0.34f * f1 + 0.42f * f2), K = f2 * (0.26f * f.A + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.5f * B).to (f.p1, 0.18f * f1 + 0.22f * K).to (f.p3, 0.14f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.4f * B + 0.16f) };
    });
}

void portalFadeIn (PortalCanvas& c)
{
    const auto& f = c.f;
    const float swell = f.wave (1.2 * f.b + 0.6);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = std::pow (sat (1.0f - p.r * (0.16f * f.a + 0.92f)), 2.0f);
        const float f2 = W (7.0f * (p.x - p.y) - swell);
        // f.M enters twice: as a flat lift of up to 0.08 in B, and as a gain on f1 in K that grows
        // from 0.22 to 0.5.
        const float B = sat (0.08f * f.M + 0.44f * f1 + 0.18f * f2), K = f1 * (0.28f * f.M + 0.22f);
        const auto ink = f.ground().to (f.p0, 0.5f * B).to (f.p1, 0.16f * f2 + 0.18f * K).to (f.p3, 0.12f * f.P + 0.14f * f1);
        return PortalShade { ink, p.e * (0.38f * B + 0.18f) };
    });
}

void portalTopBite (PortalCanvas& c)
{
    const auto& f = c.f;
    const float bite = f.wave (2.0 * f.b + 2.8);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // The fifth power leaves narrow teeth around the angle: 0.8 falls to about 0.33 and 0.5 to
        // about 0.03. f.a raises the angular factor from 9 to 15.
        const float f1 = std::pow (C (p.theta * (6.0f * f.a + 9.0f) - bite), 5.0f);
        const float f2 = G (p.r, 0.08f * f.A + 0.18f, 86.0f);
        const float B = sat (0.12f * p.n1 + 0.22f * f1 + 0.46f * f2), K = f2 * (0.34f * f.P + 0.36f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.18f * f1 + 0.2f * K).to (f.p3, 0.18f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalSineLayer (PortalCanvas& c)
{
    const auto& f = c.f;
    const float hum = f.wave (1.2 * f.a + 1.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W (p.r * (14.0f * f.b + 18.0f) - hum);
        // f.a lowers this argument from 12 to 9, and it also raises the argument of f.wave, so one
        // control changes both the body and the ripple offset.
        const float f2 = p.D (12.0f - 3.0f * f.a);
        const float B = sat (0.28f * f1 + 0.42f * f2), K = f2 * (0.24f * f.A + 0.28f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.18f * f1 + 0.16f * K).to (f.p3, 0.12f * f.P + 0.14f * f2);
        return PortalShade { ink, p.e * (0.4f * B + 0.18f) };
    });
}

void portalRoomBounce (PortalCanvas& c)
{
    const auto& f = c.f;
    const float bounce = f.wave (1.4 * f.b + 1.2);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = G (p.r, 0.1f * f.a + 0.48f, 46.0f);
        // An upright beam on p.x = 0 whose edge lies at |p.x| of about 0.38 when f.b is 0 and
        // about 0.24 when it is 1.
        const float f2 = std::pow (sat (1.0f - std::abs (p.x) * (1.6f * f.b + 2.6f)), 2.8f);
        // The absolute value folds the negative half of the sine upwards, so the pattern repeats
        // every pi instead of every two pi and shows sharp creases at zero, like a bounce.
        const float f3 = std::abs (std::sin (8.0f * (p.x + p.y) - bounce));
        const float B = sat (0.18f * f3 + 0.38f * f1 + 0.24f * f2), K = f1 * (0.28f * f.M + 0.24f);
        const auto ink = f.ground().to (f.p0, 0.5f * B).to (f.p1, 0.16f * f2 + 0.18f * K).to (f.p3, 0.12f * f.P + 0.14f * f1);
        return PortalShade { ink, p.e * (0.4f * B + 0.18f) };
    });
}
} // namespace tolvane::portal
