/*
 * Produces ink and level for one portal per function, mostly from terms in p.r and p.theta with
 * stripes, cells or noise laid over them. Settings read from c.f place and scale those terms
 * before shadePortal is given the pixel lambda, and the lambda only combines them. Data runs one
 * way: pattern terms into B and K, these into the tint weights, and B, with K in some portals,
 * into the level that p.e scales. Nothing is kept between calls, so each portal can be changed
 * alone, but p.n1 and p.n2 must be matched by their template flags.
 */
#include "views/LabPortalShading.h"

// Portals of the space, pitch-motion and resonance effects: halos, springs, spirals and vaults.

namespace tolvane::portal
{
void portalBackwash (PortalCanvas& c)
{
    const auto& f = c.f;
    const float wash = f.wave (1.4 * f.b + 1.0);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // f.a and f.M both pull the second argument inwards from 0.58. With both at 1 it is 0.30,
        // so the halo tightens when either rises.
        const float f1 = G (p.r, 0.58f - 0.1f * f.a - 0.18f * f.M, 60.0f);
        const float f2 = W (9.0f * (0.8f * p.x - 1.4f * p.y) - wash);
        const float B = sat (0.12f * p.n1 + 0.56f * f1 + 0.24f * f2);
        // f.M is also added to the f.p1 weight without any pattern term, so it tints the portal
        // evenly by up to 0.18.
        const auto ink = f.ground().to (f.p0, 0.52f * B).to (f.p1, 0.24f * f2 + 0.18f * f.M).to (f.p3, 0.12f * f.P + 0.18f * f1);
        return PortalShade { ink, p.e * (0.46f * B + 0.18f) };
    });
}

void portalSubAnchor (PortalCanvas& c)
{
    const auto& f = c.f;
    const float swell = f.wave (1.2);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // f.a lowers this argument from 12 to 8 while raising the ripple factor below from 18 to
        // 30, so the body and the rings change together.
        const float f1 = p.D (12.0f - 4.0f * f.a);
        const float f2 = W (p.r * (12.0f * f.a + 18.0f) - swell);
        const float B = sat (0.64f * f1 + 0.2f * f2);
        const auto ink = f.ground().to (f.p0, 0.62f * B).to (f.p1, 0.28f * f2).to (f.p3, 0.14f * f.P + 0.14f * f1);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalCrosslash (PortalCanvas& c)
{
    const auto& f = c.f;
    // Two different arguments keep the diagonals from sharing one offset. They are used with
    // opposite signs below: a growing rise moves the first set towards smaller p.x + p.y, and a
    // growing fall moves the second towards larger p.x - p.y.
    const float rise = f.wave (2.0), fall = f.wave (2.6);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = T ((p.x + p.y) * (8.0f * f.b + 10.0f) + rise);
        const float f2 = T ((p.x - p.y) * (10.0f * f.a + 12.0f) - fall);
        // The product makes K stand out only where the two diagonals cross: it is 0 if either is
        // 0, 0.325 if both are 0.5, and about 1.05 if both are 0.9, which is why it goes through
        // sat.
        const float B = sat (0.18f * (1.0f - p.r) + 0.34f * f1 + 0.34f * f2), K = sat (1.3f * f1 * f2);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.2f * f1 + 0.22f * K).to (f.p3, 0.16f * f.P + 0.16f * K);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalEdgeSplit (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        // A bell across p.x with its peak of 1 at p.x = 0. It falls to about 0.37 where beam is 1,
        // which is p.x of about 0.17 with f.a at 0 and 0.1 with f.a at 1.
        const float beam = p.x * (4.0f * f.a + 6.0f);
        const float f1 = std::exp (-beam * beam);
        // f.b lowers the threshold on p.n2 from 0.42 to 0.28, so more specks appear as it rises.
        const float f2 = std::pow (sat (0.14f * f.b + p.n2 - 0.42f), 2.2f);
        const float B = sat (0.16f * (1.0f - p.r) + 0.52f * f1 + 0.24f * f2);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.22f * f1 + 0.18f * f2).to (f.p3, 0.16f * f.P + 0.14f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalSpringRiot (PortalCanvas& c)
{
    const auto& f = c.f;
    const float coil = f.wave (1.2 * f.a + 1.8);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // The factors on p.r and p.theta are separate controls: f.a runs the first from 20 to 36
        // and f.b the second from 4 to 8. Together they set how tightly the coil winds.
        const float f1 = W (-coil + p.r * (16.0f * f.a + 20.0f) + p.theta * (4.0f * f.b + 4.0f));
        // The bar across the coil ends at |p.y| of about 0.45 when f.b is 0 and about 0.28 when it
        // is 1.
        const float f2 = std::pow (sat (1.0f - std::abs (p.y) * (1.4f * f.b + 2.2f)), 2.8f);
        const float B = sat (0.16f * p.n1 + 0.38f * f1 + 0.34f * f2);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.22f * f1 + 0.18f * f2).to (f.p3, 0.16f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalDuckHalo (PortalCanvas& c)
{
    const auto& f = c.f;
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = G (p.r, 0.54f - 0.1f * f.A, 56.0f);
        const float f2 = p.D (14.0f - 4.0f * f.a);
        // Subtracting f2 hollows out the accent where the centre term is strong. With f1 and f.M
        // at 0 and f2 at 1 the sum is -0.28, so sat is needed to keep K from becoming a negative
        // tint weight. f.A pulls the ring itself from 0.54 to 0.44.
        const float B = sat (0.62f * f1 + 0.14f * p.n1), K = sat (0.18f * f.M + 0.8f * f1 - 0.28f * f2);
        const auto ink = f.ground().to (f.p0, 0.48f * B).to (f.p1, 0.22f * K + 0.16f * f.M).to (f.p3, 0.12f * f.P + 0.16f * f1);
        return PortalShade { ink, p.e * (0.06f * K + 0.42f * B + 0.16f) };
    });
}

void portalIceLock (PortalCanvas& c)
{
    const auto& f = c.f;
    // Equal factors of 5.8 on both coordinates keep the noise grain even in all directions, and
    // the small offsets of opposite sign let it creep.
    const NoisePlane veil (141.0f + f.s, 4, [&f] (float x) { return 5.8f * x + 0.04f * f.t(); },
                           [&f] (float y) { return 5.8f * y - 0.03f * f.t(); });
    const float drift = f.wave (0.8 * f.b + 0.8);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = G (p.r, 0.18f * f.a + 0.34f, 72.0f);
        // The 9.0 * p.r term bends the spokes: with f.b at 0, each unit of p.r turns a line of
        // equal argument by about -1.29 radians. f.b raises the angular factor from 7 to 12 and
        // straightens them.
        const float f2 = std::pow (C (-drift + p.theta * (5.0f * f.b + 7.0f) + 9.0f * p.r), 4.2f);
        const float f3 = veil.at (p);
        const float B = sat (0.14f * (1.0f - p.r) + 0.56f * f1 + 0.24f * f3), K = f2 * (0.36f * f.P + 0.42f);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.38f * K + 0.16f * f3).to (f.p3, 0.18f * f.P + 0.18f * f1);
        return PortalShade { ink, p.e * (0.08f * K + 0.44f * B + 0.18f) };
    });
}

