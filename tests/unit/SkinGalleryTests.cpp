/*
 * Draws each button, toggle, knob, slider, combo and text field skin into one labelled table and
 * writes it as a PNG. Each row owns its component through a shared pointer in its paint function,
 * and renderGallery calls that function once per column, from left to right. Rows for buttons and
 * toggles call the look-and-feel directly, so hover and pressed can be shown without a mouse; the
 * combo and text field paint as whole components. The automatic checks cover just a blank image
 * and a failed write, so the look itself needs a person.
 */
#include <gtest/gtest.h>

#include "editor/EditorDrawing.h"
#include "unit/RenderTestSupport.h"
#include "views/EditorPalette.h"
#include "views/TolvaneLookAndFeel.h"

#include <functional>

// Renders every skin in each state into one image for a person to look at.
namespace
{
using namespace tolvane::palette;

// Sizes are in unscaled units; renderGallery doubles them for the image.
constexpr int labelWidth = 150, cellWidth = 140, rowGap = 10, headerHeight = 24;
// The position is the column number that the paint functions test: 1 is hover, 2 pressed, 3 on and
// 4 disabled. Reordering the titles means changing those tests too. The knob and slider rows use
// the columns for values instead.
const char* const columns[] { "NORMAL", "HOVER", "PRESSED", "ON", "DISABLED" };

struct GalleryRow
{
    // A plain pointer, so the text must outlive the row; string literals do.
    const char* name;
    int height;
    // Paints column c of the row into a cell of the given size at the origin.
    std::function<void (juce::Graphics&, int column, int width, int height)> paint;
};

// Sets both flags on each call, since the same component is reused across the columns and would
// otherwise carry its last state along. Hover and pressed are not stored here but passed to the
// drawing calls.
void withState (juce::Button& b, int column)
{
    b.setToggleState (column == 3, juce::dontSendNotification);
    b.setEnabled (column != 4);
}

GalleryRow textButtonRow (TolvaneLookAndFeel& lf, const char* name, const char* caption, int width, int height,
                          std::function<void (juce::TextButton&)> setUp)
{
    // Shared because std::function needs a copyable callable; the captured pointer also keeps the
    // button alive as long as its row.
    auto button = std::make_shared<juce::TextButton> (caption);
    button->setLookAndFeel (&lf);
    if (setUp)
        setUp (*button);
    // The look-and-feel is captured by reference and so must outlive the row. The cell size is
    // ignored, because the button has its own fixed size.
    return { name, height, [button, &lf, width, height] (juce::Graphics& g, int column, int, int) {
                 button->setSize (width, height);
                 withState (*button, column);
                 // A pressed button also counts as hovered, as it does under a real mouse.
                 const auto over = column == 1 || column == 2;
                 const auto down = column == 2;
                 // A page tab has no background of its own: the editor paints the highlight under the current tab.
                 if (column == 3 && (bool) button->getProperties().getWithDefault (tolvane::skin::topNavTab, false))
                 {
                     g.setColour (juce::Colour (0xff8fb7ff));
                     // Drawn before the button so that the text lies on top. The radius of half
                     // the height gives fully round ends.
                     g.fillRoundedRectangle (button->getLocalBounds().toFloat(), (float) height * 0.5f);
                 }
                 // The button's own paint routine would normally pick this colour. Calling the
                 // look-and-feel directly skips that, so the choice between the on and off colour
                 // is made here.
                 const auto colour = button->findColour (button->getToggleState() ? juce::TextButton::buttonOnColourId
                                                                                   : juce::TextButton::buttonColourId);
                 lf.drawButtonBackground (g, *button, colour, over, down);
                 lf.drawButtonText (g, *button, over, down);
             } };
}

GalleryRow toggleRow (TolvaneLookAndFeel& lf, const char* name, const char* caption, int width, int height,
                      const char* property)
{
    auto toggle = std::make_shared<juce::ToggleButton> (caption);
    toggle->setLookAndFeel (&lf);
    // A null property leaves the toggle unmarked and shows the plain skin.
    if (property != nullptr)
        toggle->getProperties().set (property, true);
    return { name, height, [toggle, &lf, width, height] (juce::Graphics& g, int column, int, int) {
                 toggle->setSize (width, height);
                 withState (*toggle, column);
                 lf.drawToggleButton (g, *toggle, column == 1 || column == 2, column == 2);
             } };
}

juce::Image renderGallery (TolvaneLookAndFeel& lf, std::vector<GalleryRow>& rows)
{
    // Adds up the rows first, because the image needs its full height before drawing starts. Each
    // row brings its own height plus the gap, so new rows need no change here.
    int height = headerHeight;
    for (const auto& row : rows)
        height += row.height + rowGap;
    const auto width = labelWidth + cellWidth * (int) std::size (columns);
    constexpr float scale = 2.0f;

    // The image is sized in pixels and the transform then scales all drawing. Five columns give a
    // width of 150 + 5 * 140 = 850 units, or 1700 pixels.
    return rendertest::render ((int) (width * scale), (int) (height * scale), [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (backgroundColour);
        // The panel is inset by 4 on each side, so 8 comes off both width and height.
        drawRoundedPanelAt (g, { 4.0f, 4.0f, (float) width - 8.0f, (float) height - 8.0f }, 18.0f,
                            stripColour.withAlpha (0.86f), juce::Colour (0x1fdae5ff), true, 2101, 0.74f, 3.0);
        g.setFont (TolvaneLookAndFeel::makeDisplayFont (9.0f, juce::Font::bold, 0.1f));
        g.setColour (dimTextColour);
        for (int c = 0; c < (int) std::size (columns); ++c)
            g.drawText (columns[c], labelWidth + c * cellWidth, 6, cellWidth, 16, juce::Justification::centred);

        int y = headerHeight;
        for (auto& row : rows)
        {
            g.setColour (dimTextColour);
            g.setFont (TolvaneLookAndFeel::makeDisplayFont (9.0f, juce::Font::bold, 0.06f));
            g.drawText (row.name, 14, y, labelWidth - 20, row.height, juce::Justification::centredLeft);
            for (int c = 0; c < (int) std::size (columns); ++c)
            {
                // Restores the origin and clip after each cell. Without it the offsets would add
                // up and each cell would start from the one before.
                juce::Graphics::ScopedSaveState saved (g);
                // The 10 units on each side leave 120 of the 140 for the component. The clip is
                // set after the origin, so its rectangle is relative to the cell and stops a skin
                // from painting into its neighbour.
                g.setOrigin (labelWidth + c * cellWidth + 10, y);
                g.reduceClipRegion (0, 0, cellWidth - 20, row.height);
                row.paint (g, c, cellWidth - 20, row.height);
            }
            y += row.height + rowGap;
        }
        juce::ignoreUnused (lf);
    });
}
} // namespace

