#include "EditorTestSupport.h"

using Access = EditorTestAccess;

namespace
{
// The width a combo's text label gets: the box less 9 px each side and the 20 px arrow zone.
int textRoom (const juce::ComboBox& box)
{
    return box.getWidth() - 18 - 20;
}
} // namespace

// Closed at the default size, each visible generation combo shows its whole text, in the mode a new
// instance starts in and in Random mode. (Single mode's longest genres and Morph mode's narrow columns
// cannot show every item whole in 1120 px.)
TEST_F (EditorFixture, TopBarCombosShowTheirWholeTextAtTheDefaultSize)
{
    editor->setSize (1120, 740);
    auto& lookAndFeel = editor->getLookAndFeel();
    auto controls = Access::namedControls (*editor);
    auto* modeBox = dynamic_cast<juce::ComboBox*> (controls["mode"]);
    ASSERT_NE (modeBox, nullptr);
    const int defaultMode = modeBox->getSelectedItemIndex();

    for (int mode : { defaultMode, 0 })
    {
        modeBox->setSelectedItemIndex (mode, juce::sendNotificationSync);
        tick (2);
        int visibleCombos = 0;
        for (const char* name : { "mode", "style", "morphTo", "feel", "rhythm" })
        {
            auto* box = dynamic_cast<juce::ComboBox*> (controls[name]);
            ASSERT_NE (box, nullptr) << name;
            if (! box->isVisible() || box->getWidth() <= 0)
                continue;
            ++visibleCombos;
            const auto text = box->getText();
            EXPECT_LE (TolvaneLookAndFeel::measureTextWidth (lookAndFeel.getComboBoxFont (*box), text), (float) textRoom (*box))
                << name << " '" << text << "' in mode " << mode << ", box " << box->getWidth();
        }
        EXPECT_GE (visibleCombos, 3) << mode;
    }
}
