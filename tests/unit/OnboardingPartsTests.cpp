// The first run's pure parts: "ui-state.xml", the highlight merge, the card's place and the demo cursor.
#include "editor/PluginEditor.h"
#include "editor/Tutorial.h"
#include "views/OnboardingOverlay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    using Rect = juce::Rectangle<float>;
    using Overlay = TolvaneAudioProcessorEditor::OnboardingOverlay;

    struct UiStateFolder
    {
        juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("meridune-ui-state-" + juce::String ((int) ::getpid()))
                              .getNonexistentSibling();
        juce::File file = root.getChildFile ("ui-state.xml");

        UiStateFolder() { root.createDirectory(); }
        ~UiStateFolder() { root.deleteRecursively(); }
    };

    // Every write fails with "file too large" while this lives; the signal such writes raise is ignored.
    struct FileWritesFail
    {
        FileWritesFail()
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit none = saved;
            none.rlim_cur = 0;
            ::setrlimit (RLIMIT_FSIZE, &none);
        }
        ~FileWritesFail()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }
        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };
}

TEST (UiStateFile, RoundTripsAndIsOneElementWithOneAttribute)
{
    UiStateFolder folder;
    ASSERT_TRUE (writeTutorialCompletedFlag (folder.file, true));
    EXPECT_TRUE (readTutorialCompletedFlag (folder.file));

    const auto xml = juce::parseXML (folder.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (folder.file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ (xml->getTagName(), "TOLVANE_MERIDUNE_UI_STATE");
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("tutorialComplete"), "1");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    ASSERT_TRUE (writeTutorialCompletedFlag (folder.file, false));
    EXPECT_FALSE (readTutorialCompletedFlag (folder.file));
    EXPECT_EQ (juce::parseXML (folder.file)->getStringAttribute ("tutorialComplete"), "0");
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left
}

TEST (UiStateFile, ReadsTolerantlyAndNeverWrites)
{
    const auto attribute = [] (const juce::String& value)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOLVANE_MERIDUNE_UI_STATE tutorialComplete=\"" + value + "\"/>";
    };
    const struct { const char* name; juce::String content; bool completed; } cases[] {
        { "1", attribute ("1"), true },
        { "0", attribute ("0"), false },
        { "7", attribute ("7"), true },
        { "spaced Yes", attribute (" Yes "), true },
        { "TRUE", attribute ("TRUE"), true },
        { "no", attribute ("no"), false },
        { "empty attribute", attribute (""), false },
        { "no attribute", "<TOLVANE_MERIDUNE_UI_STATE/>", false },
        { "other root", "<SOMETHING_ELSE tutorialComplete=\"yes\"/>", true },
        { "empty file", "", false },
        { "truncated", attribute ("1").dropLastCharacters (4), false },
        { "malformed", "<TOLVANE_MERIDUNE_UI_STATE tutorialComplete=1>", false },
        { "oversized", "<TOLVANE_MERIDUNE_UI_STATE tutorialComplete=\"1\">" + juce::String::repeatedString ("x", 70000)
                           + "</TOLVANE_MERIDUNE_UI_STATE>", false },
    };

    UiStateFolder folder;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.file.replaceWithText (c.content, false, false, "\n"));
        const auto before = folder.file.getLastModificationTime();
        EXPECT_EQ (readTutorialCompletedFlag (folder.file), c.completed) << c.name;
        EXPECT_EQ (folder.file.loadFileAsString(), c.content) << c.name;
        EXPECT_EQ (folder.file.getLastModificationTime(), before) << c.name;
    }

    folder.file.deleteFile();
    EXPECT_FALSE (readTutorialCompletedFlag (folder.file));
    EXPECT_FALSE (folder.file.exists());
}

