#pragma once

#include "core/Vocabulary.h"
#include "library/LibraryTypes.h"

#include <array>

namespace tolvane
{

// What a sample's content type, category, loop flag and file name say about its role. Name words match as
// substrings of the lower-cased name with "-" and "_" read as blanks. Worked out once per point and run.
struct KitSampleFlags
{
    bool ride = false, crash = false, nonDrum = false, cymbal = false, rim = false, tambourine = false, shaker = false,
         hat = false, snare = false, kick = false, clap = false, tom = false, fx = false, oneShot = false, loopy = false,
         bassy = false;

    // Cues of the name alone.
    bool loopWord = false;        // "loop", "roll", "texture", "textu", "vox", "vocal", "break "
    bool hatWord = false;         // "hat", "hh", "shaker"
    bool openHatWord = false;     // "open", "hat", "hh"
    bool fxWord = false;          // "fx", "impact", "riser", "texture", "vox", "vocal"
    bool voiceWord = false;       // "vox", "vocal"
    bool voiceBreakWord = false;  // "vox", "vocal", "texture", "break "
};

KitSampleFlags makeKitSampleFlags (const SamplePoint& point);

// The values of a run that every sample rule reads: the dominant style, the bass sample's context, the pan
// mode and the lanes' current pans.
struct KitRunValues
{
    GenerationStyle style = GenerationStyle::Universal;
    bool hasBass = false;
    float bassSub = 0.0f, bassLow = 0.0f, bassTail = 0.0f, bassTransient = 0.0f;
    float bassLowEnd = 0.0f, scaledBassSub = 0.0f;
    bool stereo = true;
    std::array<float, numLanes> currentPans {};
};

// bass: the bass sample's point, nullptr when none is assigned or the library does not hold it.
KitRunValues makeKitRunValues (GenerationStyle style, const SamplePoint* bass, bool stereo,
                               const std::array<float, numLanes>& currentPans);

struct LaneSoundSettings
{
    float level = 0.0f, decay = 0.06f, tone = 0.5f;
};

constexpr float excludedLaneFit = -1000.0f;

// How well the sample's sound suits the lane's role, 0..1.
float laneRoleScore (const KitRunValues& run, int lane, const SamplePoint& point, const KitSampleFlags& flags);

// Category, type, name and bass fit of the sample on the lane; excludedLaneFit keeps it off the lane.
// rank: laneCategoryRank of the lane and the sample's category.
float laneFitScore (const KitRunValues& run, int lane, const SamplePoint& point, const KitSampleFlags& flags, int rank);

// How much the sample's low end and length would clash with the bass sample, 0 or more.
float bassClashPenalty (const KitRunValues& run, int lane, const SamplePoint& point);

// Where the sample would sit on the lane in a stereo mix, -1..1; the current pan in Binaural mode.
float proposedLanePan (const KitRunValues& run, int lane, const SamplePoint& point);

// Level, decay and tone of a lane that plays the sample.
LaneSoundSettings laneSoundSettings (const KitRunValues& run, int lane, const SamplePoint& point);

} // namespace tolvane
