// The real editor on every ORBIT and LAB state at the smallest, default and largest window: nothing leaves
// the window, nothing covers another control except by design, no footer label is cut; the stacking of the
// window's own buttons over the overlays; pictures of the states, footers and the tray.
#include "BeatboxTestSupport.h"
#include "EditorTestSupport.h"

#include "editor/LabelFit.h"
#include "editor/PageLayout.h"
#include "editor/WindowLayout.h"

#include <algorithm>
#include <functional>

using Editor = TolvaneAudioProcessorEditor;
using DrumBank = TolvaneAudioProcessor::DrumBank;

namespace
{

// One situation of the editor to lay out and check. The tests pick some states by comparing the
// name, and it also goes into failure messages and picture file names, so a renamed state can drop
// out of a test without any failure.
struct PageState
{
    const char* name;
    Editor::Page page;
    // Runs after the page is selected, on a processor and editor that still carry what earlier
    // states did to them.
    std::function<void (TolvaneAudioProcessor&, Editor&)> apply;
};
} // namespace

class EditorPageSweep : public EditorFixture
{
protected:
    void setParameterValue (const juce::String& id, float value) { setParameter (id, value); }

    // Shows a state: the page, then the refresh takes what changed and the entry animation ends.
    void show (const PageState& state, int width, int height)
    {
        // The size comes first, so the layout it triggers still belongs to the previous state. The
        // page, the state's own changes and the refresh follow in that order.
        editor->setSize (width, height);
        editor->selectPage (state.page);
        state.apply (*processor, *editor);
        editor->updatePageState();
        tick (24);
        // JUCE calls resized() from setSize() only when the size really changes, and that was
        // before apply ran. Without this call, a state shown at an unchanged size could keep the
        // positions of the state before it.
        editor->resized();
    }

    // Whether two children may overlap: labels laid exactly on each other, or a pair drawn over another by design.
    std::function<bool (juce::Component*, juce::Component*)> designedOverlapTest()
    {
        // The pair list is read once and kept inside the returned function. It compares component
        // addresses, so it holds only as long as the editor keeps the same child objects.
        return [designed = EditorTestAccess::designedOverlays (*editor)] (juce::Component* a, juce::Component* b) {
            // The bounds must be equal to the pixel. Two labels that are one pixel apart count as
            // a real overlap unless they are a listed pair.
            if (dynamic_cast<juce::Label*> (a) != nullptr && dynamic_cast<juce::Label*> (b) != nullptr && a->getBounds() == b->getBounds())
                return true;
            // Callers pass the children in child order, which says nothing about the order within
            // a designed pair, so both orders match.
            return std::any_of (designed.begin(), designed.end(), [a, b] (const auto& pair) {
                return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
            });
        };
    }

