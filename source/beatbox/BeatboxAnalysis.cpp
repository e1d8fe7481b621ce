/*
 * Turns a recording of one to eight bars into drum hits, a score per lane and step, and suggested
 * pattern settings, with all bars folded onto one. analyseBeatboxSamples() rejects input that is
 * too short or quiet, then measureHops() cuts the rest into short hops with band means. These hops
 * are used twice: detectHits() judges them singly on a grid of half steps, and the main function
 * sums them per step. Both uses go through familyScores() and laneScoresFromFamilies() with their
 * own weights. The step pass also gathers the statistics behind the suggestions and the
 * confidence.
 */
#include "beatbox/BeatboxAnalysis.h"

#include "engine/PlaybackTypes.h"
#include "engine/StepTiming.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{
namespace
{
float clamp01 (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); }

// One analysis hop: where its centre falls in the bar and its band means.
struct FrameMetrics
{
    // A fraction from 0 up to but not including 1, without the bar number: hops at the same place
    // in different bars get the same value.
    double barPosition = 0.0;
    float level = 0.0f, low = 0.0f, mid = 0.0f, high = 0.0f, transient = 0.0f, body = 0.0f;
};

struct PairCandidate
{
    // Pair p stands for lanes 2p and 2p + 1.
    int pair = 0;
    float score = 0.0f;
};

struct PairVelocityConfig
{
    // A score at the threshold gives baseVelocity and a score of 1 gives baseVelocity +
    // velocityRange, before the scaling by strength. The gap counts hops that measureHops() kept,
    // so quiet hops it left out do not add to it.
    float threshold, baseVelocity, velocityRange;
    int minimumGapHops;
};

// Indexed by pair, in the order low, mid, high, ornament that laneScoresFromFamilies() lays its
// lanes out in.
constexpr std::array<PairVelocityConfig, 4> pairConfigs { {
    { 0.22f, 0.28f, 0.68f, 4 },
    { 0.20f, 0.24f, 0.66f, 4 },
    { 0.16f, 0.16f, 0.48f, 2 },
    { 0.18f, 0.18f, 0.50f, 2 },
} };

// Where a logical step sits in its beat, and the small bonuses the lane families get there.
struct StepPlace
{
    // bonusA goes to the high family and bonusB to the ornament.
    bool onBeat = false, backbeat = false, offBeat = false;
    float bonusA = 0.0f, bonusB = 0.0f;
};

StepPlace stepPlace (PatternStepGrid grid, int k) noexcept
{
    StepPlace place;
    if (grid == PatternStepGrid::Triplet)
    {
        const auto beatPosition = k % 3;
        // Three steps make a beat here, so steps 3 and 9 start the second and fourth beats.
        place.onBeat = beatPosition == 0;
        place.backbeat = k == 3 || k == 9;
        place.offBeat = ! place.onBeat;
        place.bonusA = place.onBeat ? 0.0f : 0.08f;
        place.bonusB = beatPosition == 2 ? 0.07f : 0.03f;
    }
    else
    {
        const auto beatPosition = k % 4;
        place.onBeat = beatPosition == 0;
        place.backbeat = k == 4 || k == 12;
        // Odd steps alone count as off-beat, so step 2 is neither on nor off the beat, while step
        // 3 is off-beat and earns both bonuses. In the triplet grid every step between beats is
        // off-beat.
        place.offBeat = (k % 2) == 1;
        place.bonusA = place.offBeat ? 0.06f : 0.0f;
        place.bonusB = beatPosition == 3 ? 0.06f : 0.0f;
    }
    return place;
}

// Normalised band values of a hop or a step.
struct Bands
{
    // Filled by position as level, low, mid, high, transient and body; each value is relative to
    // the largest of its kind in the recording.
    float L = 0.0f, Lo = 0.0f, Mi = 0.0f, Hi = 0.0f, T = 0.0f, B = 0.0f;
};

// Weights of the four family scores. Low, mid and high each take strength x (their band against the others x scale
// + a transient share + a bonus for where the step sits); the ornament rides on the transient and the upper bands.
struct FamilyWeights
{
    // Both weight sets below are filled by position, so a field moved or inserted here shifts the
    // meaning of the numbers after it.
    float lowLo, lowMi, lowHi, lowScale, lowT, lowOnBeat;
    float midMi, midT, midLo, midScale, midShare, midBackbeat;
    float highHi, highT, highLo, highScale, highShare;
    float ornamentT, ornamentUpper, ornamentLargest;
    float quietScale; // applied to all four where strength is under 0.1
};

