/*
 * Turns a placement (pan, depth, elevation, front or rear) into finite impulse response taps for
 * each ear, or into two plain gains outside binaural mode. A placement becomes a position in
 * space, and the direct path and ten mirrored room images each add a blend of the nearest
 * head-related measurements, delayed and scaled. The sum is then darkened with depth and
 * normalised to a level that depends on depth. Blending reads measurements already resampled to
 * the playback rate when a prepare call has published them, and otherwise interpolates them on the
 * spot. The registry of resampled sets is the one piece of shared mutable state: prepare calls
 * fill it under a mutex, while placements read it through atomics without locking or allocating.
 */
#include "engine/Spatial.h"
#include "core/TopTwo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace tolvane
{

namespace
{
    constexpr float pi = 3.14159265358979f;

    // Non-finite placement inputs count as 0 so that a bad value never reaches the tap sets.
    float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }
    // Infinity is replaced before the limit is applied, so an infinite pan lands in the centre and
    // not hard right. If 0 lies outside the range, a non-finite value ends at the bound nearest to
    // 0.
    float clampFinite (float value, float low, float high) noexcept { return juce::jlimit (low, high, finiteOr (value, 0.0f)); }
    bool isUsableRate (double sampleRate) noexcept { return sampleRate > 0.0 && std::isfinite (sampleRate); }

    // Linear between the two ends: with 0.96 near and 0.76 far, a depth of 0.5 gives 0.86.
    float mapDepth (float depth, float atNear, float atFar) noexcept
    {
        return juce::jmap (clampFinite (depth, 0.0f, 1.0f), atNear, atFar);
    }

    float dot (const SpatialVector& a, const SpatialVector& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

    struct HrirBlendCandidate
    {
        // An index of -1 marks an empty place, as happens for the second candidate when a set
        // holds a single measurement. Angles are in radians.
        int index = -1;
        float angle = std::numeric_limits<float>::max();
    };

    // A set's measurements resampled to one playback rate, made once when preparing: a placement then only blends
    // them. The directions are kept side by side for the nearest-measurement search.
    struct ResampledHrirSet
    {
        // Sets are matched by the address of their source data, not by content, so that object has
        // to stay at the same address for as long as the registry holds the entry.
        const BinauralHrirData* source = nullptr;
        double sampleRate = 0.0;
        int taps = 0; // per ear and measurement; measurement m starts at m * taps
        std::vector<float> x, y, z, left, right;
    };

    // Resampled sets are added under a lock (when preparing) and never removed, so the audio thread finds them
    // with plain atomic loads.
    struct ResampledHrirRegistry
    {
        // Serialises the adders. The owned array is read and written only while this is held;
        // readers use the published array alone.
        std::mutex addMutex;
        static constexpr size_t capacity = 16; // set and rate pairs; a process seldom uses more than two
        std::array<std::unique_ptr<ResampledHrirSet>, capacity> owned;
        // Slot i points at the object held by owned[i], and is null until that object is complete.
        std::array<std::atomic<const ResampledHrirSet*>, capacity> published {};
    };

    ResampledHrirRegistry resampledSets;

    // The acquire load pairs with the release store made when publishing, so a non-null pointer
    // comes with fully written vectors. The rate must match exactly, without tolerance. Null means
    // that nothing is prepared for this pair, and callers then interpolate the measured taps
    // themselves.
    const ResampledHrirSet* findResampledSet (const BinauralHrirData& data, double sampleRate) noexcept
    {
        for (const auto& slot : resampledSets.published)
            if (const auto* set = slot.load (std::memory_order_acquire))
                if (set->source == &data && set->sampleRate == sampleRate)
                    return set;

        return nullptr;
    }

    // Where tap k of a set at the playback rate falls in the measured taps (linear interpolation).
    struct ResamplePoint
    {
        size_t i0, i1;
        float f;
    };

    // With a rate ratio of 0.5, tap 3 sits at 1.5: halfway between measured taps 1 and 2. Beyond
    // the end both indices become lastTap, so the last measured value is held and no read leaves
    // the array.
    ResamplePoint resamplePoint (int k, int lastTap, float rateRatio) noexcept
    {
        const auto position = static_cast<float> (k) * rateRatio;
        const auto i0 = juce::jlimit (0, lastTap, static_cast<int> (std::floor (position)));
        const auto i1 = static_cast<size_t> (juce::jmin (lastTap, i0 + 1));
        const auto f = juce::jlimit (0.0f, 1.0f, position - static_cast<float> (i0));
        return { static_cast<size_t> (i0), i1, f };
    }

    float resampledTap (const std::vector<float>& measured, const ResamplePoint& at) noexcept
    {
        return measured[at.i0] + at.f * (measured[at.i1] - measured[at.i0]);
    }

    // Measured taps per playback tap: 44100 Hz data played at 88200 Hz gives 0.5. The playback
    // rate must be usable, as both callers check before they get here.
    float rateRatioFor (const BinauralHrirData& data, double sampleRate) noexcept
    {
        return static_cast<float> (data.sampleRate) / static_cast<float> (sampleRate);
    }

    // The two measurements nearest to a unit direction, nearest first. Angles grow as the cosine falls, so the
    // search compares cosines and takes the arc cosine of the two winners only; on equal cosines the earlier
    // measurement stays in front.
    std::array<HrirBlendCandidate, 2> findNearestMeasurements (const BinauralHrirData& data,
                                                               const ResampledHrirSet* resampled,
                                                               const SpatialVector& unit) noexcept
    {
        // The starting score of -2 lies below any clamped cosine, so even a measurement directly
        // opposite the wanted direction, at -1, can still win a place.
        TopTwo nearest (-2.0f);
        const auto count = static_cast<int> (data.measurements.size());

        if (resampled != nullptr)
        {
            // The cosines of a run of directions at once; a run none of which beats the second best is skipped.
            constexpr int run = 32;
            float cosines[run];
            for (int start = 0; start < count; start += run)
            {
                const auto length = std::min (run, count - start);
                const auto* x = resampled->x.data() + start;
                const auto* y = resampled->y.data() + start;
                const auto* z = resampled->z.data() + start;
                auto largest = -2.0f;
                for (int i = 0; i < length; ++i)
                {
                    // Rounding can push the dot product of two unit vectors slightly past 1, where
                    // the arc cosine would be NaN; the limit keeps the later acos call in its
                    // domain.
                    cosines[i] = juce::jlimit (-1.0f, 1.0f, unit.x * x[i] + unit.y * y[i] + unit.z * z[i]);
                    largest = std::max (largest, cosines[i]);
                }

                // A strict comparison is enough: a run whose largest cosine merely equals the
                // second best could not displace it, because earlier measurements win ties. Offers
                // go out in index order to keep that rule.
                if (largest > nearest.secondScore)
                    for (int i = 0; i < length; ++i)
                        nearest.offer (start + i, cosines[i]);
            }
        }
        else
        {
            // Without a prepared set the same clamped cosines are offered in the same order, one
            // measurement at a time.
            for (int i = 0; i < count; ++i)
                nearest.offer (i, juce::jlimit (-1.0f, 1.0f, dot (unit, data.measurements[static_cast<size_t> (i)].direction)));
        }

        // Places that stay unfilled keep index -1 and the largest float as angle, so callers must
        // test the index before using one.
        std::array<HrirBlendCandidate, 2> result {};
        if (nearest.first >= 0)  result[0] = { nearest.first, std::acos (nearest.firstScore) };
        if (nearest.second >= 0) result[1] = { nearest.second, std::acos (nearest.secondScore) };
        return result;
    }

    // Adds gain times the weighted sum of `used` resampled measurements to n taps of each ear.
    template <int used>
    void addBlendedArrival (const float* const* lefts, const float* const* rights, const float* scales, float gain,
                            int n, float* leftOut, float* rightOut) noexcept
    {
        // The number of measurements is a template argument, so the inner loop has a fixed length.
        // The caller guarantees that n readable taps follow each source pointer and n writable
        // taps follow each output pointer.
        for (int k = 0; k < n; ++k)
        {
            auto sumLeft = 0.0f, sumRight = 0.0f;
            for (int c = 0; c < used; ++c)
            {
                sumLeft += scales[c] * lefts[c][k];
                sumRight += scales[c] * rights[c][k];
            }

            leftOut[k] += gain * sumLeft;
            rightOut[k] += gain * sumRight;
        }
    }

    struct RoomImage
    {
        // A wall at x = -2.2 gives mirrorX = -4.4: a source at x = 1 is mirrored to -5.4, which is
        // 3.2 behind the wall, just as the source is 3.2 in front of it.
        float mirrorX, signX, mirrorY, signY, mirrorZ, signZ, gain;
        // Selects which depth-dependent gain multiplies this image: the late field gain when true,
        // the reflection gain when false.
        bool late;
    };

    // Walls at x = -2.2 / +2.2, y = +3.2 / -2.6, z = +2.7 / -1.6. A mirrored coordinate is mirror - value;
    // an untouched one keeps its value (mirror 0, sign +1).
    constexpr RoomImage roomImages[] {
        { -4.4f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.82f, false },
        { 4.4f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.82f, false },
        { 0.0f, 1.0f, 6.4f, -1.0f, 0.0f, 1.0f, 0.66f, false },
        { 0.0f, 1.0f, -5.2f, -1.0f, 0.0f, 1.0f, 0.58f, false },
        { 0.0f, 1.0f, 0.0f, 1.0f, 5.4f, -1.0f, 0.54f, false },
        { 0.0f, 1.0f, 0.0f, 1.0f, -3.2f, -1.0f, 0.50f, false },
        { -4.4f, -1.0f, 6.4f, -1.0f, 5.4f, -1.0f, 0.68f, true },
        { 4.4f, -1.0f, 6.4f, -1.0f, -3.2f, -1.0f, 0.62f, true },
        { -4.4f, -1.0f, -5.2f, -1.0f, -3.2f, -1.0f, 0.56f, true },
        { 4.4f, -1.0f, -5.2f, -1.0f, 5.4f, -1.0f, 0.56f, true },
    };
}

//==============================================================================
SpatialVector normaliseSpatialVector (SpatialVector v) noexcept
{
    // Zero, tiny, infinite and NaN lengths all fall back to straight ahead, which is +y here. The
    // negated comparison is what catches NaN, since any comparison with it is false.
    const auto length = spatialVectorMagnitude (v);
    if (! (length > 0.000001f) || ! std::isfinite (length))
        return { 0.0f, 1.0f, 0.0f };

    return { v.x / length, v.y / length, v.z / length };
}

float spatialVectorMagnitude (const SpatialVector& v) noexcept
{
    return std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
}

SpatialPose makeSpatialPose (float pan, float depth, float elevation, bool rear) noexcept
{
    // Pan and elevation are treated as angles, and the point is placed where that ray meets the
    // plane y = r, or y = -r for the rear. The distance therefore grows towards the sides: pan 0,
    // elevation 0 and depth 0 give (0, 0.85, 0) at distance 0.85, while a wider pan moves x
    // outwards and leaves y alone.
    const auto d = clampFinite (depth, 0.0f, 1.0f);
    // The largest azimuth stays short of 90 degrees, where the tangent below would blow up. It
    // narrows from 88 degrees at depth 0 to 82 at depth 1.
    const auto largestAzimuth = juce::degreesToRadians (juce::jmap (d, 88.0f, 82.0f));
    const auto azimuth = juce::jmap (clampFinite (pan, -1.0f, 1.0f), -1.0f, 1.0f, -largestAzimuth, largestAzimuth);
    const auto elevationAngle = juce::degreesToRadians (clampFinite (elevation, -45.0f, 45.0f));
    const auto r = 0.85f + 1.70f * d;

    SpatialPose pose;
    pose.position = { std::tan (azimuth) * r, rear ? -r : r, std::tan (elevationAngle) * r };
    pose.direction = normaliseSpatialVector (pose.position);
    pose.distance = spatialVectorMagnitude (pose.position);
    return pose;
}

// The two room gains rise with depth while the output gain falls, so a distant source is quieter
// overall and has relatively more room in it.
float spatialReflectionGainForDepth (float depth) noexcept { return mapDepth (depth, 0.045f, 0.24f); }
float spatialLateFieldGainForDepth (float depth) noexcept  { return mapDepth (depth, 0.015f, 0.09f); }
float spatialOutputGainForDepth (float depth) noexcept     { return mapDepth (depth, 0.96f, 0.76f); }

int reflectionDelaySamplesForDistance (float directDistance, float reflectedDistance, double sampleRate) noexcept
{
    if (! isUsableRate (sampleRate) || ! std::isfinite (directDistance) || ! std::isfinite (reflectedDistance))
        return 0;

    // A reflected path that is shorter than the direct one counts as no extra path, which leaves
    // the fixed 0.8 ms. A path difference of 3.43 adds 0.01 s; at 48000 Hz the total of 0.0108 s
    // is 518.4 samples, rounded to 518.
    const auto seconds = 0.0008 + std::max (0.0, static_cast<double> (reflectedDistance) - directDistance) / 343.0;
    // The upper limit is the last valid tap index, so an arrival with a very long delay still
    // keeps one tap instead of being rejected by the accumulator.
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (maxBinauralTaps - 1), std::round (seconds * sampleRate)));
}

