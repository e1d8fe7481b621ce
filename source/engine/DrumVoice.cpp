#include "engine/VoiceKernels.h"
#include "engine/Voices.h"

#include <cmath>

namespace tolvane
{

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    float wrapPhase (float phase) noexcept
    {
        return phase >= twoPi ? phase - twoPi * std::floor (phase / twoPi) : phase;
    }

    // The sign of std::sin (phase), +1 at zero: on a wrapped phase the sine is negative exactly from the float
    // nearest pi (which lies just above pi) on.
    float signOfSine (float phase) noexcept
    {
        if (phase >= 0.0f && phase < twoPi)
            return phase < juce::MathConstants<float>::pi ? 1.0f : -1.0f;

        return std::sin (phase) >= 0.0f ? 1.0f : -1.0f;
    }

    // VoiceNoise::fillBipolar with eight interleaved streams of seeds, each kept modulo 2^64: a number is made from
    // bits 16..47 of its seed, the same modulo 2^48, so these are the same numbers.
    forcedinline void fillNoise (VoiceNoise& noise, float* out, int count) noexcept
    {
        constexpr int maxFill = VoiceNoise::maxFill;
        jassert (count <= maxFill);
        count = std::clamp (count, 0, maxFill);

        constexpr uint64_t m = VoiceNoise::multiplier, increment = VoiceNoise::increment;
        constexpr uint64_t m2 = m * m, m4 = m2 * m2, m8 = m4 * m4;
        constexpr uint64_t i8 = increment * (1 + m) * (1 + m2) * (1 + m4);  // eight steps: s -> m8 s + i8

        uint64_t s[8];
        s[0] = static_cast<uint64_t> (noise.seed) * m + increment;
        for (size_t k = 1; k < 8; ++k)
            s[k] = s[k - 1] * m + increment;

        uint32_t bits[maxFill];
        int i = 0;
        for (; i + 8 <= count; i += 8)
            for (int k = 0; k < 8; ++k)
            {
                bits[i + k] = static_cast<uint32_t> (s[k] >> 16);
                s[k] = s[k] * m8 + i8;
            }
        for (int k = 0; i + k < count; ++k)
            bits[i + k] = static_cast<uint32_t> (s[k] >> 16);

        for (int j = 0; j < count; ++j)
            out[j] = 2.0f * VoiceNoise::toFloat (bits[j]) - 1.0f;

        noise.seed = VoiceNoise::advance (noise.seed, count);
    }

    // signOfSine of `count` phases: by comparison over the array, then the rare phase outside [0, 2 pi) alone.
    void signsOfSine (const float* phases, float* signs, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            signs[i] = phases[i] < juce::MathConstants<float>::pi ? 1.0f : -1.0f;

        for (int i = 0; i < count; ++i)
            if (! (phases[i] >= 0.0f && phases[i] < twoPi))
                signs[i] = signOfSine (phases[i]);
    }
}

int deClickFadeSampleCount (double sampleRate) noexcept
{
    const auto rate = std::isfinite (sampleRate) ? sampleRate : 44100.0;
    return juce::jlimit (32, 128, static_cast<int> (std::lround (0.0015 * rate)));
}

float laneFrequencyFor (int lane) noexcept
{
    static constexpr float frequencies[] { 49.0f, 63.0f, 184.0f, 220.0f, 460.0f, 510.0f, 132.0f, 376.0f };
    return isValidLane (lane) ? frequencies[lane] : 220.0f;
}

//==============================================================================
void SilenceDetector::prepare (double sampleRate) noexcept
{
    release = static_cast<float> (std::exp (-1.0 / (0.02 * sampleRate)));
    peak = 0.0f;
}

bool SilenceDetector::hasFallenBelow (float v, float threshold) noexcept
{
    peak = std::max (std::abs (v), peak * release);
    return peak < threshold;
}