TEST (UiStateFile, AFailedWriteKeepsTheOldFileWhole)
{
    UiStateFolder folder;
    ASSERT_TRUE (writeTutorialCompletedFlag (folder.file, true));
    const auto before = folder.file.loadFileAsString();

    {
        FileWritesFail failing;
        EXPECT_FALSE (writeTutorialCompletedFlag (folder.file, false));
    }

    EXPECT_EQ (folder.file.loadFileAsString(), before);
    EXPECT_TRUE (readTutorialCompletedFlag (folder.file));
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (TutorialHighlights, MergeJoinsRectanglesLessThanSixPixelsApart)
{
    const struct { const char* name; std::vector<Rect> in; std::vector<Rect> out; } cases[] {
        { "5 px apart", { { 0, 0, 10, 10 }, { 15, 0, 10, 10 } }, { { 0, 0, 25, 10 } } },
        { "6 px apart", { { 0, 0, 10, 10 }, { 16, 0, 10, 10 } }, { { 0, 0, 10, 10 }, { 16, 0, 10, 10 } } },
        // The third bridges the first two, which then join as one.
        { "cascade", { { 0, 0, 10, 10 }, { 30, 0, 10, 10 }, { 13, 0, 14, 10 } }, { { 0, 0, 40, 10 } } },
        { "empty dropped", { {}, { 5, 5, 10, 10 } }, { { 5, 5, 10, 10 } } },
        { "apart vertically", { { 0, 0, 10, 10 }, { 0, 20, 10, 10 } }, { { 0, 0, 10, 10 }, { 0, 20, 10, 10 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (mergeTutorialHighlightRects (c.in, 3.0f), c.out) << c.name;
}

TEST (TutorialCard, GoesWhereItCoversLeastOfItsAnchor)
{
    // An overlay of 1120 x 740: the safe area is (32, 32, 1056, 676) and the card 384 x 200.
    const juce::Rectangle<int> overlay (0, 0, 1120, 740);
    const struct { const char* name; Rect anchor; juce::Point<int> topLeft; } cases[] {
        // Centred on x 560 and on y = snap(708 - 112) = 600, not clamped.
        { "no anchor", {}, { 368, 500 } },
        // Wide and low: above it, right edge on the anchor's (516 snaps to 520).
        { "wide low anchor", { 100, 600, 800, 40 }, { 520, 376 } },
        // Small at the right edge: no room to its right, so to its left, centred on it (215 snaps to 216).
        { "small right-edge anchor", { 1040, 300, 40, 30 }, { 632, 216 } },
        // Everything overlaps: the lower right corner overlaps least.
        { "least overlap", { 200, 150, 700, 420 }, { 688, 496 } },
        // Everything overlaps equally: centred above (clamped to the top) was tried first.
        { "all equal", { 40, 40, 1040, 660 }, { 368, 32 } },
    };

    for (const auto& c : cases)
    {
        const auto card = Overlay::placeTutorialCard (overlay, c.anchor);
        EXPECT_EQ (card.getTopLeft(), c.topLeft) << c.name;
        EXPECT_EQ (card.getWidth(), 384) << c.name;
        EXPECT_EQ (card.getHeight(), 200) << c.name;
    }
}

// A highlight cut out beside the anchor (the card does not steer by it) must not end up under the card when a
// place clear of both exists; highlights inside the anchor change nothing.
TEST (TutorialCard, HidesNoHighlightBesideItsAnchorWhenAClearPlaceExists)
{
    const Rect anchor (320, 130, 60, 30), beside (500, 160, 30, 24);
    Overlay overlay;
    overlay.setBounds (0, 0, 1120, 740);
    auto cardWith = [&] (std::vector<Rect> highlights)
    {
        overlay.setTutorialState (true, "Title", "Body", "10 / 26", anchor, std::move (highlights), true, {});
        return overlay.getTutorialCardBounds();
    };

    // Right of the anchor is clear of it but covers the highlight beside it; the upper right corner is clear of both.
    EXPECT_EQ (Overlay::placeTutorialCard (overlay.getLocalBounds(), anchor).getTopLeft(), juce::Point<int> (408, 48));
    const auto card = cardWith ({ anchor, beside });
    EXPECT_EQ (card.getTopLeft(), juce::Point<int> (688, 48));
    EXPECT_FALSE (card.intersects (beside.getSmallestIntegerContainer().expanded (16)));

    EXPECT_EQ (cardWith ({ anchor }).getTopLeft(), juce::Point<int> (408, 48));
    // Nowhere clear of the highlight: the anchor still decides.
    EXPECT_EQ (cardWith ({ Rect (32, 32, 1056, 676) }).getTopLeft(), juce::Point<int> (408, 48));
}

TEST (TutorialDemoCursor, GalaxyGesturePosesAtTheirPhases)
{
    const juce::Point<float> a (100, 100), b (200, 150), c (300, 80);
    const struct { double phase; juce::Point<float> position; bool pressed, trail; float pulse; } cases[] {
        { 0.0, { 62, 134 }, false, false, 0.0f },   // approach from (-38, +34)
        { 0.72, a, true, false, 0.0f },             // presses the first star
        { 0.90, a, true, false, 0.5f },
        { 1.08, a, true, true, 0.0f },              // the drag starts
        { 1.74, { 150, 125 }, true, true, 0.0f },   // half way
        { 2.4, b, true, false, 0.0f },              // arrives at the second
        { 2.76, b, false, false, 0.0f },            // glides unpressed
        { 3.48, c, true, false, 0.0f },             // clicks the third
        { 4.0, c, true, false, 0.0f },              // still pressed, the ring faded
    };

    for (const auto& k : cases)
    {
        const auto pose = tutorialGalaxyCursorPose (k.phase, a, b, c);
        EXPECT_NEAR (pose.position.x, k.position.x, 1.0e-3f) << k.phase;
        EXPECT_NEAR (pose.position.y, k.position.y, 1.0e-3f) << k.phase;
        EXPECT_EQ (pose.pressed, k.pressed) << k.phase;
        EXPECT_EQ (pose.showTrail, k.trail) << k.phase;
        EXPECT_NEAR (pose.clickPulse, k.pulse, 1.0e-4f) << k.phase;
        if (k.trail)
        {
            EXPECT_EQ (pose.trailStart, a);
        }
    }
}

TEST (TutorialDemoCursor, ShadowSwitchIsPressedExactlyUntilTheSwitchTurnsOff)
{
    const juce::Point<float> target (500, 60);
    EXPECT_EQ (tutorialShadowCursorPose (0.0, target).position, target + juce::Point<float> (-34, 26));
    EXPECT_FALSE (tutorialShadowCursorPose (0.3, target).pressed);
    EXPECT_TRUE (tutorialShadowCursorPose (0.42, target).pressed);
    EXPECT_EQ (tutorialShadowCursorPose (0.42, target).position, target);
    EXPECT_TRUE (tutorialShadowCursorPose (0.59, target).pressed);
    EXPECT_FALSE (tutorialShadowCursorPose (0.6, target).pressed);
    EXPECT_EQ (tutorialShadowCursorPose (0.9, target).position, target);
}

TEST (TutorialDemoCursor, AuditionWindowsMatchTheCursorsPresses)
{
    const struct { double phase; int window; } cases[] {
        { 0.0, -1 }, { 0.719, -1 }, { 0.72, 0 }, { 1.079, 0 }, { 1.08, -1 }, { 2.39, -1 },
        { 2.4, 1 }, { 2.759, 1 }, { 2.76, -1 }, { 3.479, -1 }, { 3.48, 2 }, { 4.09, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tutorialDemoAuditionWindow (c.phase), c.window) << c.phase;
}

TEST (TutorialSteps, TableHas26StepsOnTheirPagesAndClampsItsIndex)
{
    for (int i = 0; i < tutorialStepCount; ++i)
        EXPECT_EQ (getTutorialStepDescriptor (i).id, i + 1);
    EXPECT_EQ (getTutorialStepDescriptor (-4).id, 1);
    EXPECT_EQ (getTutorialStepDescriptor (99).id, 26);
    EXPECT_STREQ (getTutorialStepDescriptor (12).body,
                  "CHANCE sets how often a lane plays.\nWHEN limits when it can trigger in the arrangement.\n"
                  "CUT makes lanes in the same group choke each other.");
    EXPECT_STREQ (getTutorialStepDescriptor (19).title, "Shadow Assist");
}