void portalBrakeDive (PortalCanvas& c)
{
    const auto& f = c.f;
    // f.b works downwards here, unlike in most portals: the argument of f.wave goes from 1.6 to
    // 0.8 and the p.r factor below from 18 to 9, so both halve together at full setting.
    const float sink = f.wave (1.6 - 0.8 * f.b);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        const float f1 = W (-sink + p.theta * (4.0f * f.a + 3.0f) + p.r * (18.0f - 9.0f * f.b));
        const float f2 = G (p.r, 0.52f - 0.12f * f.a, 34.0f);
        const float B = sat (0.16f * p.n1 + 0.34f * f1 + 0.42f * f2), K = f2 * (0.34f * f.A + 0.44f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.24f * f1 + 0.2f * K).to (f.p3, 0.14f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalVowelWire (PortalCanvas& c)
{
    const auto& f = c.f;
    const float talk = f.wave (1.2 * f.b + 1.4);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // The two horizontal bands are steered separately and approach each other. With f.a and
        // f.b at 0 they sit at 0.18 and -0.22; raised equally, they meet at about 0.74 and have
        // swapped order at 1, at -0.08 and 0.06.
        const float f1 = G (p.y, 0.18f - 0.26f * f.a, 56.0f);
        const float f2 = G (p.y, 0.28f * f.b - 0.22f, 42.0f);
        const float f3 = std::pow (W (p.x * (12.0f * f.b + 14.0f) + talk), 3.0f);
        const float B = sat (0.24f * f3 + 0.36f * f1 + 0.28f * f2);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.22f * f1 + 0.24f * f3).to (f.p3, 0.16f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.16f) };
    });
}

void portalSliceVault (PortalCanvas& c)
{
    const auto& f = c.f;
    // f.a and f.b stretch the grid independently, each from 4 to 12 cells. f.b also feeds the
    // seed, so changing rows reshuffles the cells while changing columns keeps the same seed.
    const float columns = 8.0f * f.a + 4.0f, rows = 8.0f * f.b + 4.0f, seed = f.cellSeed (5.0f * f.b + 3.0f);
    const float roll = f.wave (6.0 * f.b + 5.0);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        const float f3 = cellHash (p, columns, rows, seed);
        const float f4 = T (p.y * (12.0f * f.a + 10.0f) - roll);
        // The power leaves only the peaks of the rolling lines in K, while B takes f4 unsharpened
        // and the cells with the largest weight, 0.56.
        const float B = sat (0.12f * (1.0f - p.r) + 0.56f * f3 + 0.22f * f4), K = std::pow (sat (f4), 2.4f);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.24f * K + 0.18f * f3).to (f.p3, 0.16f * f.P + 0.16f * K);
        return PortalShade { ink, p.e * (0.4f * B + 0.15f) };
    });
}