int binauralTapCountForSampleRate (const BinauralHrirData& data, double sampleRate) noexcept
{
    if (! isUsableRate (sampleRate) || data.sampleRate < 1)
        return 1;

    // Keeps the duration of the response, not its number of taps: 128 taps measured at 44100 Hz
    // become 256 at 88200 Hz. The result is at least 1 and never exceeds the fixed array size.
    const auto taps = std::round (static_cast<double> (data.tapsPerEar) * sampleRate / data.sampleRate);
    return static_cast<int> (juce::jlimit (1.0, static_cast<double> (maxBinauralTaps), taps));
}

//==============================================================================
void accumulateMeasuredBinauralTapSet (const BinauralHrirData& data, const SpatialVector& direction, double sampleRate,
                                       int delaySamples, float gain, std::array<float, maxBinauralTaps>& left,
                                       std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept
{
    // On refusal the outputs and tapCount stay as they were, so one unusable arrival does not
    // disturb those already added. The negated gain test rejects NaN as well as near-silence;
    // negative gains pass.
    if (! data.isValid() || ! isUsableRate (sampleRate) || ! (std::abs (gain) > 0.000001f) || ! std::isfinite (gain)
        || delaySamples >= maxBinauralTaps || delaySamples < 0)
        return;

    const auto* resampled = findResampledSet (data, sampleRate);
    const auto candidates = findNearestMeasurements (data, resampled, normaliseSpatialVector (direction));
    if (candidates[0].index < 0)
        return;

    std::array<float, 2> weights {};
    // Within 6 degrees the nearest measurement is used alone, which avoids the colouring that
    // comes from summing two responses with slightly different timing.
    if (candidates[0].angle <= juce::degreesToRadians (6.0f))
    {
        weights[0] = 1.0f;
    }
    else
    {
        // Farther away, both candidates are weighted by the inverse square of their angle. Angles
        // of 0.2 and 0.4 radians give 25 and 6.25, which normalise to 0.8 and 0.2.
        auto sum = 0.0f;
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            if (candidates[c].index < 0)
                continue;

            const auto a = std::max (0.025f, candidates[c].angle);
            weights[c] = 1.0f / (a * a);
            sum += weights[c];
        }

        if (sum <= 0.000001f)
            return;

        // The weights must add up to 1, or the level of an arrival would change with its distance
        // from the measured directions.
        for (auto& w : weights)
            w /= sum;
    }

    // An arrival that starts late is cut off at the end of the arrays: with a delay of
    // maxBinauralTaps - 10, at most 10 taps are added.
    const auto n = std::min (binauralTapCountForSampleRate (data, sampleRate), std::max (0, maxBinauralTaps - delaySamples));
    if (n <= 0)
        return;

    // Arrivals overlap and come in any order of delay, so the count only ever grows to the
    // furthest end. Slots between arrivals must already hold zeros or earlier sums, as everything
    // here is added.
    tapCount = std::max (tapCount, delaySamples + n);

    // The candidates that take part, with their weights folded into the arrival's gain.
    const std::vector<float>* lefts[2] {};
    const std::vector<float>* rights[2] {};
    size_t indices[2] {};
    float scales[2] {};
    int used = 0;

    for (size_t c = 0; c < candidates.size(); ++c)
    {
        // Packs the participating candidates to the front. When the nearest one is used alone, the
        // second has weight 0 and drops out here, leaving used at 1.
        if (candidates[c].index < 0 || ! (weights[c] > 0.000001f))
            continue;

        const auto& m = data.measurements[static_cast<size_t> (candidates[c].index)];
        lefts[used] = &m.left;
        rights[used] = &m.right;
        indices[used] = static_cast<size_t> (candidates[c].index);
        scales[used] = weights[c];
        ++used;
    }

    // Since n was limited by the delay, both ranges of n taps from here end inside the arrays.
    auto* leftOut = left.data() + delaySamples;
    auto* rightOut = right.data() + delaySamples;

    // The comparison with the stored length keeps the reads below within one measurement's row; a
    // longer read would run into the next measurement.
    if (resampled != nullptr && n <= resampled->taps)
    {
        const float* resampledLefts[2] {};
        const float* resampledRights[2] {};
        for (size_t c = 0; c < static_cast<size_t> (used); ++c)
        {
            const auto start = indices[c] * static_cast<size_t> (resampled->taps);
            resampledLefts[c] = resampled->left.data() + start;
            resampledRights[c] = resampled->right.data() + start;
        }

        // The nearest candidate carries at least half of the weight, so it is always packed and
        // used is either 1 or 2.
        if (used == 1)
            addBlendedArrival<1> (resampledLefts, resampledRights, scales, gain, n, leftOut, rightOut);
        else
            addBlendedArrival<2> (resampledLefts, resampledRights, scales, gain, n, leftOut, rightOut);

        return;
    }

    // Fallback for a rate that was not prepared. It uses the same resampling helpers as the
    // prepare step, so a placement sounds the same either way and only costs more.
    const auto lastTap = data.tapsPerEar - 1;
    const auto rateRatio = rateRatioFor (data, sampleRate);

    for (int k = 0; k < n; ++k)
    {
        const auto at = resamplePoint (k, lastTap, rateRatio);

        auto sumLeft = 0.0f, sumRight = 0.0f;
        for (int c = 0; c < used; ++c)
        {
            sumLeft += scales[c] * resampledTap (*lefts[c], at);
            sumRight += scales[c] * resampledTap (*rights[c], at);
        }

        leftOut[k] += gain * sumLeft;
        rightOut[k] += gain * sumRight;
    }
}

