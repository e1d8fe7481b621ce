/*
 * Turns a requested style, feel, rhythm mode and substyle into concrete choices, and draws random
 * style sources. A substyle number finds its row in a constant table, which can replace the style,
 * fill in an open feel or rhythm mode and add four biases. What is still open then goes through
 * resolveGenerationFeel, which draws from a pool per style, and after that through
 * resolveGenerationRhythmMode, which depends on the feel. The only state kept between calls is a
 * list built on first use; randomness comes from the caller's generator.
 */
#include "generation/GenerationSettings.h"

namespace tolvane
{
namespace
{
    using S = GenerationStyle;
    using F = GenerationFeel;
    using R = GenerationRhythmMode;

    // Named substyles 1..57: base style, own feel and rhythm mode, density/humanize/accent/swing biases.
    const std::array<GenerationSubstyleSpec, numGenerationSubstyles - 1> substyleSpecs {{
        { S::Funk, F::Laidback, R::CallResp, -0.04f, 0.08f, 0.04f, 0.06f }, // 1 Soul
        { S::Funk, F::Tight, R::Straight, -0.08f, -0.02f, 0.08f, -0.02f }, // 2 Motown
        { S::Funk, F::Rolling, R::CallResp, 0.08f, 0.1f, 0.1f, 0.04f }, // 3 Gospel
        { S::Rock, F::Tight, R::Straight, 0.14f, -0.06f, 0.1f, -0.08f }, // 4 Punk
        { S::Rock, F::Laidback, R::Turnaround, -0.08f, 0.06f, 0.02f, 0.02f }, // 5 Country
        { S::Rock, F::HalfTime, R::Sparse, -0.12f, 0.06f, 0.06f, -0.04f }, // 6 Rock Halftime
        { S::Rock, F::Laidback, R::Turnaround, -0.02f, 0.1f, -0.02f, 0.04f }, // 7 Rock Indie
        { S::Rock, F::Swing, R::Shuffle, 0.02f, 0.08f, 0.04f, 0.12f }, // 8 Rock Shuffle
        { S::Jazz, F::Swing, R::Triplet, -0.02f, 0.12f, -0.02f, 0.12f }, // 9 Jazz Swing
        { S::Jazz, F::Laidback, R::CallResp, 0.04f, 0.08f, 0.04f, 0.06f }, // 10 Jazz Funk
        { S::Jazz, F::Rolling, R::Broken, 0.08f, 0.04f, 0.02f, -0.02f }, // 11 Jazz Fusion
        { S::Blues, F::Swing, R::Shuffle, -0.02f, 0.1f, 0.02f, 0.12f }, // 12 Blues Shuffle
        { S::Afro, F::Rolling, R::Busy, 0.1f, 0.04f, 0.06f, 0.04f }, // 13 Afrobeat
        { S::Latin, F::Tight, R::CallResp, 0.08f, 0.04f, 0.02f, 0.02f }, // 14 Afro-Cuban
        { S::Latin, F::Rolling, R::CallResp, 0.12f, 0.08f, 0.04f, 0.04f }, // 15 Bembe
        { S::Latin, F::Laidback, R::CallResp, 0.02f, 0.12f, 0.02f, 0.06f }, // 16 Rhumba
        { S::Latin, F::Tight, R::Busy, 0.08f, 0.04f, 0.02f, -0.02f }, // 17 Baiao
        { S::Latin, F::Rolling, R::Busy, 0.14f, 0.06f, 0.04f, 0.04f }, // 18 Samba
        { S::Latin, F::Laidback, R::Straight, -0.1f, 0.12f, -0.02f, 0.08f }, // 19 Bossa Nova
        { S::Pop, F::Laidback, R::Straight, -0.1f, 0.06f, -0.04f, -0.02f }, // 20 Soft Pop
        { S::Reggae, F::Laidback, R::Sparse, -0.14f, 0.1f, 0.02f, 0.04f }, // 21 Slow Reggae
        { S::Pop, F::Tight, R::Straight, 0.1f, -0.08f, 0.02f, -0.1f }, // 22 Electropop
        { S::Funk, F::Laidback, R::CallResp, 0.06f, 0.12f, 0.08f, 0.06f }, // 23 New Orleans Funk
        { S::Funk, F::Swing, R::Shuffle, 0.02f, 0.1f, 0.06f, 0.16f }, // 24 Purdie Shuffle
        { S::Rock, F::Tight, R::CallResp, 0.1f, 0.02f, 0.08f, 0.0f }, // 25 Funk Rock
        { S::Latin, F::Rolling, R::CallResp, 0.08f, 0.06f, 0.04f, 0.02f }, // 26 Songo
        { S::Funk, F::Tight, R::Busy, 0.12f, -0.02f, 0.08f, 0.02f }, // 27 Fast Funk
        { S::World, F::Laidback, R::Turnaround, 0.02f, 0.18f, 0.08f, 0.08f }, // 28 Second Line
        { S::World, F::Rolling, R::Turnaround, 0.08f, 0.1f, 0.02f, 0.04f }, // 29 Chacarera
        { S::Rock, F::Broken, R::Broken, 0.08f, 0.0f, 0.06f, -0.02f }, // 30 Prog Rock
        { S::Jazz, F::Tight, R::Straight, 0.04f, 0.06f, 0.04f, -0.02f }, // 31 Jazz March
        { S::Afro, F::Rolling, R::Busy, 0.16f, 0.02f, 0.1f, -0.04f }, // 32 Samba Reggae
        { S::Afro, F::Rolling, R::CallResp, 0.08f, 0.08f, 0.04f, 0.04f }, // 33 Ijexa
        { S::Jazz, F::Tight, R::Straight, 0.02f, 0.06f, 0.02f, 0.0f }, // 34 Jazz Medium Fast
        { S::Disco, F::Broken, R::Broken, 0.06f, -0.02f, 0.02f, -0.04f }, // 35 Breakbeat
        { S::World, F::Laidback, R::CallResp, 0.04f, 0.08f, 0.02f, 0.04f }, // 36 Calypso
        { S::Jazz, F::Broken, R::Broken, 0.04f, 0.02f, 0.0f, -0.04f }, // 37 Jazz Linear
        { S::Afro, F::Laidback, R::Busy, 0.02f, 0.14f, 0.14f, -0.06f }, // 38 Maracatu
        { S::Funk, F::Rolling, R::CallResp, 0.08f, 0.06f, 0.06f, 0.02f }, // 39 Latin Funk
        { S::Latin, F::Tight, R::Busy, 0.1f, 0.04f, 0.04f, 0.0f }, // 40 Latin Bounce
        { S::Afro, F::Laidback, R::CallResp, 0.04f, 0.1f, 0.02f, 0.08f }, // 41 Highlife
        { S::Jazz, F::Swing, R::Triplet, 0.06f, 0.02f, 0.02f, 0.08f }, // 42 Jazz Fast
        { S::Latin, F::Tight, R::Straight, 0.08f, -0.1f, 0.1f, -0.12f }, // 43 Reggaeton
        { S::Rock, F::Laidback, R::Straight, -0.04f, 0.08f, -0.02f, 0.0f }, // 44 Folk Rock
        { S::Rock, F::Swing, R::Shuffle, 0.06f, 0.04f, 0.04f, 0.1f }, // 45 Rockabilly
        { S::Latin, F::Rolling, R::CallResp, 0.1f, 0.1f, 0.04f, 0.02f }, // 46 Bomba
        { S::World, F::Rolling, R::Turnaround, 0.06f, 0.1f, 0.04f, 0.06f }, // 47 Klezmer
        { S::Latin, F::Tight, R::Busy, 0.12f, 0.04f, 0.06f, 0.0f }, // 48 Merengue
        { S::World, F::Rolling, R::CallResp, 0.06f, 0.1f, 0.02f, 0.04f }, // 49 Middle Eastern
        { S::Latin, F::Tight, R::Busy, 0.1f, 0.04f, 0.04f, 0.0f }, // 50 Venezuelan Merengue
        { S::Latin, F::Tight, R::Busy, 0.12f, 0.02f, 0.06f, -0.02f }, // 51 Dominican Merengue
        { S::Latin, F::Rolling, R::CallResp, 0.08f, 0.08f, 0.04f, 0.02f }, // 52 Sangueo
        { S::World, F::Rolling, R::Busy, 0.1f, 0.06f, 0.04f, 0.04f }, // 53 Joropo
        { S::Latin, F::Rolling, R::CallResp, 0.08f, 0.1f, 0.02f, 0.04f }, // 54 Ando
        { S::Latin, F::Tight, R::Busy, 0.14f, 0.02f, 0.08f, -0.02f }, // 55 Frevo
        { S::Latin, F::Laidback, R::CallResp, 0.04f, 0.1f, 0.04f, 0.06f }, // 56 New Orleans Cha-Cha
        { S::Blues, F::Swing, R::Shuffle, 0.02f, 0.16f, 0.08f, 0.16f }, // 57 New Orleans Shuffle
    }};

