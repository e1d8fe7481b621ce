/*
 * Maps positions within a 4 ppq bar to played grid steps and on to storage steps, and looks up the
 * timing offsets, accents and lane weights that go with them. A triplet grid plays twelve steps
 * but keeps them in selected cells of the sixteen-step storage, so its logical and storage indices
 * differ, whereas on other grids they are the same. Groove offsets are fractions of a step taken
 * from fixed tables and scaled by an amount. Everything is computed from the arguments and
 * constants, so calls may come in any order and from any thread.
 */
#include "engine/StepTiming.h"

#include <cmath>

namespace tolvane
{

namespace
{
    // Of each group of four cells the third is skipped, so 2, 6, 10 and 14 are never played:
    // logical step 5 is stored in cell 7. The values must stay distinct and ascending for the
    // reverse lookup and its tie rule to hold.
    constexpr std::array<int, 12> tripletStorageSteps { 0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15 };

    // Spreads a pattern of four steps over the bar, for grooves that are the same on every beat.
    constexpr GrooveTable repeated4 (double a, double b, double c, double d)
    {
        return { a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d };
    }

    // Only the global Triplet groove uses this table; it is not among the lane choices. At amount
    // 1, step 1 gets an offset of 0.4 and step 3 one of -0.18.
    constexpr GrooveTable tripletMorphOffsets = repeated4 (0.0, 0.4, 0.22, -0.18);
    constexpr GrooveTable swing16Offsets = repeated4 (0.0, 0.18, 0.0, 0.18);
    constexpr GrooveTable swing16VintageOffsets = repeated4 (-0.03, 0.22, 0.0, 0.22);
    constexpr GrooveTable swing8Offsets = repeated4 (0.0, 0.0, 0.14, 0.14);
    constexpr GrooveTable swing8BOffsets = repeated4 (-0.02, 0.0, 0.15, 0.19);
    constexpr GrooveTable quintupletOffsets { 0.0, -0.025, 0.01, -0.045, 0.022, 0.0, -0.018, 0.016,
                                              -0.04, 0.024, 0.0, -0.026, 0.014, -0.034, 0.02, 0.0 };
    constexpr GrooveTable septupletOffsets { 0.0, -0.018, 0.01, -0.028, 0.016, -0.012, 0.022, 0.0,
                                             -0.02, 0.014, -0.026, 0.02, -0.008, 0.024, -0.012, 0.016 };
    constexpr GrooveTable rushedOffsets = repeated4 (0.0, -0.12, -0.05, -0.12);
    constexpr GrooveTable clickusOffsets { 0.0, 0.02, -0.01, 0.038, -0.004, 0.024, -0.012, 0.032,
                                           0.0, 0.018, -0.01, 0.034, -0.004, 0.022, -0.012, 0.04 };
    constexpr GrooveTable skiptOffsets { 0.0, -0.04, 0.0, 0.016, -0.01, 0.034, -0.026, 0.01,
                                         0.0, -0.036, 0.0, 0.018, -0.01, 0.032, -0.024, 0.012 };
    constexpr GrooveTable badSyncOffsets { 0.0, 0.03, 0.014, 0.048, 0.008, 0.02, 0.038, 0.012,
                                           0.0, 0.028, 0.012, 0.044, 0.006, 0.018, 0.036, 0.01 };
    constexpr GrooveTable hiccupOffsets { 0.0, 0.0, 0.0, 0.06, -0.016, 0.0, 0.0, 0.072,
                                          -0.02, 0.0, 0.0, 0.058, -0.014, 0.0, 0.0, 0.074 };
    constexpr GrooveTable annoyOffsets { 0.0, 0.034, -0.024, 0.014, -0.022, 0.026, -0.01, 0.038,
                                         -0.016, 0.03, -0.028, 0.012, -0.02, 0.036, -0.008, 0.04 };
    constexpr GrooveTable lazyOffsets = repeated4 (0.0, 0.1, 0.04, 0.1);
    constexpr GrooveTable aheadOffsets = repeated4 (0.0, -0.1, -0.04, -0.1);

    // Lane groove choices 1..14 in choice order.
    constexpr std::array<const GrooveTable*, 14> laneGrooveTables {
        &swing16Offsets, &swing16VintageOffsets, &swing8Offsets, &swing8BOffsets, &quintupletOffsets,
        &septupletOffsets, &rushedOffsets, &clickusOffsets, &skiptOffsets, &badSyncOffsets,
        &hiccupOffsets, &annoyOffsets, &lazyOffsets, &aheadOffsets
    };

