/*
 * Renders one portal per function from soft noise, rings and lines, using only values held in c.f
 * and the pixel. Where a NoisePlane is used it is built once before shadePortal runs, with its own
 * seed base, and the lambda just samples it through veil.at. The samples and shapes are weighted
 * into B, which drives the main tint and the level, while f.P adds a steady tint towards f.p3.
 * Gramophone, monitor and tiny speaker take no wave offset or NoisePlane, so they depend on the
 * frame and pixel values alone.
 */
#include "views/LabPortalShading.h"

// Portals of the speaker voicings, Tilt, Spectral Filter and Noise: cones, grilles, tilts and scan lines.

namespace tolvane::portal
{
void portalPhoneSpeaker (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (81.0f + f.s, 4, [&f] (float x) { return 4.2f * x + 0.09f * f.t(); },
                           [&f] (float y) { return 4.2f * y - 0.05f * f.t(); });
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        // The noise shifts the ring position itself, from 0.28 where p.n2 is 0 to 0.40 where it is
        // 1, so the rim looks uneven instead of perfectly round.
        const float f1 = G (p.r, 0.12f * p.n2 + 0.28f, 62.0f);
        const float f2 = veil.at (p);
        const float B = sat (0.82f * f1 + 0.18f * f2);
        return PortalShade { f.ground().to (f.p0, 0.78f * B).to (f.p3, 0.26f * f1 + 0.14f * f.P), p.e * (0.46f * B + 0.18f) };
    });
}

void portalLaptopSpeakers (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (83.0f + f.s, 4, [&f] (float x) { return 5.0f * x + 0.16f * f.t(); },
                           [&f] (float y) { return 5.8f * y - 0.1f * f.t(); });
    const float scroll = f.wave (2.4);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Multiplied out this is 48 * p.y - 12 * p.x, so the lines change four times faster in p.y
        // and appear almost level with a gentle slope.
        const float f1 = W (6.0f * (8.0f * p.y - 2.0f * p.x) + scroll);
        const float f2 = veil.at (p);
        const float B = sat (0.52f * f2 + 0.34f * f1), K = f1 * f1 * f1;
        // The order of the inks is reversed compared with most portals: B tints towards f.p1
        // first, and the cubed line term then adds f.p0 only near the line peaks, as 0.5 becomes
        // 0.125.
        const auto ink = f.ground().to (f.p1, 0.72f * B).to (f.p0, 0.36f * K).to (f.p3, 0.16f * f.P + 0.12f * K);
        return PortalShade { ink, p.e * (0.44f * B + 0.16f) };
    });
}

void portalCassetteSpeaker (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (87.0f + f.s, 5, [&f] (float x) { return 3.0f * x + 0.05f * f.t(); },
                           [&f] (float y) { return 3.4f * y - 0.03f * f.t(); });
    const float wow = f.wave (1.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        // The second argument follows a sine of p.x, so the band wavers like a tape. It stays
        // within 0.14 of p.y = 0, and wow shifts the wave sideways.
        const float f2 = G (p.y, -0.14f * std::sin (2.4f * p.x + wow), 12.0f);
        const float B = sat (0.56f * f1 + 0.28f * f2);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.32f * f2).to (f.p3, 0.12f * f.P + 0.1f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalGramophone (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Dividing by pi maps the angle to 1 at p.theta = 0 and to 0 at either end of a half turn.
        // A quarter turn gives 0.5, which the power lowers to about 0.33.
        const float f1 = std::pow (sat (1.0f - std::abs (p.theta) / juce::MathConstants<float>::pi), 1.6f);
        const float f2 = G (p.r, 0.38f, 48.0f);
        const float B = sat (0.28f * f1 + 0.72f * f2);
        return PortalShade { f.ground().to (f.p0, 0.64f * B).to (f.p1, 0.28f * f2).to (f.p3, 0.14f * f.P),
                             p.e * (0.44f * B + 0.16f) };
    });
}

void portalMonitorCone (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // The ridge follows the line p.y = -0.15 * p.x, so it is tipped slightly: at p.x = 1 it
        // passes through p.y = -0.15.
        const float f1 = std::pow (sat (1.0f - std::abs (0.15f * p.x + p.y)), 2.1f);
        const float f2 = G (p.r, 0.34f, 92.0f);
        // The weights add up to 1.12, so B can pass 1 before sat where the ridge and the ring are
        // both near 1.
        const float B = sat (0.36f * f1 + 0.76f * f2);
        const auto ink = f.ground().to (f.p0, 0.6f * B).to (f.p1, 0.26f * f1).to (f.p3, 0.16f * f.P + 0.12f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalTinySpeaker (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = p.D (18.0f);
        // Noise at or below 0.58 adds nothing, and the power keeps the rest faint: p.n2 = 0.98
        // leaves 0.4, which becomes about 0.11.
        const float f2 = std::pow (sat (p.n2 - 0.58f), 2.4f);
        const float B = sat (0.64f * f1 + 0.36f * f2);
        return PortalShade { f.ground().to (f.p0, 0.54f * B).to (f.p3, 0.14f * f.P + 0.12f * f2), p.e * (0.4f * B + 0.16f) };
    });
}

