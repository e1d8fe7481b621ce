#include "engine/VoiceKernels.h"
#include "engine/Voices.h"

#include <cmath>

namespace tolvane
{

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr float restFrequency = 55.0f;

    // MIDI note 36 (C2) moved by the semitones.
    float bassNoteFrequency (float semitones) noexcept
    {
        return 440.0f * std::pow (2.0f, (semitones + 36.0f - 69.0f) / 12.0f);
    }

    float clampedFrequency (float frequency) noexcept
    {
        return std::isfinite (frequency) ? juce::jlimit (20.0f, 400.0f, frequency) : restFrequency;
    }

    // The decay rate of a note that ends at endTime: end times 0.2..10 s map linearly onto fast..slow; beyond 10 s
    // the rate keeps falling but stays above zero, so a long note never grows.
    float decayRate (float endTime, float fast, float slow) noexcept
    {
        return std::max (0.05f, juce::jmap (endTime, 0.2f, 10.0f, fast, slow));
    }

    // The tone's drive over frames [from, to): raw, the sines, becomes their mix with the body filter (in shaped),
    // shaped their saturation, and raw then moves towards it by the saturation amount.
    forcedinline void saturateTone (float* raw, float* shaped, int from, int to, float bodyMix, float bias, float push,
                                    float saturation) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            const auto s = raw[i];
            const auto body = shaped[i];
            raw[i] = s + 0.58f * body;
            shaped[i] = (s + body * bodyMix + bias) * push;
        }

        voiceTanhInPlace (shaped + from, to - from);

        for (int i = from; i < to; ++i)
            raw[i] += saturation * (shaped[i] - raw[i]);
    }

    // The duck one frame on: its level rises by `rise` towards the target (which then falls back to zero), or falls
    // by `fall`.
    inline void stepDuck (float& level, float& target, float rise, float fall) noexcept
    {
        if (target > level)
        {
            level = std::min (target, level + rise);
            if (target - level <= 0.0001f)
                target = 0.0f;
        }
        else
        {
            level = std::max (0.0f, level - fall);
        }
    }
}

float shapeBassStartOffset (float s) noexcept
{
    return std::pow (juce::jlimit (0.0f, 0.99f, std::isfinite (s) ? s : 0.0f), 0.62f);
}

float shapeBassEndOffset (float e) noexcept
{
    return juce::jlimit (0.0f, 1.0f, std::isfinite (e) ? e : 1.0f);
}

//==============================================================================
void BassVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = playableSampleRate (newSampleRate);
    deClickFrames = deClickFadeSampleCount (sampleRate);
    silence.prepare (sampleRate);
    reset();
}

void BassVoice::reset() noexcept
{
    output.reset();
    active = playingSample = false;
    gain = 0.0f;
    tone = 0.5f;
    drive = 0.24f;
    velocity = 1.0f;
    currentFrequency = targetFrequency = restFrequency;
    endTime = 0.8f;
    attack = 0.0f;
    phase = 0.0;
    filterStates = {};
    elapsedSamples = 0;
    elapsed = 0.0f;
    duckLevel = duckTarget = 0.0f;
    duckAmount = 0.0f;
    duckAttack = 0.006f;
    duckRelease = 0.18f;
    readPosition = 0.0;
    currentRate = targetRate = 1.0;
    startPosition = endPosition = loopStart = loopEnd = 0.0;
    loopCrossfade = 0;
    glideRemaining = 0;
    mode = BassPlaybackMode::Repitch;
    attackLength = attackRemaining = 0;
    sample.reset();
}

void BassVoice::stopImmediately() noexcept
{
    active = playingSample = false;
    glideRemaining = 0;
    attackLength = attackRemaining = 0;
    duckLevel = duckTarget = 0.0f;
    output.stopSilently();
    sample.reset();
}

void BassVoice::finishNote() noexcept
{
    active = playingSample = false;
    duckLevel = duckTarget = 0.0f;
    sample.reset();
}

