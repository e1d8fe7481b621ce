#pragma once

#include "engine/PlaybackTypes.h"
#include "engine/SpatialConvolution.h"
#include "engine/VoiceMath.h"
#include "library/LibraryTypes.h"

#include <array>
#include <memory>

namespace tolvane
{

// The voices' de-click length: round (0.0015 x rate) clamped to 32..128 samples.
int deClickFadeSampleCount (double sampleRate) noexcept;

// Base frequency of a lane's synthesised sound in Hz.
float laneFrequencyFor (int lane) noexcept;

// The bass start offset shaped for the ear: clamp (s, 0, 0.99) raised to 0.62; the end offset clamped to 0..1.
float shapeBassStartOffset (float s) noexcept;
float shapeBassEndOffset (float e) noexcept;

// Peak of |v| falling with a 20 ms release: a note ends when this, not one sample near a zero crossing, drops below
// the silence threshold.
class SilenceDetector
{
public:
    void prepare (double sampleRate) noexcept;
    void clear() noexcept { peak = 0.0f; }
    bool hasFallenBelow (float v, float threshold) noexcept;
    // Feeds values[0..count) in turn and returns the first index, from `from` on, after which the peak is below the
    // threshold (the feeding stops there), or count.
    int firstFallenBelow (const float* values, int count, int from, float threshold) noexcept;
    // The same over running peaks worked out beforehand (peaks[i], the peak once values[0..i] are fed): the peak
    // stays at the value where the feeding would have stopped.
    int firstFallenBelowInPeaks (const float* peaks, int count, int from, float threshold) noexcept;
    float getPeak() const noexcept { return peak; }
    float getRelease() const noexcept { return release; }

private:
    float peak = 0.0f, release = 0.9989f;
};

// The end of a voice: each frame's stereo or binaural placement, the queue of the binaural filter (which runs on
// several frames at once) and the de-click tail of a finished or stopped note. A render call opens it with begin,
// then per frame: beginFrame, addTail, placeMono or placeStereo, endFrame; and closes it with flush.
class VoiceOutput
{
public:
    void reset() noexcept;
    // A new placement; keepHistory keeps the binaural filter's past input (a note that continues).
    void place (PanMode mode, float pan, float depth, float elevation, bool rear, BinauralHrtfProfile profile,
                double sampleRate, bool stereoSample, float width, float bias, bool keepHistory) noexcept;

    void begin (juce::AudioBuffer<float>& buffer, int startSample, int fade) noexcept
    {
        begin (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, fade);
    }

    void begin (float* const* channels, int numChannels, int startSample, int fade) noexcept
    {
        left = channels[0] + startSample;
        right = numChannels > 1 ? channels[1] + startSample : nullptr;
        fadeLength = std::max (1, fade);
    }

    void beginFrame (int index) noexcept
    {
        frameIndex = index;
        queuedThisFrame = false;
    }

    void addTail (float& outLeft, float& outRight) noexcept;
    // Starts a tail from the last written frame unless one is running, and adds it to this frame.
    void tailFromLastFrame (float& outLeft, float& outRight) noexcept;
    void placeMono (float v, float& outLeft, float& outRight) noexcept;
    void placeStereo (float l, float r, float& outLeft, float& outRight) noexcept;
    // The note ends on this frame: its tail starts from this frame's final outputs.
    void endWithTail (float outLeft, float outRight) noexcept;
    void endFrame (float outLeft, float outRight) noexcept;
    // Placement of `count` frames (at most maxFrames) from frame `first` on: the first noteFrames carry the note's
    // mono values (the note ends on the last of them when noteEnds), the rest only the tail.
    static constexpr int maxFrames = 64;
    void placeMonoFrames (const float* values, int noteFrames, bool noteEnds, int first, int count) noexcept;
    // Writes the frames waiting for the binaural filter.
    void flush() noexcept;

    // Outside rendering: fade out from the last output, or stop dead.
    void stopWithTail (int fade) noexcept;
    void stopSilently() noexcept;

