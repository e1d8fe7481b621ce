/*
 * Holds the working state of one candidate while it is built: the decodes and archetypes go in,
 * and the candidate's hits are written, counted and cleared step by step. The scoring methods read
 * the candidate as it stands at that moment, so each write or clear changes what the next score
 * returns. The shifts and archetype pointers are shared by the scoring and writing methods and
 * must be settled before either runs.
 */
#pragma once

#include "generation/ArchetypeBanks.h"
#include "generation/GrooveCvaeModel.h"
#include "generation/GrooveRun.h"

#include <functional>

namespace tolvane
{

// One call of the neural candidate generator: the run's inputs, the three decodes, the shifts, the chosen
// archetypes and the candidate's planes, with the operations of its stages (mixing, archetype choice, hit-count
// targets and low-end novelty, clean-up).
class NeuralCandidateBuilder
{
public:
    // Context, model and random are kept as references, so all three must outlive the builder.
    NeuralCandidateBuilder (const GrooveRunContext& context, const GrooveCvaeModel& model, juce::Random& random);

    // The shaped candidate, before the sparse-result fallback, which the caller applies.
    GrooveCandidate build();

    // Callers use the result directly as an index into the decodes, so it has to stay within the
    // pattern for whatever shift is passed.
    static int wrapStep (int step, int shift);

private:
    enum class Role { lowEnd, backbeat, hat, ornament };
    // Unscoped so that a lane converts to int and can index arrays. The rows of the hit target
    // table follow this order, so a reordered lane needs its column moved too.
    enum Lane { thump = 0, knock, strike, slap, tick, spark, glitch, texture };

    // Candidate operations.
    void writeCandidateStep (int lane, int step, float velocity, float timing);
    void clearCandidateStep (int lane, int step);
    int countLaneHits (int lane) const;
    bool hasHit (int lane, int step) const;
    float velocityAt (int lane, int step) const;
    uint32_t laneMask (int lane) const;

    // Mixing and shaping.
    void drawShifts();
    void mixDecodedLanes();
    void writeFloorHits();
    void cleanUp();

    // Archetype choice.
    void chooseArchetypes();
    int chooseArchetype (int count, const std::function<float (int)>& scoreFunction);
    float archetypeReusePenalty (Role role, int index) const;
    float scoreLowEndArchetype (int index) const;
    float scoreBackbeatArchetype (int index) const;
    float scoreHatArchetype (int index) const;
    float scoreOrnamentArchetype (int index) const;

    // Hit-count targets and low-end novelty.
    void applyHitTargets();
    void applyLowEndNovelty();
    bool isProtectedStep (int lane, int step) const;
    void trimLaneToMax (int lane, int maxHits);
    float laneFillScore (int lane, int step) const;
    void addFillHit (int lane, int step);
    bool removeWeakestHit (int lane);
    float lowEndMoveScore (int lane, int step) const;
    float lowEndStyleBonus (int step) const;
    float thumpStyleBonus (int step) const;
    void addLowEndHit (int lane, int step);
    int bestStep (const std::function<float (int)>& score) const;
    // The two fields can come from different signatures: one groove may give the highest
    // similarity while another is the exact repeat.
    struct RecentMatch { float similarity = 0.0f; bool exact = false; };
    RecentMatch recentMatch (bool thumpLane) const;
    RecentMatch recentThumpMatch() const;
    RecentMatch recentKnockMatch() const;
    float thumpSimilarityThreshold() const;
    float noveltyPenalty (bool thumpLane, uint32_t mask) const;
    float thumpNoveltyPenalty (uint32_t mask) const { return noveltyPenalty (true, mask); }
    float knockNoveltyPenalty (uint32_t mask) const { return noveltyPenalty (false, mask); }

    // Style tests.
    bool isStyle (std::initializer_list<GenerationStyle> styles) const;
    bool isFeel (std::initializer_list<GenerationFeel> feels) const;
    bool isHipHopFamily() const;
    bool sameStyle (const RecentGrooveSignature& signature) const;
    bool sameFeel (const RecentGrooveSignature& signature) const;

    const GrooveRunContext& context;
    const GrooveCvaeModel& model;
    juce::Random& random;
    // Members initialise in declaration order, so the constants from here on can be derived from
    // the context reference above them.
    const GenerationStyle style;
    const GenerationFeel feel;
    const bool varying;
    const int primaryLane, secondaryLane, backbeatStep;

    GrooveCandidate candidate;
    std::array<GrooveCvaeDecodedPattern, 3> decodes {};
    // Applied when reading the decodes; archetype weights are read at the unshifted step.
    int lowShift = 0, hatShift = 0, ornamentShift = 0;
    float hatDensityScale = 1.0f, ornamentDensityScale = 1.0f;

    // Null until an archetype is chosen. The fill and low-end scores dereference these without a
    // test, so the choice has to come first.
    const LowEndArchetype* lowEnd = nullptr;
    const BackbeatArchetype* backbeat = nullptr;
    const HatArchetype* hat = nullptr;
    const OrnamentArchetype* ornament = nullptr;
};

} // namespace tolvane
