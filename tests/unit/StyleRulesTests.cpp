// The hard rule each style's grooves keep, the archetype range of THUMP, and the run that never lets a candidate
// breaking its style's rule win over one that keeps it.
#include "TestParameters.h"

#include "generation/GrooveCandidates.h"
#include "generation/StyleRules.h"

#include <memory>

using namespace tolvane;
using testparams::setParameter;

namespace
{
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;
    using S = GenerationStyle;
    using F = GenerationFeel;

    // Builds a groove with hits on lane 0 (THUMP) and lane 3 (the backbeat) at one shared level;
    // the other lanes stay silent. Steps are used directly as subscripts, so they must be 0 to 15.
    LaneStepGrid grooveOf (std::initializer_list<int> thump, std::initializer_list<int> backbeat, float level = 0.9f)
    {
        LaneStepGrid v {};
        for (int s : thump) v[0][(size_t) s] = level;
        for (int s : backbeat) v[3][(size_t) s] = level;
        return v;
    }

    // Sets the style and feel before a run. The feel is fixed here because it decides which
    // backbeat a style must keep.
    void chooseStyle (TolvaneAudioProcessor& p, S style, F feel)
    {
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_substyle", 0.0f);
        setParameter (p, "generation_feel", static_cast<float> (feel));
        setParameter (p, "generation_rhythm_mode", 0.0f);
    }

    float thumpAt (TolvaneAudioProcessor& p, int step) { return p.getStepVelocity (DrumBank::Core, 0, step); }
}