void portalTilt (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (111.0f + f.s, 4, [&f] (float x) { return 3.4f * x + 0.1f * f.t(); },
                           [&f] (float y) { return 2.6f * y - 0.05f * f.t(); });
    const float slide = f.wave (0.8);
    // Maps f.b from 0..1 to -1..1, so 0.5 is the neutral middle. It doesn't depend on the pixel,
    // which is why it is worked out outside the lambda.
    const float f1 = 2.0f * f.b - 1.0f;
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f2 = W (5.0f * (p.x - p.y) + slide);
        // Splits the portal between f.p0 and f.p1. In the middle setting it is 0.5 everywhere;
        // with f.b at 1, p.x = 0.5 and p.y = 0 give 0.85, which adds about 0.03 to the f.p0 weight
        // and 0.31 to the f.p1 weight. With f.b at 0 the slope reverses.
        const float f3 = sat ((0.7f * p.x - 0.2f * p.y) * f1 + 0.5f);
        const float f4 = veil.at (p);
        const float B = sat (0.26f * (1.0f - p.r) + 0.52f * f4 + 0.2f * f2);
        const auto ink = f.ground().to (f.p0, sat (0.52f * B + 0.18f * (1.0f - f3))).to (f.p1, sat (0.44f * B + 0.36f * f3))
                             .to (f.p3, 0.14f * f.P + 0.1f * std::abs (f1));
        return PortalShade { ink, p.e * (0.42f * B + 0.18f) };
    });
}

void portalSpectralFilter (PortalCanvas& c)
{
    const auto& f = c.f;
    const float scan = f.wave (1.4 * f.b + 1.2), spin = f.wave (0.8);
    shadePortal<true, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W (-scan + p.y * (12.0f * f.b + 18.0f) + 4.0f * p.n1);
        const float f2 = G (p.r, 0.34f * f.a + 0.24f, 42.0f);
        const float f3 = std::pow (C (p.theta * (5.0f * f.a + 4.0f) + spin), 3.2f);
        // B weights the p.r term most, at 0.52, and its weights add up to 1.08. K takes the spokes
        // plus flat shares of f.A and f.P, so it can be above 0 even between spokes.
        const float B = sat (0.18f * p.n2 + 0.38f * f1 + 0.52f * f2), K = sat (0.2f * f.A + 0.54f * f3 + 0.16f * f.P);
        const auto ink = f.ground().to (f.p0, 0.66f * B).to (f.p1, 0.42f * K + 0.12f * f.M).to (f.p3, 0.18f * f.P + 0.12f * f2);
        return PortalShade { ink, p.e * (0.14f * K + 0.52f * B + 0.2f) };
    });
}

void portalNoise (PortalCanvas& c)
{
    const auto& f = c.f;
    const NoisePlane veil (127.0f + f.s, 4, [&f] (float x) { return 7.0f * x + 0.22f * f.t(); },
                           [&f] (float y) { return 7.8f * y - 0.15f * f.t(); });
    const float roll = f.wave (2.0 * f.b + 1.2);
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        const float f1 = veil.at (p);
        const float f2 = W (5.0f * p.n2 + 26.0f * p.y + roll);
        // f3 stays at zero until 0.8 * f1 + 0.4 * f2 exceeds 0.46. With both at 0.5 only 0.14 is
        // left, which the power turns into about 0.03; with both at 1 it reaches about 0.58. Noise
        // thus breaks the scan lines into grains.
        const float f3 = std::pow (sat (0.8f * f1 + 0.4f * f2 - 0.46f), 1.8f);
        // f1 counts directly and again through f3, so a faint veil remains where the thresholded
        // grains drop out.
        const float B = sat (0.42f * f1 + 0.58f * f3);
        const auto ink = f.ground().to (f.p0, 0.44f * B).to (f.p1, 0.34f * f3).to (f.p3, 0.12f * f.P + 0.1f * f3);
        return PortalShade { ink, p.e * (0.34f * B + 0.14f) };
    });
}
} // namespace tolvane::portal
