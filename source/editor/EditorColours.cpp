/*
 * Turns effect types, sample categories and drum lanes into colours through constant tables, each
 * indexed directly by an enum value or lane number. The position of an entry is its key, so a
 * table has to stay in step with the enum that reads it. An effect type yields a palette of six
 * colours, while a category yields one. A lane has no colour of its own: it is first mapped to a
 * category and then goes through the category lookup. Values out of range get a fixed fallback,
 * and the lookups keep no state.
 */
#include "editor/EditorDrawing.h"

#include <array>

namespace
{
// Each value is packed as 0xAARRGGBB, so 0xffff8f45 is opaque with red 255, green 143 and blue 69.
struct PaletteRow
{
    // Rows are filled by position and the six fields share one type, so reordering them would
    // compile and silently give the colours in the table different roles.
    juce::uint32 primary, secondary, tertiary, highlight, deep, haze;
};

// Stands in for type 0, negative values and values past the table, so a lookup can return a
// complete palette in those cases too.
constexpr PaletteRow defaultPaletteRow { 0xff516485u, 0xff243b55u, 0xff7d88a8u, 0xffd6ddf3u, 0xff0d1424u, 0xff1d2e45u };

// Rows for effect types 1 to 57, in type order.
constexpr std::array<PaletteRow, 57> effectPaletteRows { {
    { 0xffff8f45u, 0xffffd07au, 0xffc8261fu, 0xfffff5dau, 0xff12070bu, 0xff4e2119u }, //  1 Tape Heat
    { 0xff8c58ffu, 0xff62d3ffu, 0xffff66d6u, 0xfffff6ffu, 0xff080913u, 0xff281844u }, //  2 Motion Chorus
    { 0xff5d4dffu, 0xffff66cfu, 0xff203cffu, 0xfffff2ffu, 0xff05050du, 0xff281843u }, //  3 Phase Sweep
    { 0xffdff4ffu, 0xff7ce2ffu, 0xff4b64d8u, 0xffffffffu, 0xff060911u, 0xff18384du }, //  4 Flange Lift
    { 0xffffa88fu, 0xffffd7bbu, 0xfff489ffu, 0xfffffbf5u, 0xff090610u, 0xff4f2231u }, //  5 Haze Delay
    { 0xfff8f0ffu, 0xffffd9c7u, 0xffb896ffu, 0xffffffffu, 0xff06060cu, 0xff38294eu }, //  6 Bloom Verb
    { 0xff77beffu, 0xffffffffu, 0xff9e73ffu, 0xffffffffu, 0xff060913u, 0xff24314eu }, //  7 Width Drive
    { 0xffff334fu, 0xffff8b4du, 0xffff5bd8u, 0xfffff2f5u, 0xff0c060cu, 0xff4e1220u }, //  8 Pulse Gate
    { 0xff8b63ffu, 0xff5ed7ffu, 0xffffcf71u, 0xffffffffu, 0xff05050bu, 0xff231837u }, //  9 Orbit Filter
    { 0xff7fe7ffu, 0xff5ba9ffu, 0xffdff9ffu, 0xffffffffu, 0xff07101au, 0xff173149u }, // 10 Phone Speaker
    { 0xffd2f3ffu, 0xff85c7ffu, 0xff78ffd7u, 0xffffffffu, 0xff071019u, 0xff17324du }, // 11 Laptop Speakers
    { 0xffffbf86u, 0xfff29d66u, 0xff8b4f38u, 0xfffff3e1u, 0xff120b0cu, 0xff4d2d26u }, // 12 Cassette Speaker
    { 0xffe3b676u, 0xffb77b39u, 0xff4f2616u, 0xffffefd4u, 0xff120907u, 0xff402214u }, // 13 Gramophone
    { 0xffccf3ffu, 0xff7db0ffu, 0xff90ffd7u, 0xffffffffu, 0xff08101au, 0xff1d3047u }, // 14 Monitor Cone
    { 0xffffef9eu, 0xffffaa5du, 0xff6d4432u, 0xfffffbebu, 0xff100b09u, 0xff42291eu }, // 15 Tiny Speaker
    { 0xff7dd3fcu, 0xffffd58au, 0xff7c8cffu, 0xffffffffu, 0xff09101bu, 0xff25344bu }, // 16 Tilt
    { 0xff82f7ffu, 0xffffcf71u, 0xff4f7cffu, 0xffffffffu, 0xff07111du, 0xff1d3452u }, // 17 Spectral Filter
    { 0xfffff4c7u, 0xffffd28fu, 0xfff5a26du, 0xffffffffu, 0xff0b0c10u, 0xff3e3021u }, // 18 Noise
    { 0xffff6b6bu, 0xffffb86cu, 0xfff93f87u, 0xfffff2dcu, 0xff14090du, 0xff4f1f23u }, // 19 Thump Forge
    { 0xffffc85cu, 0xffffe3a1u, 0xffb8872du, 0xfffff7e7u, 0xff120d06u, 0xff4c3419u }, // 20 Glue Latch
    { 0xffffa81fu, 0xffffe15cu, 0xffff5a36u, 0xfffff5dau, 0xff120904u, 0xff4b2412u }, // 21 Smack Press
    { 0xffff8c42u, 0xffffc37au, 0xffd13d1fu, 0xfffff2ddu, 0xff13080au, 0xff4c201au }, // 22 Valve Starve
    { 0xffd4ff59u, 0xffffb84du, 0xff8eff2bu, 0xfffffff0u, 0xff0a0d05u, 0xff334718u }, // 23 Diode Raze
    { 0xff69f0ffu, 0xffff8352u, 0xffff4f7au, 0xfffffbffu, 0xff070b12u, 0xff243249u }, // 24 Fold Sear
    { 0xffff5a7au, 0xffffb1c8u, 0xffff3248u, 0xfffff4fau, 0xff12060bu, 0xff4d1a27u }, // 25 Bit Rift
    { 0xffc4a2ffu, 0xff83f3ffu, 0xff7b6dffu, 0xfffffbffu, 0xff0a0912u, 0xff2f2650u }, // 26 Pitch Veil
    { 0xffffcf63u, 0xff8effb4u, 0xffff8a4fu, 0xfffffff2u, 0xff0d0b07u, 0xff4d3418u }, // 27 Comb Shrine
    { 0xff89d5ffu, 0xffffb38eu, 0xff7d8dffu, 0xfffffbf5u, 0xff081019u, 0xff24354du }, // 28 Grain Spill
    { 0xffb1ff4fu, 0xff58f2ffu, 0xffff7f3fu, 0xfffffff3u, 0xff07100cu, 0xff284428u }, // 29 Shift Burn
    { 0xffbfe7ffu, 0xffffd0bau, 0xff7f9fffu, 0xffffffffu, 0xff08101au, 0xff24374du }, // 30 Backwash
    { 0xff45d7ffu, 0xff4cff98u, 0xff2f6cffu, 0xffefffffu, 0xff06101au, 0xff193349u }, // 31 Sub Anchor
    { 0xffff8f3eu, 0xfffff1c5u, 0xffff4d3fu, 0xffffffffu, 0xff100907u, 0xff4d2519u }, // 32 Crosslash
    { 0xffbfe6ffu, 0xffffbe63u, 0xff69f3ffu, 0xffffffffu, 0xff081018u, 0xff21334bu }, // 33 Edge Split
    { 0xffffb35du, 0xff81fff0u, 0xffff7f7fu, 0xfffffff8u, 0xff0d0908u, 0xff4c2b24u }, // 34 Spring Riot
    { 0xffffc8ddu, 0xffd3c4ffu, 0xffff9f7cu, 0xffffffffu, 0xff0c0910u, 0xff41304du }, // 35 Duck Halo
    { 0xffbff7ffu, 0xff8ecfffu, 0xff7dfdffu, 0xffffffffu, 0xff07111bu, 0xff1d4256u }, // 36 Ice Lock
    { 0xffff9e61u, 0xffffd6a3u, 0xffb84d2eu, 0xfffffff1u, 0xff110907u, 0xff4b2a1du }, // 37 Brake Dive
    { 0xffd7a9ffu, 0xffffc36du, 0xff74e7ffu, 0xffffffffu, 0xff0b0912u, 0xff3a2750u }, // 38 Vowel Wire
    { 0xffff6a7du, 0xffffc368u, 0xff7bc1ffu, 0xfffffbf5u, 0xff12080du, 0xff4b2430u }, // 39 Slice Vault
    { 0xffc4ff61u, 0xff7ef2ffu, 0xffffc44eu, 0xffffffffu, 0xff0a1008u, 0xff344a1fu }, // 40 Quack Coil
    { 0xffffd2efu, 0xffd6ccffu, 0xffffe6a3u, 0xffffffffu, 0xff0d0912u, 0xff47365au }, // 41 Halo Lift
    { 0xffffd7c9u, 0xffffb37eu, 0xffd09cffu, 0xffffffffu, 0xff11090eu, 0xff503041u }, // 42 Gate Chapel
    { 0xffa5f0ffu, 0xffffca73u, 0xff9c8dffu, 0xffffffffu, 0xff08101au, 0xff29415au }, // 43 Prism Melt
    { 0xffffba59u, 0xff8fffc7u, 0xffff8850u, 0xfffffff1u, 0xff100b08u, 0xff4c341fu }, // 44 Body Smith
    { 0xff6dbbffu, 0xffffd676u, 0xff4ff0c9u, 0xffffffffu, 0xff08111au, 0xff20384fu }, // 45 Pump Fiction
    { 0xffff8f5cu, 0xffb7f1ffu, 0xffffd56au, 0xffffffffu, 0xff100907u, 0xff4f2c1fu }, // 46 Attack Cast
    { 0xffd8b5ffu, 0xffffc97au, 0xff87dfffu, 0xffffffffu, 0xff0b0911u, 0xff412c56u }, // 47 Chord Ash
    { 0xff7ec8ffu, 0xffff9ccbu, 0xff6d7dffu, 0xffffffffu, 0xff080914u, 0xff25345au }, // 48 Pitch Drop
    { 0xff7ff3ffu, 0xffffc56eu, 0xff60b4ffu, 0xffffffffu, 0xff081018u, 0xff20435au }, // 49 Rotary Spin
    { 0xffddf8ffu, 0xffffe39bu, 0xff9fd6ffu, 0xffffffffu, 0xff091018u, 0xff294157u }, // 50 Air Boost
    { 0xffffdbb7u, 0xfffff1d5u, 0xff9ddccfu, 0xffffffffu, 0xff100c09u, 0xff4b372du }, // 51 Transient Soft
    { 0xffff7ba5u, 0xffffd96bu, 0xff7dd8ffu, 0xffffffffu, 0xff10070du, 0xff4d2441u }, // 52 Step Sweep
    { 0xffeceef3u, 0xffffc97cu, 0xffff8a6au, 0xffffffffu, 0xff0f0d10u, 0xff4b3631u }, // 53 Wire Rattle
    { 0xffd9c8ffu, 0xffffd6c7u, 0xffa8e2ffu, 0xffffffffu, 0xff0c0911u, 0xff443457u }, // 54 Fade In
    { 0xffc5ff73u, 0xff9cf1ffu, 0xffffc05fu, 0xffffffffu, 0xff0a1008u, 0xff304720u }, // 55 Top Bite
    { 0xff70f0c2u, 0xff7dd6ffu, 0xff4f81ffu, 0xffffffffu, 0xff071018u, 0xff1d3950u }, // 56 Sine Layer
    { 0xffffd4bdu, 0xffc0dfffu, 0xffd8b4ffu, 0xffffffffu, 0xff0e0a10u, 0xff49384eu }, // 57 Room Bounce
} };

// Indexed straight from the SampleCategory value, 0 to 14. A category inserted in the middle of
// the enum needs a colour at the same place here, or the later categories take their neighbour's
// colour. One appended without an entry gets unknownColour.
constexpr std::array<juce::uint32, 15> categoryColours {
    0xff1d4ed8u, 0xff22d3eeu, 0xffa3e635u, 0xffe6f7ffu, 0xff00c6ffu, 0xff7be495u, 0xff6a11cbu, 0xff4ade80u,
    0xfff9fafbu, 0xff8d68ffu, 0xff7c8cffu, 0xffc084fcu, 0xff14b8a6u, 0xff94a3b8u, 0xff243b55u
};

// Equal to the last entry of categoryColours, so a category or lane out of range looks the same as
// category 14.
constexpr juce::uint32 unknownColour = 0xff243b55u;

using Category = TolvaneAudioProcessor::SampleCategory;
// The kind of sound each drum lane is named for.
constexpr std::array<Category, 8> laneCategories { Category::Kick, Category::Tom, Category::Snare, Category::Clap,
                                                   Category::ClosedHat, Category::OpenHat, Category::Perc,
                                                   Category::FX };
} // namespace