    // Serves substyle numbers that have no row. Its members are Universal, Random and Auto with
    // zero biases, so merging it leaves an open feel and rhythm mode open.
    const GenerationSubstyleSpec autoSubstyleSpec {};

    // Six feels per style for a Random feel; a repeated entry weighs that feel.
    const std::array<std::array<F, 6>, 16> feelPools {{
        {{ F::Tight, F::Laidback, F::Swing, F::Broken, F::Rolling, F::HalfTime }},     // Universal
        {{ F::Tight, F::Laidback, F::Swing, F::Laidback, F::Broken, F::Swing }},       // Hip Hop
        {{ F::Laidback, F::Swing, F::Broken, F::Laidback, F::HalfTime, F::Swing }},    // Boom Bap
        {{ F::Tight, F::Rolling, F::HalfTime, F::Tight, F::Rolling, F::Swing }},       // Trap
        {{ F::Tight, F::Swing, F::Rolling, F::Tight, F::Rolling, F::Swing }},          // House
        {{ F::Tight, F::Tight, F::Swing, F::Rolling, F::Laidback, F::Broken }},        // Pop
        {{ F::Tight, F::Swing, F::Rolling, F::Tight, F::Rolling, F::Swing }},          // Disco
        {{ F::Laidback, F::Swing, F::Broken, F::Rolling, F::Laidback, F::Swing }},     // Funk
        {{ F::Tight, F::Tight, F::Laidback, F::Rolling, F::Broken, F::Tight }},        // Rock
        {{ F::Swing, F::Laidback, F::Swing, F::Broken, F::HalfTime, F::Rolling }},     // Jazz
        {{ F::Laidback, F::Swing, F::HalfTime, F::Laidback, F::Swing, F::Broken }},    // Blues
        {{ F::Tight, F::Rolling, F::Swing, F::Broken, F::Rolling, F::Tight }},         // Latin
        {{ F::Rolling, F::Laidback, F::Swing, F::Broken, F::Rolling, F::Tight }},      // Afro
        {{ F::Laidback, F::HalfTime, F::Swing, F::Laidback, F::Broken, F::Tight }},    // Reggae
        {{ F::Swing, F::Rolling, F::Laidback, F::Broken, F::HalfTime, F::Tight }},     // World
        {{ F::Laidback, F::HalfTime, F::Swing, F::Laidback, F::Tight, F::HalfTime }},  // Minimal HipHop
    }};

