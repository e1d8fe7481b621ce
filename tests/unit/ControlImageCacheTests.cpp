// Controls that keep their painting in an image: every change of what they show reaches the picture, whether
// or not the change repainted the control, alone and in the real editor.
#include "EditorTestSupport.h"
#include "RenderTestSupport.h"

#include "views/ControlImageCache.h"

#include <functional>

using Editor = TolvaneAudioProcessorEditor;

namespace
{
// Pixels whose channels differ by more than the rounding of blending through an image rather than directly
// (a few levels on anti-aliased edges of translucent painting).
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 16, juce::Rectangle<int> ignored = {})
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (ignored.contains (x, y))
                continue;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            count += d > tolerance ? 1 : 0;
        }
    return count;
}

juce::Image paintWhole (juce::Component& c)
{
    return rendertest::render (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}

// The picture with every control painted directly, caches taken off and put back afterwards.
juce::Image paintUncached (juce::Component& parent, const juce::Array<juce::Component*>& except = {})
{
    setControlImageCaching (parent, false);
    auto image = paintWhole (parent);
    setControlImageCaching (parent, true, except);
    return image;
}

struct Panel : juce::Component
{
    Panel()
    {
        setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3, juce::dontSendNotification);
        box.addItemList ({ "ONE", "TWO" }, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { &button, &toggle, &slider, &label, &box })
            addAndMakeVisible (c);
        setSize (360, 60);
        button.setBounds (0, 0, 80, 28);
        toggle.setBounds (90, 0, 80, 28);
        slider.setBounds (180, 0, 56, 56);
        label.setBounds (240, 0, 120, 24);
        box.setBounds (240, 30, 120, 26);
        setControlImageCaching (*this, true);
    }
    ~Panel() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff10182a)); }

    TolvaneLookAndFeel lookAndFeel;
    juce::TextButton button { "PLAY" };
    juce::ToggleButton toggle { "LOOP" };
    juce::Slider slider;
    juce::Label label { {}, "TEMPO" };
    juce::ComboBox box;
};
} // namespace

TEST (ControlImageCache, EveryControlIsCachedAndKeepsItsLook)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Panel panel;
    for (auto* child : panel.getChildren())
        EXPECT_NE (dynamic_cast<ControlImageCache*> (child->getCachedComponentImage()), nullptr);
    EXPECT_EQ (differingPixels (paintWhole (panel), paintUncached (panel)), 0);
}

// Changes that call no repaint of the control (colours of a button, skin properties, a slider's range and
// angles) as well as ones that do: the cached picture follows each.
TEST (ControlImageCache, FollowsEveryChangeOfWhatItPaints)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const std::vector<std::pair<const char*, std::function<void (Panel&)>>> changes {
        { "button colour", [] (Panel& p) { p.button.setColour (juce::TextButton::buttonColourId, juce::Colours::orange); } },
        { "button text colour", [] (Panel& p) { p.button.setColour (juce::TextButton::textColourOffId, juce::Colours::red); } },
        { "skin property", [] (Panel& p) { p.button.getProperties().set (tolvane::skin::spaceMiniButton, true); } },
        { "button text", [] (Panel& p) { p.button.setButtonText ("STOP"); } },
        { "button hover", [] (Panel& p) { p.button.setState (juce::Button::buttonOver); } },
        { "toggle state", [] (Panel& p) { p.toggle.setToggleState (true, juce::dontSendNotification); } },
        { "disabled", [] (Panel& p) { p.button.setEnabled (false); } },
        { "slider value", [] (Panel& p) { p.slider.setValue (0.9, juce::dontSendNotification); } },
        { "slider range", [] (Panel& p) { p.slider.setRange (0.0, 4.0); } },
        { "slider angles", [] (Panel& p) { p.slider.setRotaryParameters (0.0f, 3.0f, true); } },
        { "slider colour", [] (Panel& p) { p.slider.setColour (juce::Slider::thumbColourId, juce::Colours::red); } },
        { "label text", [] (Panel& p) { p.label.setText ("SWING", juce::dontSendNotification); } },
        { "label colour", [] (Panel& p) { p.label.setColour (juce::Label::textColourId, juce::Colours::red); } },
        { "combo choice", [] (Panel& p) { p.box.setSelectedId (2, juce::dontSendNotification); } },
    };

    for (const auto& [name, change] : changes)
    {
        Panel panel;
        const auto before = paintWhole (panel);
        change (panel);
        const auto after = paintWhole (panel);
        EXPECT_GT (differingPixels (before, after, 0), 0) << name << " shows";
        EXPECT_EQ (differingPixels (after, paintUncached (panel)), 0) << name;
    }
}

