// Each style's idiom over fresh grooves, with the shipped groove decoder and with the procedural generator alone:
// the floor kick and off-beat open hats of House and Disco, Reggae's one-drop, the backbeat styles' backbeat,
// Boom Bap's swing, THUMP counts within the style's low-end archetypes and no step where TICK would choke SPARK. Writes the table it judges
// (snapshots/style-idiom-table.txt).
#include "TestParameters.h"

#include "generation/GrooveCandidates.h"
#include "generation/StyleRules.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

using namespace tolvane;
using testparams::setParameter;

namespace
{
    constexpr TolvaneAudioProcessor::RuntimeMode isolatedMode = 1;
    // Enough grooves to judge a share as well as a strict rule; the checks compare their counts
    // with this total.
    constexpr int groovesPerStyle = 30;
    // Lane indexes into the velocity and timing grids. The order must match the processor's lanes,
    // because the values are used directly as subscripts.
    enum { THUMP = 0, KNOCK, STRIKE, SLAP, TICK, SPARK };

    // Running totals for one style in one decoder setting. Most counters go up by at most one a
    // groove, so they can be compared with grooves; tickUnderSpark and the odd-hit counts go up
    // per step or hit.
    struct StyleTally
    {
        // The minimum starts above the 16 hits a lane can hold and the maximum at 0, so the first
        // groove replaces the former and can only raise the latter.
        int grooves = 0, floorKick = 0, offbeatOpenHats = 0, hardRule = 0, thumpInRange = 0, thumpMin = 99, thumpMax = 0;
        int tickUnderSpark = 0;   // steps (over all grooves) where TICK and SPARK both play: the open hat is choked
        double oddTimingSum = 0.0, oddHatTimingSum = 0.0;
        int oddHits = 0, oddHatHits = 0;

        // Mean timing offset (steps) of the hits on odd sixteenths: all lanes, and TICK and SPARK alone.
        double oddSwing() const { return oddHits > 0 ? oddTimingSum / oddHits : 0.0; }
        // With no hits the mean is 0 instead of a division by zero. The Boom Bap check needs a
        // value above 0, so a run without odd hat hits fails there.
        double oddHatSwing() const { return oddHatHits > 0 ? oddHatTimingSum / oddHatHits : 0.0; }
    };

    // Treats a cell as played at almost any velocity. This is looser than the style rules, which
    // reject kicks at 0.3 as too quiet.
    bool hit (const LaneStepGrid& v, int lane, int step) { return v[(size_t) lane][(size_t) step] > 0.001f; }

    // Generates the grooves of one style on a processor of its own and tallies them. The same
    // seeds are used with and without the decoder, so the two tallies differ by candidate source
    // and not by starting point.
    StyleTally tallyStyle (GenerationStyle style, bool decoder)
    {
        TolvaneAudioProcessor p (isolatedMode);
        // Checked before the source is swapped: without a decoder, the "on" rows would not be
        // testing one.
        EXPECT_TRUE (p.hasGrooveDecoder());
        if (! decoder)
            p.setGrooveCandidateSource (makeProceduralCandidateSource());

        // The settings must be in place before the first request. They stay the same for the whole
        // loop, so from here on just the seed is set anew.
        setParameter (p, "generation_mode", 1.0f);
        setParameter (p, "generation_style", static_cast<float> (style));
        setParameter (p, "generation_substyle", 0.0f);
        setParameter (p, "generation_feel", 0.0f);
        setParameter (p, "generation_rhythm_mode", 0.0f);

        const auto range = thumpArchetypeRangeFor (style);
        StyleTally tally;

        for (int seed = 0; seed < groovesPerStyle; ++seed)
        {
            // Fixed seeds 7001, 7014 and so on up to 7378 make a failure repeatable. The processor
            // is kept between them, so later grooves are generated after earlier ones, as in real
            // use.
            p.debugSetGrooveSeed (7001 + seed * 13);
            // The pattern is read straight after this call, so the loop relies on the groove being
            // in place when it returns.
            p.requestGrooveGeneration (false);

            LaneStepGrid v {}, t {};
            for (int lane = 0; lane < 8; ++lane)
                for (int step = 0; step < 16; ++step)
                {
                    v[(size_t) lane][(size_t) step] = p.getStepVelocity (DrumBank::Core, lane, step);
                    t[(size_t) lane][(size_t) step] = p.getStepTimingOffset (DrumBank::Core, lane, step);
                }

            // The hard rule depends on the feel, since half-time moves the backbeat to step 8. The
            // newest signature tells which feel this groove was made with; without one the check
            // falls back to Random.
            const auto signatures = p.copyRecentSignatures (DrumBank::Core);
            const auto feel = signatures.empty() ? GenerationFeel::Random
                                                 : static_cast<GenerationFeel> (signatures.back().feelChoice);

            ++tally.grooves;
            // Counted for each style so that the table can show it, but required just of those
            // with the four-on-the-floor rule.
            tally.floorKick += (hit (v, THUMP, 0) && hit (v, THUMP, 4) && hit (v, THUMP, 8) && hit (v, THUMP, 12)) ? 1 : 0;

            auto offbeatSpark = 0;
            for (int step = 0; step < 16; ++step)
            {
                // Steps 2, 6, 10 and 14 are the eighths between the beats.
                if (hit (v, SPARK, step) && step % 4 == 2) ++offbeatSpark;
                if (hit (v, SPARK, step) && hit (v, TICK, step)) ++tally.tickUnderSpark;

                // Timing is averaged over odd sixteenths alone, where swing acts; hits on even
                // steps would pull the mean towards zero.
                if (step % 2 == 1)
                    for (int lane = 0; lane < 8; ++lane)
                        if (hit (v, lane, step))
                        {
                            tally.oddTimingSum += t[(size_t) lane][(size_t) step];
                            ++tally.oddHits;
                            if (lane == TICK || lane == SPARK)
                            {
                                tally.oddHatTimingSum += t[(size_t) lane][(size_t) step];
                                ++tally.oddHatHits;
                            }
                        }
            }
            // Open hats on the off-beats: SPARK on an off-beat eighth.
            tally.offbeatOpenHats += offbeatSpark > 0 ? 1 : 0;

            tally.hardRule += keepsStyleHardRule (style, feel, v) ? 1 : 0;

            auto thumps = 0;
            for (int step = 0; step < 16; ++step)
                thumps += hit (v, THUMP, step) ? 1 : 0;
            tally.thumpMin = std::min (tally.thumpMin, thumps);
            tally.thumpMax = std::max (tally.thumpMax, thumps);
            // Both ends of the range count as inside.
            tally.thumpInRange += (thumps >= range.minHits && thumps <= range.maxHits) ? 1 : 0;
        }

        return tally;
    }
}

