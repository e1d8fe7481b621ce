/*
 * Rates how well one sample suits each lane of a kit and works out the pan, level, decay and tone
 * it would play with there. makeKitSampleFlags gathers the cues of type, category and name, and
 * makeKitRunValues those of the style and the bass sample; the scoring functions take both as
 * plain inputs and keep no state between calls. laneFitScore applies the hard bass limits, then
 * the lane cues, then the soft bass penalty, and passes excludedLaneFit through untouched, so a
 * caller can tell a ban from a poor score.
 */
#include "generation/KitSampleRules.h"

#include "library/LibraryQueries.h"
#include "library/SampleAnalysis.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvane
{

namespace
{
    using Style = GenerationStyle;
    using Cat = SampleCategory;
    using Type = SampleContentType;

    // T is deduced from both arguments, so a list of another enum's values does not compile. An
    // empty list gives false.
    template <typename T>
    bool isOneOf (T value, std::initializer_list<T> values) noexcept
    {
        return std::find (values.begin(), values.end(), value) != values.end();
    }

    // Universal, Hip Hop, Boom Bap and Minimal HipHop share the grounded rules.
    bool isGroundedStyle (Style s) noexcept { return isOneOf (s, { Style::Universal, Style::HipHop, Style::BoomBap, Style::MinimalHipHop }); }
    bool isHipHopStyle (Style s) noexcept   { return isOneOf (s, { Style::HipHop, Style::BoomBap, Style::MinimalHipHop }); }
    bool isDanceStyle (Style s) noexcept    { return isOneOf (s, { Style::House, Style::Disco, Style::Pop }); }
    // Universal is a club style as well as a grounded one: the hat lanes treat it like House,
    // while the bass limits and texture deductions treat it like Hip Hop.
    bool isClubStyle (Style s) noexcept     { return isDanceStyle (s) || s == Style::Universal; }

    // The name lower-cased (ASCII) with "-" and "_" read as blanks.
    std::string normalisedName (const juce::String& name)
    {
        std::string text (name.toRawUTF8());
        for (auto& c : text)
        {
            // Bytes of multi-byte UTF-8 characters lie outside A to Z and match neither separator,
            // so accented names pass through unchanged.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');
            else if (c == '-' || c == '_')
                c = ' ';
        }
        return text;
    }

    bool hasWord (std::string_view name, std::initializer_list<std::string_view> words) noexcept
    {
        for (auto word : words)
            if (name.find (word) != std::string_view::npos)
                return true;
        return false;
    }

    float clampf (float value, float lo, float hi) noexcept { return std::clamp (value, lo, hi); }

    // The weights add up to 1, so features within 0..1 give a result within 0..1. Low energy
    // counts against brightness: high 0.5, centroid 0.5 and low 0.5 give 0.27 + 0.13 + 0.1 = 0.5.
    float brightness (const SampleFeatures& f) noexcept
    {
        return clamp01 (f.high * 0.54f + f.centroid * 0.26f + (1.0f - f.low) * 0.2f);
    }

    bool isHatCategory (Cat c) noexcept { return c == Cat::ClosedHat || c == Cat::OpenHat; }
    bool unknownOrNonDrum (const SamplePoint& p, const KitSampleFlags& f) noexcept { return p.category == Cat::Unknown || f.nonDrum; }

    // Category and name cues of each lane; the lane's exclusions return excludedLaneFit.
    float laneCueScore (Style style, int lane, const SamplePoint& p, const KitSampleFlags& f)
    {
        const auto cat = p.category;
        const auto& x = p.features;
        float s = 0.0f;

        switch (lane)
        {
            case 0:
                // f.fx already includes f.nonDrum, so vocals, tonal sounds, loops and ambiences
                // drop out here too. f.bassy must stay out of this test, because each cue that
                // sets f.kick sets f.bassy as well and kicks would be lost.
                if (f.snare || f.clap || f.hat || f.cymbal || f.ride || f.crash || f.rim || f.tambourine || f.fx || f.loopy
                    || isOneOf (cat, { Cat::Snare, Cat::Clap, Cat::ClosedHat, Cat::OpenHat, Cat::Cymbal, Cat::FX }))
                    return excludedLaneFit;
                s += cat == Cat::Kick ? 0.58f : cat == Cat::Tom ? 0.08f : cat == Cat::Perc ? -0.12f : 0.0f;
                // f.kick also holds for the category Kick, so such a sample collects 0.58 + 0.16 =
                // 0.74, while a Tom with "808" in its name gets 0.08 + 0.16 = 0.24.
                s += f.kick ? 0.16f : 0.0f;
                return s;

            case 1:
                // A sample of type Rim still drops out, because makeKitSampleFlags sets f.snare
                // for it; the word "rim" in a name does not exclude by itself.
                if (f.snare || f.clap || f.hat || f.cymbal || f.ride || f.crash || f.tambourine || f.fx || f.loopy
                    || isOneOf (cat, { Cat::Snare, Cat::Clap, Cat::ClosedHat, Cat::OpenHat, Cat::Cymbal }))
                    return excludedLaneFit;
                s += cat == Cat::Kick ? 0.3f : cat == Cat::Tom ? 0.2f : cat == Cat::Perc ? 0.08f : 0.0f;
                s += f.kick ? 0.12f : 0.0f;
                return s;

            case 2:
            case 3:
            {
                // f.bassy keeps out anything that is a kick by type, category or name, so a Snare
                // with "808" in its name is excluded as well.
                if (f.ride || f.crash || f.cymbal || f.bassy || f.fx || f.loopy
                    || isOneOf (cat, { Cat::Kick, Cat::Bass, Cat::ClosedHat, Cat::OpenHat, Cat::Cymbal }))
                    return excludedLaneFit;

                // Lane 2 is settled by category alone; the style adjustments below belong to lane
                // 3.
                if (lane == 2)
                    return cat == Cat::Snare ? 0.4f : cat == Cat::Clap ? 0.1f : 0.0f;

                const auto isClap = cat == Cat::Clap || f.clap;
                if (isClap)
                    s += isClubStyle (style) ? 0.48f : 0.34f;
                else if (cat == Cat::Snare)
                    s += isHipHopStyle (style) ? 0.08f : -0.1f;

                // Comes on top of the scores above: in House a clap reaches 0.48 + 0.18 = 0.66 and
                // a snare falls to -0.1 - 0.08 = -0.18.
                if (style == Style::House || style == Style::Disco)
                {
                    if (isClap)
                        s += 0.18f;
                    else if (cat == Cat::Snare)
                        s -= 0.08f;
                }
                return s;
            }

            case 4:
            {
                if (f.ride || f.crash || f.cymbal || f.rim || f.tambourine || f.bassy || f.fx || f.loopy
                    || isOneOf (cat, { Cat::Kick, Cat::Bass, Cat::Snare, Cat::Clap, Cat::Tom, Cat::OpenHat, Cat::Cymbal }))
                    return excludedLaneFit;

                // Reads type and name but not the category, so a sample of category Perc with
                // "shaker" in its name escapes the deductions for missing hat cues.
                const auto hatOrShaker = f.hat || f.shaker;

                if (isClubStyle (style))
                {
                    s += cat == Cat::ClosedHat ? 0.72f : cat == Cat::Perc ? -0.3f : 0.0f;
                    if (unknownOrNonDrum (p, f) && ! hatOrShaker) s -= 0.26f;
                    if (f.hat) s += 0.2f;
                    if (f.shaker) s += 0.06f;
                    if (f.oneShot && ! hatOrShaker) s -= 0.26f;
                    // The deductions add up. In Universal, a Perc named "shaker" with duration
                    // 0.3, tail 0.25 and high 0.5 gets -0.3 + 0.06 - 0.36 - 0.28 - 0.18 = -1.06.
                    // That is a poor score and not a ban, as it stays far above excludedLaneFit.
                    if (x.duration > 0.24f) s -= 0.36f;
                    if (x.tail > 0.2f) s -= 0.28f;
                    if (x.high < 0.24f) s -= 0.28f;
                    if (style == Style::Universal && cat != Cat::ClosedHat) s -= 0.18f;
                }
                else if (style == Style::MinimalHipHop)
                {
                    s += cat == Cat::ClosedHat ? 0.54f : cat == Cat::Perc ? -0.18f : 0.0f;
                    if (unknownOrNonDrum (p, f) && ! hatOrShaker) s -= 0.34f;
                    if (x.duration > 0.18f) s -= 0.3f;
                    if (x.tail > 0.18f) s -= 0.26f;
                }
                // For a style in neither branch, such as Trap or Boom Bap, s is still 0 here, so
                // the cues only ban samples and do not rank them.
                return s;
            }

            case 5:
                // The category Cymbal is not listed, so a sample that only its category marks as a
                // cymbal stays possible; club styles then take 0.22 from it.
                if (f.ride || f.crash || f.cymbal || f.rim || f.bassy || f.fx || f.loopy
                    || isOneOf (cat, { Cat::Kick, Cat::Bass, Cat::Snare, Cat::Clap, Cat::Tom }))
                    return excludedLaneFit;

                if (isClubStyle (style))
                {
                    s += cat == Cat::OpenHat ? 0.68f : cat == Cat::ClosedHat ? -0.26f : cat == Cat::Perc ? -0.16f
                       : cat == Cat::Cymbal ? -0.22f : 0.0f;
                    // openHatWord is also set by "hat" and "hh", so a ClosedHat with "hat" in its
                    // name ends at -0.26 + 0.16 = -0.1 and remains well behind a real open hat.
                    if (f.openHatWord) s += 0.16f;
                    if (f.shaker) s -= 0.18f;
                    if (x.duration < 0.12f || x.duration > 0.72f) s -= 0.3f;
                    if (x.tail < 0.1f) s -= 0.08f;
                }
                else if (style == Style::MinimalHipHop)
                {
                    s += cat == Cat::OpenHat ? 0.42f : cat == Cat::ClosedHat ? -0.2f : cat == Cat::Perc ? -0.12f : 0.0f;
                    if (x.duration < 0.14f || x.duration > 0.54f) s -= 0.24f;
                }
                return s;

            case 6:
                if (f.bassy || isOneOf (cat, { Cat::Kick, Cat::Bass }))
                    return excludedLaneFit;
                if (isHatCategory (cat)) s -= 0.18f;

                if (isDanceStyle (style))
                {
                    if (f.ride || f.crash || cat == Cat::Cymbal)
                        return excludedLaneFit;
                    if (cat == Cat::Perc) s += 0.22f;
                    if (f.shaker || f.tambourine || f.rim || f.tom) s += 0.14f;
                    // Adds to the 0.18 taken before the style branches, so a hat loses 0.36 in a
                    // dance style.
                    if (isHatCategory (cat)) s -= 0.18f;
                    if (cat == Cat::FX || f.fx) s -= 0.18f;
                }
                else if (style == Style::Universal)
                {
                    if (cat == Cat::Perc || cat == Cat::Tom) s += 0.18f;
                    if (cat == Cat::FX || f.fx) s -= 0.16f;
                    // f.nonDrum sets f.fx too, so the deductions overlap: a sample of type Loop
                    // loses 0.16 + 0.16 + 0.26 = 0.58 in Universal.
                    if (unknownOrNonDrum (p, f)) s -= 0.16f;
                    if (f.loopy) s -= 0.26f;
                }
                else if (isHipHopStyle (style))
                {
                    if (cat == Cat::Perc || cat == Cat::Tom) s += 0.16f;
                    if (f.rim) s += 0.12f;
                    if (cat == Cat::FX || f.fx) s -= 0.22f;
                    if (unknownOrNonDrum (p, f)) s -= 0.2f;
                    if (f.loopy || f.voiceBreakWord) s -= 0.32f;
                }
                return s;

            case 7:
                if (f.bassy || isOneOf (cat, { Cat::Kick, Cat::Bass }))
                    return excludedLaneFit;
                if (isHatCategory (cat)) s -= 0.16f;

                if (isDanceStyle (style))
                {
                    if (f.ride || f.crash)
                        return excludedLaneFit;
                    if (cat == Cat::Cymbal) s -= 0.18f;
                    if (isHatCategory (cat)) s -= 0.16f;
                    // The cue that costs 0.18 on lane 6 earns 0.22 here, which draws effects to
                    // lane 7 in dance styles.
                    if (cat == Cat::FX || f.fx) s += 0.22f;
                    if (cat == Cat::Perc) s += 0.1f;
                    if (f.clap) s -= 0.08f;
                }
                else if (style == Style::Universal)
                {
                    if (cat == Cat::Perc || cat == Cat::FX) s += 0.1f;
                    if (unknownOrNonDrum (p, f)) s -= 0.12f;
                    if (f.loopy) s -= 0.22f;
                }
                else if (isHipHopStyle (style))
                {
                    if (cat == Cat::Perc || cat == Cat::Tom) s += 0.12f;
                    // The bonus is kept for effects without loop or voice cues; the others meet
                    // the deductions below instead.
                    if (cat == Cat::FX && ! f.loopy && ! f.voiceWord) s += 0.04f;
                    if (unknownOrNonDrum (p, f)) s -= 0.16f;
                    if (f.loopy || f.voiceBreakWord) s -= 0.28f;
                }
                return s;

            default:
                return excludedLaneFit;
        }
    }
}

// Type, category and name are joined with "or", so one cue is enough and none can cancel another.
// The order of the assignments counts: f.ride and f.crash feed f.cymbal, f.nonDrum feeds f.fx and
// f.loopWord feeds f.loopy, so reading one earlier would see its default false.
KitSampleFlags makeKitSampleFlags (const SamplePoint& point)
{
    const auto text = normalisedName (point.name);
    // The view points into text, so text has to live as long as name is used.
    const std::string_view name (text);
    const auto type = point.contentType;
    const auto cat = point.category;
    KitSampleFlags f;

    // Shorter words cover the longer ones that contain them ("hat" covers "open hat", "shot" covers "oneshot").
    f.ride = hasWord (name, { "ride" });
    f.crash = hasWord (name, { "crash", "splash", "china" });
    f.nonDrum = isOneOf (type, { Type::Vocal, Type::Tonal, Type::Loop, Type::Ambience }) || isNonDrumSampleCategory (cat);
    f.cymbal = type == Type::Cymbal || f.ride || f.crash || hasWord (name, { "cymb" });
    f.rim = type == Type::Rim || hasWord (name, { "rim" });
    f.tambourine = type == Type::Tambourine || hasWord (name, { "tamb" });
    f.shaker = type == Type::Shaker || hasWord (name, { "shaker" });
    const auto hatName = hasWord (name, { "hat", "hh" });
    f.hat = isOneOf (type, { Type::ClosedHat, Type::OpenHat }) || hatName;
    // Type Rim counts as a snare, which bans it from the kick lanes, while f.rim keeps it
    // recognisable for the hat and percussion lanes.
    f.snare = isOneOf (type, { Type::Snare, Type::Rim }) || cat == Cat::Snare || hasWord (name, { "snare", "stick" });
    const auto kickName = hasWord (name, { "kick", "bd", "808" });
    f.kick = type == Type::Kick || cat == Cat::Kick || kickName;
    f.clap = type == Type::Clap || hasWord (name, { "clap" });
    f.tom = type == Type::Tom || hasWord (name, { "tom" });
    const auto voice = hasWord (name, { "vox", "vocal" });
    const auto texture = hasWord (name, { "texture" });
    f.fx = isOneOf (type, { Type::ImpactFX, Type::RiserFX, Type::TextureFX, Type::Vocal, Type::Ambience }) || f.nonDrum
        || cat == Cat::FX || texture || hasWord (name, { "fx", "impact", "riser", "vox" });
    // The leading blank is part of the match: "Snare-Hit" becomes "snare hit" and matches, whereas
    // "White" does not.
    f.oneShot = hasWord (name, { " hit", "shot", "stab" });
    // The trailing blank is needed: "break_01" reads as "break 01" and matches, "breakbeat" does
    // not.
    const auto breakWord = hasWord (name, { "break " });
    f.loopWord = voice || breakWord || hasWord (name, { "loop", "roll", "textu" });
    f.loopy = type == Type::Loop || point.loop || cat == Cat::Loop || f.loopWord;
    f.bassy = isOneOf (type, { Type::Kick, Type::Bass808, Type::TonalBass }) || isOneOf (cat, { Cat::Kick, Cat::Bass })
           || kickName || hasWord (name, { "bass" });

    f.hatWord = hatName || hasWord (name, { "shaker" });
    f.openHatWord = hatName || hasWord (name, { "open" });
    f.fxWord = voice || texture || hasWord (name, { "fx", "impact", "riser" });
    f.voiceWord = voice;
    f.voiceBreakWord = voice || texture || breakWord;
    return f;
}

// Without a bass sample hasBass stays false and the bass values stay 0; the bass rules test
// hasBass before they read them.
KitRunValues makeKitRunValues (GenerationStyle style, const SamplePoint* bass, bool stereo,
                               const std::array<float, numLanes>& currentPans)
{
    KitRunValues run;
    run.style = style;
    run.stereo = stereo;
    run.currentPans = currentPans;

    if (bass != nullptr)
    {
        const auto& f = bass->features;
        run.hasBass = true;
        run.bassSub = f.sub;
        run.bassLow = f.low;
        run.bassTail = f.tail;
        run.bassTransient = f.transient;
        // The weights add up to more than 1, so a heavy bass saturates at 1. Sub 0.5, low 0.5 and
        // tail 0.3 give 0.53 + 0.21 + 0.06 = 0.8.
        run.bassLowEnd = clamp01 (f.sub * 1.06f + f.low * 0.42f + f.tail * 0.2f);
        // The share of the bass's sub that is added to a sample's own sub: a sub of 0.5 counts as
        // 0.41 in Trap and 0.36 elsewhere. Trap takes the larger share but is also held to higher
        // limits.
        run.scaledBassSub = f.sub * (style == Style::Trap ? 0.82f : 0.72f);
    }

    return run;
}

// Lanes are rated in pairs that share one formula. The weights of each formula add up to 1, so
// changing one weight means balancing the others to keep scores comparable between lanes.
float laneRoleScore (const KitRunValues& run, int lane, const SamplePoint& point, const KitSampleFlags& flags)
{
    const auto& f = point.features;
    // RMS carries the largest weight: peak 0.9, RMS 0.3 and crest 0.4 give 0.306 + 0.435 + 0.08 =
    // 0.821.
    const auto punch = clamp01 (f.peak * 0.34f + f.rms * 1.45f + f.crest * 0.2f);
    // Falls in a straight line and reaches 0 at a duration of 2.4; a duration of 0.6 gives 0.75.
    const auto shortness = 1.0f - std::min (1.0f, f.duration / 2.4f);
    const auto tight = clamp01 ((1.0f - f.tail) * 0.46f + (1.0f - std::min (1.0f, f.onsets * 0.7f)) * 0.3f + shortness * 0.24f);

    switch (lane)
    {
        case 0:
        case 1:
            return clamp01 (punch * 0.36f + f.transient * 0.2f + f.sub * 0.18f + (1.0f - f.flatness) * 0.1f + tight * 0.16f);
        case 2:
        case 3:
            return clamp01 (punch * 0.34f + f.mid * 0.18f + f.transient * 0.18f + (1.0f - f.tail) * 0.12f
                            + (1.0f - f.flatness) * 0.1f + f.harmonicity * 0.08f);
        case 4:
        case 5:
            return clamp01 (punch * 0.26f + f.transient * 0.18f + f.high * 0.18f + std::min (1.0f, f.onsets * 0.35f) * 0.14f
                            + (1.0f - f.tail) * 0.1f + f.flatness * 0.14f);
        case 6:
        case 7:
        {
            auto v = clamp01 (punch * 0.24f + f.transient * 0.12f + f.high * 0.12f + f.mid * 0.12f + f.harmonicity * 0.12f
                              + f.flatness * 0.14f + (1.0f - f.tail) * 0.07f + shortness * 0.07f);

            // Lane 6 can lose up to 0.12 + 0.08 + 0.05 = 0.25 here and lane 7 up to 0.17, so the
            // result is clamped a second time to stay at 0 or above.
            if (isGroundedStyle (run.style))
            {
                const auto textureLike = point.category == Cat::FX || flags.nonDrum
                                      || isOneOf (point.contentType, { Type::ImpactFX, Type::RiserFX, Type::TextureFX,
                                                                       Type::Vocal, Type::Tonal, Type::Ambience })
                                      || flags.fxWord;
                if (flags.loopy) v -= 0.12f;
                if (lane == 6 && textureLike) v -= 0.08f;
                if (point.category == Cat::Unknown && point.contentType == Type::Unknown) v -= 0.05f;
            }
            return clamp01 (v);
        }
        default:
            return 0.0f;
    }
}

float laneFitScore (const KitRunValues& run, int lane, const SamplePoint& point, const KitSampleFlags& flags, int rank)
{
    const auto& x = point.features;
    const auto trap = run.style == Style::Trap;

    if (run.hasBass)
    {
        if ((lane == 6 || lane == 7) && (x.sub > 0.14f || x.low > 0.44f))
            return excludedLaneFit;
        // Both conditions have to hold, so a short sample with much sub is left to the penalty.
        // With sub 0.22 and tail 0.3 a sample is banned in House but stays in Trap, where the
        // limit is 0.28.
        if (lane == 1 && x.sub > (trap ? 0.28f : 0.18f) && x.tail > 0.2f)
            return excludedLaneFit;
    }

    auto s = laneCueScore (run.style, lane, point, flags);
    // Returns the plain sentinel before anything is subtracted, so a ban has one fixed value for
    // callers to test.
    if (s <= excludedLaneFit)
        return excludedLaneFit;

    // A rank of 99 or more stands for a category the lane does not rank. poolScore takes another
    // 0.55 for it, which makes 0.83 in all on these lanes.
    if (rank >= 99 && lane >= 4 && lane <= 7)
        s -= 0.28f;

    return s - bassClashPenalty (run, lane, point);
}

float bassClashPenalty (const KitRunValues& run, int lane, const SamplePoint& point)
{
    if (! run.hasBass)
        return 0.0f;

    const auto& x = point.features;
    const auto style = run.style;
    const auto trap = style == Style::Trap;
    const auto lowness = clamp01 (x.sub * 0.82f + x.low * 0.18f);
    const auto length = clamp01 (x.tail * 0.74f + normalizedDuration (x.duration) * 0.26f);
    // Runs from 0.8 to 1.7 with the bass's low end, so the same overshoot costs about twice as
    // much under the heaviest bass.
    const auto k = 0.8f + run.bassLowEnd * 0.9f;
    // Values at or under their limit cost nothing, so a thin, short sample gets a penalty of 0.
    const auto over = [] (float value, float limit) { return std::max (0.0f, value - limit); };

    switch (lane)
    {
        case 0:
        {
            const auto b = trap ? 0.48f
                         : (style == Style::House || style == Style::Disco) ? 0.28f
                         : isGroundedStyle (style) ? 0.32f : 0.34f;
            // In House, take a bass with sub 0.5 and bassLowEnd 0.8, and a short sample with sub
            // 0.5 and low 0.5. Lowness 0.5 exceeds 0.28 - 0.08 = 0.2 by 0.3, costing 1.32; the
            // joint sub 0.5 + 0.36 exceeds 0.64 by 0.22, costing 1.056. Times k = 1.52 that makes
            // about 3.61.
            return (over (lowness, std::max (0.16f, b - run.bassLowEnd * 0.1f)) * 4.4f
                    + over (length, trap ? 0.44f : 0.3f) * 1.6f
                    + over (x.sub + run.scaledBassSub, trap ? 0.88f : 0.64f) * 4.8f) * k;
        }
        case 1:
        {
            const auto b = trap ? 0.24f : 0.14f;
            // Same shape as lane 0 with lower limits and steeper slopes, so beside a bass the
            // second low lane has to be leaner than the first.
            return (over (lowness, std::max (0.08f, b - run.bassLowEnd * 0.06f)) * 5.2f
                    + over (length, trap ? 0.3f : 0.22f) * 1.8f
                    + over (x.sub + run.scaledBassSub, trap ? 0.5f : 0.34f) * 5.2f) * k;
        }
        case 6:
        case 7:
        {
            const auto b = trap ? 0.11f : 0.08f;
            return (over (lowness, std::max (0.04f, b - run.bassLowEnd * 0.03f)) * 4.0f + over (x.tail, 0.26f) * 1.2f) * k;
        }
        default:
            return 0.0f;
    }
}

float proposedLanePan (const KitRunValues& run, int lane, const SamplePoint& point)
{
    // Without stereo panning the lane keeps its pan; the check guards the array against a lane out
    // of range.
    if (! run.stereo)
        return isValidLane (lane) ? run.currentPans[static_cast<size_t> (lane)] : 0.0f;

    const auto bright = brightness (point.features);
    // A point at the origin counts as having no place on the map.
    const auto onMap = std::abs (point.x) > 0.0001f || std::abs (point.y) > 0.0001f;
    // Maps x from 0..1 to -1..1, so 0.75 gives 0.5. Without a place, odd ids go right and even ids
    // left, which gives a sample the same side on each call.
    const auto side = onMap ? clampf (2.0f * point.x - 1.0f, -1.0f, 1.0f) : ((point.id & 1) != 0 ? 0.42f : -0.42f);

    switch (lane)
    {
        case 3: return clampf (0.1f * side, -0.16f, 0.16f);
        // The fixed offset outweighs the other terms, so lane 4 stays left and lane 5 right
        // whatever the sample; lanes 6 and 7 oppose each other in the same way. Side 0.5 and
        // brightness 0.6 give 0.02 - 0.048 - 0.1 = -0.128.
        case 4: return clampf (0.04f * side - 0.08f * bright - 0.1f, -0.28f, -0.06f);
        case 5: return clampf (0.04f * side + 0.1f * bright + 0.14f, 0.08f, 0.32f);
        case 6: return clampf (0.08f * side - 0.2f, -0.34f, -0.08f);
        case 7: return clampf (0.08f * side + 0.22f, 0.1f, 0.36f);
        default: return 0.0f;
    }
}

LaneSoundSettings laneSoundSettings (const KitRunValues& run, int lane, const SamplePoint& point)
{
    const auto& x = point.features;
    const auto style = run.style;
    const auto bright = brightness (x);
    const auto weight = clamp01 (x.sub * 0.48f + x.low * 0.24f + x.transient * 0.16f + (1.0f - x.tail) * 0.12f);
    const auto body = clamp01 ((1.0f - x.high) * 0.22f + x.mid * 0.54f + x.transient * 0.24f);
    const auto dur = normalizedDuration (x.duration);
    const auto t = x.tail;
    const auto minimal = style == Style::MinimalHipHop;

    // A lane out of range keeps these values, and the limits at the end raise its level to 0.18
    // and its decay to 0.06.
    float level = 0.0f, decay = 0.0f, target = 0.5f;

    switch (lane)
    {
        case 0:
            level = 0.78f + weight * 0.14f - t * 0.08f;
            decay = 0.16f + dur * 0.34f + x.sub * 0.18f;
            target = style == Style::House ? 0.5f : style == Style::Trap ? 0.34f : minimal ? 0.36f : 0.42f;
            break;
        case 1:
            // Sub counts twice: through weight it adds 0.48 * 0.2 = 0.096 per unit, and directly
            // it takes 0.12, so more sub makes this lane slightly quieter.
            level = 0.42f + weight * 0.2f - x.sub * 0.12f - t * 0.06f;
            decay = 0.1f + dur * 0.22f + t * 0.12f;
            target = style == Style::Trap ? 0.46f : minimal ? 0.36f : 0.4f;
            break;
        case 2:
            level = 0.58f + body * 0.16f - t * 0.04f;
            decay = 0.14f + dur * 0.26f + t * 0.18f;
            target = (style == Style::BoomBap || minimal) ? 0.4f : 0.48f;
            break;
        case 3:
            level = 0.5f + bright * 0.14f + x.transient * 0.06f - t * 0.04f;
            decay = 0.12f + dur * 0.22f + t * 0.14f;
            target = style == Style::Pop ? 0.6f : minimal ? 0.48f : 0.54f;
            break;
        case 4:
            level = 0.28f + x.transient * 0.12f + bright * 0.1f - t * 0.08f;
            decay = 0.06f + dur * 0.12f + t * 0.08f;
            target = style == Style::Trap ? 0.74f : minimal ? 0.54f : 0.66f;
            break;
        case 5:
            level = 0.3f + bright * 0.12f - t * 0.02f;
            decay = 0.12f + dur * 0.24f + t * 0.22f;
            target = style == Style::House ? 0.62f : minimal ? 0.5f : 0.58f;
            break;
        case 6:
            level = 0.28f + x.transient * 0.08f + x.onsets * 0.1f - t * 0.04f;
            decay = 0.12f + dur * 0.22f + t * 0.18f;
            target = (style == Style::BoomBap || minimal) ? 0.44f : 0.54f;
            break;
        case 7:
            level = 0.24f + bright * 0.1f + x.onsets * 0.08f - t * 0.03f;
            decay = 0.14f + dur * 0.34f + t * 0.2f;
            target = style == Style::Trap ? 0.6f : minimal ? 0.44f : 0.52f;
            break;
        default:
            break;
    }

    // The level above places the sample within its lane, as a share of the lane's loudest (the sum of its
    // positive terms); that share of the built-in sound's level sets the sample beside the rest of the kit.
    // It suits a file that peaks at full scale: a quieter one is lifted by what it lacks, up to the ceiling.
    // The analysed peak is that of the mono mix, which reads up to 3 dB under the channels of a wide stereo
    // file; a point without a measured peak is taken as full scale.
    // The voice's tone filter plays a sample as recorded at 1 and only darkens below it, so a sample at its
    // target (or darker) keeps its sound and a brighter one is darkened by how far it overshoots.
    // A value made of broken analysis numbers falls to the low end of its range.
    const auto limit = [] (float value, float lo, float hi) { return std::isfinite (value) ? clampf (value, lo, hi) : lo; };
    LaneSoundSettings settings;
    // Tied to the level formulas above: lane 2 has 0.58 + 0.16 = 0.74. A changed formula needs its
    // entry changed too, or the lane's share of the built-in level shifts.
    constexpr float loudest[numLanes] { 0.92f, 0.62f, 0.74f, 0.7f, 0.5f, 0.42f, 0.46f, 0.42f };
    constexpr float builtIn[numLanes] { 0.95f, 0.95f, 0.82f, 0.82f, 0.82f, 0.82f, 0.82f, 0.82f };
    const auto share = isValidLane (lane) ? builtIn[lane] / loudest[lane] : 1.0f;
    const auto fullScale = x.stereoWidth > 0.05f ? 0.708f : 1.0f;
    // A peak of 0.5 in a narrow file gives 2, and one of 0.354 in a wide file gives 0.708 / 0.354
    // = 2. The floor of 0.0625 caps the lift at 16, and the outer maximum keeps loud files from
    // being turned down.
    const auto makeUp = x.peak > 0.0005f ? std::max (1.0f, fullScale / std::max (x.peak, 0.0625f)) : 1.0f;
    settings.level = limit (level * share * makeUp, 0.18f, 1.0f);
    settings.decay = limit (decay, 0.06f, 1.4f);
    // With target 0.42, a brightness of 0.6 gives -0.18 * 1.1 + 1 = 0.802; a brightness of 0.42 or
    // less ends at 1.
    settings.tone = limit ((target - bright) * 1.1f + 1.0f, 0.0f, 1.0f);
    return settings;
}

} // namespace tolvane