int SilenceDetector::firstFallenBelow (const float* values, int count, int from, float threshold) noexcept
{
    auto p = peak;
    const auto r = release;
    int i = 0;

    // Where nothing is checked, four frames a step: a frame is p -> max (|v|, g (p)) with g (x) = x * r rounded, and
    // g is monotonic, so four frames give max (|v3|, g |v2|, g g |v1|, g g g |v0|, g g g g p) exactly, with only
    // the last term on the chain from one step to the next.
    const auto unchecked = std::min (from, count);
    for (; i + 4 <= unchecked; i += 4)
    {
        const auto recent = std::max (std::max (std::abs (values[i + 3]), std::abs (values[i + 2]) * r),
                                      std::max (std::abs (values[i + 1]) * r * r, std::abs (values[i]) * r * r * r));
        p = std::max (recent, p * r * r * r * r);
    }

    for (; i < unchecked; ++i)
        p = std::max (std::abs (values[i]), p * r);

    for (; i < count; ++i)
    {
        p = std::max (std::abs (values[i]), p * r);
        if (p < threshold)
            break;
    }

    peak = p;
    return i;
}

//==============================================================================
void DrumVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = playableSampleRate (newSampleRate);
    silence.prepare (sampleRate);
    reset();
}

void DrumVoice::reset() noexcept
{
    output.reset();
    active = false;
    playingSample = false;
    phaseA = phaseB = 0.0f;
    elapsed = 0.0f;
    elapsedSamples = 0;
    silence.clear();
    toneState = {};
    readPosition = 0.0;
    playbackRate = 1.0;
    attackRemaining = 0;
    sample.reset();
}

// Resets what every new hit starts from; the placement is rebuilt by place().
void DrumVoice::clearHitState() noexcept
{
    elapsed = 0.0f;
    elapsedSamples = 0;
    silence.clear();
    phaseA = phaseB = 0.0f;
    toneState = {};
    readPosition = 0.0;
    startEnvelopes();
}

// The decays of the hit, exp (-t x k / max (0.04, d)) for the synthesised sounds and exp (-t x k) for a sample,
// followed one sample at a time instead of computed afresh.
void DrumVoice::startEnvelopes() noexcept
{
    const auto D = static_cast<double> (std::max (0.04f, decay));
    auto start = [this] (size_t i, double rate, double centre = 0.0) { envelopes[i].start (rate, sampleRate, centre); };
    auto fixed = [] (double k, double d) { return k / std::max (0.04, d); };

    if (playingSample)
    {
        start (0, juce::jmap (decay, 0.08f, 1.4f, 8.0f, 1.4f));
        return;
    }

    switch (lane)
    {
        case 0:  start (0, fixed (28.0, 0.22)); start (1, 7.5 / D); start (2, fixed (50.0, 0.08)); break;
        case 1:  start (0, fixed (22.0, 0.2)); start (1, 9.2 / D); start (2, fixed (60.0, 0.07)); break;
        case 2:  start (0, 8.0 / D); start (1, 16.0 / D); break;
        case 3:  start (0, 7.0 / D); start (1, 260.0); start (2, 220.0, 0.012); start (3, 240.0, 0.024); break;
        case 4:  start (0, 34.0 / D); break;
        case 5:  start (0, 18.0 / D); break;
        case 6:  start (0, fixed (16.0, 0.18)); start (1, 10.0 / D); start (2, fixed (40.0, 0.05)); break;
        default: start (0, 8.0 / D); break;
    }
}

void DrumVoice::place (const LaneSnapshot& snapshot, PanMode panMode, BinauralHrtfProfile profile, bool stereoSample,
                       float width, float bias) noexcept
{
    output.place (panMode, snapshot.pan, snapshot.depth, snapshot.elevation, snapshot.rear, profile, sampleRate,
                  stereoSample, width, bias, false);
}

void DrumVoice::startSample (int newLane, const LaneSnapshot& snapshot, float velocity,
                             std::shared_ptr<LoadedSample> newSample, PanMode newPanMode,
                             BinauralHrtfProfile hrtfProfile)
{
    if (active)
        stopWithTailOff();

    if (newSample == nullptr || newSample->buffer.getNumSamples() <= 0 || newSample->buffer.getNumChannels() <= 0)
    {
        startSynth (newLane, snapshot, velocity, newPanMode, hrtfProfile);
        return;
    }

    lane = newLane;
    playingSample = true;
    sample = std::move (newSample);
    tone = snapshot.tone;
    decay = snapshot.decay;
    gain = snapshot.level * juce::jlimit (0.05f, 1.0f, velocity);

    clearHitState();

    const auto sourceRate = sample->sampleRate > 0.0 ? sample->sampleRate : sampleRate;
    playbackRate = std::pow (2.0, static_cast<double> (snapshot.tune) / 12.0) * (sourceRate / sampleRate);

    const bool stereoSample = sample->buffer.getNumChannels() > 1 && newPanMode == PanMode::Binaural;
    place (snapshot, newPanMode, hrtfProfile, stereoSample, sample->stereoWidth, sample->stereoBias);

    attackRemaining = deClickFadeSampleCount (sampleRate);
    active = true;
}

