#pragma once

#include "library/LibraryTypes.h"

#include <array>
#include <vector>

namespace tolvane
{

// The weighted mean of the features and embedding of the samples confidently classified as one type.
struct SampleContentPrototype
{
    SampleContentType type = SampleContentType::Unknown;
    bool valid = false;
    int seedCount = 0;
    float weightSum = 0.0f;
    std::array<float, sampleEmbeddingSize> embed {};
    float durationNorm = 0.0f;
    float lowRatio = 0.0f;
    float midRatio = 0.0f;
    float highRatio = 0.0f;
    float transient = 0.0f;
    float tailEnergyRatio = 0.0f;
    float harmonicity = 0.0f;
    float subRatio = 0.0f;
    float onsetDensity = 0.0f;
};

// One prototype per content type, indexed by the type.
using SampleContentPrototypeBank = std::array<SampleContentPrototype, numSampleContentTypes>;

void resetSampleContentPrototypeBank (SampleContentPrototypeBank& bank);
SampleContentPrototypeBank makeResetSampleContentPrototypeBank();

// Usable for matching: some weight, and two teachers or one very confident one.
bool isSampleContentPrototypeValid (const SampleContentPrototype& prototype) noexcept;

// How much a point may teach the bank; 0 when it must not.
float sampleContentSeedWeight (const SamplePoint& point);

void addPointToSampleContentPrototypeBank (SampleContentPrototypeBank& bank, const SamplePoint& point);
SampleContentPrototypeBank buildSampleContentPrototypeBank (const std::vector<SamplePoint>& points);

// Similarity of a point to a prototype, 0..1 (0 for an invalid prototype).
float sampleContentPrototypeScore (const SamplePoint& point, const SampleContentPrototype& prototype);

// Relabels the point by its clearly closest prototype when that is a real gain; returns whether it did.
bool applySampleContentPrototypeBank (SamplePoint& point, const SampleContentPrototypeBank& bank,
                                      float minimumScore, float minimumMargin, float minimumGain);

// Up to two passes that relabel weak points against a bank built from all of them; relabelled points get
// the colour and map position of their new category. Libraries under 12 points are left alone.
void refineSampleContentPoints (std::vector<SamplePoint>& points);

} // namespace tolvane
