/*
 * Renders the round portal image of a Lab slot and decides when it must be rendered again. When
 * needsRebuild says so, buildLabPortal packs knobs, clamped meters, palette and time into one
 * PortalFrame and runs the recipe listed for the effect type. The result stays in the slot's
 * CacheEntry, and getScaledLabPortal derives from it a second image at the drawn size. Both caches
 * live in one PortalCache without locking, so callers must stay on one thread.
 */
#include "views/LabPortalShading.h"

#include <array>

// The portal frame every recipe shares, its colour and clock functions, and the per-slot image cache.

namespace tolvane::portal
{
namespace
{
constexpr double timeUnitsPerSecond = 0.38;

// Seconds of the high-resolution clock when the process started (first use, in practice the first paint).
double processStartSeconds() noexcept
{
    static const double start = juce::Time::getMillisecondCounterHiRes() * 0.001;
    return start;
}

// The position in this list is the numeric value of LabEffectType, so both must change together. A
// list shorter than the array size would still compile and leave null pointers at its end for
// buildLabPortal to call.
const std::array<PortalRecipe, 58> recipes {
    portalOff, portalTapeHeat, portalMotionChorus, portalPhaseSweep, portalFlangeLift, portalHazeDelay,
    portalBloomVerb, portalWidthDrive, portalPulseGate, portalOrbitFilter, portalPhoneSpeaker,
    portalLaptopSpeakers, portalCassetteSpeaker, portalGramophone, portalMonitorCone, portalTinySpeaker,
    portalTilt, portalSpectralFilter, portalNoise, portalThumpForge, portalGlueLatch, portalSmackPress,
    portalValveStarve, portalDiodeRaze, portalFoldSear, portalBitRift, portalPitchVeil, portalCombShrine,
    portalGrainSpill, portalShiftBurn, portalBackwash, portalSubAnchor, portalCrosslash, portalEdgeSplit,
    portalSpringRiot, portalDuckHalo, portalIceLock, portalBrakeDive, portalVowelWire, portalSliceVault,
    portalQuackCoil, portalHaloLift, portalGateChapel, portalPrismMelt, portalBodySmith, portalPumpFiction,
    portalAttackCast, portalChordAsh, portalPitchDrop, portalRotarySpin, portalAirBoost, portalTransientSoft,
    portalStepSweep, portalWireRattle, portalFadeIn, portalTopBite, portalSineLayer, portalRoomBounce,
};

TolvaneAudioProcessor::LabVisualState clamped (const TolvaneAudioProcessor::LabVisualState& v) noexcept
{
    return { sat (v.peak), sat (v.energy), sat (v.activity), sat (v.movement) };
}

struct CacheEntry
{
    juce::Image image;
    TolvaneAudioProcessor::LabEffectType type = TolvaneAudioProcessor::LabEffectType::Off;
    float amount = -1.0f, motion = -1.0f, mix = -1.0f;
    TolvaneAudioProcessor::LabVisualState visual { -1.0f, -1.0f, -1.0f, -1.0f };
    bool active = false;
    juce::uint32 builtAt = 0;
};

// One entry per Lab slot, shared by every editor of the process; released when the framework shuts down.
struct PortalCache : private juce::DeletedAtShutdown
{
    // Resets the static pointer, so a later getInstance does not hand out the deleted object.
    ~PortalCache() override { clearSingletonInstance(); }

    std::array<CacheEntry, 3> entries;

