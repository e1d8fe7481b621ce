// Checks over the real editor window: where its visible children lie, and what its painting follows.
#include "EditorTestSupport.h"

#include "editor/WindowLayout.h"

#include <algorithm>
#include <array>

using Editor = TolvaneAudioProcessorEditor;
using DrumBank = TolvaneAudioProcessor::DrumBank;

// At the smallest, default and largest window, on GALAXY (dock open and closed, Shadow on and off), on
// BRIDGE and on ORBIT (Shadow on and off): every visible child lies inside the window and none overlaps another
// unless it sits there by design.
TEST_F (EditorFixture, VisibleChildrenInsideTheWindowAndApart)
{
    const auto designed = EditorTestAccess::designedOverlays (*editor);
    const auto isDesigned = [&designed] (juce::Component* a, juce::Component* b) {
        // A knob's caption and its value label share one place: the value shows while the knob moves.
        if (dynamic_cast<juce::Label*> (a) != nullptr && dynamic_cast<juce::Label*> (b) != nullptr && a->getBounds() == b->getBounds())
            return true;
        return std::any_of (designed.begin(), designed.end(), [a, b] (const auto& pair) {
            return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
        });
    };
    auto* windowOverlay = EditorTestAccess::windowOverlay (*editor);

    struct Variant
    {
        Editor::Page page;
        bool dock, shadow;
    };
    const Variant variants[] { { Editor::GALAXY, false, false }, { Editor::GALAXY, true, false },
                               { Editor::GALAXY, false, true },  { Editor::GALAXY, true, true },
                               { Editor::BRIDGE, false, false }, { Editor::BRIDGE, false, true },
                               { Editor::ORBIT, false, false },  { Editor::ORBIT, false, true } };

    for (const auto& [width, height] : { std::pair { 1040, 680 }, std::pair { 1120, 740 }, std::pair { 1600, 920 } })
    {
        for (const auto& v : variants)
        {
            editor->setSize (width, height);
            processor->setShadowEnabled (v.shadow);
            EditorTestAccess::setGalaxyDockOpen (*editor, v.dock);
            editor->selectPage (v.page);
            tick (40); // the refresh takes the Shadow switch and lays out; the entry animation ends
            editor->resized();

            const auto context = juce::String (width) + " x " + juce::String (height) + " page " + juce::String ((int) v.page)
                                 + (v.dock ? " dock" : "") + (v.shadow ? " shadow" : "");
            ASSERT_EQ (editor->getCurrentPage(), v.page) << context;

            std::vector<juce::Component*> shown;
            for (auto* child : editor->getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty() && child != windowOverlay)
                    shown.push_back (child);
            EXPECT_GT (shown.size(), v.page == Editor::ORBIT ? 80u : (v.shadow ? 150u : 100u)) << context;

            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (editor->getLocalBounds().contains (shown[i]->getBounds()))
                    << describeComponent (*shown[i]) << ", " << context;
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (shown[i]->getBounds().intersects (shown[j]->getBounds()) && ! isDesigned (shown[i], shown[j]))
                        ADD_FAILURE() << describeComponent (*shown[i]) << " overlaps " << describeComponent (*shown[j]) << ", " << context;
            }
        }
    }
}

// The Core deck section's glow and grain take the accent of the selected Core lane.
TEST_F (EditorFixture, CoreDeckSectionFollowsTheSelectedCoreLane)
{
    const auto paintFrame = [this] {
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g); // the window's own painting, without its children
        return image;
    };

    tick (40);
    auto area = editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).content.reduced (18, 16);
    const auto section = area.removeFromBottom (138).reduced (12).removeFromTop (114);
    const juce::Point<int> glowCentre (section.getX() + juce::roundToInt (0.18f * (float) section.getWidth()),
                                       section.getCentreY());

    processor->setSelectedLane (DrumBank::Core, 0);
    const auto thump = paintFrame();
    processor->setSelectedLane (DrumBank::Core, 3);
    const auto slap = paintFrame();

    // THUMP's accent is deep blue, SLAP's lime: the glow around its centre leans to each.
    const auto meanAround = [glowCentre] (const juce::Image& image) {
        float red = 0, green = 0, blue = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
            {
                const auto c = image.getPixelAt (glowCentre.x + dx, glowCentre.y + dy);
                red += c.getFloatRed();
                green += c.getFloatGreen();
                blue += c.getFloatBlue();
            }
        return std::array<float, 3> { red / 49.0f, green / 49.0f, blue / 49.0f };
    };
    const auto thumpGlow = meanAround (thump), slapGlow = meanAround (slap);
    EXPECT_GT (thumpGlow[2] - thumpGlow[1], slapGlow[2] - slapGlow[1] + 0.02f);
    EXPECT_GT (slapGlow[1], thumpGlow[1] + 0.01f);
}