    bool isTailing() const noexcept { return tailRemaining > 0; }
    PanMode getPanMode() const noexcept { return panMode; }
    const PanRenderConfig& getPlacement() const noexcept { return placement; }

private:
    void beginTail (float fromLeft, float fromRight) noexcept;
    // addTail of `count` frames in turn.
    forcedinline void addTailFrames (float* outLeft, float* outRight, int count) noexcept;
    // placeMonoFrames, its loops on wider vectors where the processor has them.
    void placeMonoFramesWide (const float* values, int noteFrames, bool noteEnds, int first, int count) noexcept;
    void writeFrame (int index, float outLeft, float outRight) noexcept;

    // Everything a placement is made from. The HRIR set stands for the profile as the sets are loaded.
    struct PlacementInputs
    {
        PanMode mode = PanMode::Stereo;
        float pan = 0.0f, depth = 0.0f, elevation = 0.0f, width = 0.0f, bias = 0.0f;
        bool rear = false, stereoSample = false;
        double sampleRate = 0.0;
        const BinauralHrirData* hrirSet = nullptr;

        bool operator== (const PlacementInputs& other) const noexcept;
    };

    PanMode panMode = PanMode::Stereo;
    float pan = 0.0f;
    PanRenderConfig placement;     // gains, tap count, paired flag and the four tap sets of the note
    PlacementInputs placedFrom;    // what `placement` was made from, while placementValid
    bool placementValid = false;
    BinauralVoiceFilter binaural;  // the history rings of the binaural filter
    // Frames waiting for the binaural filter within one render call: their outputs so far and where they go.
    std::array<float, BinauralVoiceFilter::maxPending> queuedLeft {}, queuedRight {};
    int queuedStart = 0;
    int frameIndex = 0;
    bool queuedThisFrame = false;  // the frame being rendered went to the binaural filter
    bool tailAfterFlush = false;   // the note ended on the last queued frame: its tail starts from that frame
    float* left = nullptr;
    float* right = nullptr;
    int fadeLength = 1;
    int tailRemaining = 0;
    float lastLeft = 0.0f, lastRight = 0.0f;
    float heldLeft = 0.0f, heldRight = 0.0f;
};

// A drum lane's voice: one hit at a time, a sample or the lane's synthesised sound, placed in stereo or binaurally.
class DrumVoice
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    void startSample (int lane, const LaneSnapshot& snapshot, float velocity, std::shared_ptr<LoadedSample> sample,
                      PanMode panMode, BinauralHrtfProfile hrtfProfile);
    void startSynth (int lane, const LaneSnapshot& snapshot, float velocity, PanMode panMode,
                     BinauralHrtfProfile hrtfProfile);
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    // Renders each voice into its own channels (numChannels of them, each holding numSamples), as render would
    // into a buffer of them, with the frame-serial parts of their synthesised sounds running side by side.
    static void renderVoices (DrumVoice* const* voices, float* const* const* channels, int numChannels, int count,
                              int numSamples) noexcept;
    void stopWithTailOff() noexcept;

    void setNoiseSeed (juce::int64 seed) noexcept { noise.seed = seed; }

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }
    bool isIdle() const noexcept { return ! active && ! output.isTailing(); }
    int getLane() const noexcept { return lane; }
    bool isPlayingSample() const noexcept { return playingSample; }
    float getLeftGain() const noexcept { return output.getPlacement().leftGain; }
    float getRightGain() const noexcept { return output.getPlacement().rightGain; }
    float getGain() const noexcept { return gain; }
    float getSynthFrequency() const noexcept { return synthFrequency; }
    double getPlaybackRate() const noexcept { return playbackRate; }
    PanMode getPanMode() const noexcept { return output.getPanMode(); }

