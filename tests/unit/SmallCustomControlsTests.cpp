/*
 * Checks the editor's small custom-drawn controls, and the free functions behind them, without
 * building the editor itself. Mouse handlers are called directly with synthetic events, and the
 * dice roll is stepped by hand, so its timing is added up instead of waited for. Painted results
 * are read back as pixels from a snapshot of a single control. Where several states are shown
 * together, the controls sit on a dark strip that can also carry the look and feel they inherit,
 * so it has to stay attached until they are rendered.
 */
#include "EditorTestSupport.h"
#include "XDisplaySupport.h"

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using LockMode = TolvaneAudioProcessor::LaneLockMode;

namespace
{
juce::Image render (juce::Component& component)
{
    // Scale 1 makes image pixels equal to component coordinates, so tests can probe fixed
    // positions. The parent is not drawn, and pixels that a non-opaque component leaves unpainted
    // stay transparent.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The editor's background behind controls in a snapshot.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff060913u)); }
};

void clickComponent (juce::Component& component, juce::Point<float> at, bool dragged = false)
{
    // Calling the handlers directly bypasses JUCE's own event dispatch, so a control has to apply
    // its enabled and drag rules itself. The drag flag is set on the release alone.
    component.mouseDown (syntheticMouse (component, at, at));
    component.mouseUp (syntheticMouse (component, at, at, 1, dragged));
}
} // namespace

TEST (LaneLockBits, ConvertBetweenModesAndHalves)
{
    struct Case { LockMode mode; bool pattern, sound; };
    // The four modes cover every combination of the two bits, so the round trip shows that modes
    // and bits map one to one.
    for (auto c : { Case { LockMode::Off, false, false }, Case { LockMode::Pattern, true, false },
                    Case { LockMode::Sound, false, true }, Case { LockMode::Both, true, true } })
    {
        EXPECT_EQ (lanePatternEnabled (c.mode), c.pattern) << (int) c.mode;
        EXPECT_EQ (laneSoundEnabled (c.mode), c.sound) << (int) c.mode;
        EXPECT_EQ (laneLockModeFromBits (c.pattern, c.sound), c.mode) << (int) c.mode;
    }

    // The PAT half toggled in Sound keeps both.
    const auto mode = LockMode::Sound;
    EXPECT_EQ (laneLockModeFromBits (! lanePatternEnabled (mode), laneSoundEnabled (mode)), LockMode::Both);
}

TEST (LaneLockPillControl, ReportsTheClickedHalfOnlyWhileEnabled)
{
    Editor::LaneLockPill pill;
    pill.setSize (40, 16);
    std::vector<bool> halves;
    pill.onLockHalfClicked = [&] (bool patternHalf) { halves.push_back (patternHalf); };

    // The split lies at half the width: in a 40 pixel pill, x 19.9 reports the pattern half (true)
    // and x 20.0 the sound half (false).
    pill.mouseDown (syntheticMouse (pill, { 19.9f, 8.0f }, { 19.9f, 8.0f }));
    pill.mouseDown (syntheticMouse (pill, { 20.0f, 8.0f }, { 20.0f, 8.0f }));
    EXPECT_EQ (halves, (std::vector<bool> { true, false }));

    pill.setEnabled (false);
    pill.mouseDown (syntheticMouse (pill, { 5.0f, 8.0f }, { 5.0f, 8.0f }));
    EXPECT_EQ (halves.size(), 2u);
}

TEST (LaneLockPillControl, LightsTheLockedHalvesAndShowsTheAccentOnlyForBoth)
{
    Backdrop strip;
    strip.setSize (4 * 48, 20);
    std::array<Editor::LaneLockPill, 4> pills;
    const LockMode modes[] { LockMode::Off, LockMode::Pattern, LockMode::Sound, LockMode::Both };
    for (size_t i = 0; i < pills.size(); ++i)
    {
        pills[i].setMode (modes[i]);
        pills[i].setAccentColour (juce::Colour (0xffff2020u));
        pills[i].setBounds ((int) i * 48 + 4, 2, 40, 16);
        strip.addAndMakeVisible (pills[i]);
    }
    saveSnapshot (strip, "lock-pills-off-pat-snd-both");

    for (size_t i = 0; i < pills.size(); ++i)
    {
        const auto image = render (pills[i]);
        // x 10 and x 30 are the middles of the two 20 pixel halves; x 20 in row 0 hits the top
        // outline.
        const auto patHalf = image.getPixelAt (10, 3), sndHalf = image.getPixelAt (30, 3);
        const auto outline = image.getPixelAt (20, 0);
        const bool patLit = lanePatternEnabled (modes[i]), sndLit = laneSoundEnabled (modes[i]);
        EXPECT_EQ (patHalf.getRed() > 120, patLit) << i << " " << patHalf.toDisplayString (true) << " " << sndHalf.toDisplayString (true);
        EXPECT_EQ (sndHalf.getBlue() > 120, sndLit) << i;
        // The accent has red 255 against blue 32, far beyond the margin of 40. A pill with one
        // half locked, or none, has to stay below that margin.
        EXPECT_EQ (outline.getRed() > outline.getBlue() + 40, patLit && sndLit) << "accent outline " << i;
    }
}

