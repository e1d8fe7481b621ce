/*
 * Rates how well library samples suit a lane under a generation style and draws one of the best at
 * random. Features are first turned into a small array of descriptors, which a weight row chosen
 * by lane pair and style sums into a score. The chooser then adds category rank, a penalty for ids
 * to avoid and a bonus for favourites, sorts by the total and picks among the top 14. It holds the
 * library's read lock only while scoring.
 */
#include "core/PluginProcessor.h"

#include "generation/RangeMatchScore.h"
#include "library/LibraryQueries.h"
#include "library/SampleAnalysis.h"
#include "library/StyledKit.h"

#include <algorithm>

using namespace tolvane;

namespace
{
    // Indexes Values and names what each weight column reads. numDescriptors gives the array its
    // size, so it must stay last.
    enum Descriptor : size_t
    {
        shortFit, mediumFit, longFit, hitAttack, midBody, snap, lowEnd, sheen, midRaw, tailRaw, onsetsRaw, numDescriptors
    };

    using Values = std::array<float, numDescriptors>;

    Values describe (const SamplePoint& point)
    {
        const auto& f = point.features;
        Values v {};
        // The three duration ranges overlap, so one sample can fit several of them; each weight
        // row decides which it uses.
        v[shortFit] = rangeMatchScore (f.duration, 0.04f, 0.24f);
        v[mediumFit] = rangeMatchScore (f.duration, 0.08f, 0.42f);
        v[longFit] = rangeMatchScore (f.duration, 0.18f, 0.70f);
        // Transient 0.8 with crest 0.5 gives 0.56 + 0.15 = 0.71.
        v[hitAttack] = clamp01 (0.7f * f.transient + 0.3f * f.crest);
        v[midBody] = clamp01 (0.42f * f.mid + 0.22f * f.flatness + 0.20f * (1.0f - f.high) + 0.16f * f.centroid);
        // Reads v[hitAttack], so it must come after that line; earlier it would read the initial
        // 0. A short tail and low flatness raise it.
        v[snap] = clamp01 (0.44f * v[hitAttack] + 0.24f * (1.0f - f.tail) + 0.18f * (1.0f - f.flatness) + 0.14f * f.peak);
        v[lowEnd] = clamp01 (0.62f * f.sub + 0.24f * f.low + 0.14f * (1.0f - f.centroid));
        v[sheen] = clamp01 (0.62f * f.high + 0.38f * f.centroid);
        // These three are passed on unclamped, so a feature outside 0..1 carries straight into the
        // score.
        v[midRaw] = f.mid;
        v[tailRaw] = f.tail;
        v[onsetsRaw] = f.onsets;
        return v;
    }

    constexpr int numStyles = 16;

    // One lane pair: the descriptors its columns weigh and a row of weights per style.
    struct WeightTable
    {
        // Weights are matched to descriptors by position, so reordering columns means reordering
        // each row of the same table. Tables with seven columns leave the eighth entry at zero,
        // which reads as shortFit; numColumns keeps the sum from reaching it.
        std::array<Descriptor, 8> columns;
        size_t numColumns;
        std::array<std::array<float, 8>, numStyles> rows;
    };

