/*
 * Supplies the building material of a groove and the weighted random choices among it. Pattern
 * strings are turned into step arrays, which fill a bank of skeleton motifs for each style; a
 * second set of banks holds timing and velocity templates. A style finds its bank directly or
 * through its family, so several styles share one. Motifs are scored against a substyle
 * fingerprint and drawn from the best few, while a pattern style is drawn from weights summed over
 * style, feel, tempo and fingerprint. The banks are constant statics, so references to them stay
 * valid while the program runs.
 */
#include "generation/GrooveIngredients.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{

//============================================================================== step tools
StepArray stepsFromString (const char* pattern, float hitValue, float mediumValue, float ghostValue)
{
    // Starts silent, so a null pattern gives an empty array and a short one leaves the steps after
    // its end at 0.
    StepArray steps {};

    if (pattern == nullptr)
        return steps;

    // A negative level asks for one derived from the hit value: a hit of 0.5 gives a medium of
    // 0.41 and a ghost of 0.21. A level of 0 is taken as it stands.
    const auto medium = mediumValue < 0.0f ? 0.82f * hitValue : mediumValue;
    const auto ghost = ghostValue < 0.0f ? 0.42f * hitValue : ghostValue;
    size_t step = 0;

    // Characters beyond the last step are ignored, so an overlong string cannot write past the
    // array.
    for (auto* c = pattern; *c != 0 && step < steps.size(); ++c)
    {
        // Spaces and bars are mere separators and use up no step, so "x... x..." puts its second
        // hit on step 4.
        if (*c == ' ' || *c == '|')
            continue;

        // A character other than x, o or g still takes up a step and makes it silent, which is how
        // the dots work.
        steps[step++] = *c == 'x' ? hitValue : *c == 'o' ? medium : *c == 'g' ? ghost : 0.0f;
    }

    return steps;
}

StepArray makeStepArray (std::initializer_list<float> values)
{
    StepArray steps {};
    // Copies no more than the shorter of the two sizes: surplus values are dropped and missing
    // ones stay 0.
    std::copy_n (values.begin(), std::min (values.size(), steps.size()), steps.begin());
    return steps;
}

// Spreads the pulses as evenly as the steps allow by carrying a remainder from step to step. With
// 16 steps, 4 pulses and no rotation, the hits fall on 3, 7, 11 and 15; a rotation of 1 moves them
// to 4, 8, 12 and 0. The first hit is therefore not on step 0 unless rotation puts it there or
// every step is hit.
std::array<bool, numSteps> makeEuclideanMask (int pulses, int rotation)
{
    std::array<bool, numSteps> mask {};
    // With this limit the number of hits equals p: 0 never reaches the threshold and a full count
    // reaches it on each step.
    const auto p = juce::jlimit (0, numSteps, pulses);
    // In C++ the remainder of a negative number is negative, so numSteps is added before the
    // second remainder: with 16 steps a rotation of -3 becomes 13.
    const auto r = ((rotation % numSteps) + numSteps) % numSteps;
    int accumulator = 0;

    for (int i = 0; i < numSteps; ++i)
    {
        accumulator += p;

        if (accumulator >= numSteps)
        {
            // Subtracting keeps the remainder where a reset to 0 would lose it; with 3 or 5 pulses
            // the hits would otherwise drift and some would be missing.
            accumulator -= numSteps;
            mask[static_cast<size_t> ((i + r) % numSteps)] = true;
        }
    }

    return mask;
}

// Reduces the styles to six families: Universal, HipHop, BoomBap, Trap, House and Pop. A family
// maps to itself, so applying the function twice changes nothing.
GenerationStyle generationStyleFamily (GenerationStyle style)
{
    using S = GenerationStyle;

    switch (style)
    {
        case S::Disco: case S::Latin:                       return S::House;
        case S::Funk: case S::Reggae: case S::MinimalHipHop: return S::HipHop;
        case S::Rock:                                        return S::Pop;
        case S::Jazz: case S::Blues:                         return S::BoomBap;
        case S::Afro: case S::World:                         return S::Universal;
        case S::Universal: case S::HipHop: case S::BoomBap: case S::Trap: case S::House: case S::Pop:
        default:                                             return style;
    }
}

float normalizedStepEnergy (const StepArray& steps, float norm)
{
    float sum = 0.0f;
    for (auto v : steps)
        sum += v;
    // The floor of 0.001 avoids a division by zero; with a norm of 0 any audible array gives 1.
    // Four hits of 0.94 over a norm of 2.2 also stop at 1.
    return juce::jlimit (0.0f, 1.0f, sum / std::max (0.001f, norm));
}

// Works like normalizedStepEnergy on chosen steps only. Indices outside the pattern are ignored,
// and an index listed twice counts twice.
float normalizedIndexedStepEnergy (const StepArray& steps, std::initializer_list<int> indices, float norm)
{
    float sum = 0.0f;
    for (auto i : indices)
        if (i >= 0 && i < numSteps)
            sum += steps[static_cast<size_t> (i)];
    return juce::jlimit (0.0f, 1.0f, sum / std::max (0.001f, norm));
}