void BassVoice::setLevels (float level, float newTone, float newDrive, float newVelocity, float newAttack) noexcept
{
    gain = level * juce::jlimit (0.08f, 1.0f, newVelocity);
    tone = juce::jlimit (0.0f, 1.0f, newTone);
    drive = juce::jlimit (0.0f, 1.0f, newDrive);
    velocity = juce::jlimit (0.0f, 1.0f, newVelocity);
    attack = juce::jlimit (0.0f, 0.6f, newAttack);
}

// Starts a glide of the given length from the previous note's pitch, or jumps to the new pitch.
void BassVoice::startGlide (float glide, float previousFrequency, double previousRate) noexcept
{
    glideRemaining = std::max (0, static_cast<int> (std::lround (juce::jlimit (0.0f, 0.6f, glide) * sampleRate)));

    if (glideRemaining > 0)
    {
        currentFrequency = clampedFrequency (previousFrequency);
        currentRate = previousRate > 0.0 ? previousRate : targetRate;
    }
    else
    {
        currentFrequency = targetFrequency;
        currentRate = targetRate;
    }
}

void BassVoice::startAttack() noexcept
{
    attackLength = attackRemaining = std::max (deClickFrames,
                                               static_cast<int> (std::lround (attack * sampleRate)));
    silence.clear();
    active = true;
}

void BassVoice::placeNote (const Placement& where, BinauralHrtfProfile profile, bool stereoSample, float width,
                           float bias, bool keepHistory) noexcept
{
    output.place (where.panMode, where.pan, where.depth, where.elevation, where.rear, profile, sampleRate, stereoSample,
                  width, bias, keepHistory);
}

double BassVoice::sourceRate() const noexcept
{
    return sample != nullptr && sample->sampleRate > 0.0 ? sample->sampleRate : sampleRate;
}

// The played region: from the shaped start offset to the end offset, at least max(48, 1.5 % of the source rate)
// frames long.
void BassVoice::setRegionEnd (float end) noexcept
{
    const auto frames = sample->buffer.getNumSamples();
    const auto last = static_cast<double> (std::max (0, frames - 2));
    const auto minimumLength = std::max (48.0, 0.015 * sourceRate());
    endPosition = juce::jlimit (startPosition + 1.0, last + 1.0,
                                std::max (startPosition + minimumLength, (last + 1.0) * shapeBassEndOffset (end)));
}

// Stretch and Loop sustain the note by a crossfaded loop inside the region; a region too short for one falls back.
void BassVoice::setUpLoop (double limit) noexcept
{
    loopStart = startPosition;
    loopEnd = std::max (startPosition + 1.0, endPosition);
    loopCrossfade = 0;

    if (mode == BassPlaybackMode::Repitch)
        return;

    const auto source = sourceRate();
    const auto span = std::max (0.0, endPosition - startPosition - 1.0);
    const auto minimumLoop = std::max (96.0, 0.04 * source);
    if (span <= 1.5 * minimumLoop)
        return;

    loopCrossfade = juce::jlimit (32, std::max (32, static_cast<int> (span / 4.0)), static_cast<int> (std::lround (0.015 * source)));

    if (mode == BassPlaybackMode::Stretch)
        loopStart = std::min (startPosition + std::min (0.12 * source, 0.7 * span),
                              std::max (startPosition + 4.0, limit - loopCrossfade - 9.0));

    loopEnd = std::max (loopStart + 8.0, endPosition - loopCrossfade - 1.0);

    if (loopEnd - loopStart < std::max (32.0, 2.0 * loopCrossfade))
    {
        mode = BassPlaybackMode::Repitch;
        loopCrossfade = 0;
        loopStart = startPosition;
        loopEnd = std::max (startPosition + 1.0, endPosition);
    }
}

// How long the region from `from` to its end lasts at the target rate, in seconds.
float BassVoice::regionSecondsFrom (double from) const noexcept
{
    return static_cast<float> (std::max (0.0, endPosition - from) / std::max (0.0001, targetRate * sampleRate));
}

