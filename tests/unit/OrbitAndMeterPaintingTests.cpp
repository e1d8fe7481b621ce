// ORBIT's painted texts and rows, the meters' read-outs, the capture indicator and the groove-slot and
// song-bar button states.
#include <gtest/gtest.h>

#include "editor/EditorDrawing.h"
#include "editor/MeterPainting.h"
#include "editor/OrbitPainting.h"
#include "editor/PageLayout.h"
#include "editor/PatternSlotStates.h"
#include "editor/PluginEditor.h"
#include "editor/WindowLayout.h"

using Rect = juce::Rectangle<int>;
using namespace tolvane::palette;

// The literals also fix the spacing between the rows. The scene title ends at 132 + 18 = 150 and
// the scene row starts 6 px later; the middle ends at 216 + 272 = 488, exactly where the HUD row
// begins, so those two touch. The HUD panel is its row inset by 14 px at both sides: 30 + 14 = 44
// and 980 - 28 = 952.
TEST (OrbitPainting, RowsAtSmallestWindow)
{
    editorlayout::FrameInput in;
    in.localBounds = { 0, 0, 1040, 680 };
    const auto rows = editorlayout::computeOrbitRows (editorlayout::computeFrameLayout (in).pageContentArea);
    EXPECT_EQ (rows.sceneTitleRow, Rect (30, 132, 980, 18));
    EXPECT_EQ (rows.sceneRow, Rect (30, 156, 980, 26));
    EXPECT_EQ (rows.viewTitleRow, Rect (30, 190, 980, 18));
    EXPECT_EQ (rows.middle, Rect (30, 216, 980, 272));
    EXPECT_EQ (rows.hudRow, Rect (30, 488, 980, 52));
    EXPECT_EQ (rows.songRow, Rect (30, 546, 980, 26));
    EXPECT_EQ (editorlayout::orbitHudPanel (rows), Rect (44, 488, 952, 52));
}

TEST (OrbitPainting, HudTexts)
{
    struct Case
    {
        bool bass;
        int step;
        bool shadow;
        const char* lane;
        const char* title;
    };
    // The bass flag decides first: with it set the lane name is ignored, and the step picks
    // between the two RUMBLE titles, -1 meaning that there is none. Shadow adds its prefix to a
    // lane title.
    const Case titles[] { { false, -1, false, "THUMP", "THUMP  SOUND MATRIX" },
                          { false, -1, true, "TICK", "SHADOW TICK  SOUND MATRIX" },
                          { true, 5, false, "THUMP", "RUMBLE STEP" },
                          { true, -1, false, "THUMP", "RUMBLE" } };
    for (const auto& c : titles)
        EXPECT_EQ (orbitHudTitle (c.bass, c.step, c.shadow, c.lane), juce::String (c.title));

    // Sample, pitch, expected text. An empty sample name falls back to "Synth lane", and the
    // separator comes with the pitch, so an empty pitch leaves no dangling slash.
    const std::tuple<const char*, const char*, const char*> details[] {
        { "", "", "Synth lane" }, { "", "C2", "Synth lane  /  C2" }, { "kick01.wav", "", "kick01.wav" },
        { "kick01.wav", "A#1 +12c", "kick01.wav  /  A#1 +12c" } };
    for (const auto& [sample, pitch, expected] : details)
        EXPECT_EQ (orbitHudDetail (sample, pitch), juce::String (expected));
}

TEST (OrbitPainting, KickDuckMeterBar)
{
    // With the last argument false the bar runs from the label's left edge to the amount knob's
    // right, 138 + 72 = 210, and lies 3 px below their bottom edge of 56. With it true the bar
    // runs on to 302 + 42 = 344 and has to clear the lower bottom edge of attack and release, 60,
    // so its y becomes 63. The 10 px knob further down would give a bar of 48 px, which the
    // minimum raises.
    const Rect label (100, 40, 34, 16), amount (138, 40, 72, 16), attack (234, 44, 44, 16), release (302, 44, 42, 16);
    // Below the row of captions and knobs, so that it crosses none of them.
    EXPECT_EQ (kickDuckMeterBar (label, amount, attack, release, false), juce::Rectangle<float> (100, 59, 110, 4));
    EXPECT_EQ (kickDuckMeterBar (label, amount, attack, release, true), juce::Rectangle<float> (100, 63, 244, 4));
    // Never narrower than 72 px; nothing without the amount knob or the label.
    EXPECT_EQ (kickDuckMeterBar (label, Rect (138, 40, 10, 16), {}, {}, false).getWidth(), 72.0f);
    EXPECT_TRUE (kickDuckMeterBar ({}, amount, attack, release, true).isEmpty());
    EXPECT_TRUE (kickDuckMeterBar (label, {}, attack, release, true).isEmpty());
}

