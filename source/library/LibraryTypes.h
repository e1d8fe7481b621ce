/*
 * Defines the value types that describe a sample: what the analysis found, its place on the map,
 * its cached analysis, its decoded audio and its assignment to a lane. SampleFeatures is held by
 * both points and cache entries, while SampleContentAnalysis carries the classification between
 * them. Decoded audio sits in LoadedSample, held by shared_ptr so that its users share one buffer.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tolvane
{

// The numbers index the name and colour tables and are the values stored in contentTypeCategories,
// so reordering means changing all three.
enum class SampleCategory : int
{
    Kick = 0, Snare, Clap, ClosedHat, OpenHat, Perc, Tom, Bass, Cymbal, FX, Tonal, Vocal, Loop, Ambience, Unknown
};

// Numbered separately from SampleCategory: Tonal is 18 here and 10 there, so convert with
// legacySampleCategoryForContentType, not with a cast.
enum class SampleContentType : int
{
    Kick = 0, Snare, Clap, ClosedHat, OpenHat, Shaker, Tambourine, Rim, Tom, Cymbal, TonalPerc, NoisePerc,
    Bass808, TonalBass, ImpactFX, RiserFX, TextureFX, Vocal, Tonal, Loop, Ambience, Unknown
};

// Both counts include Unknown, whose index is therefore the count minus one; the text parsers rely
// on this.
constexpr int numSampleCategories = 15;
constexpr int numSampleContentTypes = 22;
constexpr int sampleEmbeddingSize = 16;
constexpr size_t maxSampleHistory = 18; // samples the history keeps, newest first

// Twenty analysis values of a sample plus its 16-value embedding.
struct SampleFeatures
{
    float duration = 0.0f;
    float centroid = 0.0f;
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    float transient = 0.0f;
    float zcr = 0.0f;
    float peak = 0.0f;
    float rms = 0.0f;
    float peakPos = 0.0f;
    float rolloff = 0.0f;
    float flatness = 0.0f;
    float dominant = 0.0f;
    float sub = 0.0f;
    float tail = 0.0f;
    float crest = 0.0f;
    float onsets = 0.0f;
    float harmonicity = 0.0f;
    float stereoBias = 0.0f;
    float stereoWidth = 0.0f;
    std::array<float, sampleEmbeddingSize> embed {};

    // A new value needs this count, a key in getKeys and a slot in featureSlot, the last two at
    // the same position.
    static constexpr int numValues = 20;
    // Storage keys of the twenty values, in order.
    static const std::array<const char*, numValues>& getKeys();
    float getValue (int index) const noexcept;
    void setValue (int index, float value) noexcept;
};

struct SampleContentAnalysis
{
    SampleContentType contentType = SampleContentType::Unknown;
    SampleCategory category = SampleCategory::Unknown;
    float confidence = 0.0f;
    bool loop = false;
    bool pitched = false;
    bool percussive = false;
};

struct SamplePoint
{
    int64_t id = 0;
    juce::String name;
    juce::String path;
    juce::String folder;
    SampleCategory category = SampleCategory::Unknown;
    SampleContentType contentType = SampleContentType::Unknown;
    float confidence = 0.0f;
    bool loop = false;
    bool pitched = false;
    bool percussive = false;
    juce::Colour colour;
    float x = 0.0f;
    float y = 0.0f;
    SampleFeatures features; // the twenty values and the embedding
    bool favourite = false;

    // Returns a copy of 36 floats, so changing it leaves the point untouched.
    SampleFeatures getFeatures() const { return features; }
    SampleContentAnalysis getAnalysis() const;
    void setAnalysis (const SampleContentAnalysis& analysis);
};

struct SampleAnalysisCacheEntry
{
    int64_t size = 0;
    int64_t modified = 0;
    float sourceDuration = 0.0f;
    SampleFeatures features;
    SampleContentAnalysis analysis;
};

// LoadedSampleCache hands out shared pointers to this, and holding one keeps the sample from being
// evicted.
struct LoadedSample
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    float stereoBias = 0.0f;
    float stereoWidth = 0.0f;
};

struct LaneSampleAssignment
{
    int64_t sampleId = 0;
    juce::String path;
    juce::String name;
    SampleCategory category = SampleCategory::Unknown;
    int64_t similaritySourceId = 0;
    int similarityIndex = 0;
    // -1 lies outside the MIDI notes 0 to 127, so the default cannot be mistaken for a pitch,
    // while 0 is a real note.
    int detectedPitchMidi = -1;
    float detectedPitchConfidence = 0.0f;
    std::shared_ptr<LoadedSample> sample;
};

juce::String sampleCategoryToString (SampleCategory category);
juce::String sampleContentTypeToString (SampleContentType type);
SampleCategory categoryFromString (const juce::String& text);
SampleContentType sampleContentTypeFromString (const juce::String& text);
SampleCategory legacySampleCategoryForContentType (SampleContentType type);
juce::Colour colourForCategory (SampleCategory category);
int sampleContentTypeIndex (SampleContentType type);

// 64-bit CityHash (1.0 releases) of the path's UTF-8 bytes, top bit cleared.
int64_t sampleIdFromPath (const juce::String& path);
uint64_t cityHash64 (const char* data, size_t length);

} // namespace tolvane