TEST (LabDiceRoll, IntervalsSlowDownAndSpanAboutOneSecond)
{
    // The wait grows by 8 ms up to step 6, by 14 ms up to step 9, and then stays at 132 ms.
    const int expected[] { 46, 54, 62, 70, 78, 86, 100, 114, 128, 132, 132, 132 };
    int total = 0;
    for (int step = 1; step <= 12; ++step)
    {
        EXPECT_EQ (labDiceRollIntervalMsForStep (step), expected[step - 1]) << step;
        total += labDiceRollIntervalMsForStep (step);
    }
    EXPECT_EQ (total, 1134);
}

TEST (LabDiceRoll, ThirteenFaceChangesEndOneFacePastTheStart)
{
    // Thirteen changes on six faces are two full turns plus one, so the roll ends on the same face
    // it showed first: from 6 it starts at 1 and ends at 1.
    for (auto [startFace, firstFace, lastFace] : { std::tuple { 6, 1, 1 }, std::tuple { 1, 2, 2 } })
    {
        Editor::LabDiceButton die ("DICE CHAIN");
        // A new die shows face 1, so five presses bring it to 6 and none are needed for 1.
        for (int i = 1; i < startFace; ++i)
        {
            die.startRollAnimation(); // each press advances one face
        }
        ASSERT_EQ (die.getDisplayedFace(), startFace);

        die.startRollAnimation();
        EXPECT_EQ (die.getDisplayedFace(), firstFace);
        EXPECT_TRUE (die.isRolling());
        int waited = 0;
        while (die.isRolling())
        {
            // The wait is read before the tick, because the tick moves on to the next step. The
            // press already made the first change, so twelve waits remain.
            waited += die.getCurrentRollIntervalMs();
            Access::rollTick (die);
        }
        EXPECT_EQ (die.getDisplayedFace(), lastFace) << startFace;
        EXPECT_EQ (die.getRollStep(), 13);
        EXPECT_EQ (waited, 1134);
    }
}

TEST (LabDiceRoll, ASecondPressRestartsAndADisabledDieIgnoresInput)
{
    Editor::LabDiceButton die ("DICE MOVEMENT");
    die.startRollAnimation();
    for (int i = 0; i < 5; ++i)
        Access::rollTick (die);
    // The press sets step 1 and the five ticks add one each.
    EXPECT_EQ (die.getRollStep(), 6);
    die.startRollAnimation();
    EXPECT_EQ (die.getRollStep(), 1);
    EXPECT_EQ (die.getCurrentRollIntervalMs(), 46);

    Editor::LabDiceButton disabled ("DICE CHAIN");
    disabled.setSize (140, 28);
    int clicks = 0;
    disabled.onClick = [&] { ++clicks; };
    disabled.setEnabled (false);
    // Tries both ways in, the direct call and a click inside the bounds; neither may roll the die
    // or fire onClick.
    disabled.startRollAnimation();
    clickComponent (disabled, { 20.0f, 14.0f });
    EXPECT_EQ (disabled.getDisplayedFace(), 1);
    EXPECT_FALSE (disabled.isRolling());
    EXPECT_EQ (clicks, 0);
}