TEST (MeterPainting, OutputMeterTexts)
{
    struct Case
    {
        float peak, clipHold;
        const char* readout;
        const char* status;
    };
    // The two texts follow different rules. The read-out says CLIP once the peak reaches 1.0 or
    // the clip hold exceeds 0.35, while the status looks at the hold alone, so a peak of 3.0 with
    // a hold of 0.2 reads CLIP beside "Output safe". Otherwise the read-out is the peak in
    // decibels, 20 * log10 (0.5) = -6.02 giving "-6.0 dB"; 0.0001, which is -80 dB, already counts
    // as "-inf dB".
    const Case cases[] { { 0.0f, 0.0f, "-inf dB", "Output safe" },     { 0.0001f, 0.0f, "-inf dB", "Output safe" },
                         { 0.5f, 0.0f, "-6.0 dB", "Output safe" },     { 0.9f, 0.35f, "-0.9 dB", "Output safe" },
                         { 1.0f, 0.0f, "CLIP", "Output safe" },        { 3.0f, 0.2f, "CLIP", "Output safe" },
                         { 0.5f, 0.36f, "CLIP", "Output clipped" },    { 0.0f, 1.0f, "CLIP", "Output clipped" } };
    for (const auto& c : cases)
    {
        const auto texts = outputMeterTexts (c.peak, c.clipHold);
        EXPECT_EQ (texts.readout, juce::String (c.readout)) << c.peak << " " << c.clipHold;
        EXPECT_EQ (texts.status, juce::String (c.status)) << c.peak << " " << c.clipHold;
        // The threshold is exclusive: a hold of exactly 0.35f does not clip, 0.36f does.
        EXPECT_EQ (texts.clipping, c.clipHold > 0.35f);
    }
}

TEST (MeterPainting, CaptureIndicatorAndInputMeter)
{
    struct Case
    {
        int state, beats;
        const char* text;
        juce::uint32 accent;
        float fontHeight;
    };
    // State 1 shows its beat count, raised to at least 1: 0 beats reads "1", not "0".
    const Case cases[] { { 0, 0, "MIC", 0xff8fb7ff, 9.6f },  { 1, 3, "3", 0xff8fb7ff, 14.6f }, { 1, 0, "1", 0xff8fb7ff, 14.6f },
                         { 2, 0, "REC", 0xfffb7185, 11.0f }, { 3, 0, "READY", 0xffa3e635, 8.4f }, { 4, 0, "ERR", 0xfff59e0b, 11.0f } };
    for (const auto& c : cases)
    {
        const auto look = captureIndicatorLook (c.state, c.beats);
        EXPECT_EQ (look.text, juce::String (c.text)) << c.state;
        EXPECT_EQ (look.accent.getARGB(), c.accent) << c.state;
        EXPECT_FLOAT_EQ (look.fontHeight, c.fontHeight) << c.state;
    }

    // These points fit a scale linear in decibels from -60 to 0, where -30 dB lands at (-30 + 60)
    // / 60 = 0.5. Gains outside it are clamped: 1.0e-5 (-100 dB) and plain zero give 0, and 2.0
    // (+6 dB) gives 1.
    EXPECT_FLOAT_EQ (inputMeterPosition (1.0e-5f), 0.0f);
    EXPECT_FLOAT_EQ (inputMeterPosition (0.0f), 0.0f);
    EXPECT_NEAR (inputMeterPosition (juce::Decibels::decibelsToGain (-30.0f)), 0.5f, 1.0e-5f);
    EXPECT_FLOAT_EQ (inputMeterPosition (2.0f), 1.0f);
}