struct FamilyScores
{
    float low = 0.0f, mid = 0.0f, high = 0.0f, ornament = 0.0f;
};

FamilyScores familyScores (const Bands& b, const StepPlace& place, float strength, const FamilyWeights& w) noexcept
{
    FamilyScores f;
    // The inner clamp stops strong rival bands from eating into the transient share and the bonus.
    // With the hop weights, Lo and L at 1, T at 0.5, no other band and a step off the beat,
    // strength is 0.61 and the score is 0.61 * (0.92 + 0.11), about 0.63.
    f.low = clamp01 (strength * (clamp01 (w.lowLo * b.Lo - w.lowMi * b.Mi - w.lowHi * b.Hi) * w.lowScale + w.lowT * b.T
                                 + (place.onBeat ? w.lowOnBeat : 0.0f)));
    f.mid = clamp01 (strength * (clamp01 (w.midMi * b.Mi + w.midT * b.T - w.midLo * b.Lo) * w.midScale + w.midShare * b.T
                                 + (place.backbeat ? w.midBackbeat : 0.0f)));
    f.high = clamp01 (strength * (clamp01 (w.highHi * b.Hi + w.highT * b.T - w.highLo * b.Lo) * w.highScale
                                  + w.highShare * b.T + place.bonusA));
    // Comes last because it subtracts the largest of the other three: a clear low, mid or high
    // sound holds the ornament down.
    f.ornament = clamp01 (strength * (w.ornamentT * b.T + w.ornamentUpper * (b.Mi + b.Hi)
                                      - w.ornamentLargest * std::max ({ f.low, f.mid, f.high }) + place.bonusB));
    // Strength already scales the scores; this second cut pushes faint noise well below the pair
    // thresholds.
    if (strength < 0.1f)
    {
        f.low *= w.quietScale; f.mid *= w.quietScale; f.high *= w.quietScale; f.ornament *= w.quietScale;
    }
    return f;
}

// The weights for single hops (transcription) and for whole steps (the pattern's step scores).
constexpr FamilyWeights hopFamilyWeights { 1.12f, 0.22f, 0.1f, 0.92f, 0.22f, 0.06f,
                                           0.96f, 0.18f, 0.14f, 0.76f, 0.26f, 0.09f,
                                           1.12f, 0.1f, 0.1f, 0.94f, 0.14f,
                                           0.42f, 0.3f, 0.12f,
                                           0.24f };
constexpr FamilyWeights stepFamilyWeights { 1.08f, 0.24f, 0.1f, 0.9f, 0.24f, 0.08f,
                                            0.92f, 0.2f, 0.18f, 0.74f, 0.28f, 0.1f,
                                            1.06f, 0.12f, 0.12f, 0.92f, 0.18f,
                                            0.4f, 0.28f, 0.14f,
                                            0.2f };

// The two lanes of each family from the family scores: the plain sound and its variant.
std::array<float, numLanes> laneScoresFromFamilies (const FamilyScores& f, const Bands& b, bool onBeat,
                                                    float offBeatLowShare) noexcept
{
    // Grows as the attack gets weaker and off the beat, up to 0.66; it moves score from the plain
    // mid lane to its variant.
    const auto sustain = clamp01 (0.48f * (1.0f - b.T) + (onBeat ? 0.0f : 0.18f));
    // Does the same for the high pair: much body left beside the attack favours the variant.
    const auto bodyish = clamp01 (0.84f * b.B + 0.3f * b.Hi - 0.18f * b.T);
    // The order is a contract: each family fills two neighbouring lanes, plain sound first, and
    // rankPairs() and pickPairLane() find them by index.
    return { clamp01 (f.low * (onBeat ? 1.0f : 0.78f)),
             clamp01 (f.low * (onBeat ? 0.26f : offBeatLowShare)),
             clamp01 (f.mid * (1.0f - 0.42f * sustain)),
             clamp01 (f.mid * sustain * 0.72f),
             clamp01 (f.high * (1.0f - 0.68f * bodyish)),
             clamp01 (f.high * bodyish * 0.82f),
             clamp01 (0.88f * f.ornament),
             clamp01 (f.ornament * clamp01 (0.42f + 0.34f * b.Hi + 0.24f * b.B)) };
}