TEST (StyleRules, EachStyleKeepsOrBreaksItsHardRule)
{
    // The text in what is printed on failure, as the grooves themselves would be hard to tell
    // apart.
    struct Case { S style; F feel; LaneStepGrid groove; bool keeps; const char* what; };
    // Failing rows sit close to passing ones, so each isolates one condition. Kicks on the right
    // steps at level 0.3 still fail, so a rule needs strength as well as position. The one-drop
    // needs step 8 and forbids 4 and 12, but allows pickups such as 0 and 14. Half-time wants the
    // backbeat on 8, so 4 and 12 no longer satisfy it. Trap has no rule, and even a lone kick on 3
    // passes.
    const Case cases[] {
        { S::House, F::Tight, grooveOf ({ 0, 4, 8, 12 }, {}), true, "four on the floor" },
        { S::Disco, F::Tight, grooveOf ({ 0, 4, 8 }, { 4, 12 }), false, "floor kick missing on 12" },
        { S::House, F::Tight, grooveOf ({ 0, 4, 8, 12 }, {}, 0.3f), false, "floor kicks too quiet" },
        { S::Reggae, F::Laidback, grooveOf ({ 8 }, { 8 }), true, "one-drop" },
        { S::Reggae, F::Laidback, grooveOf ({ 0, 8, 14 }, { 8 }), true, "one-drop with pickups" },
        { S::Reggae, F::Laidback, grooveOf ({ 0, 4, 6, 8, 12 }, { 8 }), false, "THUMP on 4 and 12" },
        { S::Reggae, F::Laidback, grooveOf ({ 0, 6 }, {}), false, "no drop on 8" },
        { S::BoomBap, F::Swing, grooveOf ({ 0, 10 }, { 4, 12 }), true, "backbeat" },
        { S::Rock, F::Tight, grooveOf ({ 0, 8 }, { 4 }), false, "backbeat missing on 12" },
        { S::HipHop, F::HalfTime, grooveOf ({ 0 }, { 8 }), true, "half-time backbeat" },
        { S::MinimalHipHop, F::HalfTime, grooveOf ({ 0 }, { 4, 12 }), false, "half-time without 8" },
        { S::Trap, F::Tight, grooveOf ({ 3 }, {}), true, "no rule" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (keepsStyleHardRule (c.style, c.feel, c.groove), c.keeps) << c.what;

    // Boom Bap's low-end archetypes hold two to four THUMP hits, never on steps 1, 2, 3, 13 or 15.
    const auto boomBap = thumpArchetypeRangeFor (S::BoomBap);
    EXPECT_EQ (boomBap.minHits, 2);
    EXPECT_EQ (boomBap.maxHits, 4);
    // The definition joins the hard rule with the THUMP archetypes: three kicks on permitted steps
    // and a full backbeat satisfy both.
    EXPECT_TRUE (fitsStyleDefinition (S::BoomBap, F::Swing, grooveOf ({ 0, 7, 11 }, { 4, 12 })));
    // The backbeat is intact here, so the refusal comes from THUMP: nine hits, two of them on
    // steps 2 and 15.
    EXPECT_FALSE (fitsStyleDefinition (S::BoomBap, F::Swing, grooveOf ({ 0, 2, 4, 6, 8, 10, 12, 14, 15 }, { 4, 12 })));
    // Now THUMP fits with two hits, and the missing backbeat on 12 is what fails.
    EXPECT_FALSE (fitsStyleDefinition (S::BoomBap, F::Swing, grooveOf ({ 0, 10 }, { 4 })));
}

// Candidates that break Reggae's one-drop score far above the others: a breaker still never wins. When every
// candidate of the run breaks it, the run draws procedural candidates until one keeps it.
TEST (StyleRules, ARuleBreakerNeverWinsOverAKeeper)
{
    // False offers breakers through the neural source beside procedural keepers; true makes the
    // first procedural candidates breakers, with no neural source.
    for (const auto everyCandidateBreaks : { false, true })
    {
        for (int seed = 1; seed <= 3; ++seed)
        {
            TolvaneAudioProcessor p (isolatedMode);
            auto source = makeProceduralCandidateSource();
            // These copies are taken before the members of source are replaced, so the new
            // functions can call the old ones without calling themselves.
            const auto procedural = source.procedural;
            const auto score = source.score;
            // Shared, because the counting function may be copied when it is stored; the copies
            // then raise the one number the test reads at the end.
            auto calls = std::make_shared<int> (0);

            auto breaker = [procedural] (const GrooveRunContext& context, juce::Random& random)
            {
                auto c = procedural (context, random);
                // A normal candidate with loud kicks forced onto the two steps the one-drop
                // forbids.
                c.velocity[0][4] = c.velocity[0][12] = 0.95f;
                return c;
            };

            if (everyCandidateBreaks)
            {
                // Without a decoder the run draws exactly its candidate count; all of those break the rule.
                source.procedural = [=] (const GrooveRunContext& context, juce::Random& random)
                {
                    // The counter rises before it is compared, so with a candidate count of N
                    // calls 1 to N break the rule and call N + 1 is the first to return an
                    // unaltered candidate.
                    return ++*calls <= grooveCandidateCount (context) ? breaker (context, random) : procedural (context, random);
                };
            }
            else
            {
                source.neural = breaker;
            }

            source.score = [score] (const GrooveRunContext& context, GrooveSeenGrids& seen, const GrooveCandidate& c, bool neural)
            {
                auto judged = score (context, seen, c, neural);
                // A bonus of 1000 puts breakers far ahead, so choosing by score alone would pick
                // one. A keeper can win just if the rule is weighed before the score.
                judged.total += keepsStyleHardRule (context.prepared.style, context.prepared.feel, c.velocity) ? 0.0f : 1000.0f;
                return judged;
            };
            p.setGrooveCandidateSource (source);
            chooseStyle (p, S::Reggae, F::Laidback);
            p.debugSetGrooveSeed (seed);
            p.requestGrooveGeneration (false);

            // Together these three checks are the one-drop. Steps 4 and 12 must be exactly silent,
            // so a breaker with its kicks merely softened would fail too.
            EXPECT_GE (thumpAt (p, 8), styleRuleHitLevel) << everyCandidateBreaks << " " << seed;
            EXPECT_EQ (thumpAt (p, 4), 0.0f) << everyCandidateBreaks << " " << seed;
            EXPECT_EQ (thumpAt (p, 12), 0.0f) << everyCandidateBreaks << " " << seed;

            if (everyCandidateBreaks)
            {
                // Thirteen calls or more show that the run went on drawing after a dozen
                // candidates instead of settling for a breaker.
                EXPECT_GE (*calls, 13) << seed;
            }
        }
    }
}