    // Builds the states in the order the tests walk them. The LAB entries capture this, so the
    // list must not outlive the fixture; the others copy the small rings helper and stay valid
    // after this method returns.
    std::vector<PageState> states()
    {
        // Common starting point of the ORBIT, GALAXY and BRIDGE states. It undoes the view, bank,
        // step selection and copy source a previous state may have left; -1 means none for the
        // last two. It does not undo a copied pattern, added bars or the selected lane.
        const auto rings = [] (TolvaneAudioProcessor& p, Editor& e, bool grid, bool shadow) {
            p.setShadowEnabled (shadow);
            EditorTestAccess::setOrbitViewMode (e, grid ? 1 : 0);
            EditorTestAccess::setOrbitEditBank (e, DrumBank::Core);
            EditorTestAccess::coreRings (e).setSelectedBassStep (-1);
            EditorTestAccess::setCopySource (e, -1);
        };
        return {
            { "orbit-rings", Editor::ORBIT, [=] (auto& p, auto& e) { rings (p, e, false, false); } },
            { "orbit-rings-shadow", Editor::ORBIT, [=] (auto& p, auto& e) { rings (p, e, false, true); } },
            { "orbit-rings-shadow-hud", Editor::ORBIT, [=] (auto& p, auto& e) {
                 // The helper sets the edit bank to Core, so it has to run before the bank is
                 // switched to Shadow below.
                 rings (p, e, false, true);
                 p.setSelectedLane (DrumBank::Shadow, 4);
                 EditorTestAccess::setOrbitEditBank (e, DrumBank::Shadow);
             } },
            { "orbit-rings-rumble-step", Editor::ORBIT, [=] (auto& p, auto& e) {
                 rings (p, e, false, false);
                 EditorTestAccess::coreRings (e).setSelectedBassStep (4);
             } },
            { "orbit-grid", Editor::ORBIT, [=] (auto& p, auto& e) { rings (p, e, true, false); } },
            { "orbit-grid-shadow", Editor::ORBIT, [=] (auto& p, auto& e) { rings (p, e, true, true); } },
            { "orbit-grid-shadow-hud", Editor::ORBIT, [=] (auto& p, auto& e) {
                 rings (p, e, true, true);
                 EditorTestAccess::setOrbitEditBank (e, DrumBank::Shadow);
             } },
            { "orbit-copy-mode", Editor::ORBIT, [=] (auto& p, auto& e) {
                 rings (p, e, false, true);
                 p.copyActivePatternTo (1);
                 // Set after rings(), which would put the source back to -1. The next state leaves
                 // copy mode through that same reset.
                 EditorTestAccess::setCopySource (e, 0);
             } },
            { "orbit-16-bars", Editor::ORBIT, [=] (auto& p, auto& e) {
                 rings (p, e, false, false);
                 // Tops the arrangement up to 16 bars, so the second and third window size add
                 // nothing. The loop relies on each call raising the count. The bars stay for the
                 // states that follow in the same test.
                 while (p.getArrangementBarCount() < 16)
                     p.addArrangementBar();
             } },
            { "galaxy", Editor::GALAXY, [=] (auto& p, auto& e) { rings (p, e, false, false); } },
            { "bridge", Editor::BRIDGE, [=] (auto& p, auto& e) { rings (p, e, false, false); } },
            { "lab-off", Editor::LAB, [this] (auto&, auto&) { setParameterValue ("lab_enable", 0.0f); } },
            { "lab-on", Editor::LAB, [this] (auto&, auto&) { setParameterValue ("lab_enable", 1.0f); } },
            { "lab-spectral", Editor::LAB, [this] (auto&, auto& e) {
                 setParameterValue ("lab_enable", 1.0f);
                 // The synchronous notification runs the combo's listeners before this call
                 // returns, so the new effect is in place when show() refreshes the page.
                 EditorTestAccess::labEffectBox (e, 1).setSelectedId (18, juce::sendNotificationSync);
             } },
        };
    }
};

TEST_F (EditorPageSweep, EveryStateInsideTheWindowApartAndUncut)
{
    // These component lists are fetched once, before any state is shown, and used for all 14
    // states at three sizes, 42 layouts in all.
    const auto hudCaptionPairs = EditorTestAccess::hudCaptionPairs (*editor);
    const auto footerLabels = EditorTestAccess::footerLabels (*editor);
    const auto isDesigned = designedOverlapTest();
    auto* windowOverlay = EditorTestAccess::windowOverlay (*editor);

    for (const auto& state : states())
    {
        for (const auto& [width, height] : { std::pair { 1040, 680 }, std::pair { 1120, 740 }, std::pair { 1600, 920 } })
        {
            show (state, width, height);
            const auto context = juce::String (state.name) + " at " + juce::String (width) + " x " + juce::String (height);
            // Stops the whole test, unlike the EXPECT checks below, because measuring the wrong
            // page would only give misleading failures.
            ASSERT_EQ (editor->getCurrentPage(), state.page) << context;

            std::vector<juce::Component*> shown;
            for (auto* child : editor->getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty() && child != windowOverlay)
                    shown.push_back (child);
            // Guards the loops below against passing for lack of anything to compare.
            EXPECT_GT (shown.size(), 20u) << context;

            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (editor->getLocalBounds().contains (shown[i]->getBounds())) << describeComponent (*shown[i]) << ", " << context;
                // Starting at i + 1 visits each pair once and never compares a child with itself.
                // Controls that merely touch pass: one ending at x = 100 does not intersect one
                // starting at x = 100.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    if (shown[i]->getBounds().intersects (shown[j]->getBounds()) && ! isDesigned (shown[i], shown[j]))
                        ADD_FAILURE() << describeComponent (*shown[i]) << " overlaps " << describeComponent (*shown[j]) << ", " << context;
            }

            // A HUD caption lies at most 2 px on the top of its control.
            for (const auto& [caption, control] : hudCaptionPairs)
            {
                if (! caption->isVisible() || ! control->isVisible())
                    continue;
                // A caption from y = 100 to 114 over a control starting at 112 shares 2 px and
                // passes; a control starting at 111 shares 3 and fails. A pair with a gap between
                // them has an intersection of height 0.
                EXPECT_LE (caption->getBounds().getIntersection (control->getBounds()).getHeight(), 2)
                    << describeComponent (*caption) << " on " << describeComponent (*control) << ", " << context;
            }

            for (auto* label : footerLabels)
            {
                if (! label->isVisible() || label->getBounds().isEmpty())
                    continue;
                EXPECT_TRUE (labelShowsWholeText (*label)) << describeComponent (*label) << " needs "
                                                           << labelWidthNeededFor (*label, label->getText()) << ", " << context;
            }
            // Every value a footer knob can show fits its read-out as well.
            for (size_t k = 0; k < 6; ++k)
            {
                auto& knob = EditorTestAccess::globalKnob (*editor, k);
                // The read-outs sit at every second place from index 7: knob 0 uses 7, knob 1 uses
                // 9 and knob 5 uses 17. A change in the order of footerLabels must be carried over
                // to this formula.
                auto* readout = footerLabels[6 + 2 * k + 1];
                if (readout->getBounds().isEmpty())
                    continue;
                // Measures the texts for both ends of the range without moving the knob, so the
                // state on screen is untouched.
                for (const auto value : { knob.getMinimum(), knob.getMaximum() })
                    EXPECT_LE (labelWidthNeededFor (*readout, formatGlobalKnobValue (k, value)), readout->getWidth()) << context;
            }

            // One picture per state, at the default size only.
            if (width == 1120)
                saveSnapshot (*editor, "page-" + juce::String (state.name));
        }
    }
}