// A pair is worth its better lane. The stable sort leaves equal pairs in index order, so low goes
// before mid, mid before high and high before ornament.
std::array<PairCandidate, 4> rankPairs (const std::array<float, numLanes>& laneScores) noexcept
{
    std::array<PairCandidate, 4> candidates;
    for (int pair = 0; pair < 4; ++pair)
        candidates[(size_t) pair] = { pair, std::max (laneScores[(size_t) (2 * pair)], laneScores[(size_t) (2 * pair + 1)]) };
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const PairCandidate& a, const PairCandidate& b) { return a.score > b.score; });
    return candidates;
}

// The variant has to beat the plain lane by more than 8 percent, so near ties stay plain. For a
// high score of 1 and a bodyish value of 0.8 the lanes hold 0.456 and 0.656, and the variant wins.
int pickPairLane (const std::array<float, numLanes>& laneScores, int pair) noexcept
{
    const auto a = 2 * pair, b = a + 1;
    return laneScores[(size_t) b] > 1.08f * laneScores[(size_t) a] ? b : a;
}

float onePoleCoefficient (double frequency, double sampleRate) noexcept
{
    // Gives the share of the remaining distance a one-pole filter covers per sample: 180 Hz at
    // 44100 Hz gives about 0.025. The lower limit keeps the filter moving.
    return (float) juce::jlimit (0.0001, 1.0, 1.0 - std::exp (-juce::MathConstants<double>::twoPi * frequency / sampleRate));
}

// Band means of every hop, with metronome bleed damped; hops too quiet to matter are left out.
std::vector<FrameMetrics> measureHops (const float* x, int n, double sr, double samplesPerBar, float rms)
{
    // Cutoffs: 24 Hz takes out offset and rumble, 180 Hz bounds the low band, 180 to 1800 Hz is
    // the mid band and the high band starts at 3200 Hz.
    const auto aHigh = onePoleCoefficient (24.0, sr), aLow = onePoleCoefficient (180.0, sr),
               aMid = onePoleCoefficient (1800.0, sr), aTop = onePoleCoefficient (3200.0, sr);
    // About 4 ms: 176 samples at 44100 Hz. At 8000 Hz the lower limit makes it 64 samples, which
    // is 8 ms.
    const auto hop = juce::jlimit (64, 512, (int) std::lround (sr * 0.004));
    const auto beatLength = samplesPerBar / 4.0;
    // Bleed is looked for from 3 ms before each beat to 50 ms after it, taking the recording to
    // begin on a beat.
    const auto windowBefore = 0.003 * sr, windowAfter = 0.05 * sr;

    // Filters and envelopes run on from hop to hop, so every sample must pass through them, even
    // in hops that are dropped afterwards.
    float hpState = 0.0f, lowState = 0.0f, midState = 0.0f, topState = 0.0f;
    float fast = 0.0f, slow = 0.0f, hfEnv = 0.0f;

    std::vector<FrameMetrics> frames;
    frames.reserve ((size_t) std::max (1, (n + hop - 1) / hop));

    for (int start = 0; start < n; start += hop)
    {
        const auto end = std::min (n, start + hop);
        float level = 0.0f, low = 0.0f, mid = 0.0f, high = 0.0f, transient = 0.0f;

        for (int i = start; i < end; ++i)
        {
            const auto h = applyOnePoleHighPass (x[i], aHigh, hpState);
            const auto lowBand = applyOnePoleLowPass (h, aLow, lowState);
            const auto midBand = applyOnePoleLowPass (h, aMid, midState) - lowBand;
            const auto highBand = h - applyOnePoleLowPass (h, aTop, topState);
            const auto magnitude = std::abs (h), highMagnitude = std::abs (highBand);

            // Jumps to a new peak at once and falls off quickly, while slow creeps after the
            // signal; the gap between the two is large at an attack and small in a held sound.
            fast = std::max (magnitude, 0.84f * fast);
            slow += (magnitude - slow) * 0.014f;
            hfEnv += (highMagnitude - hfEnv) * 0.02f;

            level += magnitude;
            low += std::abs (lowBand);
            mid += std::abs (midBand);
            high += highMagnitude;
            // The second term picks up attacks in the high band that barely move the overall
            // level.
            transient += 0.72f * std::max (0.0f, fast - slow) + 0.28f * std::max (0.0f, highMagnitude - hfEnv);
        }

        const auto count = (float) std::max (1, end - start);
        level /= count; low /= count; mid /= count; high /= count; transient /= count;

        const auto centre = 0.5 * (start + end);
        if (beatLength > 1.0)
        {
            // Signed distance to the nearest beat, negative ahead of it.
            const auto d = centre - beatLength * std::round (centre / beatLength);
            if (d >= -windowBefore && d <= windowAfter)
            {
                // Falls from 1 on the beat to 0 at the window's edge. At 48000 Hz the window after
                // the beat is 2400 samples, so a hop centred 600 samples late gets 0.75.
                const auto proximity = (float) (d < 0.0 ? 1.0 - std::abs (d) / std::max (1.0, windowBefore)
                                                        : 1.0 - d / std::max (1.0, windowAfter));
                // A click is mostly high band with a sharp attack, so low and mid content speaks
                // against it and a kick on the beat is largely spared.
                const auto clickLikeness = clamp01 (1.32f * high / std::max (1.0e-5f, level) + 0.52f * transient
                                                    - 0.24f * low - 0.1f * mid);
                const auto bleed = clamp01 (proximity * clickLikeness);
                if (bleed > 0.0f)
                {
                    // Low and mid stay as they are. A bleed of 0.5 leaves 59 percent of the high
                    // band, 72 percent of the transient and 91 percent of the level.
                    high *= 1.0f - 0.82f * bleed;
                    transient *= 1.0f - 0.56f * bleed;
                    level *= 1.0f - 0.18f * bleed;
                }
            }
        }

        // Tested after the damping, so hops that held little but click can drop out too. Both
        // values must be small: a quiet hop with a clear attack stays.
        if (level < 0.18f * rms && transient < 0.08f * rms)
            continue;

        // Dropping the whole part folds all bars onto one. The list itself stays in time order,
        // which the neighbour and gap checks in detectHits() depend on.
        const auto position = centre / samplesPerBar;
        frames.push_back ({ position - std::floor (position), level, low, mid, high, transient,
                            std::max (0.0f, level - 0.9f * transient) });
    }

    return frames;
}