void BassVoice::startSample (float semitones, float level, float pan, float depth, float elevation, bool rear,
                             float length, float attackSeconds, float toneAmount, float driveAmount, float start,
                             float end, float noteVelocity, float glide, BassPlaybackMode playbackMode, bool retrigger,
                             std::shared_ptr<LoadedSample> newSample, PanMode panMode, BinauralHrtfProfile hrtfProfile)
{
    const Note note { semitones, level, length, attackSeconds, toneAmount, driveAmount, start, end, noteVelocity, glide,
                      playbackMode, retrigger };
    startSample (note, { pan, depth, elevation, rear, panMode }, std::move (newSample), hrtfProfile);
}

void BassVoice::startSynth (float frequency, float level, float pan, float depth, float elevation, bool rear,
                            float length, float attackSeconds, float toneAmount, float driveAmount, float noteVelocity,
                            float glide, bool retrigger, PanMode panMode, BinauralHrtfProfile hrtfProfile)
{
    Note note;
    note.level = level;
    note.length = length;
    note.attack = attackSeconds;
    note.tone = toneAmount;
    note.drive = driveAmount;
    note.velocity = noteVelocity;
    note.glide = glide;
    note.retrigger = retrigger;
    startSynth (frequency, note, { pan, depth, elevation, rear, panMode }, hrtfProfile);
}

void BassVoice::startSample (const Note& note, const Placement& where, std::shared_ptr<LoadedSample> newSample,
                             BinauralHrtfProfile hrtfProfile)
{
    const auto frequency = bassNoteFrequency (note.semitones);
    const auto previousFrequency = targetFrequency;
    const auto previousRate = targetRate;

    if (newSample == nullptr || newSample->buffer.getNumSamples() <= 0 || newSample->buffer.getNumChannels() <= 0)
    {
        startSynth (frequency, note, where, hrtfProfile);
        return;
    }

    if (note.retrigger && ! isIdle())
        stopImmediately();

    if (active && playingSample && sample == newSample)
    {
        updateSampleLegato (note, where, hrtfProfile, previousFrequency, previousRate);
        return;
    }

    if (active)
        stopImmediately();

    playingSample = true;
    sample = std::move (newSample);
    setLevels (note.level, note.tone, note.drive, note.velocity, note.attack);
    targetFrequency = clampedFrequency (frequency);
    phase = 0.0;
    filterStates = {};
    elapsedSamples = 0;
    elapsed = 0.0f;
    mode = note.mode;
    targetRate = std::pow (2.0, static_cast<double> (note.semitones) / 12.0) * (sourceRate() / sampleRate);
    startGlide (note.glide, previousFrequency, previousRate);

    const auto frames = sample->buffer.getNumSamples();
    const auto last = static_cast<double> (std::max (0, frames - 2));
    startPosition = juce::jlimit (0.0, last, last * shapeBassStartOffset (note.start));
    setRegionEnd (note.end);

    endTime = juce::jlimit (0.2f, 10.0f, note.length);
    readPosition = startPosition;

    if (note.length >= 9.99f)
        if (const auto whole = regionSecondsFrom (startPosition); whole > 10.0f)
            endTime = whole;

    setUpLoop (static_cast<double> (frames));

    const bool stereoSample = sample->buffer.getNumChannels() > 1 && where.panMode == PanMode::Binaural;
    placeNote (where, hrtfProfile, stereoSample, sample->stereoWidth, sample->stereoBias, false);
    startAttack();
}