// Each page's footer and the open tray in each capture state, as pictures.
TEST_F (EditorPageSweep, FooterAndTrayPictures)
{
    for (const auto& state : states())
    {
        const juce::String name (state.name);
        // Keeps one state for each of the four pages.
        if (! (name == "orbit-rings" || name == "galaxy" || name == "bridge" || name == "lab-on"))
            continue;
        show (state, 1120, 740);
        // Takes the footer rectangle from the layout code rather than from fixed numbers, so the
        // picture follows a changed footer height.
        const auto footer = editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).footer;
        const auto image = editor->createComponentSnapshot (footer, true, 1.0f);
        const juce::File folder (MERIDUNE_EDITOR_SNAPSHOT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile ("footer-" + name + ".png");
        // A JUCE file stream opened on an existing file writes after its old content, so a picture
        // from an earlier run has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    EditorTestAccess::setTrayOpen (*editor, true);
    tick (40);
    // With an empty indicator area the five pictures below could not show the capture state, so
    // the test ends here.
    ASSERT_FALSE (EditorTestAccess::captureIndicator (*editor).isEmpty());
    const char* names[] { "idle", "count-in", "recording", "ready", "failed" };
    for (int captureState = 0; captureState < 5; ++captureState)
    {
        // The state is forced in the processor without recording anything, and the ticks below
        // give the editor time to pick it up. The number is also the index into names, so 2 gives
        // "tray-recording.png".
        BeatboxTestAccess::setCaptureState (*processor, captureState);
        // Only state 1, the count-in, gets a running count of 3; the others get 0 so that nothing
        // carries over from it.
        BeatboxTestAccess::setCountIn (*processor, captureState == 1 ? 3 : 0);
        tick (2);
        // The full width of the window and its top 190 px, since withHeight() leaves the top edge
        // where it is.
        const auto tray = editor->getLocalBounds().withHeight (190);
        const auto image = editor->createComponentSnapshot (tray, true, 1.0f);
        const juce::File folder (MERIDUNE_EDITOR_SNAPSHOT_DIR);
        auto file = folder.getChildFile ("tray-" + juce::String (names[captureState]) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
    // Back to idle, so the fixture is not torn down in the "failed" state.
    BeatboxTestAccess::setCaptureState (*processor, 0);
}

// With the settings panel and the tutorial shown, the window's own buttons stay on top, in order.
TEST_F (EditorPageSweep, WindowButtonsStayAboveTheOverlays)
{
    juce::AudioDeviceManager manager;
    // A reference to the editor's own pointer: filling it hands the panel to the editor, and the
    // reset at the end of the test empties that same pointer.
    auto& slot = EditorTestAccess::settingsPanel (*editor);
    slot = std::make_unique<Editor::StandaloneSettingsPanel> (manager, nullptr, nullptr, nullptr);
    // JUCE puts a newly added child in front of its ordinary siblings, so the panel starts above
    // the buttons. The order checked below can hold only if the steps that follow, up to resized()
    // and the ticks, stack the children again.
    editor->addChildComponent (*slot);
    slot->setVisible (true);
    editor->restartTutorial();
    tick (4);
    editor->resized();
    tick (2);

    auto named = EditorTestAccess::namedControls (*editor);
    std::vector<juce::Component*> expected;
    // Listed from back to front, as the loop below expects. A name the editor does not know makes
    // at() throw and fails the test.
    for (const auto* name : { "transport", "galaxyDock", "stripRender", "stripSettings" })
        expected.push_back (named.at (name));
    // JUCE keeps children from back to front, so a higher index means nearer to the viewer. This
    // is a reference to the live list.
    const auto& children = editor->getChildren();
    const auto indexOf = [&children] (juce::Component* c) { return children.indexOf (c); };

    auto* overlay = EditorTestAccess::windowOverlay (*editor);
    auto* handle = EditorTestAccess::dragHandle (*editor);
    auto* panel = EditorTestAccess::settingsPanel (*editor).get();
    ASSERT_NE (overlay, nullptr);
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (panel, nullptr);
    EXPECT_GT (indexOf (panel), indexOf (overlay));
    EXPECT_GT (indexOf (handle), indexOf (panel));
    // Each button must lie above the one before it, which makes a chain from the drag handle up to
    // the close button. Other children may sit between the links.
    int previous = indexOf (handle);
    for (auto* button : expected)
    {
        EXPECT_GT (indexOf (button), previous) << describeComponent (*button);
        previous = indexOf (button);
    }
    // Then "-" and "X", the close button above every other child.
    const auto findButton = [&children] (const juce::String& text) -> juce::Component* {
        // Matches the exact caption among the editor's direct children, so a button nested in a
        // panel is not found.
        for (auto* child : children)
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return child;
        return nullptr;
    };
    auto* minimise = findButton ("-");
    auto* close = findButton ("X");
    ASSERT_NE (minimise, nullptr);
    ASSERT_NE (close, nullptr);
    EXPECT_GT (indexOf (minimise), previous);
    EXPECT_GT (indexOf (close), indexOf (minimise));
    // Only the framework's own tooltip window and resize corner may lie higher.
    for (int i = indexOf (close) + 1; i < children.size(); ++i)
        if (dynamic_cast<juce::TooltipWindow*> (children[i]) == nullptr
            && dynamic_cast<juce::ResizableCornerComponent*> (children[i]) == nullptr)
            ADD_FAILURE() << describeComponent (*children[i]) << " lies above the close button";
    // Confirms that the tutorial was still running when the order was measured; otherwise the
    // checks above would not cover that case.
    EXPECT_TRUE (EditorTestAccess::tutorialActive (*editor));
    // The panel was built with the local device manager, while the editor belongs to the fixture
    // and outlives this function. The panel therefore has to go before the manager does.
    slot.reset();
}

// Every size the window can take, in steps, in each generation mode: no two shown children with text overlap
// except by design, the ORBIT HUD's painted title keeps clear of every control, and a MODE, STYLE, FEEL or GROOVE combo
// shows its text whole whenever the row leaves room for every shown text at the combo's font.
TEST_F (EditorPageSweep, EverySizeKeepsTextApartAndWhole)
{
    const auto isDesigned = designedOverlapTest();
    auto* windowOverlay = EditorTestAccess::windowOverlay (*editor);
    // The children that show text: labels, text buttons and toggles with a caption, combos, text fields.
    const auto hasText = [] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->getText().isNotEmpty();
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getButtonText().isNotEmpty();
        return dynamic_cast<juce::ComboBox*> (&c) != nullptr || dynamic_cast<juce::TextEditor*> (&c) != nullptr;
    };
    auto named = EditorTestAccess::namedControls (*editor);
    auto* modeBox = dynamic_cast<juce::ComboBox*> (named.at ("mode"));
    ASSERT_NE (modeBox, nullptr);
    const std::pair<const char*, juce::ComboBox*> captioned[] {
        { "MODE", modeBox }, { "STYLE", dynamic_cast<juce::ComboBox*> (named.at ("style")) },
        { "FEEL", dynamic_cast<juce::ComboBox*> (named.at ("feel")) }, { "GROOVE", dynamic_cast<juce::ComboBox*> (named.at ("rhythm")) },
    };

    // Counts the width checks really made, because the condition in front of them can skip a whole
    // layout.
    int combosChecked = 0;
    for (const auto& state : states())
    {
        const juce::String name (state.name);
        if (! (name == "orbit-rings" || name == "orbit-rings-rumble-step" || name == "orbit-rings-shadow-hud" || name == "galaxy"
               || name == "bridge" || name == "lab-on"))
            continue;
        // Only "orbit-rings" runs all three modes. With the other five states in mode 1 that makes
        // 8 runs of 15 sizes, or 120 layouts.
        for (int modeId = 1; modeId <= 3; ++modeId)
        {
            if (modeId != 1 && name != "orbit-rings")
                continue; // the top bar is the same on every page
            // Each state begins with id 1 here, which also takes back mode 3 after "orbit-rings"
            // has finished.
            modeBox->setSelectedId (modeId, juce::sendNotificationSync);
            // The steps land on both limits: 1040, 1180, 1320, 1460, 1600 wide and 680, 800, 920
            // high. A new step or limit should still reach the last value exactly.
            for (int width = 1040; width <= 1600; width += 140)
                for (int height = 680; height <= 920; height += 120)
                {
                    show (state, width, height);
                    const auto context = name + ", mode " + juce::String (modeId) + " at " + juce::String (width) + " x " + juce::String (height);

                    std::vector<juce::Component*> shown, texts;
                    for (auto* child : editor->getChildren())
                        if (child->isVisible() && ! child->getBounds().isEmpty() && child != windowOverlay)
                        {
                            shown.push_back (child);
                            if (hasText (*child))
                                texts.push_back (child);
                        }
                    for (size_t i = 0; i < texts.size(); ++i)
                        for (size_t j = i + 1; j < texts.size(); ++j)
                            if (texts[i]->getBounds().intersects (texts[j]->getBounds()) && ! isDesigned (texts[i], texts[j]))
                                ADD_FAILURE() << describeComponent (*texts[i]) << " overlaps " << describeComponent (*texts[j]) << ", " << context;

                    if (state.page == Editor::ORBIT)
                    {
                        // The title is painted and has no component to ask for bounds, so its
                        // rectangle is worked out again from the layout functions. The insets of
                        // 18 and 16 have to agree with the editor's for this to test the real
                        // place.
                        const auto content = editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).content;
                        const auto hud = editorlayout::orbitHudPanel (editorlayout::computeOrbitRows (content.reduced (18, 16)));
                        const auto title = editorlayout::orbitHudTitleLine (hud, name == "orbit-rings-rumble-step");
                        // Goes through all shown children, including those without text, since any
                        // of them would hide the painted title.
                        for (auto* child : shown)
                            EXPECT_FALSE (child->getBounds().intersects (title)) << describeComponent (*child) << " on the HUD title, " << context;
                    }

                    float shownNeeds = 0.0f, rowWidth = 0.0f;
                    for (const auto& [caption, box] : captioned)
                        if (box->isVisible() && ! box->getBounds().isEmpty())
                        {
                            const auto font = box->getLookAndFeel().getComboBoxFont (*box);
                            // Each shown combo asks for its text plus 39 px, one more than the
                            // check below demands. Texts of 60, 80, 50 and 70 px need 260 + 156 =
                            // 416 px together.
                            shownNeeds += TolvaneLookAndFeel::measureTextWidth (font, box->getText()) + 39.0f;
                            rowWidth += (float) box->getWidth();
                        }
                    for (const auto& [caption, box] : captioned)
                    {
                        // Compares the totals of the row, so either all shown combos are checked
                        // or none. With a need of 416 px, a row of 400 px is skipped, while in one
                        // of 440 px each box must fit its own text: sharing the width badly is
                        // what fails.
                        if (! box->isVisible() || box->getBounds().isEmpty() || shownNeeds > rowWidth)
                            continue;
                        const auto font = box->getLookAndFeel().getComboBoxFont (*box);
                        // A text of 80 px passes in a box of 118 px and fails in one of 117.
                        EXPECT_LE (TolvaneLookAndFeel::measureTextWidth (font, box->getText()), (float) box->getWidth() - 38.0f)
                            << caption << " \"" << box->getText() << "\" is cut in " << box->getWidth() << " px, " << context;
                        ++combosChecked;
                    }
                    if (width == 1040 && height == 680 && name == "orbit-rings")
                        saveSnapshot (*editor, "sweep-orbit-mode" + juce::String (modeId) + "-1040x680");
                }
        }
    }
    // Fails when nearly every layout was skipped as too narrow, which would otherwise look like
    // success.
    EXPECT_GT (combosChecked, 50);
    modeBox->setSelectedId (2, juce::sendNotificationSync);
}
