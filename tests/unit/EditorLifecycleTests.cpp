/*
 * Opens the fixture's editor and checks its start size and page, how it clamps sizes, its number
 * of attachments and overlays, and that each page can be drawn to a file at two sizes.
 */
#include "EditorTestSupport.h"

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;

TEST_F (EditorFixture, OpensAtDefaultSizeOnGalaxyAndKeepsItsLimits)
{
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 740);
    EXPECT_EQ (editor->getCurrentPage(), Editor::GALAXY);

    // Too small both ways, so the editor must correct each side by itself: 800 becomes 1040 and
    // 600 becomes 680.
    editor->setSize (800, 600);
    EXPECT_EQ (editor->getWidth(), 1040);
    EXPECT_EQ (editor->getHeight(), 680);

    editor->setSize (2000, 1200);
    EXPECT_EQ (editor->getWidth(), 1600);
    EXPECT_EQ (editor->getHeight(), 920);
}

TEST_F (EditorFixture, MakesEveryAttachment)
{
    EXPECT_EQ (Access::attachmentCount (*editor), 256u);
    EXPECT_EQ (Access::overlayCount (*editor), 28u);
}

TEST_F (EditorFixture, SavesEachPageAtDefaultAndMinimumSize)
{
    setParameter ("lab_enable", 1.0f);
    setParameter ("lab_slot_1_enable", 1.0f);
    setParameter ("lab_slot_1_effect", 17.0f);

    const std::pair<Editor::Page, const char*> pages[] { { Editor::GALAXY, "galaxy" }, { Editor::BRIDGE, "bridge" },
                                                         { Editor::ORBIT, "orbit" }, { Editor::LAB, "lab" } };
    for (auto [width, height, sizeName] : { std::tuple { 1120, 740, "default" }, std::tuple { 1040, 680, "minimum" } })
    {
        editor->setSize (width, height);
        for (auto [page, name] : pages)
        {
            editor->selectPage (page);
            tick (40); // the entry animation ends
            const auto file = saveSnapshot (*editor, juce::String (name) + "-" + sizeName);
            // A missing file has size 0 and fails here too, so this covers both a failed write and
            // a nearly empty one.
            EXPECT_GT (file.getSize(), 1000) << file.getFullPathName();
        }
    }
}