// Same sample, retrigger off: the note keeps its position, attack, filters and duck; pitch, levels, region end,
// loop and end time follow the new step.
void BassVoice::updateSampleLegato (const Note& note, const Placement& where, BinauralHrtfProfile hrtfProfile,
                                    float previousFrequency, double previousRate) noexcept
{
    setLevels (note.level, note.tone, note.drive, note.velocity, note.attack);
    targetFrequency = clampedFrequency (bassNoteFrequency (note.semitones));
    targetRate = std::pow (2.0, static_cast<double> (note.semitones) / 12.0) * (sourceRate() / sampleRate);
    startGlide (note.glide, previousFrequency, previousRate);
    mode = note.mode;

    setRegionEnd (note.end);
    loopStart = startPosition;
    loopEnd = std::max (startPosition + 1.0, endPosition);
    loopCrossfade = 0;
    endTime = std::max (endTime, elapsed + juce::jlimit (0.2f, 10.0f, note.length));

    if (note.length >= 9.99f)
        if (const auto rest = regionSecondsFrom (readPosition); rest > 10.0f)
            endTime = std::max (endTime, elapsed + rest);

    setUpLoop (endPosition);
    readPosition = std::min (readPosition, std::max (startPosition, endPosition - 1.0));
    placeNote (where, hrtfProfile, false, 0.0f, 0.0f, true);
}

void BassVoice::startSynth (float frequency, const Note& note, const Placement& where, BinauralHrtfProfile hrtfProfile)
{
    const auto previousFrequency = targetFrequency;

    if (note.retrigger && ! isIdle())
        stopImmediately();

    if (active && ! playingSample)
    {
        targetFrequency = clampedFrequency (frequency);
        startGlide (note.glide, previousFrequency, targetRate);
        setLevels (note.level, note.tone, note.drive, note.velocity, note.attack);
        endTime = std::max (endTime, elapsed + juce::jlimit (0.2f, 10.0f, note.length));
        placeNote (where, hrtfProfile, false, 0.0f, 0.0f, true);
        return;
    }

    if (active)
        stopImmediately();

    playingSample = false;
    sample.reset();
    targetFrequency = clampedFrequency (frequency);
    targetRate = 1.0;
    startGlide (note.glide, previousFrequency, 1.0);
    currentRate = 1.0;
    setLevels (note.level, note.tone, note.drive, note.velocity, note.attack);
    endTime = juce::jlimit (0.2f, 10.0f, note.length);
    phase = 0.0;
    filterStates = {};
    elapsedSamples = 0;
    elapsed = 0.0f;
    readPosition = 0.0;
    startPosition = endPosition = loopStart = loopEnd = 0.0;
    loopCrossfade = 0;
    mode = BassPlaybackMode::Repitch;
    placeNote (where, hrtfProfile, false, 0.0f, 0.0f, false);
    startAttack();
}

void BassVoice::triggerDuck (float amount, float attackSeconds, float releaseSeconds) noexcept
{
    duckAmount = juce::jlimit (0.0f, 1.0f, std::isfinite (amount) ? amount : 0.0f);
    duckAttack = juce::jlimit (0.001f, 0.05f, std::isfinite (attackSeconds) ? attackSeconds : 0.006f);
    duckRelease = juce::jlimit (0.05f, 0.45f, std::isfinite (releaseSeconds) ? releaseSeconds : 0.18f);
    duckTarget = 1.0f;
}

float BassVoice::getDuckReduction() const noexcept
{
    return active ? juce::jlimit (0.0f, 1.0f, duckLevel * duckAmount) : 0.0f;
}

//============================================================================== rendering
// The sample's value on one channel at a fractional frame, linearly interpolated.
float BassVoice::sampleValue (int channel, double position) const noexcept
{
    const auto& source = sample->buffer;
    const auto frames = source.getNumSamples();
    const auto p = juce::jlimit (0.0, static_cast<double> (std::max (1, frames - 1)), position);
    const auto i0 = juce::jlimit (0, frames - 1, static_cast<int> (p));
    const auto i1 = juce::jlimit (0, frames - 1, i0 + 1);
    const auto* data = source.getReadPointer (juce::jlimit (0, source.getNumChannels() - 1, channel));
    return data[i0] + static_cast<float> (p - i0) * (data[i1] - data[i0]);
}