void prepareBinauralHrirSetForRate (BinauralHrtfProfile profile, double sampleRate)
{
    const auto& data = getBinauralHrirData (profile);
    // Checked first without the lock, so repeated calls for a ready set return at once. Call this
    // outside the audio thread: it may block and allocates memory.
    if (! data.isValid() || ! isUsableRate (sampleRate) || findResampledSet (data, sampleRate) != nullptr)
        return;

    const std::lock_guard<std::mutex> lock (resampledSets.addMutex);
    // Looked up again under the lock, because another thread may have added the same set between
    // the first check and here. Without this the pair could take two slots.
    if (findResampledSet (data, sampleRate) != nullptr)
        return;

    const auto free = std::find_if (resampledSets.owned.begin(), resampledSets.owned.end(),
                                    [] (const auto& set) { return set == nullptr; });
    // With all slots taken the call returns without adding anything, and placements at this rate
    // go on interpolating the measured taps.
    if (free == resampledSets.owned.end())
        return;

    auto set = std::make_unique<ResampledHrirSet>();
    set->source = &data;
    set->sampleRate = sampleRate;
    // Uses the same function as the accumulator, so the stored row length agrees with the number
    // of taps a placement asks for.
    set->taps = binauralTapCountForSampleRate (data, sampleRate);

    const auto count = data.measurements.size();
    const auto taps = static_cast<size_t> (set->taps);
    set->left.resize (count * taps);
    set->right.resize (count * taps);
    set->x.reserve (count);
    set->y.reserve (count);
    set->z.reserve (count);

    const auto lastTap = data.tapsPerEar - 1;
    const auto rateRatio = rateRatioFor (data, sampleRate);

    // Every vector has to be complete before the set is published below, since readers take no
    // lock and the set is not changed afterwards.
    for (size_t m = 0; m < count; ++m)
    {
        const auto& measurement = data.measurements[m];
        set->x.push_back (measurement.direction.x);
        set->y.push_back (measurement.direction.y);
        set->z.push_back (measurement.direction.z);

        for (int k = 0; k < set->taps; ++k)
        {
            const auto at = resamplePoint (k, lastTap, rateRatio);
            set->left[m * taps + static_cast<size_t> (k)] = resampledTap (measurement.left, at);
            set->right[m * taps + static_cast<size_t> (k)] = resampledTap (measurement.right, at);
        }
    }

    const auto slot = static_cast<size_t> (free - resampledSets.owned.begin());
    *free = std::move (set);
    // Stored last, and only once the slot owns the object. The release order makes all the writes
    // above visible to a thread that loads this pointer with acquire.
    resampledSets.published[slot].store (free->get(), std::memory_order_release);
}