TEST (SkinGallery, EverySkinInEachState)
{
    // Declared before the rows and components, so it is destroyed after them; they hold pointers
    // or references to it.
    TolvaneLookAndFeel lf;
    // Makes a set-up function for skins that need one property, true unless another value is
    // given. Key and value are captured by copy, because the function runs after this call has
    // returned.
    const auto prop = [] (const char* key, const juce::var& value = true) {
        return [key, value] (juce::TextButton& b) { b.getProperties().set (key, value); };
    };

    std::vector<GalleryRow> rows {
        textButtonRow (lf, "PLAIN", "Load", 110, 30, nullptr),
        textButtonRow (lf, "TEXT ACTION", "Galaxy dock", 110, 22, prop (tolvane::skin::textActionButton)),
        textButtonRow (lf, "PAGE TAB", "Galaxy", 70, 26, prop (tolvane::skin::topNavTab)),
        textButtonRow (lf, "LANE PAD", "Thump", 110, 48, prop (tolvane::skin::spaceLanePad)),
        textButtonRow (lf, "MINI", "< all", 70, 20, prop (tolvane::skin::spaceMiniButton)),
        textButtonRow (lf, "MINI TIER 0", "V", 60, 30, [] (juce::TextButton& b) {
            // The tier is set together with the mini button property, so these rows cannot use the
            // one-property helper.
            b.getProperties().set (tolvane::skin::spaceMiniButton, true);
            b.getProperties().set (tolvane::skin::actionFamilyTier, 0);
        }),
        textButtonRow (lf, "MINI TIER 1", "Mutate", 100, 32, [] (juce::TextButton& b) {
            b.getProperties().set (tolvane::skin::spaceMiniButton, true);
            b.getProperties().set (tolvane::skin::actionFamilyTier, 1);
        }),
        textButtonRow (lf, "MINI TIER 2 (CREAM)", "Generate groove", 118, 32, [] (juce::TextButton& b) {
            b.getProperties().set (tolvane::skin::spaceMiniButton, true);
            b.getProperties().set (tolvane::skin::actionFamilyTier, 2);
            // This row also gets its own fill colour, which the paint function finds through
            // findColour.
            b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xfff1e7d4));
        }),
        textButtonRow (lf, "MINI PRIMARY", "Primary", 100, 28, [] (juce::TextButton& b) {
            b.getProperties().set (tolvane::skin::spaceMiniButton, true);
            b.getProperties().set (tolvane::skin::primaryAction, true);
        }),
        textButtonRow (lf, "COMPACT GLYPH", "7", 28, 24, prop (tolvane::skin::compactGlyphButton)),
        toggleRow (lf, "CHECKBOX", "Full arrangement", 118, 14, tolvane::skin::checkboxToggle),
        toggleRow (lf, "CHECKBOX, NO TEXT", "", 40, 14, tolvane::skin::checkboxToggle),
        toggleRow (lf, "MINI TOGGLE", "M", 18, 14, tolvane::skin::spaceMiniToggle),
        toggleRow (lf, "PLAIN TOGGLE", "Rings", 80, 24, nullptr),
    };

    auto knob = std::make_shared<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setLookAndFeel (&lf);
    rows.push_back ({ "KNOB 0 / .35 / .7 / 1 / LAB", 56, [knob, &lf] (juce::Graphics& g, int column, int w, int h) {
                          // Here the columns show four positions in normal colours and then a
                          // fifth with other colours, not the button states.
                          const float values[] { 0.0f, 0.35f, 0.7f, 1.0f, 0.6f };
                          if (column == 4)
                          {
                              // The colours stay on the shared knob once set. That works because
                              // column 4 is painted last; drawn earlier, it would tint the columns
                              // after it.
                              knob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff8f45));
                              knob->setColour (juce::Slider::thumbColourId, juce::Colour (0xffffd07a));
                          }
                          // The sweep covers 290 degrees, so a value of 0.35 points to 215 + 0.35
                          // * 290 = 316.5 degrees.
                          const auto start = juce::degreesToRadians (215.0f), end = juce::degreesToRadians (505.0f);
                          // Centres the 56 wide knob: in a cell of 120 it starts at 32.
                          lf.drawRotarySlider (g, (w - 56) / 2, 0, 56, h, values[column], start, end, *knob);
                      } });

    auto slider = std::make_shared<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setLookAndFeel (&lf);
    rows.push_back ({ "SLIDER 0 / .3 / .6 / 1 / -", 18, [slider, &lf] (juce::Graphics& g, int column, int w, int h) {
                          // The last value lies below the range on purpose of the "-" column: it
                          // gives 1 - 0.2 * 118 = -22.6, left of the track. In range, 0.6 gives 1
                          // + 0.6 * 118 = 71.8.
                          const float values[] { 0.0f, 0.3f, 0.6f, 1.0f, -0.2f };
                          const auto pos = 1.0f + values[column] * (float) (w - 2);
                          lf.drawLinearSlider (g, 0, 0, w, h, pos, 0.0f, 0.0f, juce::Slider::LinearHorizontal, *slider);
                      } });

    auto combo = std::make_shared<juce::ComboBox>();
    combo->setLookAndFeel (&lf);
    combo->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xb0000000));
    combo->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x22ffffff));
    combo->setColour (juce::ComboBox::textColourId, textColour);
    combo->setColour (juce::ComboBox::arrowColourId, dimTextColour);
    combo->addItem ("Random", 1);
    // Too long for the 120 unit cell, so this entry shows how the text is shortened.
    combo->addItem ("Built-in output device with a long name", 2);
    rows.push_back ({ "COMBO, SHORTENED", 28, [combo] (juce::Graphics& g, int column, int w, int h) {
                          combo->setBounds (0, 0, w, h);
                          combo->setSelectedId (column == 0 ? 1 : 2, juce::dontSendNotification);
                          // Written for each column, not just set for column 2, so that the
                          // ellipsis does not carry over into columns 3 and 4.
                          combo->getProperties().set (tolvane::skin::comboUseEllipsis, column == 2);
                          combo->setEnabled (column != 4);
                          // Paints the children as well; the combo's text sits in a child label
                          // that drawing the box alone would leave out.
                          combo->paintEntireComponent (g, false);
                      } });

    auto editor = std::make_shared<juce::TextEditor>();
    editor->setLookAndFeel (&lf);
    editor->setColour (juce::TextEditor::textColourId, textColour);
    rows.push_back ({ "TEXT FIELD", 24, [editor] (juce::Graphics& g, int column, int w, int h) {
                          editor->setBounds (0, 0, w, h);
                          editor->setTextToShowWhenEmpty ("Search samples", dimTextColour);
                          // The empty text in the first column brings up the placeholder; the
                          // others show typed text. The false keeps the change from notifying
                          // listeners.
                          editor->setText (column == 0 ? "" : "kick 909", false);
                          editor->setEnabled (column != 4);
                          editor->paintEntireComponent (g, false);
                      } });

    // Runs all paint functions, so it must come before the components are detached below.
    const auto gallery = renderGallery (lf, rows);
    EXPECT_FALSE (rendertest::isBlank (gallery));
    EXPECT_TRUE (rendertest::writePng (gallery, "skin_gallery.png"));

    // Detaches the components while lf still exists, so none is left pointing at it when it is
    // destroyed.
    knob->setLookAndFeel (nullptr);
    slider->setLookAndFeel (nullptr);
    combo->setLookAndFeel (nullptr);
    editor->setLookAndFeel (nullptr);
}