// The value on a channel at the read position; inside the loop's crossfade it blends towards the loop start.
float BassVoice::loopedValue (int channel, bool looping) const noexcept
{
    const auto fadeStart = loopEnd - loopCrossfade;

    if (looping && loopCrossfade > 0 && readPosition >= fadeStart)
    {
        const auto weight = juce::jlimit (0.0f, 1.0f, static_cast<float> ((readPosition - fadeStart) / std::max (1, loopCrossfade)));
        const auto from = sampleValue (channel, readPosition);
        const auto to = sampleValue (channel, loopStart + (readPosition - fadeStart));
        return from + weight * (to - from);
    }

    return sampleValue (channel, readPosition);
}

void BassVoice::wrapIntoLoop (bool looping) noexcept
{
    if (looping && readPosition >= loopEnd)
        readPosition = loopStart + std::fmod (readPosition - loopStart, std::max (1.0, loopEnd - loopStart));
}

bool BassVoice::isLooping() const noexcept
{
    return mode != BassPlaybackMode::Repitch && loopEnd > loopStart + 1.0
        && endTime > elapsed + static_cast<float> (1.0 / sampleRate);
}

// One frame of a sample note: returns false when the region has ended (the caller then ends the note).
void BassVoice::renderSampleFrame (float a, float duck, float& outLeft, float& outRight) noexcept
{
    const bool looping = isLooping();
    const auto c = 0.016f + 0.204f * tone;
    const auto k = 1.4f + 0.9f * velocity + 8.2f * drive;
    const auto m = juce::jlimit (0.18f, 1.0f, 0.2f + 0.8f * drive);
    const auto makeup = 1.0f + 0.42f * drive;
    const auto level = makeup * gain * std::exp (-elapsed * decayRate (endTime, 5.0f, 0.75f)) * a * duck;

    auto shape = [&] (float x, float& state, float bias)
    {
        state += (x - state) * c;
        const auto t = state + tone * (x - state);
        const auto d = std::tanh ((bias * drive + t) * k);
        return (t + m * (d - t)) * level;
    };

    const auto first = loopedValue (0, looping);
    const auto second = loopedValue (1, looping);

    if (sample->buffer.getNumChannels() > 1)
    {
        const auto yl = shape (first, filterStates[1], 0.035f);
        const auto yr = shape (second, filterStates[2], 0.035f);
        output.placeStereo (yl, yr, outLeft, outRight);
    }
    else
    {
        output.placeMono (shape (0.5f * (first + second), filterStates[1], 0.04f), outLeft, outRight);
    }

    readPosition += currentRate;
    wrapIntoLoop (looping);
}

float BassVoice::nextAttackGain() noexcept
{
    if (attackRemaining <= 0)
        return 1.0f;

    const auto a = juce::jlimit (0.0f, 1.0f, static_cast<float> (attackLength - attackRemaining + 1)
                                                 / static_cast<float> (std::max (1, attackLength)));
    --attackRemaining;
    return a;
}

void BassVoice::advanceGlide() noexcept
{
    if (glideRemaining > 0)
    {
        const auto g = 1.0 / std::max (1, glideRemaining);
        currentFrequency = clampedFrequency (currentFrequency + (targetFrequency - currentFrequency) * static_cast<float> (g));
        currentRate += (targetRate - currentRate) * g;
        --glideRemaining;
    }
    else
    {
        currentFrequency = targetFrequency;
        currentRate = targetRate;
    }
}

void BassVoice::advanceDuck() noexcept
{
    const auto r = static_cast<float> (1.0 / sampleRate);
    stepDuck (duckLevel, duckTarget, r / std::max (0.001f, duckAttack), r / std::max (0.05f, duckRelease));
}

void BassVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (isIdle() || numSamples <= 0 || buffer.getNumChannels() <= 0 || startSample < 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    output.begin (buffer, startSample, deClickFrames);

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (chunkLength, numSamples - done);

        if (active && ! (playingSample && sample != nullptr))
            renderSynthChunk (done, count);
        else
            renderFrames (done, count);

        done += count;
    }

    output.flush();
}