void applyDistanceAirAbsorption (std::array<float, maxBinauralTaps>& left, std::array<float, maxBinauralTaps>& right,
                                 int count, float depth) noexcept
{
    count = std::min (count, maxBinauralTaps);
    if (count <= 0)
        return;

    const auto d = clampFinite (depth, 0.0f, 1.0f);
    // With depth the smoothed signal takes over, its share going from 0.02 to 0.82, while the
    // smoothing itself gets slower, its coefficient going from 0.92 to 0.16. Both remove treble.
    const auto mix = 0.02f + 0.80f * d;
    const auto c = 0.92f - 0.76f * d;
    // Starting from the first tap leaves that tap unchanged and avoids a ramp up from zero.
    auto leftState = left[0], rightState = right[0];

    // Both ears in one pass, so that the two recursions overlap.
    for (size_t k = 1; k < static_cast<size_t> (count); ++k)
    {
        // The state must follow the unfiltered tap, so it is updated before the tap is
        // overwritten. At depth 1, taps 1 and 0 give a state of 0.84 and a new second tap of 0.82
        // * 0.84, about 0.69.
        leftState += (left[k] - leftState) * c;
        left[k] = left[k] + mix * (leftState - left[k]);
        rightState += (right[k] - rightState) * c;
        right[k] = right[k] + mix * (rightState - right[k]);
    }
}

