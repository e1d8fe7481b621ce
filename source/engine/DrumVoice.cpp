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

    float signOfSine (float phase) noexcept
    {
        return std::sin (phase) >= 0.0f ? 1.0f : -1.0f;
    }
}

int deClickFadeSampleCount (double sampleRate) noexcept
{
    const auto rate = std::isfinite (sampleRate) ? sampleRate : 44100.0;
    return juce::jlimit (32, 128, static_cast<int> (std::lround (0.0015 * rate)));
}

float exponentialEnv (float t, float d, float k) noexcept
{
    return std::exp (-std::max (0.0f, t) * k / std::max (0.04f, d));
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

//==============================================================================
void DrumVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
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
    const auto k = juce::jmap (decay, 0.08f, 1.4f, 8.0f, 1.4f);
    const auto envelope = std::exp (-elapsed * k);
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

float DrumVoice::nextSynthValue (float t) noexcept
{
    const auto n = 2.0f * noise.nextFloat() - 1.0f;
    const auto r = static_cast<float> (1.0 / sampleRate);
    const auto f0 = synthFrequency;
    const auto D = decay;
    const auto T = tone;
    auto E = [t] (float d, float k) { return exponentialEnv (t, d, k); };
    auto advance = [r] (float& phase, float frequency) { phase = wrapPhase (phase + twoPi * frequency * r); };
    auto highPass = [this, n] (float c) { toneState[0] += (n - toneState[0]) * c; return n - toneState[0]; };

    switch (lane)
    {
        case 0:
        {
            advance (phaseA, f0 * (1.0f + 7.8f * E (0.22f, 28.0f)));
            return std::sin (phaseA) * E (D, 7.5f) + n * E (0.08f, 50.0f) * 0.18f;
        }
        case 1:
        {
            const auto f = f0 * (1.0f + 5.2f * E (0.2f, 22.0f));
            advance (phaseA, f);
            advance (phaseB, 1.33f * f);
            return std::sin (phaseA + 0.35f * std::sin (phaseB)) * E (D, 9.2f) + n * E (0.07f, 60.0f) * 0.08f;
        }
        case 2:
        {
            advance (phaseA, f0);
            const auto hp = highPass (0.08f + 0.2f * T);
            return 0.34f * std::sin (phaseA) * E (D, 8.0f) + 0.92f * hp * E (D, 16.0f);
        }
        case 3:
        {
            const auto hp = highPass (0.05f + 0.17f * T);
            const auto bursts = std::exp (-260.0f * std::abs (t)) + 0.88f * std::exp (-220.0f * std::abs (t - 0.012f))
                              + 0.74f * std::exp (-240.0f * std::abs (t - 0.024f));
            return hp * bursts * E (D, 7.0f);
        }
        case 4:
        case 5:
        {
            const auto hp = highPass (0.02f + 0.09f * T);
            const auto y0 = 0.8f * hp + 0.22f * signOfSine (phaseA);
            advance (phaseA, lane == 4 ? f0 : 0.92f * f0);
            return y0 * (lane == 4 ? E (D, 34.0f) : E (D, 18.0f));
        }
        case 6:
        {
            advance (phaseA, f0 * (1.0f + 2.8f * E (0.18f, 16.0f)));
            return std::sin (phaseA) * E (D, 10.0f) + n * E (0.05f, 40.0f) * 0.07f;
        }
        case 7:
        default:
        {
            advance (phaseA, f0);
            advance (phaseB, f0 * (1.35f + 0.7f * T));
            return 0.8f * std::sin (phaseA + std::sin (phaseB) * (0.9f + 1.5f * T)) * E (D, 8.0f);
        }
    }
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
    const auto endTime = synthEndTime();
    output.begin (buffer, startSample, fadeLength);

    for (int n = 0; n < numSamples; ++n)
    {
        float outLeft = 0.0f, outRight = 0.0f;
        output.beginFrame (n);

        const bool sampleEnding = active && playingSample && sample != nullptr
                               && readPosition >= static_cast<double> (std::max (1, sample->buffer.getNumSamples() - 1));

        // A sample hit that ends here fades out from the previous frame's final outputs.
        if (sampleEnding)
            output.flush();

        output.addTail (outLeft, outRight);

        if (active)
        {
            if (playingSample && sample != nullptr)
            {
                renderSampleFrame (outLeft, outRight, sampleEnding ? 1.0f : nextAttackGain (fadeLength));
            }
            else
            {
                const auto v = nextSynthValue (elapsed) * gain;
                output.placeMono (v * nextAttackGain (fadeLength), outLeft, outRight);
                advanceElapsed();

                if (elapsed > endTime || (silence.hasFallenBelow (v, 0.00005f) && elapsed > 0.14f))
                    endHitWithTail (outLeft, outRight);
            }
        }

        output.endFrame (outLeft, outRight);
    }

    output.flush();
}

} // namespace tolvane