// Types count from 1 while the array counts from 0, which puts Tape Heat, type 1, in row 0 and
// Room Bounce, type 57, in row 56.
LabEffectPalette labEffectPaletteForType (TolvaneAudioProcessor::LabEffectType type) noexcept
{
    const auto index = (int) type;
    // The lower bound has to be tested before the subtraction: the cast to size_t binds first, so
    // type 0 would wrap to the largest size_t value and read far outside the array. Type 57 passes
    // and reads row 56, while type 58 takes the default row. Casting the size to int keeps both
    // comparisons signed.
    const auto& row = (index >= 1 && index <= (int) effectPaletteRows.size()) ? effectPaletteRows[(size_t) index - 1]
                                                                                : defaultPaletteRow;
    // The order here has to match the members of LabEffectPalette, since the braces initialise by
    // position.
    return { juce::Colour (row.primary), juce::Colour (row.secondary), juce::Colour (row.tertiary),
             juce::Colour (row.highlight), juce::Colour (row.deep), juce::Colour (row.haze) };
}

juce::Colour meriduneCategoryColour (TolvaneAudioProcessor::SampleCategory category) noexcept
{
    const auto index = (int) category;
    // Categories start at 0, so no shift is applied here, unlike the effect rows. With 15 entries,
    // 14 is the last value that reads the table, and -1 or 15 gives unknownColour.
    return juce::Colour (index >= 0 && index < (int) categoryColours.size() ? categoryColours[(size_t) index]
                                                                            : unknownColour);
}

// Resolved in two steps, lane to category and category to colour. Lane 2, for example, maps to
// Snare, so its accent follows whatever colour the snare category has.
juce::Colour laneAccentColourForLane (int lane) noexcept
{
    // Lanes -1 and 8 both end here. The limit is the size of laneCategories, so a ninth lane would
    // show the fallback colour until that array is extended.
    if (lane < 0 || lane >= (int) laneCategories.size())
        return juce::Colour (unknownColour);
    return meriduneCategoryColour (laneCategories[(size_t) lane]);
}