//============================================================================== banks
namespace
{
    // universal
    const std::vector<SkeletonMotif>& universalMotifs()
    {
        // The strings are parsed once, at the first call, and the bank is shared from then on; C++
        // makes this initialisation safe when two threads arrive together. The arrays of an entry
        // follow the member order of SkeletonMotif, and {} stands for a silent one. The 0.74
        // replaces the medium of about 0.75 that -1 would derive from 0.92.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x...x..ox...o...", 0.92f, 0.74f, -1.0f),
              stepsFromString ("....g.......g...", 0.54f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.86f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x..o....x.o.....", 0.94f, 0.72f, -1.0f),
              stepsFromString ("......g.....g...", 0.5f, -1.0f, -1.0f),
              stepsFromString ("....x.......x..g", 0.84f, 0.72f, 0.34f),
              {} },
        };
        return bank;
    }

    // hipHop
    const std::vector<SkeletonMotif>& hipHopMotifs()
    {
        // The first number is the level of an x even where the string has none: "............g..."
        // with 0.34 and a default ghost plays at 0.42 x 0.34, about 0.14.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x...o...x..o....", 0.92f, 0.74f, -1.0f),
              stepsFromString ("......g.....g...", 0.48f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.88f, -1.0f, -1.0f),
              stepsFromString ("............g...", 0.34f, -1.0f, -1.0f) },
            { stepsFromString ("x.....o.x...o...", 0.94f, 0.76f, -1.0f),
              stepsFromString ("...........g....", 0.46f, -1.0f, -1.0f),
              stepsFromString ("....x.......x..g", 0.86f, 0.76f, 0.32f),
              {} },
        };
        return bank;
    }

    // minimalHipHop
    const std::vector<SkeletonMotif>& minimalHipHopMotifs()
    {
        // These motifs leave more room than the hip-hop ones. The last has its strong backbeat on
        // step 8 in place of 4 and 12, which is why substyleMotifScore also gives step 8 a share.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x.......x.......", 0.92f, 0.74f, -1.0f),
              stepsFromString ("..............o.", 0.44f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.84f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x......ox.......", 0.92f, 0.72f, -1.0f),
              stepsFromString ("...........o....", 0.42f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.82f, -1.0f, -1.0f),
              stepsFromString ("............g...", 0.28f, -1.0f, -1.0f) },
            { stepsFromString ("x.......x...o...", 0.94f, 0.74f, -1.0f),
              stepsFromString ("......g.........", 0.36f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.84f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x.........o.x...", 0.92f, 0.72f, -1.0f),
              stepsFromString ("..............g.", 0.34f, -1.0f, -1.0f),
              stepsFromString ("........x.......", 0.88f, -1.0f, -1.0f),
              stepsFromString ("....g...........", 0.26f, -1.0f, -1.0f) },
        };
        return bank;
    }

    // boomBap
    const std::vector<SkeletonMotif>& boomBapMotifs()
    {
        // The second motif states its ghost level: 0.32, where -1 would derive 0.39 from the hit
        // of 0.92.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x....o..x.......", 0.92f, 0.74f, -1.0f),
              stepsFromString ("......g.....g...", 0.44f, -1.0f, -1.0f),
              stepsFromString ("....x.......x..g", 0.9f, 0.78f, 0.32f),
              {} },
            { stepsFromString ("x...o...x..g....", 0.92f, 0.72f, 0.32f),
              stepsFromString ("...........g....", 0.44f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.88f, -1.0f, -1.0f),
              stepsFromString ("............g...", 0.32f, -1.0f, -1.0f) },
        };
        return bank;
    }

    // trap
    const std::vector<SkeletonMotif>& trapMotifs()
    {
        // The first pattern has medium hits on 6, 10 and 14. They add up to 2.22, more than the
        // 1.6 substyleMotifScore divides by, so that part of its syncopation is at its limit of 1.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x.....o...o...o.", 0.96f, 0.74f, -1.0f),
              stepsFromString ("......g.....g...", 0.48f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.88f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x...o.....o.o...", 0.96f, 0.72f, -1.0f),
              stepsFromString (".......g....g...", 0.46f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.9f, -1.0f, -1.0f),
              {} },
        };
        return bank;
    }

    // house
    const std::vector<SkeletonMotif>& houseMotifs()
    {
        // All entries hit steps 0, 4, 8 and 12, leave the third array silent and carry steps 4 and
        // 12 in the fourth. They differ in the second array and slightly in level, so that is
        // where the choice between them is heard.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x...x...x...x...", 0.94f, -1.0f, -1.0f),
              {},
              {},
              stepsFromString ("....x.......x...", 0.8f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.92f, -1.0f, -1.0f),
              stepsFromString ("......g.......g.", 0.42f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.78f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.94f, -1.0f, -1.0f),
              stepsFromString ("......x...x...x.", 0.48f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.82f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.93f, -1.0f, -1.0f),
              stepsFromString ("...x....x.....x.", 0.46f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.8f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.94f, -1.0f, -1.0f),
              stepsFromString ("..x.....x...x...", 0.44f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.78f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.92f, -1.0f, -1.0f),
              stepsFromString (".....x....x..x..", 0.44f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.78f, -1.0f, -1.0f) },
        };
        return bank;
    }

    // disco
    const std::vector<SkeletonMotif>& discoMotifs()
    {
        // Disco has its own motifs but no templates: grooveTemplateBankFor sends it to the house
        // bank through its family.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x...x...x...x...", 0.94f, -1.0f, -1.0f),
              stepsFromString ("......x...x...x.", 0.5f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.82f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.92f, -1.0f, -1.0f),
              stepsFromString ("...x....x.....x.", 0.48f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.84f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.93f, -1.0f, -1.0f),
              stepsFromString ("..x.....x...x...", 0.46f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.82f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.94f, -1.0f, -1.0f),
              stepsFromString ("......x.......x.", 0.44f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.82f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...x...x...", 0.92f, -1.0f, -1.0f),
              stepsFromString (".....x....x..x..", 0.42f, -1.0f, -1.0f),
              {},
              stepsFromString ("....x.......x...", 0.8f, -1.0f, -1.0f) },
        };
        return bank;
    }

    // pop
    const std::vector<SkeletonMotif>& popMotifs()
    {
        // Rock uses this bank too, through its family. The third array is the same in all five
        // entries apart from its level, with hits on 4 and 12, so the choice changes the low and
        // support arrays.
        static const std::vector<SkeletonMotif> bank {
            { stepsFromString ("x...o...x...o...", 0.94f, 0.76f, -1.0f),
              stepsFromString ("...........g....", 0.44f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.88f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x.....o.x.......", 0.94f, 0.74f, -1.0f),
              stepsFromString ("...........g..g.", 0.42f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.86f, -1.0f, -1.0f),
              stepsFromString ("............g...", 0.34f, -1.0f, -1.0f) },
            { stepsFromString ("x...x...o.......", 0.94f, 0.76f, -1.0f),
              stepsFromString ("......g.....g...", 0.42f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.86f, -1.0f, -1.0f),
              {} },
            { stepsFromString ("x.......x...o...", 0.94f, 0.74f, -1.0f),
              stepsFromString (".....g......g...", 0.4f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.88f, -1.0f, -1.0f),
              stepsFromString ("............g...", 0.32f, -1.0f, -1.0f) },
            { stepsFromString ("x...o.....x...o.", 0.94f, 0.74f, -1.0f),
              stepsFromString ("...........g....", 0.4f, -1.0f, -1.0f),
              stepsFromString ("....x.......x...", 0.86f, -1.0f, -1.0f),
              stepsFromString ("......g.........", 0.3f, -1.0f, -1.0f) },
        };
        return bank;
    }
    const std::vector<GrooveTemplate>& universalTemplates()
    {
        // The bank is a list that holds a single template of seven 16-step arrays. hatVelocity
        // goes above 1, for example 1.12 on step 0, so it is no finished velocity in the 0 to 1
        // range.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.01f, 0.0f, -0.01f, 0.01f, 0.0f, -0.01f, 0.0f, 0.01f, -0.01f, 0.0f, -0.01f, 0.01f, 0.0f, -0.01f, 0.0f, 0.01f }}, // lowTiming
            {{ 0.0f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f, 0.0f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f }}, // backbeatTiming
            {{ -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f }}, // hatTiming
            {{ 0.0f, 0.01f, -0.01f, 0.01f, 0.0f, 0.01f, -0.01f, 0.01f, 0.0f, 0.01f, -0.01f, 0.01f, 0.0f, 0.01f, -0.01f, 0.01f }}, // ornamentTiming
            {{ 1.12f, 0.74f, 0.92f, 0.72f, 1.06f, 0.72f, 0.96f, 0.76f, 1.12f, 0.74f, 0.92f, 0.72f, 1.06f, 0.72f, 0.96f, 0.76f }}, // hatVelocity
            {{ 0.46f, 0.38f, 0.52f, 0.4f, 0.54f, 0.4f, 0.48f, 0.42f, 0.46f, 0.38f, 0.52f, 0.4f, 0.54f, 0.4f, 0.48f, 0.42f }}, // ghostVelocity
            {{ 0.88f, 0.64f, 0.74f, 0.68f, 0.92f, 0.64f, 0.76f, 0.7f, 0.9f, 0.64f, 0.78f, 0.68f, 0.94f, 0.66f, 0.8f, 0.74f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& hipHopTemplates()
    {
        // The low and backbeat offsets lean opposite ways on the main beats: on step 4 they are
        // -0.01 and 0.03, a gap of 0.04 between the two groups.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.02f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.01f, -0.02f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.01f }}, // lowTiming
            {{ 0.01f, 0.0f, 0.01f, 0.02f, 0.03f, 0.0f, 0.01f, 0.02f, 0.01f, 0.0f, 0.01f, 0.02f, 0.03f, 0.0f, 0.01f, 0.02f }}, // backbeatTiming
            {{ -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f }}, // hatTiming
            {{ 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f }}, // ornamentTiming
            {{ 1.16f, 0.68f, 0.88f, 0.66f, 1.08f, 0.7f, 0.92f, 0.68f, 1.16f, 0.68f, 0.88f, 0.66f, 1.08f, 0.7f, 0.92f, 0.68f }}, // hatVelocity
            {{ 0.4f, 0.36f, 0.56f, 0.38f, 0.62f, 0.36f, 0.52f, 0.4f, 0.42f, 0.34f, 0.58f, 0.38f, 0.64f, 0.36f, 0.54f, 0.4f }}, // ghostVelocity
            {{ 0.8f, 0.6f, 0.7f, 0.64f, 0.84f, 0.62f, 0.72f, 0.66f, 0.82f, 0.6f, 0.72f, 0.64f, 0.86f, 0.62f, 0.74f, 0.68f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& minimalHipHopTemplates()
    {
        // The backbeat offset of 0.05 on steps 4 and 12 is the largest in these banks; against
        // -0.02 for the low lanes it makes a gap of 0.07. The last step of several arrays is
        // raised above its counterpart on step 7.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.03f, 0.0f, -0.02f, 0.0f, -0.02f, 0.0f, -0.02f, 0.01f, -0.03f, 0.0f, -0.02f, 0.0f, -0.02f, 0.0f, -0.02f, 0.02f }}, // lowTiming
            {{ 0.02f, 0.0f, 0.02f, 0.03f, 0.05f, 0.0f, 0.02f, 0.03f, 0.02f, 0.0f, 0.02f, 0.03f, 0.05f, 0.0f, 0.02f, 0.03f }}, // backbeatTiming
            {{ 0.0f, 0.03f, -0.01f, 0.04f, 0.0f, 0.03f, -0.01f, 0.04f, 0.0f, 0.03f, -0.01f, 0.04f, 0.0f, 0.03f, -0.01f, 0.04f }}, // hatTiming
            {{ 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.04f }}, // ornamentTiming
            {{ 1.08f, 0.62f, 0.82f, 0.6f, 1.02f, 0.64f, 0.84f, 0.62f, 1.1f, 0.62f, 0.82f, 0.6f, 1.04f, 0.64f, 0.86f, 0.66f }}, // hatVelocity
            {{ 0.34f, 0.3f, 0.44f, 0.32f, 0.48f, 0.3f, 0.4f, 0.34f, 0.34f, 0.3f, 0.44f, 0.32f, 0.48f, 0.3f, 0.42f, 0.36f }}, // ghostVelocity
            {{ 0.72f, 0.54f, 0.64f, 0.56f, 0.76f, 0.54f, 0.66f, 0.58f, 0.74f, 0.54f, 0.64f, 0.56f, 0.78f, 0.54f, 0.66f, 0.6f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& boomBapTemplates()
    {
        // Jazz and Blues arrive here through their family. Ghost values swing widely between
        // neighbours, 0.68 on step 4 against 0.34 on step 5, so the ghosts near the main beats
        // stand out.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.02f, 0.0f, -0.02f, 0.0f, -0.01f, 0.0f, -0.02f, 0.01f, -0.02f, 0.0f, -0.02f, 0.0f, -0.01f, 0.0f, -0.02f, 0.01f }}, // lowTiming
            {{ 0.02f, 0.0f, 0.01f, 0.02f, 0.04f, 0.0f, 0.02f, 0.03f, 0.02f, 0.0f, 0.01f, 0.02f, 0.04f, 0.0f, 0.02f, 0.03f }}, // backbeatTiming
            {{ 0.0f, 0.03f, -0.01f, 0.03f, 0.0f, 0.03f, -0.01f, 0.03f, 0.0f, 0.03f, -0.01f, 0.03f, 0.0f, 0.03f, -0.01f, 0.03f }}, // hatTiming
            {{ 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.03f, 0.01f, 0.02f, 0.0f, 0.03f }}, // ornamentTiming
            {{ 1.18f, 0.66f, 0.86f, 0.64f, 1.08f, 0.68f, 0.9f, 0.66f, 1.18f, 0.66f, 0.86f, 0.64f, 1.08f, 0.68f, 0.9f, 0.66f }}, // hatVelocity
            {{ 0.48f, 0.34f, 0.62f, 0.36f, 0.68f, 0.34f, 0.58f, 0.38f, 0.48f, 0.34f, 0.62f, 0.36f, 0.68f, 0.34f, 0.58f, 0.38f }}, // ghostVelocity
            {{ 0.76f, 0.58f, 0.68f, 0.6f, 0.82f, 0.58f, 0.7f, 0.62f, 0.78f, 0.58f, 0.68f, 0.6f, 0.84f, 0.58f, 0.7f, 0.64f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& trapTemplates()
    {
        // The hat offsets alternate between -0.02 and 0.01 throughout, while the hat velocities do
        // not repeat after step 7: they climb to 0.82 on the last step, against 0.78 halfway.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f }}, // lowTiming
            {{ 0.01f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f, 0.01f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f }}, // backbeatTiming
            {{ -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f, -0.02f, 0.01f }}, // hatTiming
            {{ -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f, -0.01f, 0.02f }}, // ornamentTiming
            {{ 1.1f, 0.7f, 0.88f, 0.72f, 1.02f, 0.74f, 0.92f, 0.78f, 1.08f, 0.72f, 0.9f, 0.74f, 1.04f, 0.76f, 0.96f, 0.82f }}, // hatVelocity
            {{ 0.4f, 0.4f, 0.48f, 0.42f, 0.52f, 0.42f, 0.5f, 0.44f, 0.42f, 0.4f, 0.5f, 0.42f, 0.54f, 0.42f, 0.52f, 0.44f }}, // ghostVelocity
            {{ 0.94f, 0.7f, 0.82f, 0.74f, 0.96f, 0.72f, 0.84f, 0.76f, 0.98f, 0.72f, 0.84f, 0.76f, 1.0f, 0.74f, 0.86f, 0.8f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& houseTemplates()
    {
        // The low offsets are the smallest here, -0.004 on even steps and 0 on odd ones, which
        // holds the four-beat pulse almost on the grid. Disco and Latin use this bank through
        // their family.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f, -0.004f, 0.0f }}, // lowTiming
            {{ 0.0f, 0.0f, 0.0f, 0.01f, 0.01f, 0.0f, 0.0f, 0.01f, 0.0f, 0.0f, 0.0f, 0.01f, 0.01f, 0.0f, 0.0f, 0.01f }}, // backbeatTiming
            {{ 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f }}, // hatTiming
            {{ 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f, 0.0f, 0.01f, 0.0f, 0.02f }}, // ornamentTiming
            {{ 1.14f, 0.76f, 0.96f, 0.8f, 1.12f, 0.76f, 0.96f, 0.82f, 1.14f, 0.76f, 0.96f, 0.8f, 1.12f, 0.76f, 0.96f, 0.82f }}, // hatVelocity
            {{ 0.42f, 0.38f, 0.46f, 0.4f, 0.44f, 0.38f, 0.48f, 0.4f, 0.42f, 0.38f, 0.46f, 0.4f, 0.44f, 0.38f, 0.48f, 0.4f }}, // ghostVelocity
            {{ 0.9f, 0.66f, 0.76f, 0.7f, 0.92f, 0.66f, 0.78f, 0.72f, 0.9f, 0.66f, 0.76f, 0.7f, 0.94f, 0.66f, 0.8f, 0.74f }}, // ornamentVelocity
        } };
        return bank;
    }

    const std::vector<GrooveTemplate>& popTemplates()
    {
        // Rock shares this bank. Apart from the backbeat array, the timings repeat every two
        // steps, so the backbeat offset of 0.02 on 4 and 12 is what marks the bar.
        static const std::vector<GrooveTemplate> bank { {
            {{ -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f, -0.01f, 0.0f }}, // lowTiming
            {{ 0.0f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f, 0.0f, 0.0f, 0.0f, 0.01f, 0.02f, 0.0f, 0.0f, 0.01f }}, // backbeatTiming
            {{ -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f, -0.01f, 0.01f }}, // hatTiming
            {{ 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f, 0.0f, 0.01f }}, // ornamentTiming
            {{ 1.12f, 0.72f, 0.92f, 0.74f, 1.08f, 0.72f, 0.94f, 0.76f, 1.12f, 0.72f, 0.92f, 0.74f, 1.08f, 0.72f, 0.94f, 0.76f }}, // hatVelocity
            {{ 0.38f, 0.36f, 0.46f, 0.38f, 0.5f, 0.36f, 0.48f, 0.4f, 0.38f, 0.36f, 0.46f, 0.38f, 0.5f, 0.36f, 0.48f, 0.4f }}, // ghostVelocity
            {{ 0.86f, 0.62f, 0.72f, 0.66f, 0.9f, 0.62f, 0.74f, 0.68f, 0.88f, 0.62f, 0.72f, 0.66f, 0.92f, 0.62f, 0.76f, 0.7f }}, // ornamentVelocity
        } };
        return bank;
    }
}

const std::vector<SkeletonMotif>& motifBankFor (GenerationStyle style)
{
    using S = GenerationStyle;

    // Both tests must precede the family switch, which would send these styles to the hip-hop and
    // house banks.
    if (style == S::MinimalHipHop) return minimalHipHopMotifs();
    if (style == S::Disco)         return discoMotifs();

    // The switch sees families, so Funk gets hipHopMotifs and Blues gets boomBapMotifs. The labels
    // grouped with the default list the remaining enumerators; Universal is the one of them that a
    // family lookup returns.
    switch (generationStyleFamily (style))
    {
        case S::HipHop:  return hipHopMotifs();
        case S::BoomBap: return boomBapMotifs();
        case S::Trap:    return trapMotifs();
        case S::House:   return houseMotifs();
        case S::Pop:     return popMotifs();
        case S::Universal: case S::Disco: case S::Funk: case S::Rock: case S::Jazz: case S::Blues: case S::Latin:
        case S::Afro: case S::Reggae: case S::World: case S::MinimalHipHop:
        default:         return universalMotifs();
    }
}

const std::vector<GrooveTemplate>& grooveTemplateBankFor (GenerationStyle style)
{
    using S = GenerationStyle;

    // The only style with templates of its own; tested first, as its family would give it the
    // hip-hop bank.
    if (style == S::MinimalHipHop)
        return minimalHipHopTemplates();

    switch (generationStyleFamily (style))
    {
        case S::HipHop:  return hipHopTemplates();
        case S::BoomBap: return boomBapTemplates();
        case S::Trap:    return trapTemplates();
        case S::House:   return houseTemplates();
        case S::Pop:     return popTemplates();
        case S::Universal: case S::Disco: case S::Funk: case S::Rock: case S::Jazz: case S::Blues: case S::Latin:
        case S::Afro: case S::Reggae: case S::World: case S::MinimalHipHop:
        default:         return universalTemplates();
    }
}

GrooveTemplate blendGrooveTemplates (const GrooveTemplate& a, const GrooveTemplate& b, float amount)
{
    // The members are filled by position, so these calls must keep the order in which
    // GrooveTemplate declares them. Two arrays of the same type swapped here would still compile
    // and mix timing with velocity.
    return { blendArray (a.lowTiming, b.lowTiming, amount),           blendArray (a.backbeatTiming, b.backbeatTiming, amount),
             blendArray (a.hatTiming, b.hatTiming, amount),           blendArray (a.ornamentTiming, b.ornamentTiming, amount),
             blendArray (a.hatVelocity, b.hatVelocity, amount),       blendArray (a.ghostVelocity, b.ghostVelocity, amount),
             blendArray (a.ornamentVelocity, b.ornamentVelocity, amount) };
}

//============================================================================== choices
float substyleMotifScore (const SkeletonMotif& m, const GenerationSubstyleFingerprint& f)
{
    // Rates how well a motif suits a fingerprint. Five features are measured on a 0 to 1 scale,
    // and each is compared with a fixed middle value before its weight is applied, so a feature
    // can lower the score as well as raise it.
    auto clamp01 = [] (float x) { return juce::jlimit (0.0f, 1.0f, x); };
    // Each part is limited to 1 before they are added, so steps off the main beats in one array
    // can bring this to at most 0.72; only both arrays together reach 1.
    const auto syncopation = clamp01 (0.72f * (normalizedIndexedStepEnergy (m.low, { 3, 6, 10, 14 }, 1.6f)
                                               + normalizedIndexedStepEnergy (m.lowSupport, { 3, 5, 7, 11, 13, 15 }, 1.8f)));
    const auto lowSupportEnergy = normalizedStepEnergy (m.lowSupport, 1.4f);
    const auto backbeatSupportEnergy = normalizedStepEnergy (m.backbeatSupport, 1.1f);
    // Both backbeat arrays are added because some banks, house among them, keep steps 4 and 12 in
    // the support array. Two hits of 0.88 give 1.76 / 2.2 = 0.8.
    const auto backbeatStrength = clamp01 ((0.6f * m.backbeat[8] + m.backbeat[4] + m.backbeat[12] + m.backbeatSupport[4]
                                            + m.backbeatSupport[12]) / 2.2f);
    // Four limited sums times 0.56 can reach 2.24, so a motif gets the full 1 without every array
    // being full.
    const auto motifDensity = clamp01 (0.56f * (normalizedStepEnergy (m.low, 2.2f) + normalizedStepEnergy (m.lowSupport, 1.4f)
                                                + normalizedStepEnergy (m.backbeat, 1.8f)
                                                + normalizedStepEnergy (m.backbeatSupport, 1.2f)));

    // With a weight of 1, a syncopation of 0.5 adds 2.1 x 0.2 = 0.42 and one of 0.1 takes the same
    // amount away. A negative weight reverses this and favours motifs without the feature; a
    // weight of 0 leaves it out.
    return 2.1f * f.syncopationWeight * (syncopation - 0.3f) + 1.8f * f.lowSupportWeight * (lowSupportEnergy - 0.22f)
         + 2.0f * f.backbeatSupportWeight * (backbeatSupportEnergy - 0.18f)
         + 1.8f * f.backbeatWeight * (backbeatStrength - 0.4f) + 1.6f * f.densityWeight * (motifDensity - 0.42f);
}

// Returns an index into the bank. The motifs are scored with a little noise and sorted, and one of
// the top few is drawn with odds that fall with its distance from the best.
int chooseSkeletonMotif (const std::vector<SkeletonMotif>& bank, const GenerationSubstyleFingerprint& fingerprint,
                         bool variation, float variety, juce::Random& random)
{
    // The 0 returned for an empty bank is no valid index, so a caller must not use it to read the
    // bank.
    if (bank.empty())
        return 0;

    std::vector<std::pair<int, float>> scored;
    scored.reserve (bank.size());

    // The noise of up to 0.1 lets motifs with close scores change places from run to run. One
    // number is drawn per motif, so the size of the bank affects the later random sequence. The
    // index is stored with the score because sorting loses the position.
    for (size_t i = 0; i < bank.size(); ++i)
        scored.emplace_back (static_cast<int> (i), substyleMotifScore (bank[i], fingerprint) + 0.1f * random.nextFloat());

    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });

    const auto size = static_cast<int> (scored.size());
    // A variety of 0 leaves only the top motif, 0.5 allows two and 1 allows three, never more than
    // the bank has. A variation always takes the top one, though the noise above may still change
    // which that is.
    const auto pool = juce::jlimit (1, size, variation ? 1 : juce::roundToInt (2.0f * variety) + 1);
    // A higher variety also flattens the odds: the temperature is 0.18 at variety 0 and 0.26 at 1.
    const auto temperature = juce::jlimit (0.12f, 0.3f, 0.18f + 0.08f * variety);
    const auto best = scored.front().second;

    std::vector<float> weights (static_cast<size_t> (pool));
    float total = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        // Taking the best score off first keeps the exponent at 0 or below, so the weight cannot
        // overflow and the best motif has weight 1. At a temperature of 0.22, a motif 0.22 behind
        // gets about 0.37.
        weights[i] = std::exp ((scored[i].second - best) / temperature);
        total += weights[i];
    }

    // Walks through the weights until the drawn amount is used up. With weights 1 and 0.37, a draw
    // up to 1 out of 1.37 takes the first motif, about 73 percent of the time.
    auto r = random.nextFloat() * total;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        r -= weights[i];
        if (r <= 0.0f)
            return scored[i].first;
    }

    // Reached only if rounding leaves a small remainder after the last weight.
    return scored.front().first;
}

// Draws a pattern style from density alone. The thresholds are cumulative, so a style's share is
// the gap to the threshold before it: above 0.72, SyncopatedKick runs from 0.36 to 0.54 and has 18
// percent. The dense table leaves out HalfTime, and the sparse one leaves out RollingKick and
// SplitBackbeat.
PatternStyle choosePatternStyle (juce::Random& random, float d)
{
    using P = PatternStyle;
    const auto r = random.nextFloat();

    if (d > 0.72f)
        return r < 0.2f ? P::RollingKick : r < 0.36f ? P::SplitBackbeat : r < 0.54f ? P::SyncopatedKick
             : r < 0.72f ? P::FourOnTheFloor : r < 0.86f ? P::PushedKick : P::StandardBackbeat;

    // A density of exactly 0.72 belongs to this middle table, the only one that holds all seven
    // styles.
    if (d >= 0.38f)
        return r < 0.18f ? P::StandardBackbeat : r < 0.34f ? P::SyncopatedKick : r < 0.5f ? P::PushedKick
             : r < 0.66f ? P::FourOnTheFloor : r < 0.8f ? P::RollingKick : r < 0.92f ? P::HalfTime : P::SplitBackbeat;

    return r < 0.2f ? P::HalfTime : r < 0.42f ? P::StandardBackbeat : r < 0.62f ? P::PushedKick
         : r < 0.8f ? P::SyncopatedKick : P::FourOnTheFloor;
}

PatternStyle selectPatternStyleForProfile (juce::Random& random, const StyleProfile& styleProfile,
                                           const FeelProfile& feelProfile, const TempoProfile& tempo, float d,
                                           const GenerationSubstyleFingerprint& fingerprint)
{
    using S = GenerationStyle;
    using F = GenerationFeel;

    // Position i stands for the PatternStyle whose value is i, as the cast at the end shows. The
    // literal indices below therefore depend on the order of that enum.
    std::array<float, numPatternStyles> w {};
    // The four sources are added before the floor at 0, so a negative weight in one profile can
    // cancel what another gives but cannot go below nothing.
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = std::max (0.0f, styleProfile.patternStyleWeights[i] + feelProfile.patternStyleWeights[i]
                                   + tempo.patternStyleWeights[i] + fingerprint.patternStyleWeights[i]);

    const auto style = styleProfile.style;
    const auto feel = feelProfile.feel;

    // Density shifts the odds gradually past a threshold: at 0.92, Trap gains 0.2 x 0.18 = 0.036
    // here and other styles 0.012.
    w[3] += std::max (0.0f, d - 0.72f) * (style == S::Trap ? 0.18f : 0.06f);
    w[4] += std::max (0.0f, d - 0.62f) * 0.04f + (style == S::House ? 0.08f : 0.0f);
    // This one works the other way and grows as the density falls below 0.42, with a fixed extra
    // for styles that have a half-time backbeat.
    w[5] += std::max (0.0f, 0.42f - d) * 0.08f + (styleProfile.halfTimeBackbeat ? 0.06f : 0.0f);

    // A tempo that disallows a pattern only shrinks its weight, so it can still be drawn now and
    // then. The style adjustments come afterwards, and what they add is not shrunk.
    if (! tempo.allowPushedKick)    w[2] *= 0.18f;
    if (! tempo.allowSplitBackbeat) w[6] *= 0.06f;
    if (! tempo.allowBusyPatterns)  { w[3] *= 0.78f; w[6] *= 0.4f; }

    // At most one branch of this chain applies. Pop and BoomBap are adjusted only for the feel
    // named with them; with another feel they match no later branch and keep their weights.
    if (style == S::House)
    {
        w[6] *= 0.48f;
        // House with a half-time feel has its half-time weight cut to less than half, with
        // additions at 1 and 4 in its place.
        if (feel == F::HalfTime) { w[5] *= 0.46f; w[1] += 0.12f; w[4] += 0.1f; }
    }
    else if (style == S::Pop && feel == F::Broken)      { w[2] *= 0.62f; w[6] *= 0.42f; w[1] += 0.1f; }
    else if (style == S::BoomBap && feel == F::Rolling) { w[3] *= 0.68f; w[1] += 0.1f; }
    else if (style == S::MinimalHipHop)
    {
        // Position 5 gains 0.24 here and another 0.12 for the half-time or laid-back feel, while
        // 3, 4 and 6 fall to a quarter or less. The multiplications act on the sums built above,
        // tempo limits included.
        w[0] += 0.06f; w[1] += 0.1f; w[2] *= 0.72f; w[3] *= 0.24f; w[4] *= 0.12f; w[5] += 0.24f; w[6] *= 0.18f;
        if (feel == F::HalfTime || feel == F::Laidback) w[5] += 0.12f;
        else if (feel == F::Swing)                      w[1] += 0.1f;
    }
    else if (style == S::Disco)  { w[4] += 0.16f; w[1] += 0.1f; w[3] -= 0.1f; w[6] *= 0.42f; }
    else if (style == S::Funk)   { w[1] += 0.14f; w[2] += 0.12f; w[3] += 0.06f; w[4] *= 0.54f; w[6] *= 0.74f; }
    else if (style == S::Rock)   { w[0] += 0.18f; w[4] += 0.08f; w[1] -= 0.04f; w[3] *= 0.48f; w[6] *= 0.36f; }
    else if (style == S::Jazz)   { w[1] += 0.2f; w[5] += 0.06f; w[4] *= 0.34f; w[3] *= 0.56f; w[6] *= 0.42f; }
    else if (style == S::Blues)  { w[1] += 0.16f; w[5] += 0.08f; w[4] *= 0.44f; w[3] *= 0.62f; w[6] *= 0.46f; }
    else if (style == S::Latin)  { w[2] += 0.16f; w[3] += 0.1f; w[1] += 0.08f; w[4] *= 0.72f; }
    else if (style == S::Afro)   { w[2] += 0.12f; w[3] += 0.12f; w[1] += 0.1f; w[4] *= 0.66f; }
    else if (style == S::Reggae) { w[5] += 0.18f; w[1] += 0.14f; w[4] *= 0.3f; w[3] *= 0.52f; w[6] *= 0.4f; }
    else if (style == S::World)  { w[2] += 0.12f; w[3] += 0.08f; w[1] += 0.1f; w[4] *= 0.76f; w[6] *= 0.72f; }

    float total = 0.0f;
    for (auto v : w)
        total += v;

    // When the weights come to practically nothing there is nothing to draw from, so the density
    // tables decide. Without this the loop below would turn on rounding alone.
    if (total <= 0.001f)
        return choosePatternStyle (random, d);

    // Each weight is taken off a random share of the total, and the one that brings it to 0 or
    // below wins. With weights 0.2, 0.3 and 0.5 and a draw of 0.4, the first leaves 0.2 and the
    // second goes below 0, so index 1 is returned.
    auto r = random.nextFloat() * std::max (0.001f, total);
    for (size_t i = 0; i < w.size(); ++i)
    {
        r -= w[i];
        if (r <= 0.0f)
            return static_cast<PatternStyle> (i);
    }

    // Covers a small positive remainder left by floating-point rounding after the last weight.
    return PatternStyle::SplitBackbeat;
}

} // namespace tolvane