    // Each slot's last portal as drawn on its card: the image it was drawn from (held, so a new image is
    // never mistaken for it) and the result.
    struct Scaled
    {
        juce::Image source, image;
    };
    std::array<Scaled, 3> scaled;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (PortalCache)
};

std::array<CacheEntry, 3>& cacheEntries()
{
    return PortalCache::getInstance()->entries;
}

bool differ (float a, float b, float epsilon) noexcept { return std::abs (a - b) > epsilon; }

constexpr juce::uint32 maximumAge = 50, ageSpacing = 10;

// An image that has only aged waits while another slot's image is under 10 ms old (up to 20 ms longer), so
// the slots' rebuilds fall into different paints instead of all into one.
bool agedOut (const std::array<CacheEntry, 3>& entries, const CacheEntry& entry, juce::uint32 now) noexcept
{
    // Unsigned subtraction stays right when the millisecond counter wraps. With two slots built at
    // 1000, the first is remade at 1050; the second then sees a neighbour 0 ms old and waits until
    // 1060.
    const auto age = now - entry.builtAt;
    if (age < maximumAge)
        return false;
    if (age >= maximumAge + 2 * ageSpacing)
        return true;
    // An empty entry has builtAt 0 and would look fresh while the counter is still below 10, hence
    // the validity test.
    for (const auto& other : entries)
        if (&other != &entry && other.image.isValid() && now - other.builtAt < ageSpacing)
            return false;
    return true;
}

bool needsRebuild (const std::array<CacheEntry, 3>& entries, const CacheEntry& entry, const PortalRequest& request,
                   const TolvaneAudioProcessor::LabVisualState& visual, juce::uint32 now) noexcept
{
    // Knobs and meters are compared with the values of the last build, not of the last paint, so
    // slow moves add up: knob steps of 0.008 trigger on the third, at 0.024. The palette is not
    // compared; a new one shows at the next rebuild, which age brings about.
    return ! entry.image.isValid() || agedOut (entries, entry, now) || entry.type != request.type
           || entry.active != request.active || differ (entry.amount, request.amount, 0.02f)
           || differ (entry.motion, request.motion, 0.02f) || differ (entry.mix, request.mix, 0.02f)
           || differ (entry.visual.peak, visual.peak, 0.03f) || differ (entry.visual.energy, visual.energy, 0.03f)
           || differ (entry.visual.activity, visual.activity, 0.03f)
           || differ (entry.visual.movement, visual.movement, 0.03f);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (PortalCache)

juce::Colour mixLabColours (juce::Colour from, juce::Colour to, float amount) noexcept
{
    return from.interpolatedWith (to, sat (amount));
}

PortalTime PortalTime::at (double clockSeconds) noexcept
{
    // The start is subtracted in double before narrowing, which keeps the float small and its
    // steps fine; 10 s after the start, drift is 3.8.
    return { clockSeconds * timeUnitsPerSecond, (float) ((clockSeconds - processStartSeconds()) * timeUnitsPerSecond) };
}

float PortalTime::wave (double rate) const noexcept
{
    // Only whole turns are dropped: rate 2 at 10 units is 20 rad or 3.183 turns, which leaves 1.15
    // rad. Callers may add the result inside a sine or cosine, but scaling it by a fraction would
    // make the picture jump at each wrap.
    const auto turns = rate * units / juce::MathConstants<double>::twoPi;
    return (float) (juce::MathConstants<double>::twoPi * (turns - std::floor (turns)));
}

PortalClock PortalClock::now() noexcept
{
    return { juce::Time::getMillisecondCounterHiRes() * 0.001, juce::Time::getMillisecondCounter() };
}

PortalBuild buildLabPortal (const PortalRequest& request, PortalTime time)
{
    // Cleared at creation, because shadePortal leaves pixels outside the disc unwritten.
    juce::Image image (juce::Image::ARGB, textureSize, textureSize, true);
    const auto visual = clamped (request.visual);
    const auto& palette = request.palette;
    // Filled by position, so the order must follow PortalFrame. The seed differs for each pair of
    // type and slot: type 3 in slot 2 gives 27 + 26 + 17 = 70, and a clash would need slots 9
    // apart.
    const PortalFrame frame { request.amount, request.motion, request.mix, visual.peak, visual.energy,
                              visual.activity, visual.movement, (float) (9 * (int) request.type + 13 * request.slot + 17),
                              time, palette.primary, palette.secondary, palette.tertiary, palette.highlight, palette.deep };

    int nonFinite = 0;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // The mix factor runs from 0.82 at mix 0 to 1.06 at mix 1, and an inactive slot keeps 42 %
        // of it. shadePortal clamps the final alpha to 1.
        PortalCanvas canvas { frame, pixels, (request.active ? 1.0f : 0.42f) * (0.82f + 0.24f * request.mix) };
        const auto index = (int) request.type;
        recipes[index >= 1 && index < (int) recipes.size() ? (size_t) index : 0](canvas);
        nonFinite = canvas.nonFinitePixels;
    }
    return { image, nonFinite };
}

juce::Image makeLabPortalTexture (const PortalRequest& request, PortalTime time)
{
    return buildLabPortal (request, time).image;
}

const juce::Image& getCachedLabPortalTexture (const PortalRequest& request, PortalClock clock)
{
    auto& entries = cacheEntries();
    auto& entry = entries[(size_t) juce::jlimit (0, 2, request.slot)];
    const auto visual = clamped (request.visual);
    if (needsRebuild (entries, entry, request, visual, clock.milliseconds))
    {
        // Every value needsRebuild compares is stored along with the image; one left stale could
        // force a rebuild on each call.
        entry.image = makeLabPortalTexture (request, PortalTime::at (clock.seconds));
        entry.type = request.type;
        entry.amount = request.amount;
        entry.motion = request.motion;
        entry.mix = request.mix;
        entry.visual = visual;
        entry.active = request.active;
        entry.builtAt = clock.milliseconds;
    }
    return entry.image;
}

const juce::Image& getScaledLabPortal (const juce::Image& portal, int slot, int width, int height)
{
    auto& entry = PortalCache::getInstance()->scaled[(size_t) juce::jlimit (0, 2, slot)];
    if (entry.source.getPixelData() != portal.getPixelData() || entry.image.getWidth() != width
        || entry.image.getHeight() != height)
    {
        entry.source = portal;
        entry.image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (entry.image);
        // Keeps the proportions and crops the overflow: 112 x 112 into 224 x 112 is drawn 224
        // high, with 56 cut off at top and bottom.
        g.drawImageWithin (portal, 0, 0, width, height, juce::RectanglePlacement::fillDestination, false);
    }
    return entry.image;
}

void prepareLabPortal (const PortalRequest& request, PortalClock clock, int width, int height)
{
    getScaledLabPortal (getCachedLabPortalTexture (request, clock), request.slot, width, height);
}

juce::uint32 cachedLabPortalBuildTime (int slot) noexcept
{
    return cacheEntries()[(size_t) juce::jlimit (0, 2, slot)].builtAt;
}
} // namespace tolvane::portal

const juce::Image& getCachedLabPortalTexture (TolvaneAudioProcessor::LabEffectType type, const LabEffectPalette& palette,
                                              float amount, float motion, float mix,
                                              const TolvaneAudioProcessor::LabVisualState& visual, bool active, int slot)
{
    using namespace tolvane::portal;
    return getCachedLabPortalTexture (PortalRequest { type, palette, amount, motion, mix, visual, active, slot },
                                      PortalClock::now());
}