private:
    void place (const LaneSnapshot& snapshot, PanMode panMode, BinauralHrtfProfile profile, bool stereoSample,
                float width, float bias) noexcept;
    void clearHitState() noexcept;
    void finishHit() noexcept;
    void renderSampleFrame (float& outLeft, float& outRight, float attack) noexcept;
    float synthEndTime() const noexcept;
    void setHitEnd (float endSeconds, float quietSeconds) noexcept;
    float nextAttackGain (int fadeLength) noexcept;
    void endHitWithTail (float outLeft, float outRight) noexcept;
    void startEnvelopes() noexcept;
    int fadeLength() const noexcept { return deClickFrames; }
    bool isPlayingSynth() const noexcept;

    // A chunk of synthesised frames of several voices: each voice's values up to its frame-serial chains, the chains
    // of all of them side by side, the rest of each voice's values, their silence detectors side by side, then each
    // voice's end and placement.
    struct SynthChunk;
    struct ChainRows;
    static void renderTogether (DrumVoice* const* voices, float* const* const* channels, int numChannels, int count,
                                int startSample, int numSamples) noexcept;
    static void renderSynthChunks (DrumVoice* const* voices, SynthChunk* chunks, int count, int offset, int length) noexcept;
    void beginSynthValues (SynthChunk& chunk, int count, ChainRows& rows) noexcept;
    void finishSynthValues (SynthChunk& chunk, int count) noexcept;
    void endSynthChunk (SynthChunk& chunk, int offset, int count) noexcept;
    void renderFrames (int offset, int count, int fadeLength) noexcept;

    // Frames rendered at a time by the synthesised sounds.
    static constexpr int chunkLength = 64;

    double sampleRate = 44100.0;
    int deClickFrames = deClickFadeSampleCount (44100.0);  // the de-click length at sampleRate
    VoiceNoise noise;
    VoiceOutput output;            // placement, binaural filter and de-click tail
    SilenceDetector silence;
    bool active = false;
    bool playingSample = false;
    int lane = 0;
    float gain = 0.0f;
    float tone = 0.5f;
    float synthFrequency = 80.0f;
    float decay = 0.35f;
    float phaseA = 0.0f, phaseB = 0.0f;
    // Time since the hit started is counted in samples, so that long hits end on time (a running float sum of 1 / rate
    // drifts). A hit ends at the sample count endFrame; from quietFrame on it also ends where it has fallen silent.
    int64_t elapsedSamples = 0;
    int64_t endFrame = 0, quietFrame = 0;
    std::array<float, 2> toneState {};
    double readPosition = 0.0;
    double playbackRate = 1.0;
    int attackRemaining = 0;
    std::array<ExpEnvelope, 4> envelopes;  // the decays of the hit's sound, from its start
    std::shared_ptr<LoadedSample> sample;
};

// The Rumble bass voice: one note at a time, the assigned sample (Repitch, Stretch or Loop) or a synthesised tone,
// with glide, legato and the duck that the low drum lanes trigger.
class BassVoice
{
public:
    // What one bass step asks of the voice.
    struct Note
    {
        float semitones = 0.0f, level = 0.88f, length = 1.8f, attack = 0.0f, tone = 0.5f, drive = 0.28f,
              start = 0.0f, end = 1.0f, velocity = 1.0f, glide = 0.0f;
        BassPlaybackMode mode = BassPlaybackMode::Repitch;
        bool retrigger = true;
    };

    struct Placement
    {
        float pan = 0.0f, depth = 0.18f, elevation = -18.0f;
        bool rear = false;
        PanMode panMode = PanMode::Stereo;
    };

    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void stopImmediately() noexcept;