    constexpr std::array<float, numSteps> accentTable { 1.0f, 0.68f, 0.82f, 0.72f, 0.92f, 0.70f, 0.76f, 0.74f,
                                                        0.98f, 0.66f, 0.81f, 0.71f, 0.90f, 0.69f, 0.77f, 0.78f };

    template <typename T>
    constexpr T clampTo (T value, T low, T high) noexcept
    {
        return value < low ? low : (high < value ? high : value);
    }

    // The range check comes before the lookup, so a lane outside the table gets the neutral value
    // in `other`.
    float laneWeight (int lane, const std::array<float, numLanes>& weights, float other) noexcept
    {
        return isValidLane (lane) ? weights[static_cast<size_t> (lane)] : other;
    }
}

//============================================================================== grids
int patternStepCountForGrid (PatternStepGrid grid) noexcept
{
    return grid == PatternStepGrid::Triplet ? 12 : 16;
}

double stepLengthPpqForGrid (PatternStepGrid grid) noexcept
{
    // The bar is always 4 ppq long, so a step is 0.25 on a sixteen-step grid and one third on the
    // triplet grid.
    return 4.0 / static_cast<double> (patternStepCountForGrid (grid));
}

double logicalGridStepToPpq (PatternStepGrid grid, int logicalStep) noexcept
{
    // Steps outside the grid stick to its ends and do not wrap: step 20 on the triplet grid counts
    // as 11, about 3.67 ppq.
    const auto step = clampTo (logicalStep, 0, patternStepCountForGrid (grid) - 1);
    return static_cast<double> (step) * stepLengthPpqForGrid (grid);
}

int logicalGridStepToStorageStep (PatternStepGrid grid, int logicalStep) noexcept
{
    if (grid == PatternStepGrid::Triplet)
        return tripletStorageSteps[static_cast<size_t> (clampTo (logicalStep, 0, 11))];

    return clampTo (logicalStep, 0, numSteps - 1);
}

int storageStepToLogicalGridStep (PatternStepGrid grid, int storageStep) noexcept
{
    const auto step = clampTo (storageStep, 0, numSteps - 1);

    if (grid != PatternStepGrid::Triplet)
        return step;

    // Nearest played cell; strict comparison keeps the lower index on a tie.
    int best = 0;
    // The distance to the first cell is the starting best, so the loop can begin at 1 and a result
    // always exists. Storage step 2 is one cell away from both 1 and 3 and goes to logical step 1.
    int bestDistance = std::abs (tripletStorageSteps[0] - step);

    for (int i = 1; i < static_cast<int> (tripletStorageSteps.size()); ++i)
    {
        const auto distance = std::abs (tripletStorageSteps[static_cast<size_t> (i)] - step);

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

bool isStorageStepOnGrid (PatternStepGrid grid, int storageStep) noexcept
{
    if (storageStep < 0 || storageStep >= numSteps)
        return false;

    // A cell is on the grid if it survives the trip to a logical step and back. On the triplet
    // grid cell 2 goes to logical step 1, which is stored in cell 1, so the answer is false.
    return logicalGridStepToStorageStep (grid, storageStepToLogicalGridStep (grid, storageStep)) == storageStep;
}

double wrapBarPpq (double ppq) noexcept
{
    if (! std::isfinite (ppq))
        return 0.0;

    // The remainder below a whole bar without a library call: ppq - 4 floor (ppq / 4) is exact for a positive
    // position and rounds once for a negative one, as fmod's remainder plus 4 does. A tiny negative position plus a
    // bar can round to exactly 4, and one too tiny to divide by 4 stays below 0: both wrap to 0.
    const auto wrapped = ppq - 4.0 * std::floor (ppq * 0.25);
    // A position of -0.25 wraps to 3.75, and 5.3 to about 1.3.
    return wrapped >= 0.0 && wrapped < 4.0 ? wrapped : 0.0;
}

int stepFromPpqForGrid (double ppq, PatternStepGrid grid) noexcept
{
    const auto position = wrapBarPpq (ppq) / stepLengthPpqForGrid (grid);
    // Position 5.3 wraps to 1.3, which is step 5 on the sixteen-step grid and step 3 on the
    // triplet grid. The clamp catches a division that rounds up to the step count just below the
    // bar line.
    return clampTo (static_cast<int> (std::floor (position)), 0, patternStepCountForGrid (grid) - 1);
}

//============================================================================== groove feels
double grooveTableValueForGridStep (const GrooveTable& table, PatternStepGrid grid, int logicalStep) noexcept
{
    if (grid != PatternStepGrid::Triplet)
        return table[static_cast<size_t> (clampTo (logicalStep, 0, numSteps - 1))];

    // The tables have sixteen entries, so a triplet step is read at its place in the bar and
    // interpolated. Step 1 falls at 1.33; with the swing16 table, a third of the way from 0.18 to
    // 0.0, that gives 0.12.
    const auto position = static_cast<double> (clampTo (logicalStep, 0, 11)) * 16.0 / 12.0;
    const auto whole = std::floor (position);
    const auto index = clampTo (static_cast<int> (whole), 0, numSteps - 1);
    const auto fraction = position - whole;
    const auto current = table[static_cast<size_t> (index)];
    const auto next = table[static_cast<size_t> ((index + 1) % numSteps)];
    return current + fraction * (next - current);
}

double grooveChoiceOffsetSteps (int choice, PatternStepGrid grid, int logicalStep, double amount) noexcept
{
    // Choice 0 means no groove, and values outside the table are treated the same way. The negated
    // test also turns a NaN amount into no offset.
    if (choice <= 0 || choice > 14 || ! (amount > 0.0))
        return 0.0;

    return grooveTableValueForGridStep (*laneGrooveTables[static_cast<size_t> (choice - 1)], grid, logicalStep) * amount;
}

double globalGrooveOffsetSteps (GlobalGrooveType type, PatternStepGrid grid, int logicalStep, double amount) noexcept
{
    if (type == GlobalGrooveType::Neutral || ! (amount > 0.0))
        return 0.0;

    if (type == GlobalGrooveType::Triplet)
    {
        // A triplet grid already sits on triplet positions, so shifting it further would pull it
        // off them.
        if (grid == PatternStepGrid::Triplet)
            return 0.0;

        // Steps wrap here, where the other tables clamp. The second modulo handles negative steps:
        // -1 becomes 15.
        const auto index = ((logicalStep % numSteps) + numSteps) % numSteps;
        return tripletMorphOffsets[static_cast<size_t> (index)] * amount;
    }

    // The remaining types share the lane tables through their numeric value: type 2 is choice 1.
    // Reordering the enum or laneGrooveTables would therefore change which groove a type plays.
    return grooveChoiceOffsetSteps (static_cast<int> (type) - 1, grid, logicalStep, amount);
}

double globalGrooveTimingLimitSteps (GlobalGrooveType type) noexcept
{
    // The offset functions do not apply this limit themselves. At amount 1 the triplet table peaks
    // at 0.4 and the others at 0.22, so only larger amounts can go past it.
    return type == GlobalGrooveType::Triplet ? 0.48 : 0.36;
}

//============================================================================== accents
std::array<float, numSteps> makeAccentPattern() noexcept
{
    return accentTable;
}

float accentStepBias (int step) noexcept
{
    // Constant-initialised, so reading it never waits on an initialisation guard.
    static constexpr auto table = accentTable;
    // Subtracting 0.78, close to the table's average, turns the accents into a signed bias: step 0
    // gives 0.22 and step 9 gives -0.12.
    return table[static_cast<size_t> (clampTo (step, 0, numSteps - 1))] - 0.78f;
}

//============================================================================== macro weights
float laneDensityMacroWeight (int lane) noexcept
{
    // Lanes 4 and up respond more strongly to the density macro than the first four; an unknown
    // lane gets a value in between.
    static constexpr std::array<float, numLanes> weights { 0.36f, 0.32f, 0.44f, 0.40f, 0.92f, 0.84f, 0.74f, 0.68f };
    return laneWeight (lane, weights, 0.58f);
}

float laneHumanMacroWeight (int lane) noexcept
{
    // Neighbouring lanes share a weight here and in the accent table below, unlike in the density
    // table.
    static constexpr std::array<float, numLanes> weights { 0.30f, 0.30f, 0.40f, 0.40f, 0.84f, 0.84f, 0.68f, 0.68f };
    return laneWeight (lane, weights, 0.52f);
}

float laneAccentMacroWeight (int lane) noexcept
{
    static constexpr std::array<float, numLanes> weights { 0.54f, 0.54f, 0.66f, 0.66f, 0.86f, 0.86f, 0.78f, 0.78f };
    return laneWeight (lane, weights, 0.70f);
}

float laneDensityMinimumScale (int lane) noexcept
{
    // There is no validity check here: negative lanes get the value of the first four, and lanes
    // past the end get 0.22.
    if (lane < 4)
        return 0.56f;

    return lane < 6 ? 0.28f : 0.22f;
}

} // namespace tolvane