    // Every bare style but Universal, then every named substyle with its base style.
    const std::array<GenerationSourceChoice, numGenerationSourceChoices>& randomSourceList()
    {
        // Built on the first call and shared afterwards; C++ runs this initialisation once even
        // when several threads arrive together. The returned reference stays valid until the
        // program shuts down.
        static const auto list = []
        {
            std::array<GenerationSourceChoice, numGenerationSourceChoices> result {};
            // Counts on through both loops: bare style s lands at s - 1 and substyle n at n + 14,
            // so substyle 1 is entry 15 and substyle 57 is entry 71, the last of the 72.
            size_t index = 0;

            // Starts at 1 to leave Universal out. The number is cast straight to the enum, so the
            // style values have to run from 1 to 15 without gaps.
            for (int style = 1; style < 16; ++style)
                result[index++] = { static_cast<S> (style), GenerationSubstyle::Auto };

            // Substyle numbers start at 1 and table positions at 0, hence the - 1. Number 4 reads
            // position 3 and gets Rock as its base style.
            for (int substyle = 1; substyle < numGenerationSubstyles; ++substyle)
                result[index++] = { substyleSpecs[static_cast<size_t> (substyle - 1)].style,
                                    static_cast<GenerationSubstyle> (substyle) };
            return result;
        }();

        return list;
    }
}

// The odds are equal among entries, not among styles, so a style gains weight with each substyle
// based on it. Latin has 17 rows plus its bare entry, 18 of 72 or one draw in four, while Trap has
// just its bare entry, one in 72.
GenerationSourceChoice randomGenerationSourceChoice (juce::Random& random)
{
    return randomSourceList()[static_cast<size_t> (random.nextInt (numGenerationSourceChoices))];
}

// The reference points to constant data and can be kept. A number below 1 or from
// numGenerationSubstyles upwards gets the neutral spec instead of an error.
const GenerationSubstyleSpec& generationSubstyleSpecFor (GenerationSubstyle substyle)
{
    const auto index = static_cast<int> (substyle);
    return index >= 1 && index < numGenerationSubstyles ? substyleSpecs[static_cast<size_t> (index - 1)]
                                                        : autoSubstyleSpec;
}

// Merges without a random draw. Rock with Random, Auto and substyle 1 comes out as Funk, Laidback
// and CallResp with a density bias of -0.04. Had the caller asked for Tight, the feel would stay
// Tight and the rest would be the same.
ResolvedGenerationSelection resolveGenerationSelection (GenerationStyle style, GenerationFeel feel,
                                                        GenerationRhythmMode rhythmMode, GenerationSubstyle substyle)
{
    const auto& spec = generationSubstyleSpecFor (substyle);
    ResolvedGenerationSelection result;
    // Tests the substyle and not the spec, because the neutral spec's Universal would otherwise
    // overwrite the caller's style.
    result.style = substyle != GenerationSubstyle::Auto ? spec.style : style;
    // Can still yield Random when both sides leave the feel open; resolveGenerationFeel settles
    // that later.
    result.feel = feel != F::Random ? feel : spec.feel;
    result.rhythmMode = rhythmMode != R::Auto ? rhythmMode : spec.rhythmMode;
    // The biases apply even when the caller has overridden the substyle's feel and rhythm mode.
    result.densityBias = spec.densityBias;
    result.humanizeBias = spec.humanizeBias;
    result.accentBias = spec.accentBias;
    result.swingBias = spec.swingBias;
    return result;
}

// An explicit feel comes back untouched and costs no draw, while Random costs one. Which of the
// two happens therefore shifts what the generator gives to later calls.
GenerationFeel resolveGenerationFeel (GenerationStyle style, GenerationFeel feel, juce::Random& random)
{
    if (feel != F::Random)
        return feel;

    const auto styleIndex = static_cast<int> (style);
    // Rows follow the numeric order of the styles, so a new style needs its row at the matching
    // position. A value outside 0 to 15 falls back to row 0, Universal.
    const auto& pool = feelPools[static_cast<size_t> (styleIndex >= 0 && styleIndex < 16 ? styleIndex : 0)];
    // Each slot has a chance of one in six and repeats add up. The Hip Hop row holds Laidback and
    // Swing twice, so each comes up in a third of its draws, and Rolling and HalfTime can't come
    // up there.
    return pool[static_cast<size_t> (random.nextInt (6))];
}

// Applies its rules by priority: the caller's choice, then two feels that dictate a mode, then the
// style, then the feel again for styles without a rule of their own. Only branches that call
// below() use a random number.
GenerationRhythmMode resolveGenerationRhythmMode (GenerationStyle style, GenerationFeel feel,
                                                  GenerationRhythmMode rhythmMode, juce::Random& random)
{
    if (rhythmMode != R::Auto)
        return rhythmMode;

    // Stands before the switch so that the feel overrules the style: Jazz with Broken gives
    // Broken, not Triplet or Shuffle.
    if (feel == F::Broken)
        return R::Broken;

    if (feel == F::HalfTime)
        return R::Sparse;

    // nextFloat runs from 0 up to but not including 1, so this is true with probability p. Each
    // call takes one number from the generator.
    auto below = [&random] (float p) { return random.nextFloat() < p; };

    switch (style)
    {
        case S::Jazz:
        case S::Blues:
            return below (0.55f) ? R::Triplet : R::Shuffle;
        case S::Latin:
        case S::Afro:
        case S::World:
            return below (0.5f) ? R::CallResp : R::Busy;
        case S::Reggae:
            return below (0.65f) ? R::CallResp : R::Sparse;
        // The odds depend on the feel here. Broken and HalfTime have already returned, so the last
        // of these lines serves feels such as Tight and Rolling.
        case S::MinimalHipHop:
            if (feel == F::Swing)
                return below (0.55f) ? R::Triplet : R::CallResp;
            if (feel == F::Laidback)
                return below (0.6f) ? R::CallResp : R::Turnaround;
            return below (0.55f) ? R::Sparse : R::CallResp;
        // No draw is made for these two styles: the feel alone decides, so equal input gives an
        // equal mode. Trap, Rock and Pop work the same way.
        case S::House:
        case S::Disco:
            return feel == F::Swing ? R::Shuffle : R::Straight;
        case S::Trap:
            // Tight, Swing and Laidback end up at Broken, the same mode that the Broken feel gets
            // above.
            return feel == F::Rolling ? R::Busy : R::Broken;
        case S::Funk:
            return below (0.58f) ? R::CallResp : R::Shuffle;
        case S::Rock:
        case S::Pop:
            return feel == F::Tight ? R::Straight : R::Turnaround;
        // These styles break out instead of returning, which hands the decision to the feel rules
        // after the switch. default does the same for any value without a case.
        case S::Universal:
        case S::HipHop:
        case S::BoomBap:
        default:
            break;
    }

    // CallResp has a slight edge here, 52 to 48 percent.
    if (feel == F::Laidback || feel == F::Swing)
        return below (0.52f) ? R::CallResp : R::Shuffle;

    // Busy is for Rolling; Tight gives Straight, and so does a feel that was passed in still at
    // Random.
    return feel == F::Rolling ? R::Busy : R::Straight;
}

} // namespace tolvane