TEST (StyleIdioms, FreshGroovesKeepTheirStyleWithAndWithoutTheDecoder)
{
    using S = GenerationStyle;
    const std::vector<std::pair<S, const char*>> styles {
        { S::House, "House" }, { S::Disco, "Disco" }, { S::Reggae, "Reggae" }, { S::HipHop, "Hip Hop" },
        { S::BoomBap, "Boom Bap" }, { S::Pop, "Pop" }, { S::Funk, "Funk" }, { S::Rock, "Rock" }, { S::Blues, "Blues" },
        { S::MinimalHipHop, "Minimal HipHop" } };

    std::ostringstream table;
    table << std::fixed << std::setprecision (3);
    table << "style           decoder grooves floor-kick offbeat-open-hats hard-rule thump-in-range (hits; archetypes) odd-16th timing (all; hats) tick+spark-steps\n";
    // Index 0 is with the decoder and 1 without, as assigned at the end of the loop.
    double boomBapHatSwing[2] {};

    for (const auto& [style, name] : styles)
    {
        const auto range = thumpArchetypeRangeFor (style);
        const auto rule = styleHardRuleFor (style);

        for (const auto decoder : { true, false })
        {
            const auto t = tallyStyle (style, decoder);
            table << std::left << std::setw (16) << name << std::setw (8) << (decoder ? "on" : "off")
                  << std::setw (8) << t.grooves << std::setw (11) << t.floorKick << std::setw (18) << t.offbeatOpenHats
                  << std::setw (10) << t.hardRule << std::setw (3) << t.thumpInRange << "(" << t.thumpMin << ".." << t.thumpMax
                  << "; " << range.minHits << ".." << range.maxHits << ")                   "
                  << t.oddSwing() << "; " << t.oddHatSwing() << "   " << t.tickUnderSpark << "\n";

            const auto where = std::string (name) + (decoder ? " with" : " without") + " the decoder";
            // These three hold for each groove, not on average, so a single stray one fails the
            // style.
            EXPECT_EQ (t.hardRule, t.grooves) << where;
            EXPECT_EQ (t.thumpInRange, t.grooves) << where;
            EXPECT_EQ (t.tickUnderSpark, 0) << where;

            if (rule == StyleHardRule::FourOnTheFloor)
            {
                EXPECT_EQ (t.floorKick, t.grooves) << where;
                // Whole-number form of 80 % rounded up: for 30 grooves (240 + 9) / 10 = 24 need an
                // open hat on an off-beat.
                EXPECT_GE (t.offbeatOpenHats, (8 * t.grooves + 9) / 10) << where;
            }

            if (style == S::BoomBap)
                boomBapHatSwing[decoder ? 0 : 1] = t.oddHatSwing();
        }
    }

    // The checks above do not stop the test, so the table is printed and saved even when a style
    // fails, which is when its figures are needed.
    std::cout << table.str();
    const juce::File folder (MERIDUNE_SNAPSHOT_DIR);
    folder.createDirectory();
    folder.getChildFile ("style-idiom-table.txt").replaceWithText (table.str());

    // Boom Bap's odd sixteenths are as late with the decoder as the procedural path makes them, within 30 %.
    EXPECT_GT (boomBapHatSwing[1], 0.0);
    // The margin follows the procedural mean: if that is 0.10 steps, the decoder's may lie between
    // 0.07 and 0.13.
    EXPECT_NEAR (boomBapHatSwing[0], boomBapHatSwing[1], 0.3 * boomBapHatSwing[1]);
}
