#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

// The ring view's cached picture, kept band by band. A band is the annulus around one ring (or the whole view
// when the rings lie too close to be told apart); each band is drawn over a shared background and redrawn only
// when the fingerprint of what it shows changes. Every band exists in two variants (drawn plain and dimmed by
// hover), so a hover change only copies pixels; the picture shows each band in the variant it currently needs.
// Message thread only.
class CircularSequencerLayers
{
public:
    using Fingerprint = std::vector<float>;
    using Painter = std::function<void (juce::Graphics&)>;

    struct Layout
    {
        int width = 0, height = 0;
        float scale = 1.0f;
        int stepCount = 0, bassStepCount = 0;
        juce::Point<float> centre;
        std::vector<juce::Range<float>> bands; // inner and outer radius of each band, in component pixels

        bool operator== (const Layout& other) const noexcept;
    };

    // Starts afresh, painting the background, when the layout is not the current one.
    void setLayout (const Layout& newLayout, const Painter& paintBackground);
    const Layout& getLayout() const noexcept { return layout; }

    bool isCurrent (int variant, int band, const Fingerprint& fingerprint) const;
    // Redraws the band of a variant over the background unless it already shows the fingerprint; the painter
    // draws in component pixels and must stay inside the band. Returns true when it painted.
    bool update (int variant, int band, const Fingerprint& fingerprint, const Painter& paintBand);
    // Puts the band of the variant into the picture unless it is already there.
    void show (int variant, int band);

    const juce::Image& getPicture() const noexcept { return picture; }

private:
    // Pixels of one band on one row, [x0, x1).
    struct Span
    {
        int y, x0, x1;
    };

    void copyBand (const juce::Image& from, juce::Image& to, int band) const;

    static constexpr int numVariants = 2;
    Layout layout;
    juce::Image background, picture;
    std::array<juce::Image, numVariants> variants;
    std::vector<std::vector<Span>> spans;
    std::array<std::vector<Fingerprint>, numVariants> fingerprints;
    std::array<std::vector<bool>, numVariants> drawn;
    std::array<std::vector<int>, numVariants> versions;
    std::vector<int> shownVariant, shownVersion;
};