// A clipping meter draws a red status dot and a red read-out; a silent one neither.
TEST (MeterPainting, ClippingShowsRed)
{
    const juce::Rectangle<float> meter (0, 0, 112, 56);
    // Each render starts from a cleared image of its own, so the pixels come from paintOutputMeter
    // alone.
    const auto render = [&meter] (float peak, float clipHold) {
        juce::Image image (juce::Image::ARGB, 112, 56, true);
        juce::Graphics g (image);
        paintOutputMeter (g, meter, peak, peak * 0.7f, clipHold);
        return image;
    };
    // Red minus blue is zero for greys and white, so neutral text adds nothing. The sum is not
    // divided by the area: the 9 x 9 dot can reach 81 at most.
    const auto redness = [] (const juce::Image& image, juce::Rectangle<int> area) {
        float sum = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                sum += c.getFloatRed() - c.getFloatBlue();
            }
        return sum;
    };
    const auto clipped = render (1.2f, 1.0f), silent = render (0.0f, 0.0f);
    // The compact meter's status row is the bottom 9 px of its inner area; the dot its left 9 px.
    const Rect dot (7, 56 - 5 - 9, 9, 9);
    // Comparing with the silent render takes out the tint that both images share.
    EXPECT_GT (redness (clipped, dot), redness (silent, dot) + 5.0f);
    EXPECT_GT (redness (clipped, { 40, 5, 65, 12 }), redness (silent, { 40, 5, 65, 12 }) + 3.0f);
}

// Groove-slot buttons (copy mode off and on) and song bars, as the arrangement's state has them.
TEST (PatternSlotStates, SlotAndSongBarTable)
{
    const auto a = patternColourForSlot (0), b = patternColourForSlot (1);
    struct Case
    {
        const char* what;
        PatternButtonState state;
        bool toggled;
        float alpha;
        juce::Colour colour;
        const char* tooltip;
    };
    // The slot function takes the slot, whether it is enabled, the active slot and the copy
    // source, -1 being copy mode off. Copy mode overrides the rest: in the copy-target row slot 1
    // is the active one yet not toggled, and it has full alpha although it is not enabled.
    const Case cases[] {
        { "active, enabled", patternSlotButtonState (0, true, 0, -1), true, 1.0f, a.withAlpha (0.88f), "Edit groove A." },
        { "enabled, not active", patternSlotButtonState (1, true, 0, -1), false, 1.0f, b.withAlpha (0.22f), "Edit groove B." },
        { "not enabled, not active", patternSlotButtonState (1, false, 0, -1), false, 0.42f, coolButtonColour,
          "Start groove B and edit it." },
        { "active, not enabled", patternSlotButtonState (1, false, 1, -1), true, 0.42f, coolButtonColour,
          "Start groove B and edit it." },
        { "copy source, enabled", patternSlotButtonState (0, true, 1, 0), true, 1.0f, a.withAlpha (0.88f),
          "Copy source groove A. Click it again to cancel copy mode." },
        { "copy source, not enabled", patternSlotButtonState (0, false, 1, 0), true, 0.42f, coolButtonColour,
          "Copy source groove A. Click it again to cancel copy mode." },
        { "copy target, not enabled", patternSlotButtonState (1, false, 1, 0), false, 1.0f, b.withAlpha (0.30f),
          "Copy groove A to groove B." },
        { "song bar playing", songBarButtonState (2, 4, 1, true, 2), true, 1.0f, b.withAlpha (0.84f), "Bar 3 uses groove B." },
        { "song bar", songBarButtonState (0, 4, 0, true, 2), false, 1.0f, a.withAlpha (0.22f), "Bar 1 uses groove A." },
        { "song bar, slot off", songBarButtonState (1, 4, 1, false, 2), false, 0.55f, b.withAlpha (0.22f), "Bar 2 uses groove B." },
        { "beyond the song", songBarButtonState (4, 4, 0, true, 4), false, 0.0f, coolButtonAltColour, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.state.toggled, c.toggled) << c.what;
        EXPECT_FLOAT_EQ (c.state.alpha, c.alpha) << c.what;
        EXPECT_EQ (c.state.colour, c.colour) << c.what;
        EXPECT_EQ (c.state.tooltip, juce::String (c.tooltip)) << c.what;
    }
    // Bars count from 0, so bar 4 of a four-bar song lies past its end. It stays untoggled
    // although it is also passed as the playing bar, and it still carries a letter, so the text
    // does not tell whether a bar is in the song.
    EXPECT_FALSE (songBarButtonState (4, 4, 0, true, 4).inSong);
    EXPECT_EQ (songBarButtonState (4, 4, 0, true, 4).text, "A");
    EXPECT_EQ (patternSlotButtonState (8, true, 0, -1).text, "I");
}