void DrumVoice::startSynth (int newLane, const LaneSnapshot& snapshot, float velocity, PanMode newPanMode,
                            BinauralHrtfProfile hrtfProfile)
{
    if (active)
        stopWithTailOff();

    lane = newLane;
    playingSample = false;
    sample.reset();
    tone = snapshot.tone;
    decay = snapshot.decay;
    synthFrequency = laneFrequencyFor (newLane) * std::pow (2.0f, snapshot.tune / 12.0f);
    gain = snapshot.level * juce::jlimit (0.05f, 1.0f, velocity);

    clearHitState();

    place (snapshot, newPanMode, hrtfProfile, false, 0.0f, 0.0f);
    setHitEnd (synthEndTime(), 0.14f);

    attackRemaining = deClickFadeSampleCount (sampleRate);
    active = true;
}

void DrumVoice::stopWithTailOff() noexcept
{
    output.stopWithTail (deClickFadeSampleCount (sampleRate));
    finishHit();
}

void DrumVoice::finishHit() noexcept
{
    active = false;
    playingSample = false;
    attackRemaining = 0;
    sample.reset();
}

// Counted in samples so that long hits end on time; a running float sum of 1 / rate drifts.
void DrumVoice::advanceElapsed() noexcept
{
    ++elapsedSamples;
    elapsed = static_cast<float> (static_cast<double> (elapsedSamples) / sampleRate);
}

float DrumVoice::nextAttackGain (int fadeLength) noexcept
{
    if (attackRemaining <= 0)
        return 1.0f;

    const auto a = juce::jlimit (0.0f, 1.0f, static_cast<float> (fadeLength - attackRemaining + 1) / static_cast<float> (fadeLength));
    --attackRemaining;
    return a;
}

void DrumVoice::endHitWithTail (float outLeft, float outRight) noexcept
{
    finishHit();
    output.endWithTail (outLeft, outRight);
}

void DrumVoice::renderSampleFrame (float& outLeft, float& outRight, float attack) noexcept
{
    const auto& source = sample->buffer;
    const auto frames = source.getNumSamples();

    if (readPosition >= static_cast<double> (std::max (1, frames - 1)))
    {
        finishHit();
        output.tailFromLastFrame (outLeft, outRight);
        return;
    }

    const auto i0 = juce::jlimit (0, frames - 1, static_cast<int> (readPosition));
    const auto i1 = juce::jlimit (0, frames - 1, i0 + 1);
    const auto f = static_cast<float> (readPosition - static_cast<double> (i0));
    const auto secondChannel = source.getNumChannels() > 1 ? 1 : 0;
    const auto* first = source.getReadPointer (0);
    const auto* second = source.getReadPointer (secondChannel);
    const auto a = first[i0] + f * (first[i1] - first[i0]);
    const auto b = second[i0] + f * (second[i1] - second[i0]);

    const auto c = 0.025f + 0.275f * tone;
    const auto envelope = envelopes[0].next();
    float v = 0.0f;

    if (source.getNumChannels() > 1)
    {
        toneState[0] += (a - toneState[0]) * c;
        toneState[1] += (b - toneState[1]) * c;
        const auto filteredA = toneState[0] + tone * (a - toneState[0]);
        const auto filteredB = toneState[1] + tone * (b - toneState[1]);
        const auto l = filteredA * gain * envelope * attack;
        const auto r = filteredB * gain * envelope * attack;
        v = 0.5f * (l + r);
        output.placeStereo (l, r, outLeft, outRight);
    }
    else
    {
        const auto x = 0.5f * (a + b);
        toneState[0] += (x - toneState[0]) * c;
        const auto filtered = toneState[0] + tone * (x - toneState[0]);
        v = filtered * gain * envelope * attack;
        output.placeMono (v, outLeft, outRight);
    }

    readPosition += playbackRate;
    advanceElapsed();

    if (elapsed > std::max (0.06f, 2.3f * decay) || (silence.hasFallenBelow (v, 0.00003f) && elapsed > 0.18f))
        endHitWithTail (outLeft, outRight);
}

