#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Component property keys that pick a control's skin (read at paint time).
namespace tolvane::skin
{
inline constexpr const char* topNavTab          = "tolvaneTopNavTab";
inline constexpr const char* textActionButton   = "tolvaneTextActionButton";
inline constexpr const char* spaceLanePad       = "tolvaneSpaceLanePad";
inline constexpr const char* spaceMiniButton    = "tolvaneSpaceMiniButton";
inline constexpr const char* primaryAction      = "tolvanePrimaryActionButton";
inline constexpr const char* actionFamilyTier   = "tolvaneActionFamilyTier";
inline constexpr const char* compactGlyphButton = "tolvaneCompactGlyphButton";
inline constexpr const char* checkboxToggle     = "tolvaneCheckboxToggle";
inline constexpr const char* spaceMiniToggle    = "tolvaneSpaceMiniToggle";
inline constexpr const char* comboFontHeight    = "tolvaneComboFontHeight";
inline constexpr const char* comboFontKerning   = "tolvaneComboFontKerning";
inline constexpr const char* comboUseEllipsis   = "tolvaneComboUseEllipsis";
} // namespace tolvane::skin

// The editor's one look-and-feel: a colour scheme over the dark V4 look, and skins chosen by the
// properties above. It holds no state; every skin is a function of the control at paint time.
class TolvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TolvaneLookAndFeel();
    ~TolvaneLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool over, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool over, bool down) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The editor's one font factory: the default typeface at a height, style (0 plain, 1 bold) and kerning.
    static juce::Font makeDisplayFont (float height, int styleFlags, float extraKerning);
    // Bold action font for a button of the given height: 0.86 x clamp(height / 2, 8, 12).
    static juce::Font makeActionButtonFont (float buttonHeight);
    // Closed outline of r with all four corners cut at 45 degrees by min(cut, 0.28 x the shorter side).
    static juce::Path makeChamferPath (juce::Rectangle<float> r, float cut);
    // The text, or as much of its start as fits in width px followed by "...".
    static juce::String truncateTextToFit (juce::String text, const juce::Font& font, int width);
    // Width of a single line of text in a font, in px.
    static float measureTextWidth (const juce::Font& font, const juce::String& text);

    // A combo box's text label: draws the item text, shortened when its box asks for it, and keeps the
    // full text as its tooltip. Clicks fall through to the box.
    class ComboBoxLabel : public juce::Label
    {
    public:
        ComboBoxLabel() : juce::Label ({}, {}) {}
        ~ComboBoxLabel() override = default;
        void paint (juce::Graphics& g) override;
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvaneLookAndFeel)
};
