#pragma once

#include "core/Vocabulary.h"
#include "engine/PatternTypes.h"

#include <array>
#include <cstdint>

// Pure step-grid, groove-feel and macro-weight maths shared by playback, the offline render and the views.
// Everything here is allocation-free and lock-free, safe on the audio thread.
namespace tolvane
{

//============================================================================== grids
// Logical steps per bar: 16 on the Straight grid, 12 on the Triplet grid.
int patternStepCountForGrid (PatternStepGrid grid) noexcept;

// Length of one logical step in quarter notes: 0.25 or 1/3.
double stepLengthPpqForGrid (PatternStepGrid grid) noexcept;

// Position of a logical step (clamped to the grid) in quarter notes from the start of its bar.
double logicalGridStepToPpq (PatternStepGrid grid, int logicalStep) noexcept;

// Storage cell (0..15) that holds a logical step of the grid.
int logicalGridStepToStorageStep (PatternStepGrid grid, int logicalStep) noexcept;

// Logical step of a storage cell; on the Triplet grid an unplayed cell maps to the nearest played one.
int storageStepToLogicalGridStep (PatternStepGrid grid, int storageStep) noexcept;

// Whether a storage cell (0..15) is played on the grid: every cell on Straight, 12 of them on Triplet.
bool isStorageStepOnGrid (PatternStepGrid grid, int storageStep) noexcept;

// Position modulo one 4/4 bar, in [0, 4). A non-finite position gives 0.
double wrapBarPpq (double ppq) noexcept;

// The logical step a song position lies in.
int stepFromPpqForGrid (double ppq, PatternStepGrid grid) noexcept;

//============================================================================== groove feels
using GrooveTable = std::array<double, numSteps>;

// A sixteenth-note groove table read at a logical step; the Triplet grid interpolates between entries.
double grooveTableValueForGridStep (const GrooveTable& table, PatternStepGrid grid, int logicalStep) noexcept;

// Offset in steps of lane groove choice 1..14 at a logical step, scaled by the groove amount.
double grooveChoiceOffsetSteps (int choice, PatternStepGrid grid, int logicalStep, double amount) noexcept;

// Offset in steps of the global groove feel at a logical step, scaled by the groove amount.
double globalGrooveOffsetSteps (GlobalGrooveType type, PatternStepGrid grid, int logicalStep, double amount) noexcept;

// How far, in steps, the summed timing offset of a step may move it.
double globalGrooveTimingLimitSteps (GlobalGrooveType type) noexcept;

//============================================================================== accents
std::array<float, numSteps> makeAccentPattern() noexcept;

// Accent table entry of a step minus 0.78: positive on strong steps, negative on weak ones.
float accentStepBias (int step) noexcept;

//============================================================================== macro weights
// The macro deltas of a slot (each -1..1) with a lane's weights, as the velocity and sound shaping read them.
struct LaneMacroInfluence
{
    float density = 0.0f, humanize = 0.0f, accent = 0.0f;
    float densityWeight = 0.0f, humanWeight = 0.0f, accentWeight = 0.0f;

    float humanizeUp() const noexcept   { return humanize > 0.0f ? humanize : 0.0f; }
    float humanizeDown() const noexcept { return humanize < 0.0f ? -humanize : 0.0f; }
};

float laneDensityMacroWeight (int lane) noexcept;
float laneHumanMacroWeight (int lane) noexcept;
float laneAccentMacroWeight (int lane) noexcept;

// Lowest density scale of a lane: low lanes thin out far less than the top lanes.
float laneDensityMinimumScale (int lane) noexcept;

//============================================================================== event hash
// The low 24 bits of a hash mapped onto -1..1.
float hashToSignedUnit (uint32_t hash) noexcept;

} // namespace tolvane