    // The tables are built once, on the first call, and returned by reference. Rows follow the
    // numeric order of GenerationStyle, so a new style needs a row at its own index in all four
    // tables.
    const WeightTable& weightTableForLane (int lane)
    {
        static const std::array<WeightTable, 4> tables { {
            // THUMP, KNOCK
            { { shortFit, mediumFit, longFit, hitAttack, midBody, snap, lowEnd, sheen }, 8, { {
                { 0, 0.24f, 0, 0.30f, 0, 0.24f, 0.22f, 0 },
                { 0, 0.28f, 0, 0.38f, 0.18f, 0, 0.16f, 0 },
                { 0, 0.24f, 0, 0.28f, 0.28f, 0, 0.20f, 0 },
                { 0, 0.18f, 0.16f, 0.22f, 0, 0, 0.44f, 0 },
                { 0.28f, 0, 0, 0.24f, 0, 0.34f, 0.14f, 0 },
                { 0, 0.22f, 0, 0.24f, 0, 0.36f, 0.18f, 0 },
                { 0.28f, 0, 0, 0.24f, 0, 0.32f, 0.16f, 0 },
                { 0, 0.26f, 0, 0.34f, 0, 0.22f, 0.18f, 0 },
                { 0, 0.28f, 0, 0.34f, 0, 0.20f, 0.18f, 0 },
                { 0, 0.24f, 0, 0.20f, 0.24f, 0.18f, 0.14f, 0 },
                { 0, 0.28f, 0, 0.24f, 0.22f, 0.10f, 0.16f, 0 },
                { 0, 0.24f, 0, 0.20f, 0, 0.30f, 0.12f, 0.14f },
                { 0, 0.24f, 0, 0.28f, 0.18f, 0.14f, 0.16f, 0 },
                { 0, 0.26f, 0, 0.20f, 0.18f, 0.18f, 0.18f, 0 },
                { 0, 0.24f, 0, 0.28f, 0.14f, 0.16f, 0.18f, 0 },
                { 0, 0.26f, 0, 0.16f, 0.26f, 0.10f, 0.22f, 0 },
            } } },
            // STRIKE, SLAP
            { { shortFit, mediumFit, hitAttack, midBody, snap, sheen, midRaw }, 7, { {
                { 0, 0.22f, 0, 0.14f, 0.28f, 0.14f, 0.22f },
                { 0, 0.24f, 0.18f, 0.34f, 0, 0, 0.24f },
                { 0, 0.20f, 0.16f, 0.40f, 0, 0, 0.24f },
                { 0.24f, 0, 0, 0, 0.28f, 0.22f, 0.26f },
                { 0.26f, 0, 0, 0, 0.34f, 0.18f, 0.22f },
                { 0, 0.22f, 0, 0, 0.34f, 0.20f, 0.24f },
                { 0.24f, 0, 0, 0, 0.34f, 0.20f, 0.22f },
                { 0, 0.28f, 0.20f, 0.24f, 0, 0, 0.28f },
                { 0, 0.24f, 0.24f, 0, 0.22f, 0, 0.30f },
                { 0, 0.22f, 0.14f, 0.32f, 0, 0.10f, 0.22f },
                { 0, 0.24f, 0.16f, 0.24f, 0, 0, 0.30f },
                { 0, 0.18f, 0.16f, 0, 0.28f, 0.18f, 0.20f },
                { 0, 0.18f, 0.16f, 0.22f, 0, 0.12f, 0.22f },
                { 0, 0.20f, 0.14f, 0.24f, 0, 0.14f, 0.28f },
                { 0, 0.18f, 0, 0.18f, 0.24f, 0.20f, 0.20f },
                { 0, 0.18f, 0.10f, 0.40f, 0.06f, 0, 0.26f },
            } } },
            // TICK, SPARK
            { { shortFit, hitAttack, midBody, snap, sheen, tailRaw, onsetsRaw }, 7, { {
                { 0.24f, 0.22f, 0.12f, 0.16f, 0.26f, 0, 0 },
                { 0.26f, 0.24f, 0.22f, 0, 0.28f, 0, 0 },
                { 0.28f, 0.24f, 0.26f, 0, 0.22f, 0, 0 },
                { 0.28f, 0.24f, 0, 0, 0.34f, 0, 0.14f },
                { 0.30f, 0.20f, 0, 0.20f, 0.30f, 0, 0 },
                { 0.28f, 0.20f, 0, 0.24f, 0.28f, 0, 0 },
                { 0.28f, 0.16f, 0, 0.22f, 0.34f, 0, 0 },
                { 0.28f, 0.24f, 0.18f, 0, 0.24f, 0, 0 },
                { 0.24f, 0.28f, 0, 0.28f, 0.20f, 0, 0 },
                { 0.20f, 0.16f, 0.22f, 0, 0.24f, 0.18f, 0 },
                { 0.22f, 0.20f, 0.20f, 0.16f, 0.22f, 0, 0 },
                { 0.22f, 0.18f, 0, 0.16f, 0.30f, 0, 0.14f },
                { 0.22f, 0.18f, 0, 0.16f, 0.26f, 0, 0.18f },
                { 0.24f, 0.18f, 0.16f, 0.18f, 0.24f, 0, 0 },
                { 0.20f, 0.18f, 0, 0.14f, 0.26f, 0, 0.18f },
                { 0.28f, 0.20f, 0.26f, 0.12f, 0.14f, 0, 0 },
            } } },
            // GLITCH, TEXTURE
            { { mediumFit, midBody, snap, lowEnd, sheen, tailRaw, onsetsRaw }, 7, { {
                { 0.18f, 0, 0.20f, 0, 0.20f, 0.20f, 0.22f },
                { 0.22f, 0.24f, 0, 0, 0.20f, 0.16f, 0.18f },
                { 0.18f, 0.28f, 0, 0, 0.16f, 0.18f, 0.20f },
                { 0.14f, 0, 0, 0.16f, 0.24f, 0.22f, 0.24f },
                { 0.18f, 0, 0.14f, 0, 0.26f, 0.24f, 0.18f },
                { 0.18f, 0, 0.20f, 0, 0.22f, 0.18f, 0.22f },
                { 0.16f, 0, 0.16f, 0, 0.24f, 0.24f, 0.20f },
                { 0.22f, 0.18f, 0, 0, 0.18f, 0.18f, 0.24f },
                { 0.18f, 0, 0.18f, 0, 0.18f, 0.24f, 0.22f },
                { 0.18f, 0.20f, 0, 0, 0.18f, 0.22f, 0.22f },
                { 0.18f, 0.18f, 0, 0, 0.22f, 0.20f, 0.22f },
                { 0.18f, 0, 0.18f, 0, 0.20f, 0.18f, 0.26f },
                { 0.18f, 0.18f, 0, 0, 0.18f, 0.18f, 0.28f },
                { 0.20f, 0.18f, 0, 0, 0.20f, 0.20f, 0.22f },
                { 0.18f, 0, 0.18f, 0, 0.18f, 0.20f, 0.26f },
                { 0.20f, 0.30f, 0.08f, 0, 0.12f, 0.14f, 0.16f },
            } } },
        } };

        // Integer division makes neighbouring lanes share a table: lanes 4 and 5 both give index
        // 2.
        return tables[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane) / 2)];
    }
}