// The raw values of the next `count` frames of the lane's synthesised sound, before gain and attack. The noise and
// the envelopes of a chunk come first, then the frame-serial part (phases with their wraps, the noise high-pass)
// runs alone in a tight loop, and the rest is taken over whole arrays.
TOLVANE_VOICE_WIDE_VECTORS void DrumVoice::synthValues (float* y, int count) noexcept
{
    jassert (count <= chunkLength);
    const auto r = static_cast<float> (1.0 / sampleRate);
    const auto f0 = synthFrequency;
    const auto T = tone;
    auto& e = envelopes;
    float n[chunkLength], a[chunkLength], b[chunkLength], argA[chunkLength], argB[chunkLength];
    // The running state in locals, which the arrays cannot alias.
    auto oscA = phaseA, oscB = phaseB, highPassState = toneState[0];
    const auto stepOf = [r] (float frequency) { return twoPi * frequency * r; };

    switch (lane)
    {
        case 0:
        case 6:
        {
            // A sine swept down from above its pitch, with a click of noise.
            const auto sweep = lane == 0 ? 7.8f : 2.8f;
            const auto click = lane == 0 ? 0.18f : 0.07f;
            fillNoise (noise, n, count);
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                a[i] = stepOf (f0 * (1.0f + sweep * a[i]));
            for (int i = 0; i < count; ++i)
                argA[i] = oscA = wrapPhase (oscA + a[i]);
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = voiceSin (argA[i]) * a[i] + n[i] * b[i] * click;
            break;
        }
        case 1:
        {
            fillNoise (noise, n, count);
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
            {
                const auto f = f0 * (1.0f + 5.2f * a[i]);
                a[i] = stepOf (f);
                b[i] = stepOf (1.33f * f);
            }
            for (int i = 0; i < count; ++i)
            {
                argA[i] = oscA = wrapPhase (oscA + a[i]);
                argB[i] = oscB = wrapPhase (oscB + b[i]);
            }
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            for (int i = 0; i < count; ++i)
                argB[i] = voiceSin (argB[i]);
            for (int i = 0; i < count; ++i)
                y[i] = voiceSin (argA[i] + 0.35f * argB[i]) * a[i] + n[i] * b[i] * 0.08f;
            break;
        }
        case 2:
        {
            const auto c = 0.08f + 0.2f * T;
            const auto step = stepOf (f0);
            fillNoise (noise, n, count);
            for (int i = 0; i < count; ++i)
            {
                argA[i] = oscA = wrapPhase (oscA + step);
                highPassState += (n[i] - highPassState) * c;
                n[i] -= highPassState;
            }
            fillEnvelope (e[0], a, count);
            fillEnvelope (e[1], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = 0.34f * voiceSin (argA[i]) * a[i] + 0.92f * n[i] * b[i];
            break;
        }
        case 3:
        {
            // Three bursts of high-passed noise 12 ms apart.
            const auto c = 0.05f + 0.17f * T;
            fillNoise (noise, n, count);
            for (int i = 0; i < count; ++i)
            {
                highPassState += (n[i] - highPassState) * c;
                n[i] -= highPassState;
            }
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            fillEnvelope (e[3], argA, count);
            for (int i = 0; i < count; ++i)
                a[i] = a[i] + 0.88f * b[i] + 0.74f * argA[i];
            fillEnvelope (e[0], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = n[i] * a[i] * b[i];
            break;
        }
        case 4:
        case 5:
        {
            const auto c = 0.02f + 0.09f * T;
            const auto step = stepOf (lane == 4 ? f0 : 0.92f * f0);
            fillNoise (noise, n, count);
            for (int i = 0; i < count; ++i)
            {
                highPassState += (n[i] - highPassState) * c;
                n[i] -= highPassState;
                argA[i] = oscA;
                oscA = wrapPhase (oscA + step);
            }
            signsOfSine (argA, b, count);
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                y[i] = (0.8f * n[i] + 0.22f * b[i]) * a[i];
            break;
        }
        case 7:
        default:
        {
            const auto stepA = stepOf (f0);
            const auto stepB = stepOf (f0 * (1.35f + 0.7f * T));
            const auto index = 0.9f + 1.5f * T;
            noise.skip (count);
            for (int i = 0; i < count; ++i)
            {
                argA[i] = oscA = wrapPhase (oscA + stepA);
                argB[i] = oscB = wrapPhase (oscB + stepB);
            }
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                argB[i] = voiceSin (argB[i]);
            for (int i = 0; i < count; ++i)
                y[i] = 0.8f * voiceSin (argA[i] + argB[i] * index) * a[i];
            break;
        }
    }

    phaseA = oscA;
    phaseB = oscB;
    toneState[0] = highPassState;
}

void DrumVoice::setHitEnd (float endSeconds, float quietSeconds) noexcept
{
    endFrame = firstFrameAfter (endSeconds, sampleRate);
    quietFrame = firstFrameAfter (quietSeconds, sampleRate);
}

float DrumVoice::synthEndTime() const noexcept
{
    switch (lane)
    {
        case 0: return std::max (0.22f, 1.1f * decay);
        case 1: return std::max (0.18f, decay);
        case 2: return std::max (0.16f, 0.95f * decay);
        case 3: return std::max (0.18f, 0.8f * decay);
        case 4: return std::max (0.08f, 0.6f * decay);
        case 5: return std::max (0.16f, 1.25f * decay);
        case 6: return std::max (0.16f, 1.05f * decay);
        default: return std::max (0.18f, 1.1f * decay);
    }
}

void DrumVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (isIdle() || numSamples <= 0 || buffer.getNumChannels() <= 0 || startSample < 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    const auto fadeLength = std::max (1, deClickFadeSampleCount (sampleRate));
    output.begin (buffer, startSample, fadeLength);

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (chunkLength, numSamples - done);

        if (active && ! (playingSample && sample != nullptr))
            renderSynthChunk (done, count, fadeLength);
        else
            renderFrames (done, count, fadeLength);

        done += count;
    }

    output.flush();
}

// A chunk of a synthesised hit: its values, then where it ends (its end time, or silence), then its placement.
void DrumVoice::renderSynthChunk (int offset, int count, int fadeLength) noexcept
{
    float values[chunkLength];
    const auto seed = noise.seed;
    synthValues (values, count);

    for (int i = 0; i < count; ++i)
        values[i] *= gain;

    // Frame i of the chunk is the hit's (elapsedSamples + 1 + i)-th: the frames before `timed` are inside the end
    // time, and from `quiet` on silence ends the hit.
    auto framesUntil = [this, count] (int64_t frame) { return static_cast<int> (std::clamp<int64_t> (frame - elapsedSamples - 1, 0, count)); };
    const auto timed = framesUntil (endFrame);
    const auto silent = silence.firstFallenBelow (values, timed, framesUntil (quietFrame), 0.00005f);
    const auto noteEnds = silent < count;
    const auto noteFrames = noteEnds ? silent + 1 : count;

    const auto attackFrames = std::min (noteFrames, attackRemaining);
    for (int i = 0; i < attackFrames; ++i)
        values[i] *= nextAttackGain (fadeLength);

    elapsedSamples += noteFrames;
    elapsed = static_cast<float> (static_cast<double> (elapsedSamples) / sampleRate);

    if (noteEnds)
    {
        // The noise continues from the hit's last frame, as if the frames after it had never been computed.
        noise.seed = VoiceNoise::advance (seed, noteFrames);
        finishHit();
    }

    output.placeMonoFrames (values, noteFrames, noteEnds, offset, count);
}

// Frames one at a time: a sample hit, or the tail of a finished one.
void DrumVoice::renderFrames (int offset, int count, int fadeLength) noexcept
{
    for (int n = offset; n < offset + count; ++n)
    {
        float outLeft = 0.0f, outRight = 0.0f;
        output.beginFrame (n);

        const bool sampleEnding = active && playingSample && sample != nullptr
                               && readPosition >= static_cast<double> (std::max (1, sample->buffer.getNumSamples() - 1));

        // A sample hit that ends here fades out from the previous frame's final outputs.
        if (sampleEnding)
            output.flush();

        output.addTail (outLeft, outRight);

        if (active && playingSample && sample != nullptr)
            renderSampleFrame (outLeft, outRight, sampleEnding ? 1.0f : nextAttackGain (fadeLength));

        output.endFrame (outLeft, outRight);
    }
}

} // namespace tolvane