void portalQuackCoil (PortalCanvas& c)
{
    const auto& f = c.f;
    const float quack = f.wave (1.6 * f.a + 2.2);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // The angular factor is fixed at 2, so the controls change only how quickly the coil winds
        // along p.r, from 22 to 34 with f.b.
        const float f1 = W (2.0f * p.theta + p.r * (12.0f * f.b + 22.0f) - quack);
        const float f2 = G (p.r, 0.26f * f.a + 0.22f, 68.0f);
        const float B = sat (0.12f * p.n1 + 0.34f * f1 + 0.44f * f2), K = f2 * (0.36f * f.A + 0.42f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.24f * f1 + 0.18f * K).to (f.p3, 0.16f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.18f) };
    });
}

void portalHaloLift (PortalCanvas& c)
{
    const auto& f = c.f;
    const float lift = f.wave (1.4 * f.b + 1.0);
    shadePortal<false, true> (c, [&] (const PortalPixel& p)
    {
        // The ring sits at 0.62 at rest and moves in to 0.36 when f.a and f.M are both 1, so f.M
        // tightens the halo as well as brightening its rays through K.
        const float f1 = G (p.r, 0.62f - 0.1f * f.a - 0.16f * f.M, 50.0f);
        const float f2 = std::pow (C (p.theta * (3.0f * f.a + 5.0f) - lift), 3.8f);
        const float B = sat (0.1f * (1.0f - p.r) + 0.52f * f1 + 0.18f * p.n2), K = f2 * (0.4f * f.M + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.5f * B).to (f.p1, 0.22f * K + 0.22f * f.M)
                             .to (f.p3, 0.1f * f2 + 0.14f * f.P + 0.18f * f1);
        return PortalShade { ink, p.e * (0.06f * K + 0.44f * B + 0.18f) };
    });
}

void portalGateChapel (PortalCanvas& c)
{
    const auto& f = c.f;
    const float bars = f.wave (1.8);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // The central pillar ends at |p.x| of about 0.56 when f.a is 0 and about 0.36 when it is
        // 1.
        const float f1 = std::pow (sat (1.0f - std::abs (p.x) * (f.a + 1.8f)), 3.2f);
        const float f2 = G (p.r, 0.12f * f.A + 0.28f, 58.0f);
        const float f3 = std::pow (W (p.y * (8.0f * f.b + 8.0f) - bars), 2.6f);
        // K comes from the bars, not from the ring as in several other portals, so f.A strengthens
        // the bars while also moving the ring through f2.
        const float B = sat (0.18f * f3 + 0.28f * f1 + 0.46f * f2), K = f3 * (0.36f * f.A + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.56f * B).to (f.p1, 0.18f * f1 + 0.24f * K).to (f.p3, 0.16f * f.P + 0.18f * f2);
        return PortalShade { ink, p.e * (0.44f * B + 0.18f) };
    });
}

void portalPrismMelt (PortalCanvas& c)
{
    const auto& f = c.f;
    // Both factors grow by the same 4.0 * f.a, from 3.0 and 3.8 to 7.0 and 7.8, so the noise gets
    // finer while its slight stretch almost disappears.
    const NoisePlane veil (151.0f + f.s, 5, [&f] (float x) { return x * (4.0f * f.a + 3.0f) + 0.06f * f.t(); },
                           [&f] (float y) { return y * (4.0f * f.a + 3.8f) - 0.04f * f.t(); });
    const float melt = f.wave (1.2 + f.b);
    shadePortal<false, false> (c, [&] (const PortalPixel& p)
    {
        // Folding the sine with an absolute value halves its period to pi and puts creases at the
        // zeros, which gives faceted diagonal bands.
        const float f1 = std::abs (std::sin ((p.x - p.y) * (8.0f * f.b + 9.0f) + melt));
        const float f2 = veil.at (p);
        const float f3 = G (p.r, 0.36f, 34.0f - 10.0f * f.a);
        const float B = sat (0.32f * f3 + 0.24f * f1 + 0.34f * f2), K = f3 * (0.34f * f.b + 0.3f);
        const auto ink = f.ground().to (f.p0, 0.54f * B).to (f.p1, 0.2f * f1 + 0.2f * K)
                             .to (f.p3, 0.14f * f3 + 0.14f * f.P + 0.1f * f2);
        return PortalShade { ink, p.e * (0.4f * B + 0.16f) };
    });
}

void portalBodySmith (PortalCanvas& c)
{
    const auto& f = c.f;
    const float ring = f.wave (1.2 + f.b);
    shadePortal<true, false> (c, [&] (const PortalPixel& p)
    {
        // f.a raises the ring density from 16 to 34 and lowers the argument of the body term from
        // 10 to 7; f.b acts only on the offset.
        const float f1 = W (p.r * (18.0f * f.a + 16.0f) - ring);
        const float f2 = p.D (10.0f - 3.0f * f.a);
        const float B = sat (0.1f * p.n1 + 0.34f * f1 + 0.42f * f2), K = f2 * (0.3f * f.A + 0.34f);
        const auto ink = f.ground().to (f.p0, 0.58f * B).to (f.p1, 0.2f * f1 + 0.22f * K).to (f.p3, 0.16f * f.P + 0.16f * f2);
        return PortalShade { ink, p.e * (0.42f * B + 0.18f) };
    });
}
} // namespace tolvane::portal