float normalised (float value, float maximum) noexcept
{
    // A maximum near zero gives 0 and avoids dividing by it, so a band that is practically absent
    // is not blown up to full scale.
    return maximum > 1.0e-6f ? clamp01 (value / maximum) : 0.0f;
}

// Individual hits on a grid of twice the step resolution.
void detectHits (const std::vector<FrameMetrics>& frames, PatternStepGrid grid, int steps, BeatboxAnalysisResult& result)
{
    if (frames.empty())
        return;

    // Each measure is scaled by its own maximum, so faint highs in a bass-heavy recording still
    // reach 1 at their strongest.
    FrameMetrics top;
    for (const auto& f : frames)
    {
        top.level = std::max (top.level, f.level);
        top.low = std::max (top.low, f.low);
        top.mid = std::max (top.mid, f.mid);
        top.high = std::max (top.high, f.high);
        top.transient = std::max (top.transient, f.transient);
        top.body = std::max (top.body, f.body);
    }

    // Even slots are the steps and odd slots the points halfway to the next step.
    const auto slots = 2 * steps;
    std::vector<std::array<float, numLanes>> cells ((size_t) slots, std::array<float, numLanes> {});
    // Far enough back that the first hop is outside every pair's gap.
    std::array<int, 4> lastHop { -1024, -1024, -1024, -1024 };
    const auto count = (int) frames.size();

    for (int j = 0; j < count; ++j)
    {
        const auto& f = frames[(size_t) j];
        const Bands b { normalised (f.level, top.level), normalised (f.low, top.low), normalised (f.mid, top.mid),
                        normalised (f.high, top.high), normalised (f.transient, top.transient),
                        normalised (f.body, top.body) };

        const auto onset = clamp01 (0.72f * b.T + 0.28f * b.L);
        // At either end the missing neighbour counts as 85 percent of the hop itself, so the first
        // and last hops can be peaks.
        const auto previous = j > 0 ? frames[(size_t) (j - 1)].transient : 0.85f * f.transient;
        const auto next = j + 1 < count ? frames[(size_t) (j + 1)].transient : 0.85f * f.transient;
        // The 4 percent of slack lets neighbouring hops on a flat top all count as peaks; the gap
        // check then thins them out.
        const bool isPeak = f.transient >= 0.96f * previous && f.transient >= 0.96f * next;
        // A hop that is not a peak needs a firm onset to go on, and even a peak is dropped when
        // both its transient and its onset are weak.
        if ((! isPeak && onset < 0.32f) || (b.T < 0.1f && onset < 0.18f))
            continue;

        // Rounding can reach the end of the bar: with 32 slots, position 0.99 gives 31.68, then
        // 32, which wraps to slot 0 as an early downbeat.
        const auto slot = ((int) std::lround (f.barPosition * slots) % slots + slots) % slots;
        // A half-step slot is judged by the place of the step before it.
        const auto place = stepPlace (grid, slot / 2);

        const auto strength = clamp01 (0.78f * b.T + 0.22f * b.L);
        const auto family = familyScores (b, place, strength, hopFamilyWeights);
        const auto laneScores = laneScoresFromFamilies (family, b, place.onBeat, 0.5f);
        const auto candidates = rankPairs (laneScores);
        const auto best = candidates[0].score;
        int accepted = 0;

        // A hop whose strongest claim falls within its pair's gap is the tail of the sound that pair just took:
        // no other pair takes it either (a hat's tail would otherwise land on the ornaments).
        auto withinGap = [&] (const PairCandidate& candidate)
        {
            // A score of 0.82 or more breaks through the gap, so a strong new hit soon after
            // another still counts.
            return j - lastHop[(size_t) candidate.pair] < pairConfigs[(size_t) candidate.pair].minimumGapHops
                   && candidate.score < 0.82f;
        };
        if (withinGap (candidates[0]))
            continue;

        for (const auto& candidate : candidates)
        {
            // One hop can sound two pairs at most, such as a kick and a hat together.
            if (accepted >= 2)
                break;
            const auto& config = pairConfigs[(size_t) candidate.pair];
            // Skips on instead of stopping, because thresholds differ: a mid score of 0.19 misses
            // its 0.20, yet a high score of 0.17 still clears 0.16. A second pair must also reach
            // 74 percent of the best score.
            if (candidate.score < config.threshold || (accepted > 0 && candidate.score < 0.74f * best) || withinGap (candidate))
                continue;

            const auto lane = pickPairLane (laneScores, candidate.pair);
            // Stretches the range from threshold to 1 over 0 to 1 and lifts its middle. For the
            // low pair a score of 0.61 gives 0.5, shaped to about 0.56, and at full strength a
            // velocity of about 0.66.
            const auto shaped = std::pow (clamp01 ((candidate.score - config.threshold) / std::max (0.001f, 1.0f - config.threshold)), 0.84f);
            const auto velocity = (shaped * config.velocityRange + config.baseVelocity) * (0.7f + 0.3f * strength);
            auto& cell = cells[(size_t) slot][(size_t) lane];
            // Hops from several bars, or close together in one, can meet in a cell; the loudest
            // wins instead of adding up.
            cell = std::max (cell, clamp01 (velocity));
            lastHop[(size_t) candidate.pair] = j;
            ++accepted;
        }
    }

    result.hits.reserve ((size_t) (numLanes * slots));
    // Hits come out lane by lane and within a lane by slot, not in playing order. In a straight
    // grid slot 9 is logical step 4 with an offset of half a step.
    for (int lane = 0; lane < numLanes; ++lane)
        for (int slot = 0; slot < slots; ++slot)
            if (const auto v = cells[(size_t) slot][(size_t) lane]; v > 0.001f)
                result.hits.push_back ({ lane, logicalGridStepToStorageStep (grid, slot / 2), (slot % 2) != 0 ? 0.5f : 0.0f, v });
}
} // namespace