float tolvane::styleSampleScore (GenerationStyle style, int lane, const SamplePoint& point)
{
    if (! isValidLane (lane))
        return 0.0f;

    const auto styleIndex = static_cast<int> (style);
    const auto& table = weightTableForLane (lane);
    // A style number without a row uses row 0 instead of reading past the array.
    const auto& row = table.rows[static_cast<size_t> (styleIndex >= 0 && styleIndex < numStyles ? styleIndex : 0)];
    const auto values = describe (point);

    float score = 0.0f;
    // For lane 0 and row 0, mediumFit 1, hitAttack 0.71, snap 0.5 and lowEnd 0.5 give 0.24 + 0.213
    // + 0.12 + 0.11 = 0.683.
    for (size_t column = 0; column < table.numColumns; ++column)
        score += row[column] * values[table.columns[column]];
    return score;
}

int64_t TolvaneAudioProcessor::chooseStyledSampleForLane (int lane, GenerationStyle style, const std::set<int64_t>& avoidIds,
                                                          juce::Random& random) const
{
    if (! isValidLane (lane))
        return 0;

    std::vector<std::pair<float, int64_t>> candidates;
    {
        // The inner block ends the lock before sorting and drawing, which need only the copied
        // scores and ids.
        const juce::ScopedReadLock lock (libraryLock);
        candidates.reserve (samplePoints.size());

        for (const auto& point : samplePoints)
        {
            auto score = styleSampleScore (style, lane, point);
            const auto rank = laneCategoryRank (lane, point.category);
            // Rank 0 adds 1.1 and rank 2 adds 0.74, while a category ranked 99 or above loses
            // 0.45. The gap of 1.55 between best and unranked is more than a style score within
            // 0..1 can make up.
            score += rank < 99 ? 1.1f - 0.18f * static_cast<float> (rank) : -0.45f;
            // Avoided samples are set back, not excluded, so a small library can still fill the
            // lane. At equal style scores, an avoided rank 0 (0.82) falls behind a fresh rank 1
            // (0.92).
            if (avoidIds.count (point.id) != 0)
                score -= 0.28f;
            if (point.favourite)
                score += 0.05f;
            candidates.emplace_back (score, point.id);
        }
    }

    if (candidates.empty())
        return 0;

    std::stable_sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b)
    {
        // Best score first, unlike the ascending similarity lists. Near-equal scores go by the
        // smaller id.
        if (std::abs (a.first - b.first) >= 0.000001f)
            return a.first > b.first;
        return a.second < b.second;
    });

    // The draw is even among the leading candidates, regardless of their scores. With five samples
    // in the library all five can come up, including poor matches. The empty check above keeps n
    // within the list, since nextInt needs at least 1.
    const auto n = juce::jlimit (1, 14, static_cast<int> (candidates.size()));
    return candidates[static_cast<size_t> (random.nextInt (n))].second;
}