// A control faded and slid, as a page entry moves it, keeps its image: only the parent's drawing of it changes.
TEST (ControlImageCache, AFadeOrSlideAloneKeepsTheImage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct CountingButton : juce::TextButton
    {
        CountingButton() : juce::TextButton ("PLAY") {}
        void paintButton (juce::Graphics& g, bool over, bool down) override
        {
            ++paints;
            juce::TextButton::paintButton (g, over, down);
        }
        int paints = 0;
    };
    Panel panel;
    CountingButton counted;
    panel.addAndMakeVisible (counted);
    counted.setBounds (0, 32, 80, 26);
    setControlImageCaching (panel, true);
    paintWhole (panel);
    const auto first = counted.paints;
    ASSERT_GT (first, 0);

    {
        const ScopedControlPlacementChange placementOnly;
        counted.setAlpha (0.5f);
        counted.setTransform (juce::AffineTransform::translation (0.0f, 3.0f));
    }
    const auto moved = paintWhole (panel);
    EXPECT_EQ (counted.paints, first) << "the kept image is drawn in its new place";
    EXPECT_EQ (differingPixels (moved, paintUncached (panel)), 0);

    counted.setAlpha (0.8f); // outside the scope: drawn afresh
    paintWhole (panel);
    EXPECT_GT (counted.paints, first + 1);
}

// The real editor on ORBIT (and GALAXY for the lock pills): after changes made through it, the picture with
// cached controls is the one painted directly. The dice and the beatbox record button animate and are not cached.
class EditorControlImages : public EditorFixture
{
protected:
    juce::Image settledPicture()
    {
        tick (2);
        paintWhole (*editor);
        return paintWhole (*editor);
    }
};

TEST_F (EditorControlImages, ChangesThroughTheEditorReachThePicture)
{
    editor->setSize (1120, 740);
    editor->selectPage (Editor::ORBIT);
    tick (40);
    auto named = EditorTestAccess::namedControls (*editor);

    // Each change and whether it changes the picture.
    const std::vector<std::tuple<const char*, bool, std::function<void()>>> changes {
        { "knob value", true, [&] { EditorTestAccess::duckAmountSlider (*editor).setValue (0.9); } },
        { "lane knob", true, [&] { dynamic_cast<juce::Slider*> (named["coreLane0Vol"])->setValue (0.2); } },
        { "kick duck switched", true, [&] {
             auto* duck = dynamic_cast<juce::Button*> (named["kickDuck"]);
             duck->setToggleState (! duck->getToggleState(), juce::sendNotificationSync);
         } },
        { "shadow on", true, [&] { processor->setShadowEnabled (true); } },
        { "hover", true, [&] { dynamic_cast<juce::Button*> (named["grid"])->setState (juce::Button::buttonOver); } },
        { "selected lane", true, [&] { processor->setSelectedLane (TolvaneAudioProcessor::DrumBank::Core, 5); } },
        { "lock pill on GALAXY", true, [&] {
             editor->selectPage (Editor::GALAXY);
             tick (30);
             processor->setLaneLockMode (TolvaneAudioProcessor::DrumBank::Core, 0, TolvaneAudioProcessor::LaneLockMode::Both);
         } },
        { "lab and back", true, [&] {
             editor->selectPage (Editor::LAB);
             tick (30);
             editor->selectPage (Editor::ORBIT);
             tick (30);
         } },
    };

    for (const auto& [name, shows, change] : changes)
    {
        const auto before = settledPicture();
        change();
        const auto cached = settledPicture();
        if (shows)
        {
            EXPECT_GT (differingPixels (before, cached, 0), 0) << name << " shows";
        }
        editor->cacheControlImages (false);
        const auto direct = paintWhole (*editor);
        editor->cacheControlImages (true);
        // A stale control differs in tens of pixels or more; rounding on overlapping translucent edges in one or two.
        // The galaxy moves with its own clock and is left out.
        auto* galaxy = named["galaxyView"];
        EXPECT_LE (differingPixels (cached, direct, 16, galaxy->isVisible() ? galaxy->getBounds() : juce::Rectangle<int>()), 2) << name;
    }
}