// Every early return hands back what was filled in so far and leaves the other fields at their
// defaults, confidence and usable among them.
BeatboxAnalysisResult analyseBeatboxSamples (const float* x, int n, double sampleRate, int bars, double tempo,
                                             PatternStepGrid grid)
{
    BeatboxAnalysisResult result;
    result.grid = grid;
    if (x == nullptr || n < 256)
        return result;

    // A rate that is not finite becomes 8000 and a tempo that is not finite 120, so neither can
    // spread through the sums below.
    const auto sr = std::max (8000.0, std::isfinite (sampleRate) ? sampleRate : 0.0);
    tempo = std::max (40.0, std::isfinite (tempo) ? tempo : 120.0);
    bars = juce::jlimit (1, 8, bars);
    const auto steps = patternStepCountForGrid (grid);
    // The bar length comes from the recording, not the tempo, so the bars fill it exactly. Tempo
    // counts later, in how well the length fits.
    const auto samplesPerBar = (double) n / bars;
    result.captureBars = bars;
    result.sampleCount = n;
    if (samplesPerBar < 64.0)
        return result;

    float peak = 0.0f;
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));
        squares += (double) x[i] * x[i];
    }
    const auto rms = (float) std::sqrt (squares / std::max (1, n));
    // Written as negated comparisons so that an rms spoiled by a NaN sample ends here too.
    if (! (peak >= 0.015f) || ! (rms >= 0.002f))
        return result;

    const auto frames = measureHops (x, n, sr, samplesPerBar, rms);

    // Hops binned onto the grid's storage steps: six band sums and a weighted timing.
    enum { level, transient, low, mid, high, body, tables };
    // Indexed by storage step, and by the names above, whose order differs from that of Bands.
    std::array<std::array<float, numSteps>, tables> sums {};
    std::array<float, numSteps> timingSum {}, timingWeight {};

    for (const auto& f : frames)
    {
        const auto p = f.barPosition * steps;
        auto i = (int) std::lround (p);
        auto frac = p - i;
        // lround() takes halves away from zero, so 3.5 gives step 4 and -0.5. This turns it into
        // step 3 and +0.5: a hop exactly halfway counts as late for the step before.
        if (frac <= -0.5)
        {
            frac = 0.5;
            --i;
        }
        // With 16 steps a position of 15.7 rounds to 16 and wraps to step 0 with -0.3, an early
        // first beat.
        const auto s = (size_t) logicalGridStepToStorageStep (grid, ((i % steps) + steps) % steps);
        sums[level][s] += f.level;
        sums[transient][s] += f.transient;
        sums[low][s] += f.low;
        sums[mid][s] += f.mid;
        sums[high][s] += f.high;
        sums[body][s] += f.body;
        // Attacks steer the timing; held sound has a say too, at 40 percent of its level.
        const auto w = std::max (f.transient, 0.4f * f.level);
        timingSum[s] += (float) frac * w;
        timingWeight[s] += w;
    }

    // Also ends the analysis when no hop was kept and all the sums are zero.
    if (*std::max_element (sums[level].begin(), sums[level].end()) <= 1.0e-5f)
        return result;

    // Each table is scaled by its own largest step, so the bands compare by shape and not by
    // loudness.
    for (auto& table : sums)
        if (const auto largest = *std::max_element (table.begin(), table.end()); largest > 1.0e-6f)
            for (auto& v : table)
                v = clamp01 (v / largest);

    // Works on the hops themselves, not on these sums, so hits are filled in even if the result
    // turns out unusable.
    detectHits (frames, grid, steps, result);

    float transientSum = 0.0f, maxStrength = 0.0f, strengthSum = 0.0f, strengthSquares = 0.0f;
    float absTimingSum = 0.0f, absTimingWeight = 0.0f, offBeatTiming = 0.0f, offBeatWeight = 0.0f, separationSum = 0.0f;
    int active = 0;

    for (int k = 0; k < steps; ++k)
    {
        const auto s = (size_t) logicalGridStepToStorageStep (grid, k);
        const auto place = stepPlace (grid, k);
        const Bands b { sums[level][s], sums[low][s], sums[mid][s], sums[high][s], sums[transient][s], sums[body][s] };

        // The mean offset in steps, positive when late, drawn in by 0.72 and limited: 0.2 becomes
        // 0.144 and 0.5 is held at 0.24.
        const auto timing = timingWeight[s] > 1.0e-5f ? juce::jlimit (-0.24f, 0.24f, 0.72f * timingSum[s] / timingWeight[s]) : 0.0f;
        const auto strength = clamp01 (0.72f * b.T + 0.28f * b.L);
        const auto family = familyScores (b, place, strength, stepFamilyWeights);
        const auto laneScores = laneScoresFromFamilies (family, b, place.onBeat, 0.48f);
        result.stepTimingOffset[s] = timing;
        for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        {
            result.laneStepScores[lane][s] = laneScores[lane];
            // Lanes with next to no score get no offset, so noise does not shift them.
            result.laneStepTimingOffsets[lane][s] = laneScores[lane] > 0.02f ? timing : 0.0f;
        }

        // A strong family score can lift a step above its plain strength, which counts at 84
        // percent.
        const auto stepStrength = clamp01 (std::max ({ 0.84f * strength, family.low, family.mid, family.high, family.ornament }));
        result.stepStrength[s] = stepStrength;

        transientSum += b.T;
        maxStrength = std::max (maxStrength, stepStrength);
        // Weak steps stay out of the averages, so silence between hits does not water them down.
        if (stepStrength > 0.18f)
        {
            ++active;
            strengthSum += stepStrength;
            strengthSquares += stepStrength * stepStrength;
            absTimingSum += std::abs (timing) * stepStrength;
            absTimingWeight += stepStrength;
        }
        if (place.offBeat)
        {
            // Swing is read mostly from hats and ornaments between the beats; mids count little
            // and lows not at all.
            const auto w = family.high + 0.7f * family.ornament + 0.18f * family.mid;
            offBeatTiming += timing * w;
            offBeatWeight += w;
        }

        std::array<float, 4> families { family.low, family.mid, family.high, family.ornament };
        std::sort (families.begin(), families.end(), std::greater<float>());
        // How far the best family leads the second: large when steps hold one clear sound each.
        separationSum += std::max (0.0f, families[0] - families[1]);
    }

    // The averages below divide by this count. Hits and step scores found so far stay in the
    // result.
    if (active == 0)
        return result;

    const auto coverage = (float) active / (float) std::max (1, steps);
    const auto meanStrength = strengthSum / (float) active;
    // Standard deviation of the active steps; rounding could push the difference slightly below
    // zero, hence the limit before the root.
    const auto spread = std::sqrt (std::max (0.0f, strengthSquares / (float) active - meanStrength * meanStrength));
    const auto meanAbsTiming = absTimingWeight > 1.0e-5f ? absTimingSum / absTimingWeight : 0.0f;
    const auto offBeat = offBeatWeight > 1.0e-5f ? offBeatTiming / offBeatWeight : 0.0f;
    // Four beats to the bar: two bars at 120 bpm and 48000 Hz make 192000 samples. A recording of
    // 180000 is off by 0.0625, which gives a length fit of 0.9.
    const auto expectedLength = sr * 60.0 / tempo * 4.0 * bars;
    const auto lengthError = (float) (std::abs (n - expectedLength) / std::max (expectedLength, 1.0));

    const auto levelScore = clamp01 (0.32f * peak + 12.0f * rms);
    const auto contrast = clamp01 (1.35f * (maxStrength - meanStrength) + 0.65f * spread);
    const auto separation = clamp01 (1.8f * separationSum / (float) steps);
    const auto lengthFit = clamp01 (1.0f - 1.6f * lengthError);
    const auto activity = clamp01 (1.8f * transientSum / (float) std::max (1, steps) + 0.22f * maxStrength);
    // Offsets are at most 0.24, so even the loosest timing keeps some tightness: about 0.23 in a
    // straight grid and 0.38 in triplets.
    const auto tightness = clamp01 (1.0f - meanAbsTiming * (grid == PatternStepGrid::Triplet ? 2.6f : 3.2f));

    // The added constants are starting points: perfectly tight timing still suggests 0.14
    // humanize, and 4 active steps of 16 give a density of about 0.41.
    result.suggestedDensity = clamp01 (0.98f * coverage + 0.16f);
    result.suggestedHumanize = clamp01 (4.2f * meanAbsTiming + 0.14f);
    result.suggestedAccent = clamp01 (0.96f * spread + 0.7f * (maxStrength - meanStrength) + 0.24f);
    // Late off-beats raise the swing above 0.24 and early ones lower it.
    result.suggestedSwing = clamp01 (3.0f * offBeat + 0.24f);
    // The weights add up to 1, so the sum is itself a score from 0 to 1; a changed weight needs
    // another to balance it.
    result.confidence = clamp01 (0.24f * levelScore + 0.2f * contrast + 0.2f * separation + 0.12f * lengthFit
                                 + 0.08f * activity + 0.16f * tightness);
    result.usable = result.confidence > 0.18f;
    return result;
}

} // namespace tolvane