    void startSample (float semitones, float level, float pan, float depth, float elevation, bool rear, float length,
                      float attack, float tone, float drive, float start, float end, float velocity, float glide,
                      BassPlaybackMode mode, bool retrigger, std::shared_ptr<LoadedSample> sample, PanMode panMode,
                      BinauralHrtfProfile hrtfProfile);
    void startSynth (float frequency, float level, float pan, float depth, float elevation, bool rear, float length,
                     float attack, float tone, float drive, float velocity, float glide, bool retrigger,
                     PanMode panMode, BinauralHrtfProfile hrtfProfile);
    void startSample (const Note& note, const Placement& where, std::shared_ptr<LoadedSample> sample,
                      BinauralHrtfProfile hrtfProfile);
    void startSynth (float frequency, const Note& note, const Placement& where, BinauralHrtfProfile hrtfProfile);

    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void triggerDuck (float amount, float attackSeconds, float releaseSeconds) noexcept;
    float getDuckReduction() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    bool isActive() const noexcept { return active; }
    bool isIdle() const noexcept { return ! active && ! output.isTailing(); }
    bool isPlayingSample() const noexcept { return playingSample; }
    float getDuckAmount() const noexcept { return duckAmount; }
    float getDuckAttack() const noexcept { return duckAttack; }
    float getDuckRelease() const noexcept { return duckRelease; }
    float getDuckTarget() const noexcept { return duckTarget; }
    float getCurrentFrequency() const noexcept { return currentFrequency; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    double getCurrentRate() const noexcept { return currentRate; }
    double getTargetRate() const noexcept { return targetRate; }
    double getReadPosition() const noexcept { return readPosition; }
    double getStartPosition() const noexcept { return startPosition; }
    double getEndPosition() const noexcept { return endPosition; }
    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }
    int getLoopCrossfade() const noexcept { return loopCrossfade; }
    int getGlideRemaining() const noexcept { return glideRemaining; }
    float getEndTime() const noexcept { return endTime; }
    float getGain() const noexcept { return gain; }
    BassPlaybackMode getPlaybackMode() const noexcept { return mode; }
    const PanRenderConfig& getPlacement() const noexcept { return output.getPlacement(); }

private:
    void finishNote() noexcept;
    void setLevels (float level, float tone, float drive, float velocity, float attack) noexcept;
    void startGlide (float glide, float previousFrequency, double previousRate) noexcept;
    void startAttack() noexcept;
    void placeNote (const Placement& where, BinauralHrtfProfile profile, bool stereoSample, float width, float bias,
                    bool keepHistory) noexcept;
    double sourceRate() const noexcept;
    void setRegionEnd (float end) noexcept;
    void setUpLoop (double limit) noexcept;
    float regionSecondsFrom (double from) const noexcept;
    void updateSampleLegato (const Note& note, const Placement& where, BinauralHrtfProfile hrtfProfile,
                             float previousFrequency, double previousRate) noexcept;
    float sampleValue (int channel, double position) const noexcept;
    float loopedValue (int channel, bool looping) const noexcept;
    void wrapIntoLoop (bool looping) noexcept;
    bool isLooping() const noexcept;
    void renderSampleFrame (float attackGain, float duck, float& outLeft, float& outRight) noexcept;
    float nextAttackGain() noexcept;
    void advanceGlide() noexcept;
    void advanceDuck() noexcept;
    void renderFrames (int offset, int count) noexcept;
    void renderSynthChunk (int offset, int count) noexcept;

    // Frames rendered at a time by the synthesised tone.
    static constexpr int chunkLength = 64;

    double sampleRate = 44100.0;
    int deClickFrames = deClickFadeSampleCount (44100.0);  // the de-click length at sampleRate
    VoiceOutput output;             // placement, binaural filter and de-click tail
    SilenceDetector silence;
    bool active = false;
    bool playingSample = false;
    float gain = 0.0f, tone = 0.5f, drive = 0.24f, velocity = 1.0f;
    float currentFrequency = 55.0f, targetFrequency = 55.0f;
    float endTime = 0.8f;           // seconds after the note start at which it ends
    float attack = 0.0f;
    double phase = 0.0;
    std::array<float, 3> filterStates {}; // the tone uses all three; a sample its left and right tone states (1, 2)
    int64_t elapsedSamples = 0;
    float elapsed = 0.0f;
    float duckLevel = 0.0f, duckTarget = 0.0f;
    float duckAmount = 0.0f, duckAttack = 0.006f, duckRelease = 0.18f;
    double readPosition = 0.0;
    double currentRate = 1.0, targetRate = 1.0;
    double startPosition = 0.0, endPosition = 0.0, loopStart = 0.0, loopEnd = 0.0;
    int loopCrossfade = 0;
    int glideRemaining = 0;
    BassPlaybackMode mode = BassPlaybackMode::Repitch;
    int attackLength = 0, attackRemaining = 0;
    ExpEnvelope pitchSweep, toneDecay;     // the tone's exp (-24 t) and its decay, followed sample by sample
    std::shared_ptr<LoadedSample> sample;
};

// Per-lane filter memory of the depth stage: the low-pass state of the left and right channel.
struct BridgeDepthLaneRuntime
{
    float lowPassState[2] {};
};

} // namespace tolvane