TEST (LabDiceRoll, SnapshotsIdleRollingAndDisabled)
{
    TolvaneLookAndFeel lookAndFeel;
    Backdrop strip;
    strip.setLookAndFeel (&lookAndFeel);
    strip.setSize (3 * 150, 36);
    std::array<std::unique_ptr<Editor::LabDiceButton>, 3> dice;
    for (size_t i = 0; i < dice.size(); ++i)
    {
        dice[i] = std::make_unique<Editor::LabDiceButton> ("DICE CHAIN");
        dice[i]->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff10192bu));
        dice[i]->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff5f7ffu));
        dice[i]->setBounds ((int) i * 150 + 4, 4, 140, 28);
        strip.addAndMakeVisible (*dice[i]);
    }
    dice[1]->startRollAnimation();
    // The press and three ticks leave this die at step 4 of 13, still rolling in the snapshot.
    for (int i = 0; i < 3; ++i)
        Access::rollTick (*dice[1]);
    dice[2]->setEnabled (false);

    saveSnapshot (strip, "dice-idle-rolling-disabled");
    const auto idle = render (*dice[0]), disabled = render (*dice[2]);
    // The die's centre pip (face 1) is drawn in the ink, dimmed when disabled.
    EXPECT_GT (idle.getPixelAt (18, 14).getBrightness(), disabled.getPixelAt (18, 14).getBrightness() + 0.2f);
    // Detached while the look and feel still exists, since JUCE expects no component to refer to
    // one that is being destroyed.
    strip.setLookAndFeel (nullptr);
}

TEST (TopBarDisplayLabelControl, FiresAfterTheFrameworkMouseUpAndNeverAfterADrag)
{
    if (! ignoreXErrors())
        GTEST_SKIP() << "no X display";

    // On the desktop, so the framework's mouse-up finds the click inside the label and opens its editor.
    Editor::TopBarDisplayLabel label;
    label.setBounds (40, 40, 120, 30);
    label.addToDesktop (0);
    label.setVisible (true);
    // A single click opens the editor; a double click is not needed.
    label.setEditable (true, false);
    std::vector<bool> editingWhenClicked;
    label.onClick = [&] { editingWhenClicked.push_back (label.isBeingEdited()); };

    // The drag comes first, while no editor is open, because the plain click below leaves the
    // label in editing mode.
    clickComponent (label, { 30.0f, 15.0f }, true);
    EXPECT_TRUE (editingWhenClicked.empty());
    clickComponent (label, { 30.0f, 15.0f });
    EXPECT_EQ (editingWhenClicked, std::vector<bool> { true }) << "the framework's mouse-up ran first";
}

TEST (TopBarDisplayLabelControl, FitsTwoLinesAndDimsWhenDisabled)
{
    TolvaneLookAndFeel lookAndFeel;
    Backdrop strip;
    strip.setLookAndFeel (&lookAndFeel);
    strip.setSize (180, 40);
    Editor::TopBarDisplayLabel label;
    label.setText ("MIDNIGHT BROKEN TAPE GROOVE", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (TolvaneLookAndFeel::makeDisplayFont (11.0f, juce::Font::bold, 0.08f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setBounds (4, 4, 90, 32);
    strip.addAndMakeVisible (label);
    saveSnapshot (strip, "top-bar-label-two-lines");

    // This measures the highest alpha, not brightness: the label's snapshot has a transparent
    // background, so dimmed text shows up as lower alpha.
    const auto brightest = [] (const juce::Image& image)
    {
        float value = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                value = juce::jmax (value, image.getPixelAt (x, y).getFloatAlpha());
        return value;
    };
    const auto enabled = render (label);
    int textLines = 0;
    bool previousRowInked = false;
    for (int y = 0; y < enabled.getHeight(); ++y)
    {
        bool inked = false;
        for (int x = 0; x < enabled.getWidth() && ! inked; ++x)
            inked = enabled.getPixelAt (x, y).getAlpha() > 128;
        // A text line is counted where an inked row follows a blank one. Inked rows 5 to 12 and 16
        // to 23 would count as 2; lines that touch would count as 1.
        textLines += inked && ! previousRowInked ? 1 : 0;
        previousRowInked = inked;
    }
    EXPECT_EQ (textLines, 2);
    label.setEnabled (false);
    EXPECT_NEAR (brightest (render (label)), 0.45f, 0.05f);
    // Shows that the glyphs reach nearly full alpha when enabled, so the 0.45 comes from the
    // disabled state and not from thin strokes.
    EXPECT_GT (brightest (enabled), 0.9f);
    strip.setLookAndFeel (nullptr);
}