void buildAmbisonicBinauralTaps (const BinauralHrirData& data, float pan, float depth, float elevation, bool rear,
                                 double sampleRate, std::array<float, maxBinauralTaps>& left,
                                 std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept
{
    // The whole arrays are cleared, since arrivals are only added and the stereo case reads two
    // sets up to the longer count. An early return therefore leaves silence with a count of 0.
    left.fill (0.0f);
    right.fill (0.0f);
    tapCount = 0;

    if (! data.isValid() || ! isUsableRate (sampleRate))
        return;

    depth = clampFinite (depth, 0.0f, 1.0f);
    const auto pose = makeSpatialPose (pan, depth, elevation, rear);
    // The direct path has no delay and unit gain; the images below are relative to it in both time
    // and level.
    accumulateMeasuredBinauralTapSet (data, pose.direction, sampleRate, 0, 1.0f, left, right, tapCount);

    const auto reflectionGain = spatialReflectionGainForDepth (depth);
    const auto lateGain = spatialLateFieldGainForDepth (depth);
    const auto& p = pose.position;

    for (const auto& image : roomImages)
    {
        // Each image has its own direction from the listener at the origin, so it is blended from
        // different measurements than the direct sound.
        const SpatialVector q { image.mirrorX + image.signX * p.x, image.mirrorY + image.signY * p.y,
                                image.mirrorZ + image.signZ * p.z };
        const auto s = spatialVectorMagnitude (q);
        if (s <= 0.0001f)
            continue;

        // An image twice as far away as the source gets 0.5 to the power 0.85, about 0.55. The
        // ratio is held at 0.25 or more, so distant images do not fade below about 0.31.
        const auto attenuation = std::pow (std::max (0.25f, pose.distance / s), 0.85f);
        const auto delay = reflectionDelaySamplesForDistance (pose.distance, s, sampleRate);
        const auto gain = image.gain * (image.late ? lateGain : reflectionGain) * attenuation;
        accumulateMeasuredBinauralTapSet (data, normaliseSpatialVector (q), sampleRate, delay, gain, left, right, tapCount);
    }

    // Runs before the energy is measured, so the normalisation makes up for the level that the
    // smoothing takes away.
    applyDistanceAirAbsorption (left, right, tapCount, depth);

    // One sum for both ears: scaling them by a common factor keeps the level difference that
    // carries the direction.
    auto energy = 0.0;
    for (size_t k = 0; k < static_cast<size_t> (tapCount); ++k)
        energy += static_cast<double> (left[k]) * left[k] + static_cast<double> (right[k]) * right[k];

    const auto outputGain = spatialOutputGainForDepth (depth);
    // Brings the total energy to the square of outputGain: an energy of 4 at depth 0 gives 0.96 /
    // 2 = 0.48. A nearly silent or non-finite sum skips the division and uses outputGain alone.
    const auto scale = energy > 0.00000001 && std::isfinite (energy) ? static_cast<float> (outputGain / std::sqrt (energy))
                                                                      : outputGain;

    auto finite = true;
    for (size_t k = 0; k < static_cast<size_t> (tapCount); ++k)
    {
        left[k] *= scale;
        right[k] *= scale;
        finite = finite && std::isfinite (left[k]) && std::isfinite (right[k]);
    }

    // A set with absurd values must not reach the voices: no taps means plain equal gains there.
    if (! finite)
    {
        left.fill (0.0f);
        right.fill (0.0f);
        tapCount = 0;
    }
}

void buildAmbisonicBinauralTaps (float pan, float depth, float elevation, bool rear, BinauralHrtfProfile profile,
                                 double sampleRate, std::array<float, maxBinauralTaps>& left,
                                 std::array<float, maxBinauralTaps>& right, int& tapCount) noexcept
{
    buildAmbisonicBinauralTaps (getBinauralHrirData (profile), pan, depth, elevation, rear, sampleRate, left, right, tapCount);
}

bool isBinauralHrirSetPreparedForRate (BinauralHrtfProfile profile, double sampleRate) noexcept
{
    // Stays false after a prepare call that found no free slot, although placements at that rate
    // still work.
    return findResampledSet (getBinauralHrirData (profile), sampleRate) != nullptr;
}

//==============================================================================
void makePanRenderConfig (PanRenderConfig& config, float pan, float depth, float elevation, bool rear, PanMode panMode,
                          BinauralHrtfProfile profile, double sampleRate, bool stereoSample, float stereoWidth,
                          float stereoBias) noexcept
{
    // Binaural mode leaves these equal gains in place, so they are there for a placement that
    // yields no taps. The config may be reused, hence the reset of every field before a mode is
    // chosen.
    config.leftGain = config.rightGain = 0.70710678f;
    config.tapCount = 0;
    config.paired = false;

    const auto p = clampFinite (pan, -1.0f, 1.0f);

    if (panMode != PanMode::Binaural)
    {
        for (auto& set : config.taps)
            set.fill (0.0f);

        // Constant power: the squares of cosine and sine add up to 1, and pan 0 gives 0.707 on
        // both sides. The margin of 0.12 radians keeps the far side at about 0.12 instead of
        // silent.
        const auto angle = juce::jmap (p, -1.0f, 1.0f, 0.12f, pi * 0.5f - 0.12f);
        config.leftGain = std::cos (angle);
        config.rightGain = std::sin (angle);
        return;
    }

    if (! stereoSample)
    {
        // A mono sample uses the first pair of tap sets only; clearing the other pair removes what
        // an earlier stereo placement left there.
        config.taps[2].fill (0.0f);
        config.taps[3].fill (0.0f);
        buildAmbisonicBinauralTaps (p, depth, elevation, rear, profile, sampleRate, config.taps[0], config.taps[1], config.tapCount);
        return;
    }

    const auto w = clampFinite (stereoWidth, 0.0f, 1.0f);
    const auto b = clampFinite (stereoBias, -1.0f, 1.0f);
    // The bias shifts the pair as a whole, and more so for a wide sample: at pan 0, bias 1 and
    // width 1 the centre moves to 0.2.
    const auto centre = juce::jlimit (-1.0f, 1.0f, p + b * (0.08f + 0.12f * w));
    // Half the distance between the two channels, which shrinks with depth: at width 1 it goes
    // from 0.252 near to 0.048 far. Even width 0 keeps a small spread of 0.081 near.
    const auto spread = mapDepth (depth, 0.18f * (0.45f + 0.95f * w), 0.04f * (0.35f + 0.85f * w));

    int firstCount = 0, secondCount = 0;
    // Sets 2 and 3 hold the channel placed to the right of the centre, sets 0 and 1 the one to the
    // left. Close to an edge the limit stops one of them at the edge, so the pair narrows.
    buildAmbisonicBinauralTaps (juce::jlimit (-1.0f, 1.0f, centre + spread), depth, elevation, rear, profile, sampleRate,
                                config.taps[2], config.taps[3], secondCount);
    buildAmbisonicBinauralTaps (juce::jlimit (-1.0f, 1.0f, centre - spread), depth, elevation, rear, profile, sampleRate,
                                config.taps[0], config.taps[1], firstCount);

    config.paired = firstCount > 0 && secondCount > 0;
    // The longer count serves both channels, which is valid because the shorter one is zero up to
    // the end of its arrays.
    config.tapCount = std::max (firstCount, secondCount);
}

PanRenderConfig makePanRenderConfig (float pan, float depth, float elevation, bool rear, PanMode panMode,
                                     BinauralHrtfProfile profile, double sampleRate, bool stereoSample,
                                     float stereoWidth, float stereoBias) noexcept
{
    PanRenderConfig config;
    makePanRenderConfig (config, pan, depth, elevation, rear, panMode, profile, sampleRate, stereoSample, stereoWidth, stereoBias);
    return config;
}

} // namespace tolvane