// A chunk of the synthesised tone. The envelopes come first; the glide, duck, attack and phase run one frame after
// another; the sines and the saturation of the chunk are taken together, then the filters run and the note's end is
// found. Frames computed past the end are dropped: a new note starts its phase, filters, glide, attack and duck
// afresh.
TOLVANE_VOICE_WIDE_VECTORS void BassVoice::renderSynthChunk (int offset, int count) noexcept
{
    jassert (count <= chunkLength);
    const auto q = decayRate (endTime, 6.0f, 0.95f);
    if (toneDecay.index != elapsedSamples || toneDecay.rate != static_cast<double> (q))
        toneDecay.startAt (q, sampleRate, elapsedSamples);
    if (pitchSweep.index != elapsedSamples || pitchSweep.rate != 24.0)
        pitchSweep.startAt (24.0, sampleRate, elapsedSamples);

    float phases[chunkLength], levels[chunkLength], shaped[chunkLength], raw[chunkLength];

    // Frame i is the note's (elapsedSamples + 1 + i)-th: it ends by time where its elapsed time reaches the end.
    const auto noteEnd = std::max (0.03f, endTime);
    const auto endCount = firstFrameAfter (std::nextafter (noteEnd, -1.0f), sampleRate);
    const auto quietCount = firstFrameAfter (std::min (endTime, 0.45f), sampleRate);
    auto framesUntil = [this, count] (int64_t frame) { return static_cast<int> (std::clamp<int64_t> (frame - elapsedSamples - 1, 0, count)); };
    const auto timed = framesUntil (endCount);
    const auto quietFrom = framesUntil (quietCount);
    const bool endsByTime = timed < count;
    int frames = endsByTime ? timed + 1 : count;

    fillEnvelope (pitchSweep, phases, frames);
    fillEnvelope (toneDecay, levels, frames);

    // The duck's steps, worked out once for the chunk.
    const auto r = static_cast<float> (1.0 / sampleRate);
    const auto duckRise = r / std::max (0.001f, duckAttack), duckFall = r / std::max (0.05f, duckRelease);
    auto level = duckLevel, target = duckTarget;

    // The note starts a little sharp and settles exactly on its frequency.
    auto advancePhase = [this] (double step)
    {
        phase += step;
        if (phase >= 4.0 * twoPi)
            phase -= 4.0 * twoPi; // the sub-octave and fifth repeat every two fundamental cycles
        return static_cast<float> (phase);
    };

    int moving = 0; // frames with the attack, the glide or the duck still moving
    for (; moving < frames; ++moving)
    {
        if (attackRemaining <= 0 && glideRemaining <= 0 && level == 0.0f && target == 0.0f)
            break;

        const auto a = nextAttackGain();
        advanceGlide();
        const auto duck = 1.0f - juce::jlimit (0.0f, 1.0f, level * duckAmount);

        const auto f = static_cast<double> (currentFrequency) * (1.0 + 0.16 * static_cast<double> (phases[moving]));
        phases[moving] = advancePhase (twoPi * f / sampleRate);
        levels[moving] = gain * levels[moving] * a * duck;
        stepDuck (level, target, duckRise, duckFall);
    }

    // Past the attack and the glide, with the duck at rest, the ramp and the duck are 1 and the pitch stays on its
    // target: the steps are worked out over the whole rest first.
    if (moving < frames)
    {
        currentFrequency = targetFrequency;
        currentRate = targetRate;

        const auto frequency = static_cast<double> (targetFrequency);
        double steps[chunkLength];
        for (int k = moving; k < frames; ++k)
            steps[k] = twoPi * (frequency * (1.0 + 0.16 * static_cast<double> (phases[k]))) / sampleRate;
        for (int k = moving; k < frames; ++k)
            phases[k] = advancePhase (steps[k]);
        for (int k = moving; k < frames; ++k)
            levels[k] = gain * levels[k];
    }

    duckLevel = level;
    duckTarget = target;

    elapsedSamples += frames;
    elapsed = static_cast<float> (static_cast<double> (elapsedSamples) / sampleRate);

    const auto fifth = 0.03f + 0.12f * drive;
    for (int i = 0; i < frames; ++i)
    {
        const auto p = phases[i];
        raw[i] = voiceSin (p) + 0.2f * voiceSin (0.5f * p) + fifth * voiceSin (1.5f * p);
    }

    const auto toneCoeff = 0.02f + 0.12f * tone;
    const auto bodyMix = 0.78f + 0.64f * drive, bias = 0.05f * drive, push = 1.7f + 1.2f * tone + 6.0f * drive;
    const auto saturation = juce::jlimit (0.22f, 1.0f, 0.22f + 0.78f * drive);
    const auto cCoeff = 0.015f + 0.095f * tone, makeup = 1.0f + 0.24f * drive;
    auto b = filterStates[0], c = filterStates[1], d = filterStates[2];

    auto toneFilter = [&] (int i)
    {
        b += (raw[i] - b) * toneCoeff;
        shaped[i] = b;
    };

    auto outputFilters = [&] (int i)
    {
        c += (raw[i] - c) * cCoeff;
        d += (c - d) * 0.06f;
        raw[i] = c;
        shaped[i] = d;
    };

    // Both filters are chains from one frame to the next: the tone filter of the second half of the chunk runs beside
    // the output filters of the first.
    const auto half = frames / 2;
    for (int i = 0; i < half; ++i)
        toneFilter (i);
    saturateTone (raw, shaped, 0, half, bodyMix, bias, push, saturation);
    for (int i = 0; i < half; ++i)
    {
        toneFilter (half + i);
        outputFilters (i);
    }
    if (frames > 2 * half)
        toneFilter (frames - 1);
    saturateTone (raw, shaped, half, frames, bodyMix, bias, push, saturation);
    for (int i = half; i < frames; ++i)
        outputFilters (i);

    filterStates = { b, c, d };

    for (int i = 0; i < frames; ++i)
        raw[i] = (0.75f * raw[i] + 0.55f * shaped[i]) * makeup * levels[i];

    // The last frame of a note that ends by time is not looked at for silence.
    const auto looked = endsByTime ? frames - 1 : frames;
    const auto silent = silence.firstFallenBelow (raw, looked, quietFrom, 0.00003f);
    const bool noteEnds = endsByTime || silent < looked;
    if (silent < looked)
        frames = silent + 1;

    if (noteEnds)
        finishNote();

    output.placeMonoFrames (raw, frames, noteEnds, offset, count);
}

