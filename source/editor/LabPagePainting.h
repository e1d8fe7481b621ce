#pragma once

#include "editor/EditorDrawing.h"
#include "editor/LabCloudLayers.h"

#include <array>
#include <unordered_set>
#include <vector>

// The LAB page's slot cards: where they are painted, and what of them moves (the effect clouds and the
// footer summary of the hovered card), drawn live over the editor's still picture.

// The three painted cards inside the content panel: (content width - 36 - 28) / 3 px wide with 14 px gaps,
// below the 42 px header row.
std::array<juce::Rectangle<int>, 3> labPaintedCardBounds (juce::Rectangle<int> content);
// A placeholder card's outlines: the selector row, the second selector row and the three knob circles.
struct LabPlaceholderOutlines
{
    juce::Rectangle<float> title, firstSelector, secondSelector;
    std::array<juce::Rectangle<float>, 3> knobs;
};
LabPlaceholderOutlines labPlaceholderOutlines (juce::Rectangle<int> card);
// The cloud inside a painted card: inset 16 px, without the card's head and its last 18 px.
juce::Rectangle<float> labCloudAreaForCard (juce::Rectangle<int> card);
// The footer summary's line: the footer reduced 24 x 12, ending 8 px before the output meter.
juce::Rectangle<int> labSummaryArea (juce::Rectangle<int> footer, juce::Rectangle<int> outputMeter);

// The footer summary's font.
juce::Font labSummaryFont();

// Loads the glyphs of footer summaries ahead of the paint that first shows them: the font reads a glyph's
// outline (and its kerning against every other glyph) when the glyph is first laid out, which would cost that
// paint milliseconds for a line of letters not drawn before. Message thread only.
class LabSummaryGlyphs
{
public:
    // Queues the characters of a summary not queued before.
    void want (const juce::String& summary);
    // Lays out up to count of the queued characters in the summary's font, one by one; how many are left.
    size_t loadSome (size_t count);
    size_t pending() const noexcept { return queue.size(); }

private:
    std::vector<juce::juce_wchar> queue;
    std::unordered_set<juce::juce_wchar> queued;
};

// One slot card's moving part.
struct LabCardLive
{
    TolvaneAudioProcessor::LabEffectType type = TolvaneAudioProcessor::LabEffectType::Off;
    float amount = 0.0f, motion = 0.0f, mix = 0.0f;
    TolvaneAudioProcessor::LabVisualState visual;
    bool active = false;
    float reveal = 1.0f; // the slot's page-entry reveal: opacity, and (1 - reveal) x 18 px lower
};

struct LabPageLive
{
    juce::Rectangle<int> content, footer, outputMeter;
    bool labEnabled = false;
    std::array<LabCardLive, 3> cards;
    float labReveal = 1.0f;  // the LAB page's entry reveal
    juce::String summary;    // the hovered card's summary; empty: no card hovered
    double clockSeconds = 0.0;
    LabCloudCache::Beneath beneath; // the still this paint copied; none: the clouds are drawn whole
};

// The clouds of the three cards (Lab enabled only) and the hover summary. With clouds, a card sliding in takes
// its cloud from the cache's slide layer; with a still beneath too, a card that has finished sliding in, painted
// at one pixel per point, takes it from the cache's kept layers.
void paintLabPageLive (juce::Graphics& g, const LabPageLive& page, const LabPortalSource& portal,
                       LabCloudCache* clouds = nullptr);
void paintLabPageLive (juce::Graphics& g, const LabPageLive& page, LabCloudCache* clouds = nullptr);

// How far below its place a card and its controls are drawn at a reveal: (1 - reveal) x 18 px, rounded to whole
// device pixels of a display with pixelScale of them per point, so nothing that slides is resampled.
float labCardSlideOffset (float reveal, float pixelScale) noexcept;

// Runs draw inside a card's entry reveal: faded to the reveal and slid labCardSlideOffset down. reach holds
// every pixel draw touches, before the slide.
void withLabCardReveal (juce::Graphics& g, float reveal, juce::Rectangle<int> reach, const std::function<void()>& draw);
// Every pixel a card may touch (its panel, glow and a placeholder's outlines, whose knob circles may run past a
// narrow card), and every pixel its cloud may touch, whatever the meters read.
juce::Rectangle<int> labCardReachForCard (juce::Rectangle<int> card);
juce::Rectangle<int> labCloudReachForCard (juce::Rectangle<int> card);
