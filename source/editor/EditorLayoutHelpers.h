#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>

// Sizes computed by the window layout and by the painting, which must agree on them.

// Height of the beatbox tray at a reveal 0..1 (clamped): 0..52 px.
int beatboxTrayHeightForReveal (float reveal) noexcept;
// The 70 px top bar row plus the tray: 70..122 px.
int topBarHeightForBeatboxReveal (float reveal) noexcept;
// 20 px below a lane-deck section when asked for, else 0.
int spaceLaneDeckSectionBottomPaddingFor (bool withBottomPadding) noexcept;
// One lane-deck section: 94 px plus its bottom padding.
int spaceLaneDeckSectionHeightFor (bool withBottomPadding) noexcept;
// The whole lane deck: its 24 px margins and the Core section, plus a 10 px gap and the Shadow section.
int spaceLaneDeckHeightFor (bool shadowShown, bool compactSections) noexcept;

// Width of a text-action button for its text at a button height, plus padding; at least 56.
int preferredTextActionWidth (const juce::String& text, float buttonHeight, int padding);
// Width of a top-bar action button (measured for a 32 px button) plus padding, within the limits.
int preferredTopBarActionWidth (const juce::String& text, int minimumWidth, int maximumWidth, int padding);
// Width of the widest of a combo's shown text and items in a font, plus padding.
int preferredComboWidth (const juce::ComboBox& combo, const juce::Font& font, int padding);

// Caption on the top 10 px (4 px in from the left), 2 px gap, the control below reduced by 3 px top and bottom.
void placeCaptionedControl (juce::Rectangle<int> area, juce::Component& caption, juce::Component& control);
// The caption and control rectangles placeCaptionedControl gives.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> captionedControlBounds (juce::Rectangle<int> area);
// The output meter inside its footer cell: 4 px lower, 4 px shorter.
juce::Rectangle<float> outputMeterBoundsFor (juce::Rectangle<int> cell);

// Whole-pixel widths from float widths, summing to total: floors first, then the missing pixels one by one
// to the largest remaining fraction (lowest index on ties, index 0 once all fractions are used).
template <size_t N>
std::array<int, N> roundWidthsToTotal (const std::array<float, N>& widths, int total)
{
    std::array<int, N> base {};
    std::array<float, N> fraction {};
    int sum = 0;
    for (size_t i = 0; i < N; ++i)
    {
        base[i] = juce::jmax (0, (int) std::floor (widths[i]));
        fraction[i] = widths[i] - (float) base[i];
        sum += base[i];
    }

    while (sum < total)
    {
        size_t best = 0;
        auto bestFraction = -1.0f;
        for (size_t i = 0; i < N; ++i)
        {
            if (fraction[i] > bestFraction)
            {
                bestFraction = fraction[i];
                best = i;
            }
        }
        ++base[best];
        fraction[best] = 0.0f;
        ++sum;
    }
    return base;
}

// Splits a row's width among N controls: scaled minimums when short, between minimum and preferred when
// between their sums, preferred plus the spare by weight (all to the last control when no weight) otherwise.
template <size_t N>
std::array<int, N> distributeControlWidths (int total, const std::array<int, N>& minimumWidths,
                                            const std::array<int, N>& preferredWidths,
                                            const std::array<float, N>& weights)
{
    if (total < 1)
        return {};

    int sumMin = 0, sumPref = 0;
    for (size_t i = 0; i < N; ++i)
    {
        sumMin += minimumWidths[i];
        sumPref += preferredWidths[i];
    }

    std::array<float, N> w {};
    if (total <= sumMin)
    {
        const auto scale = (float) total / (float) juce::jmax (1, sumMin);
        for (size_t i = 0; i < N; ++i)
            w[i] = (float) minimumWidths[i] * scale;
    }
    else if (total <= sumPref)
    {
        const auto t = (float) (total - sumMin) / (float) juce::jmax (1, sumPref - sumMin);
        for (size_t i = 0; i < N; ++i)
            w[i] = ((float) preferredWidths[i] - (float) minimumWidths[i]) * t + (float) minimumWidths[i];
    }
    else
    {
        for (size_t i = 0; i < N; ++i)
            w[i] = (float) preferredWidths[i];
        const auto extra = total - sumPref;
        auto sumW = 0.0f;
        for (auto weight : weights)
            sumW += weight;
        if (sumW > 0.0f)
            for (size_t i = 0; i < N; ++i)
                w[i] += (float) extra * (weights[i] / sumW);
        else
            w[N - 1] += (float) extra;
    }
    return roundWidthsToTotal<N> (w, total);
}
