/*
 * Tests the look and feel in two ways: fonts, chamfered outlines and shortened text are compared
 * with numbers, while button and combo box skins are drawn into images and compared pixel by
 * pixel. Skins are written as short words, turned into component properties and drawn by calling
 * the drawing methods directly, so no window or mouse is needed. Most skin tests ask whether two
 * sets of properties give the same picture, which shows which property wins without fixing exact
 * colours. Properties, toggle state and colours stay on the shared button between renders, so the
 * order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "unit/RenderTestSupport.h"
#include "views/TolvaneLookAndFeel.h"

#include <vector>

namespace
{
using LF = TolvaneLookAndFeel;

// Returns the corners in drawing order. Closing a sub-path adds no point, and curves are left out,
// so this suits outlines made of straight lines.
std::vector<juce::Point<float>> pathVertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

struct SkinProps
{
    bool textAction = false, topNav = false, lanePad = false, mini = false, primary = false, compact = false;
    // -1 means that no tier is set, which is not the same as tier 0.
    int tier = -1;
};

// Words: "text", "tab", "pad", "mini", "primary", "compact", "tierN".
SkinProps skin (const char* words)
{
    SkinProps p;
    for (const auto& word : juce::StringArray::fromTokens (words, false))
    {
        // Names are compared whole; only a tier is matched by its start, with the number read
        // after the fourth letter, so "tier2" gives 2. A word not listed here has no effect, and
        // an empty text gives the plain skin.
        if (word == "text")         p.textAction = true;
        else if (word == "tab")     p.topNav = true;
        else if (word == "pad")     p.lanePad = true;
        else if (word == "mini")    p.mini = true;
        else if (word == "primary") p.primary = true;
        else if (word == "compact") p.compact = true;
        else if (word.startsWith ("tier")) p.tier = word.substring (4).getIntValue();
    }
    return p;
}

// Removes all seven properties before setting the wanted ones. The same component is drawn many
// times, and a property left from the previous render would mix two skins.
void applyProps (juce::Component& c, const SkinProps& p)
{
    auto& props = c.getProperties();
    for (const auto* key : { tolvane::skin::textActionButton, tolvane::skin::topNavTab, tolvane::skin::spaceLanePad,
                             tolvane::skin::spaceMiniButton, tolvane::skin::primaryAction,
                             tolvane::skin::compactGlyphButton, tolvane::skin::actionFamilyTier })
        props.remove (key);
    if (p.textAction) props.set (tolvane::skin::textActionButton, true);
    if (p.topNav)     props.set (tolvane::skin::topNavTab, true);
    if (p.lanePad)    props.set (tolvane::skin::spaceLanePad, true);
    if (p.mini)       props.set (tolvane::skin::spaceMiniButton, true);
    if (p.primary)    props.set (tolvane::skin::primaryAction, true);
    if (p.compact)    props.set (tolvane::skin::compactGlyphButton, true);
    // Tier -1 is left unset, so the drawing code finds no tier property at all.
    if (p.tier != -1) props.set (tolvane::skin::actionFamilyTier, p.tier);
}

// A button carrying the first set of skin words is drawn exactly like one carrying the second.
struct PrecedenceRow
{
    // Shown when a row fails, so it states the rule being checked.
    const char* name;
    const char* carried;
    // May be empty, which stands for a button with no skin property.
    const char* drawnAs;
};

// The array is taken by reference so that its length is deduced and new rows are covered without a
// count. The render callback turns skin words into an image, which lets background and text share
// this check.
template <size_t N, typename Render>
void expectSameAs (const PrecedenceRow (&rows)[N], Render render)
{
    for (const auto& row : rows)
        EXPECT_TRUE (rendertest::samePixels (render (row.carried), render (row.drawnAs))) << row.name;
}

// A button with the look and feel under test, plus one render function for the background and one
// for the caption, so that each layer is judged alone.
struct ButtonFixture
{
    // Declared before the button, so it is destroyed after it and outlives the component that
    // points to it.
    LF lf;
    juce::TextButton button { "Generate groove" };

    ButtonFixture()
    {
        button.setLookAndFeel (&lf);
        // The same 120 x 32 as the images below; the two must change together, or part of the
        // button would be cut off or left empty.
        button.setBounds (0, 0, 120, 32);
    }
    ~ButtonFixture() { button.setLookAndFeel (nullptr); }

    // Over and down are passed in as flags, so no mouse state is involved, while the toggle state
    // is read from the button and stays as the test last set it. The base colour is looked up at
    // each call, so a later setColour takes effect.
    juce::Image background (const SkinProps& p, bool over = false, bool down = false)
    {
        applyProps (button, p);
        return rendertest::render (120, 32, [&] (juce::Graphics& g) {
            lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), over, down);
        });
    }

    // Draws the caption alone on an empty image, so a difference in the result can only come from
    // the text.
    juce::Image text (const SkinProps& p, bool over = false, bool down = false)
    {
        applyProps (button, p);
        return rendertest::render (120, 32, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, over, down); });
    }
};
} // namespace

TEST (LookAndFeelFonts, SizeTables)
{
    // The rows follow 0.86 times half the button height, with the half kept between 8 and 12:
    // height 20 gives 0.86 x 10 = 8.6, height 10 is raised to 8 and height 40 is held at 12.
    const std::pair<float, float> actionFont[] { { 10.0f, 0.86f * 8.0f }, { 16.0f, 0.86f * 8.0f },
                                                 { 20.0f, 0.86f * 10.0f }, { 24.0f, 0.86f * 12.0f },
                                                 { 40.0f, 0.86f * 12.0f } };
    for (const auto& [buttonHeight, fontHeight] : actionFont)
    {
        const auto font = LF::makeActionButtonFont (buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), fontHeight) << buttonHeight;
        EXPECT_TRUE (font.isBold());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.06f);
    }

    LF lf;
    // The label font is 0.44 of the height, kept between 9 and 18: 30 gives 13.2, 20 would give
    // 8.8 and is raised to 9, and 41 would give 18.04 and is cut to 18.
    const std::pair<int, float> labelFont[] { { 10, 9.0f }, { 20, 9.0f }, { 30, 13.2f }, { 41, 18.0f }, { 80, 18.0f } };
    for (const auto& [labelHeight, fontHeight] : labelFont)
    {
        juce::Label label;
        label.setSize (100, labelHeight);
        const auto font = lf.getLabelFont (label);
        EXPECT_NEAR (font.getHeight(), fontHeight, 1.0e-4f) << labelHeight;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    }

    // One box has no properties and shows the defaults; the other carries its own height and
    // kerning, which replace them.
    juce::ComboBox plain, settings;
    settings.getProperties().set (tolvane::skin::comboFontHeight, 10.0);
    settings.getProperties().set (tolvane::skin::comboFontKerning, 0.2);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (plain).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (plain).getExtraKerningFactor(), 0.01f);
    EXPECT_TRUE (lf.getComboBoxFont (plain).isBold());
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (settings).getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (settings).getExtraKerningFactor(), 0.2f);

    const auto display = LF::makeDisplayFont (9.5f, juce::Font::plain, 0.12f);
    EXPECT_FLOAT_EQ (display.getHeight(), 9.5f);
    EXPECT_FALSE (display.isBold());
    EXPECT_FLOAT_EQ (display.getExtraKerningFactor(), 0.12f);
}

TEST (LookAndFeelText, ChamferPath)
{
    // A cut of 12 on a 40 x 20 rectangle is limited to 0.28 x 20 = 5.6.
    const auto cut = LF::makeChamferPath ({ 10.0f, 20.0f, 40.0f, 20.0f }, 12.0f);
    // The corners run clockwise from the left end of the top edge. With a cut of 5.6 the first is
    // at 10 + 5.6 = 15.6 and the second at 50 - 5.6 = 44.4.
    const std::vector<juce::Point<float>> expected { { 15.6f, 20.0f }, { 44.4f, 20.0f }, { 50.0f, 25.6f },
                                                     { 50.0f, 34.4f }, { 44.4f, 40.0f }, { 15.6f, 40.0f },
                                                     { 10.0f, 34.4f }, { 10.0f, 25.6f } };
    const auto points = pathVertices (cut);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ (points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, expected[i].x, 1.0e-4f) << i;
        EXPECT_NEAR (points[i].y, expected[i].y, 1.0e-4f) << i;
    }
    // This point is half a unit inside the rectangle's corner, so it lies in the part cut away.
    EXPECT_FALSE (cut.contains (10.5f, 20.5f));
    EXPECT_TRUE (cut.contains (30.0f, 30.0f));

    // A small cut is used as given; a cut of 0 leaves the plain rectangle.
    EXPECT_NEAR (pathVertices (LF::makeChamferPath ({ 0.0f, 0.0f, 100.0f, 40.0f }, 4.0f))[0].x, 4.0f, 1.0e-4f);
    const auto square = LF::makeChamferPath ({ 0.0f, 0.0f, 40.0f, 20.0f }, 0.0f);
    EXPECT_TRUE (square.contains (0.2f, 0.2f));
    EXPECT_TRUE (square.contains (39.8f, 19.8f));
    EXPECT_EQ (square.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 20.0f));
}

TEST (LookAndFeelText, Truncation)
{
    const auto font = LF::makeDisplayFont (11.0f, juce::Font::bold, 0.01f);
    // Rounded up because the limit is a whole number; rounding down would make the exact fit below
    // too narrow.
    const auto widthOf = [&font] (const juce::String& s) { return (int) std::ceil (LF::measureTextWidth (font, s)); };

    // Empty text, and a width of zero or less, give an empty string and not the dots.
    EXPECT_EQ (LF::truncateTextToFit ({}, font, 200), juce::String());
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, 0), juce::String());
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, -5), juce::String());

    // Exact fit: unchanged, no dots.
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, widthOf ("KICK DRUM")), "KICK DRUM");
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, 1000), "KICK DRUM");

    // Fits as far as the first word and its space: the space is trimmed before the dots.
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, widthOf ("KICK ...")), "KICK...");
    // With room for one more letter the inner space stays; only a space directly before the dots
    // is trimmed.
    EXPECT_EQ (LF::truncateTextToFit ("KICK DRUM", font, widthOf ("KICK D...")), "KICK D...");

    // Narrower than the first character and the dots: the dots alone, even when they do not fit either.
    EXPECT_EQ (LF::truncateTextToFit ("WIDE", font, widthOf ("W...") - 1), "...");
    EXPECT_EQ (LF::truncateTextToFit ("WIDE", font, 2), "...");
}

TEST (LookAndFeelSkins, BackgroundPrecedence)
{
    ButtonFixture f;
    // For backgrounds the order is text action, page tab, lane pad, mini, and a tier shows only
    // together with mini. Captions use another order and another fallback for high tiers, so a
    // change to one table does not carry over to the other.
    const PrecedenceRow rows[] {
        { "text action beats every other skin", "text tab pad mini primary tier2", "text" },
        { "page tab beats lane pad and mini", "tab pad mini tier1", "tab" },
        { "lane pad beats mini", "pad mini", "pad" },
        { "a tier without a chamfered skin keeps the plain background", "tier1", "" },
        { "compact glyph does not change a background", "mini compact", "mini" },
        { "tier 3 and above are tier 0", "mini tier7", "mini tier0" },
    };
    expectSameAs (rows, [&f] (const char* words) { return f.background (skin (words)); });

    // Each skin draws something of its own.
    const char* distinct[] { "", "pad", "mini", "mini tier0", "mini tier1", "mini tier2", "mini primary" };
    // Starting j after i compares each of the 21 pairs once and never a skin with itself.
    for (size_t i = 0; i < std::size (distinct); ++i)
        for (size_t j = i + 1; j < std::size (distinct); ++j)
            EXPECT_FALSE (rendertest::samePixels (f.background (skin (distinct[i])), f.background (skin (distinct[j]))))
                << distinct[i] << " / " << distinct[j];

    // A page tab never draws a background; an idle text action draws none either.
    for (const auto& [over, down] : { std::pair { false, false }, { true, false }, { true, true } })
    {
        // Both toggle states are tried, because a page tab must stay blank even when it is the
        // selected one.
        f.button.setToggleState (false, juce::dontSendNotification);
        EXPECT_TRUE (rendertest::isBlank (f.background (skin ("tab"), over, down)));
        f.button.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (rendertest::isBlank (f.background (skin ("tab"), over, down)));
    }
    // The loop leaves the button toggled, so it is switched off again before the idle state is
    // checked. Hovering then gives the text action a background.
    f.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_TRUE (rendertest::isBlank (f.background (skin ("text"))));
    EXPECT_FALSE (rendertest::isBlank (f.background (skin ("text"), true, false)));

    // A toggled button is never brightened for over or down.
    f.button.setToggleState (true, juce::dontSendNotification);
    // The button stays toggled for all these renders, so the only difference within a pair is the
    // over and down flags.
    for (const auto& p : { skin (""), skin ("mini tier2"), skin ("pad") })
    {
        EXPECT_TRUE (rendertest::samePixels (f.background (p), f.background (p, true, true)));
        EXPECT_TRUE (rendertest::samePixels (f.text (p), f.text (p, true, true)));
    }
}

TEST (LookAndFeelSkins, TextPrecedenceAndInk)
{
    ButtonFixture f;
    // For captions the lane pad comes first, then text action, page tab and tier. High tiers fall
    // back to tier 2 here, where a mini background falls back to tier 0.
    const PrecedenceRow rows[] {
        { "lane pad beats every other text", "pad text tab mini primary compact tier2", "pad" },
        { "text action beats page tab and tier", "text tab mini compact tier1", "text" },
        { "page tab beats tier", "tab mini tier1", "tab" },
        { "tier beats mini, primary and compact", "mini primary compact tier0", "tier0" },
        { "tier 3 and above are tier 2", "tier9", "tier2" },
    };
    expectSameAs (rows, [&f] (const char* words) { return f.text (skin (words)); });

    // Compact glyph, mini and primary resize the plain text.
    EXPECT_FALSE (rendertest::samePixels (f.text (skin ("")), f.text (skin ("mini"))));
    EXPECT_FALSE (rendertest::samePixels (f.text (skin ("mini")), f.text (skin ("mini primary"))));
    EXPECT_FALSE (rendertest::samePixels (f.text (skin ("")), f.text (skin ("compact"))));

    // A light button gets dark ink whatever its text colours, except on a page tab.
    f.button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xfff1e7d4));
    // Sets the ink for the untoggled state and then draws. Equal images for red and blue therefore
    // mean that the chosen ink was ignored.
    const auto withInk = [&f] (juce::Colour ink, const SkinProps& p) {
        f.button.setColour (juce::TextButton::textColourOffId, ink);
        return f.text (p);
    };
    for (const auto& p : { skin (""), skin ("text"), skin ("pad"), skin ("mini tier2") })
        EXPECT_TRUE (rendertest::samePixels (withInk (juce::Colours::red, p), withInk (juce::Colours::blue, p)));
    // A page tab keeps its own text colour even over the light button colour, so here the two
    // images must differ.
    EXPECT_FALSE (rendertest::samePixels (withInk (juce::Colours::red, skin ("tab")),
                                          withInk (juce::Colours::blue, skin ("tab"))));

    // Captions are drawn in capitals.
    f.button.setButtonText ("mutate");
    // Rendered before the caption changes; equal images then show that the capitals are made while
    // drawing and need not be in the button's text.
    const auto lower = f.text (skin (""));
    f.button.setButtonText ("MUTATE");
    EXPECT_TRUE (rendertest::samePixels (lower, f.text (skin (""))));
}

TEST (LookAndFeelSkins, ComboLabelShortensOnlyWhenAsked)
{
    LF lf;
    juce::ComboBox box;
    // The combo box gets its label from the look and feel, so this must be set before the label is
    // looked up below.
    box.setLookAndFeel (&lf);
    box.addItem ("A very long device name that never fits", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 120, 24);

    auto* label = dynamic_cast<TolvaneLookAndFeel::ComboBoxLabel*> (box.getChildComponent (0));
    // Everything after this uses the pointer, so a child of another type has to end the test here.
    ASSERT_NE (label, nullptr);
    // Both start as true, so a false afterwards must have been written by the call. The label lets
    // clicks through to the box beneath it, which opens the list.
    bool clicks = true, childClicks = true;
    label->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    // In the 120 x 24 box the label leaves one pixel above and below, and 120 - 9 - 82 = 29 on the
    // right.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (9, 1, 82, 22));

    // Paints the label alone at its own size, so the frame and arrow of the box cannot cause a
    // difference.
    const auto paintLabel = [label] {
        return rendertest::render (label->getWidth(), label->getHeight(), [label] (juce::Graphics& g) { label->paint (g); });
    };
    const auto framework = paintLabel();
    // The property is set on the box, not on the label, and the next paint picks it up without a
    // new layout.
    box.getProperties().set (tolvane::skin::comboUseEllipsis, true);
    const auto ours = paintLabel();
    EXPECT_FALSE (rendertest::samePixels (framework, ours));
    // The full name stays available as a tooltip when the drawn text is shortened.
    EXPECT_EQ (label->getTooltip(), "A very long device name that never fits");

    box.setEnabled (false);
    EXPECT_FALSE (rendertest::samePixels (ours, paintLabel()));
    // Detaches the look and feel while both objects still exist.
    box.setLookAndFeel (nullptr);
}