// Frames one at a time: a sample note, or the tail of a finished note (the tone renders in chunks).
void BassVoice::renderFrames (int offset, int count) noexcept
{
    for (int n = offset; n < offset + count; ++n)
    {
        float outLeft = 0.0f, outRight = 0.0f;
        output.beginFrame (n);

        const bool sampleNote = active && playingSample && sample != nullptr;
        if (sampleNote)
            wrapIntoLoop (isLooping());

        // A region that ends here fades out from the previous frame's final outputs.
        const bool regionEnded = sampleNote && readPosition >= endPosition;
        if (regionEnded)
            output.flush();

        output.addTail (outLeft, outRight);

        if (regionEnded)
        {
            finishNote();
            output.tailFromLastFrame (outLeft, outRight);
        }
        else if (sampleNote)
        {
            const auto a = nextAttackGain();
            advanceGlide();
            const auto duck = 1.0f - juce::jlimit (0.0f, 1.0f, duckLevel * duckAmount);
            renderSampleFrame (a, duck, outLeft, outRight);

            ++elapsedSamples;
            elapsed = static_cast<float> (static_cast<double> (elapsedSamples) / sampleRate);
            advanceDuck();

            if (elapsed >= std::max (0.03f, endTime))
            {
                finishNote();
                output.endWithTail (outLeft, outRight);
            }
        }

        output.endFrame (outLeft, outRight);
    }
}

} // namespace tolvane
