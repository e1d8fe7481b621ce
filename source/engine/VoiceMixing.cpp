#include "core/PluginProcessor.h"
#include "engine/LaneVectors.h"
#include "engine/VoiceKernels.h"

using namespace tolvane;

namespace
{
    constexpr float audibleGain = 0.0001f;
    constexpr float reverbSilence = 1.0e-8f;
    // The room's float arithmetic settles into a faint residue around 3e-7 instead of decaying to zero;
    // below this the tail counts as finished.
    constexpr float reverbTailFloor = 1.0e-6f;

    float depthFraction (float depth) noexcept
    {
        return std::isfinite (depth) ? juce::jlimit (0.0f, 1.0f, depth) : 0.0f;
    }

    bool audible (float g0, float g1) noexcept
    {
        return std::max (std::abs (g0), std::abs (g1)) > audibleGain;
    }

    // Adds numSamples of each source channel into destination's channels [first, first + count) from startSample,
    // with a linear gain ramp; channels beyond either side are skipped.
    void addRamped (juce::AudioBuffer<float>& destination, int firstChannel, int channelCount, int startSample,
                    const float* const* source, int sourceChannels, int numSamples, float g0, float g1)
    {
        if (! audible (g0, g1) || numSamples <= 0)
            return;

        const auto channels = juce::jmin (channelCount, sourceChannels, destination.getNumChannels() - firstChannel);
        for (int ch = 0; ch < channels; ++ch)
            destination.addFromWithRamp (firstChannel + ch, startSample, source[ch], numSamples, g0, g1);
    }

    // Adds source to two destinations in one pass, each with its own linear gain ramp, sample by sample as
    // AudioBuffer::addFromWithRamp adds: d += g x s, then g moves on by (end - start) / numSamples.
    void addRampedToBoth (const float* source, int numSamples, float* a, float a0, float a1, float* b, float b0,
                          float b1) noexcept
    {
        if (a0 == a1 && b0 == b1)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                a[i] += a0 * source[i];
                b[i] += b0 * source[i];
            }
            return;
        }

        const auto stepA = a0 == a1 ? 0.0f : (a1 - a0) / static_cast<float> (numSamples);
        const auto stepB = b0 == b1 ? 0.0f : (b1 - b0) / static_cast<float> (numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            a[i] += a0 * source[i];
            b[i] += b0 * source[i];
            a0 += stepA;
            b0 += stepB;
        }
    }

   #if TOLVANE_WIDE_KERNELS
    TOLVANE_WIDE_BEGIN
    // addSourcesToBoth's vectors for as many samples as come in whole 32s, eight to a vector; returns how many.
    int addSourcesToBothWide (const float* const* sources, const float* gainsA, const float* gainsB, int count,
                              int numSamples, float* a, float* b) noexcept
    {
        int i = 0;
        for (; i + 32 <= numSamples; i += 32)
        {
            __m256 sumA[4], sumB[4];
            for (size_t k = 0; k < 4; ++k)
            {
                sumA[k] = _mm256_loadu_ps (a + i + 8 * k);
                sumB[k] = _mm256_loadu_ps (b + i + 8 * k);
            }

            for (int v = 0; v < count; ++v)
            {
                const auto* source = sources[v] + i;
                const auto gainA = _mm256_set1_ps (gainsA[v]), gainB = _mm256_set1_ps (gainsB[v]);
                for (size_t k = 0; k < 4; ++k)
                {
                    const auto x = _mm256_loadu_ps (source + 8 * k);
                    sumA[k] = _mm256_add_ps (sumA[k], _mm256_mul_ps (gainA, x));
                    sumB[k] = _mm256_add_ps (sumB[k], _mm256_mul_ps (gainB, x));
                }
            }

            for (size_t k = 0; k < 4; ++k)
            {
                _mm256_storeu_ps (a + i + 8 * k, sumA[k]);
                _mm256_storeu_ps (b + i + 8 * k, sumB[k]);
            }
        }

        return i;
    }
    TOLVANE_WIDE_END
   #endif

    // Adds each source, in order, to a and to b with its own constant gains: the same sums as addRampedToBoth of one
    // source after another, taken 32 or sixteen samples at a time over all the sources, the sums kept in vectors.
    void addSourcesToBoth (const float* const* sources, const float* gainsA, const float* gainsB, int count,
                           int numSamples, float* a, float* b) noexcept
    {
        int i = 0;

       #if TOLVANE_WIDE_KERNELS
        if (wideVectorsAvailable())
            i = addSourcesToBothWide (sources, gainsA, gainsB, count, numSamples, a, b);
       #endif

       #if JUCE_USE_SSE_INTRINSICS
        for (; i + 16 <= numSamples; i += 16)
        {
            __m128 sumA[4], sumB[4];
            for (size_t k = 0; k < 4; ++k)
            {
                sumA[k] = _mm_loadu_ps (a + i + 4 * k);
                sumB[k] = _mm_loadu_ps (b + i + 4 * k);
            }

            for (int v = 0; v < count; ++v)
            {
                const auto* source = sources[v] + i;
                const auto gainA = _mm_set1_ps (gainsA[v]), gainB = _mm_set1_ps (gainsB[v]);
                for (size_t k = 0; k < 4; ++k)
                {
                    const auto x = _mm_loadu_ps (source + 4 * k);
                    sumA[k] = _mm_add_ps (sumA[k], _mm_mul_ps (gainA, x));
                    sumB[k] = _mm_add_ps (sumB[k], _mm_mul_ps (gainB, x));
                }
            }

            for (size_t k = 0; k < 4; ++k)
            {
                _mm_storeu_ps (a + i + 4 * k, sumA[k]);
                _mm_storeu_ps (b + i + 4 * k, sumB[k]);
            }
        }
       #endif

        for (; i < numSamples; ++i)
            for (int v = 0; v < count; ++v)
            {
                a[i] += gainsA[v] * sources[v][i];
                b[i] += gainsB[v] * sources[v][i];
            }
    }

    // Makes sure a scratch buffer holds the channels and numSamples and clears just that much.
    void prepareScratch (juce::AudioBuffer<float>& scratch, int channels, int numSamples)
    {
        if (scratch.getNumChannels() < channels || scratch.getNumSamples() < numSamples)
            scratch.setSize (channels, juce::jmax (numSamples, 32), false, false, true);

        scratch.clear (0, numSamples);
    }

    // Where an output bus sits in the process buffer: its first channel and its channel count (0 while it is off).
    struct BusSpan
    {
        int first = 0, count = 0;
    };

    // The main bus, one per lane, the Shadow bus and the bass's.
    using BusSpans = std::array<BusSpan, numLanes + 3>;

    BusSpans outputBusSpans (const juce::AudioProcessor& processor)
    {
        BusSpans spans;
        for (int bus = 0; bus < juce::jmin (static_cast<int> (spans.size()), processor.getBusCount (false)); ++bus)
            if (const auto* b = processor.getBus (false, bus); b != nullptr && b->getNumberOfChannels() > 0) // enabled
                spans[static_cast<size_t> (bus)] = { processor.getChannelIndexInProcessBlockBuffer (false, bus, 0),
                                                     b->getNumberOfChannels() };
        return spans;
    }

    //==========================================================================
    // One lane of the depth stage: one channel of one voice, filtered in place. Always made whole, so arrays of
    // them start unset rather than cleared.
    struct DepthLane
    {
        float* data;
        float coeff, mix, dry;  // coeff within 0.0001..1
        float* state;
    };

    // A lane's step: the low-passed copy follows x, and the output leans towards it by mix.
    inline float depthStep (float x, float coeff, float mix, float dry, float& state) noexcept
    {
        state += (x - state) * coeff;
        return (x + mix * (state - x)) * dry;
    }

    // Up to four lanes, one sample after another, their chains of dependent steps side by side.
    void runDepthLanesScalar (const DepthLane* lanes, int count, int numSamples, int from = 0) noexcept
    {
        float states[4];
        for (int k = 0; k < count; ++k)
            states[k] = *lanes[k].state;

        for (int i = from; i < numSamples; ++i)
            for (int k = 0; k < count; ++k)
                lanes[k].data[i] = depthStep (lanes[k].data[i], lanes[k].coeff, lanes[k].mix, lanes[k].dry, states[k]);

        for (int k = 0; k < count; ++k)
            *lanes[k].state = states[k];
    }

   #if JUCE_USE_SSE_INTRINSICS
    // 4 x groups lanes, four to a vector, with the same operations as depthStep in the same order, so the result is
    // the same to the bit.
    template <size_t groups>
    void runDepthLaneGroups (const DepthLane* lanes, int numSamples) noexcept
    {
        __m128 coeff[groups], mix[groups], dry[groups], state[groups];
        float* rows[4 * groups];

        for (size_t g = 0; g < groups; ++g)
        {
            const auto* l = lanes + 4 * g;
            coeff[g] = _mm_setr_ps (l[0].coeff, l[1].coeff, l[2].coeff, l[3].coeff);
            mix[g] = _mm_setr_ps (l[0].mix, l[1].mix, l[2].mix, l[3].mix);
            dry[g] = _mm_setr_ps (l[0].dry, l[1].dry, l[2].dry, l[3].dry);
            state[g] = _mm_setr_ps (*l[0].state, *l[1].state, *l[2].state, *l[3].state);
            for (size_t k = 0; k < 4; ++k)
                rows[4 * g + k] = l[k].data;
        }

        const auto done = runRowsSideBySide<groups> (rows, numSamples, [&] (size_t g, __m128 x, int)
        {
            state[g] = _mm_add_ps (state[g], _mm_mul_ps (_mm_sub_ps (x, state[g]), coeff[g]));
            return _mm_mul_ps (_mm_add_ps (x, _mm_mul_ps (mix[g], _mm_sub_ps (state[g], x))), dry[g]);
        });

        for (size_t g = 0; g < groups; ++g)
        {
            alignas (16) float states[4];
            _mm_store_ps (states, state[g]);
            for (size_t k = 0; k < 4; ++k)
                *lanes[4 * g + k].state = states[k];

            if (done < numSamples)
                runDepthLanesScalar (lanes + 4 * g, 4, numSamples, done);
        }
    }
   #endif

   #if TOLVANE_WIDE_KERNELS
    TOLVANE_WIDE_BEGIN
    // runDepthLaneGroups on 8 x groups lanes, eight to a vector.
    template <size_t groups>
    void runDepthLaneGroupsWide (const DepthLane* lanes, int numSamples) noexcept
    {
        __m256 coeff[groups], mix[groups], dry[groups], state[groups];
        float* rows[8 * groups];

        for (size_t g = 0; g < groups; ++g)
        {
            alignas (32) float c[8], m[8], d[8], s[8];
            for (size_t k = 0; k < 8; ++k)
            {
                const auto& l = lanes[8 * g + k];
                c[k] = l.coeff;
                m[k] = l.mix;
                d[k] = l.dry;
                s[k] = *l.state;
                rows[8 * g + k] = l.data;
            }
            coeff[g] = _mm256_load_ps (c);
            mix[g] = _mm256_load_ps (m);
            dry[g] = _mm256_load_ps (d);
            state[g] = _mm256_load_ps (s);
        }

        const auto done = runRowsSideBySideWide<groups> (rows, numSamples, [&] (size_t g, __m256 x, int)
        {
            state[g] = _mm256_add_ps (state[g], _mm256_mul_ps (_mm256_sub_ps (x, state[g]), coeff[g]));
            return _mm256_mul_ps (_mm256_add_ps (x, _mm256_mul_ps (mix[g], _mm256_sub_ps (state[g], x))), dry[g]);
        });

        for (size_t g = 0; g < groups; ++g)
        {
            alignas (32) float states[8];
            _mm256_store_ps (states, state[g]);
            for (size_t k = 0; k < 8; ++k)
                *lanes[8 * g + k].state = states[k];

            if (done < numSamples)
            {
                runDepthLanesScalar (lanes + 8 * g, 4, numSamples, done);
                runDepthLanesScalar (lanes + 8 * g + 4, 4, numSamples, done);
            }
        }
    }

    // As many lanes as come in whole eights, up to 32 at once; returns how many were done.
    int runDepthLanesWide (const DepthLane* lanes, int count, int numSamples) noexcept
    {
        int k = 0;
        for (; k + 32 <= count; k += 32)
            runDepthLaneGroupsWide<4> (lanes + k, numSamples);

        switch ((count - k) / 8)
        {
            case 3:  runDepthLaneGroupsWide<3> (lanes + k, numSamples); return k + 24;
            case 2:  runDepthLaneGroupsWide<2> (lanes + k, numSamples); return k + 16;
            case 1:  runDepthLaneGroupsWide<1> (lanes + k, numSamples); return k + 8;
            default: return k;
        }
    }
    TOLVANE_WIDE_END
   #endif

    // Lanes filtered in place, eight or four at a time.
    void runDepthLaneVectors (const DepthLane* lanes, int count, int numSamples) noexcept
    {
        int k = 0;
       #if TOLVANE_WIDE_KERNELS
        if (wideVectorsAvailable())
            k = runDepthLanesWide (lanes, count, numSamples);
       #endif
       #if JUCE_USE_SSE_INTRINSICS
        // Sixteen lanes (eight stereo voices) at once: the longer each step's chains side by side, the more of
        // their latency overlaps.
        for (; k + 16 <= count; k += 16)
            runDepthLaneGroups<4> (lanes + k, numSamples);
        for (; k + 8 <= count; k += 8)
            runDepthLaneGroups<2> (lanes + k, numSamples);
        for (; k + 4 <= count; k += 4)
            runDepthLaneGroups<1> (lanes + k, numSamples);
       #endif
        for (; k < count; k += 4)
            runDepthLanesScalar (lanes + k, std::min (4, count - k), numSamples);
    }

    // The depth stage of many voices at once. A lane count that is not a multiple of the vector width is made one
    // with spare lanes of their own, a stretch of up to 64 samples at a time, so that every lane runs in vectors
    // beside the others (a lane's values are the same whichever way it runs).
    void runDepthLanes (const DepthLane* lanes, int count, int numSamples) noexcept
    {
       #if JUCE_USE_SSE_INTRINSICS
        constexpr int maxPadded = 40, piece = 64;
        const auto width = wideVectorsAvailable() ? 8 : 4;
        if (count % width != 0 && count + width - 1 <= maxPadded)
        {
            const auto padded = count + width - count % width;
            std::array<DepthLane, maxPadded> all;
            // Spare lanes filter silence: only the rows and samples that run are cleared.
            float spareRows[7][piece];
            float spareStates[7] {};
            for (int k = 0; k < padded - count; ++k)
                std::fill (spareRows[k], spareRows[k] + std::min (piece, numSamples), 0.0f);

            for (int offset = 0; offset < numSamples; offset += piece)
            {
                for (int k = 0; k < count; ++k)
                {
                    all[static_cast<size_t> (k)] = lanes[k];
                    all[static_cast<size_t> (k)].data = lanes[k].data + offset;
                }
                for (int k = count; k < padded; ++k)
                    all[static_cast<size_t> (k)] = { spareRows[k - count], 1.0f, 0.0f, 1.0f, spareStates + (k - count) };

                runDepthLaneVectors (all.data(), padded, std::min (piece, numSamples - offset));
            }
            return;
        }
       #endif
        runDepthLaneVectors (lanes, count, numSamples);
    }
}

bool tolvane::isAudibleGain (float g0, float g1) noexcept { return audible (g0, g1); }

namespace
{
    // The depth stage's figures for a depth fraction already within 0..1.
    float dryGainForFraction (float d) noexcept     { return juce::jmap (d, 1.0f, 0.48f); }
    float roomSendForFraction (float d) noexcept    { return juce::jmap (d, 0.0f, 0.34f); }
    float lowPassCoeffForFraction (float d) noexcept { return juce::jmap (d, 0.82f, 0.055f); }
}

float tolvane::bridgeDryGainForDepth (float depth) noexcept     { return dryGainForFraction (depthFraction (depth)); }
float tolvane::bridgeRoomSendForDepth (float depth) noexcept    { return roomSendForFraction (depthFraction (depth)); }
float tolvane::bridgeLowPassCoeffForDepth (float depth) noexcept { return lowPassCoeffForFraction (depthFraction (depth)); }

float tolvane::applyOnePoleLowPass (float x, float coeff, float& state) noexcept
{
    state += (x - state) * juce::jlimit (0.0001f, 1.0f, coeff);
    return state;
}

float tolvane::applyOnePoleHighPass (float x, float coeff, float& state) noexcept
{
    return x - applyOnePoleLowPass (x, coeff, state);
}

int TolvaneAudioProcessor::getDirectOutputBusIndexForLane (DrumBank bank, int lane)
{
    if (! isValidLane (lane))
        return -1;

    return isShadowBank (bank) ? 9 : lane + 1;
}

float TolvaneAudioProcessor::getShadowMix() const
{
    const auto mix = readRaw (globalParameterRefs.shadowMix, 0.0f);
    return std::isfinite (mix) ? juce::jlimit (0.0f, 1.0f, mix) : 0.0f;
}

namespace
{
    // The depth stage's lanes for a voice's channels (the first two at most, one filter state each) at a depth
    // fraction d within 0..1.
    int addDepthLanes (DepthLane* lanes, float* const* channels, int channelCount, float d,
                       BridgeDepthLaneRuntime& state) noexcept
    {
        const auto coeff = juce::jlimit (0.0001f, 1.0f, lowPassCoeffForFraction (d));
        const auto mix = 0.88f * d, dry = dryGainForFraction (d);
        const auto count = juce::jmin (channelCount, 2);

        for (int ch = 0; ch < count; ++ch)
            lanes[ch] = { channels[ch], coeff, mix, dry, &state.lowPassState[ch] };

        return count;
    }
}

void TolvaneAudioProcessor::applyBridgeDepthToScratch (juce::AudioBuffer<float>& scratch, int numSamples, float depth,
                                                       BridgeDepthLaneRuntime& state)
{
    if (numSamples <= 0)
        return;

    DepthLane lanes[2];
    const auto count = addDepthLanes (lanes, scratch.getArrayOfWritePointers(), scratch.getNumChannels(),
                                      depthFraction (depth), state);
    runDepthLanes (lanes, count, juce::jmin (numSamples, scratch.getNumSamples()));
}

void TolvaneAudioProcessor::configureBridgeDepthReverb (RoomReverb& reverb)
{
    RoomReverb::Parameters parameters;
    parameters.roomSize = 0.34f;
    parameters.damping = 0.62f;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 0.76f;
    reverb.setParameters (parameters);
}

// Runs the room on the send and adds it to the output. The room keeps running on silence while its tail
// still rings, and stops (with its state cleared) once the tail has died away. Returns whether it still rings.
bool TolvaneAudioProcessor::processBridgeDepthReverbSend (juce::AudioBuffer<float>& send, RoomReverb& reverb,
                                                          juce::AudioBuffer<float>& output, int startSample,
                                                          int numSamples, bool tailRinging)
{
    if (numSamples < 1 || send.getNumSamples() < numSamples || send.getNumChannels() < 1)
        return tailRinging;

    const auto channels = juce::jmin (send.getNumChannels(), output.getNumChannels(), 2);
    float input = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        input += send.getMagnitude (ch, 0, numSamples);

    if (input <= reverbSilence && ! tailRinging)
        return false;

    if (channels == 2)
        reverb.processStereo (send.getWritePointer (0), send.getWritePointer (1), numSamples);
    else if (channels == 1)
        reverb.processMono (send.getWritePointer (0), numSamples);

    float tail = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        output.addFrom (ch, startSample, send, ch, 0, numSamples);
        tail = std::max (tail, send.getMagnitude (ch, 0, numSamples));
    }

    // A short stretch can catch the tail at a zero crossing; only a stretch of some length decides it has died away.
    if (input <= reverbSilence && tail <= reverbTailFloor && numSamples >= 32)
    {
        reverb.reset();
        return false;
    }

    return true;
}

void TolvaneAudioProcessor::prepareVoiceScratch (int channels, int numSamples)
{
    const auto wanted = maxMixedVoices * channels;
    if (voiceScratchBuffer.getNumChannels() < wanted || voiceScratchBuffer.getNumSamples() < numSamples)
        voiceScratchBuffer.setSize (wanted, juce::jmax (numSamples, 32), false, false, true);
}

// Every sounding voice renders into its own slice of the scratch. The depth stage then runs on the drum voices'
// slices side by side, and each slice is added, in voice order, to its direct bus, the main bus, the room's send
// and the Lab's dry buses; the bass after the drums, and the room last.
void TolvaneAudioProcessor::renderActiveVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double ppq)
{
    if (numSamples <= 0)
        return;

    VoiceMixSpan span;
    span.start = span.labStart = startSample;
    span.numSamples = numSamples;
    span.ppq = ppq;
    span.shadowStart = shadowMixSmoother.getCurrentValue();
    shadowMixSmoother.skip (numSamples);
    span.shadowEnd = shadowMixSmoother.getCurrentValue();
    span.labOn = isLabEnabled();

    mixVoices (liveVoices(), buffer, span);
    bassDuckMeter.store (bassVoice.getDuckReduction());
}

TolvaneAudioProcessor::VoiceSetRefs TolvaneAudioProcessor::liveVoices() noexcept
{
    return { coreDrumVoices, shadowDrumVoices, bassVoice, bridgeDepthRuntimes, roomReverb, roomReverbRinging, roomSendBuffer };
}

float TolvaneAudioProcessor::getLaneMixDepth (DrumBank bank, int lane, double ppq) const
{
    // Without movement the depth is the lane's own: no need for the whole placement, nor for the movement's other
    // settings (the switch alone tells, as in getLaneBridgeMovementState).
    const auto* movement = isValidLane (lane) ? getLaneParameterRefs (bank, lane).movement : nullptr;
    const bool moving = movement != nullptr && movement->load() > 0.5f;
    return moving ? getLaneBridgePlacement (bank, lane, ppq).depth : getLaneDepth (bank, lane);
}

namespace
{
    BridgeDepthLaneRuntime& depthStateFor (VoiceSetRefs voices, DrumBank bank, int lane) noexcept
    {
        return voices.depth[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
    }
}

void TolvaneAudioProcessor::runDepthStage (VoiceSetRefs voices, DepthStageVoice* drums, int drumCount, int numSamples,
                                           double ppq)
{
    std::array<DepthLane, 2 * maxMixedVoices> lanes;
    int laneCount = 0;

    for (int index = 0; index < juce::jmin (drumCount, maxMixedVoices); ++index)
    {
        auto& drum = drums[index];
        const auto d = depthFraction (getLaneMixDepth (drum.bank, drum.lane, ppq));
        laneCount += addDepthLanes (lanes.data() + laneCount, drum.channels, drum.channelCount, d,
                                    depthStateFor (voices, drum.bank, drum.lane));
        drum.send = roomSendForFraction (d);
    }

    runDepthLanes (lanes.data(), laneCount, numSamples);
}

// Every sounding voice renders into its own slice of the scratch, and the depth stage runs on the drum voices'
// slices side by side; then they are mixed.
void TolvaneAudioProcessor::mixVoices (VoiceSetRefs voices, juce::AudioBuffer<float>& buffer, const VoiceMixSpan& span)
{
    const auto numSamples = span.numSamples;
    if (numSamples <= 0)
        return;

    const auto channels = getMainOutputChannelCount();
    prepareVoiceScratch (channels, numSamples);

    std::array<DepthStageVoice, maxMixedVoices> rendered;
    int voiceCount = 0;
    auto* const* slices = voiceScratchBuffer.getArrayOfWritePointers();

    auto sliceOf = [&] (int index) { return juce::AudioBuffer<float> (slices + index * channels, channels, numSamples); };

    // The sounding drum voices, each into its own cleared slice, rendered together.
    std::array<DrumVoice*, maxMixedVoices> drums;
    std::array<float* const*, maxMixedVoices> drumChannels;

    auto gather = [&] (DrumBank bank)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& voice = voices.drum (bank, lane);
            if (voice.isIdle())
                continue;

            const auto index = static_cast<size_t> (voiceCount);
            auto* const* slice = slices + voiceCount * channels;
            for (int ch = 0; ch < channels; ++ch)
                std::fill (slice[ch], slice[ch] + numSamples, 0.0f);

            drums[index] = &voice;
            drumChannels[index] = slice;
            rendered[index] = { slice, channels, bank, voice.getLane() };
            ++voiceCount;
        }
    };

    gather (DrumBank::Core);
    if (audible (span.shadowStart, span.shadowEnd))
        gather (DrumBank::Shadow);

    DrumVoice::renderVoices (drums.data(), drumChannels.data(), channels, voiceCount, numSamples);

    runDepthStage (voices, rendered.data(), voiceCount, numSamples, span.ppq);

    std::array<MixSource, maxMixedVoices> mixed;
    for (int index = 0; index < voiceCount; ++index)
    {
        const auto& drum = rendered[static_cast<size_t> (index)];
        const auto shadow = isShadowBank (drum.bank);
        mixed[static_cast<size_t> (index)] = { drum.channels, drum.bank, drum.lane, shadow ? span.shadowStart : 1.0f,
                                               shadow ? span.shadowEnd : 1.0f, drum.send };
    }

    const float* const* bass = nullptr;
    if (! voices.bass.isIdle())
    {
        auto slice = sliceOf (voiceCount);
        slice.clear();
        voices.bass.render (slice, 0, numSamples);
        bass = slices + voiceCount * channels;
    }

    mixVoiceSources (voices, buffer, span, mixed.data(), voiceCount, bass);
}

// Each drum voice is added, in order, to its direct bus, the main bus, the room's send and the Lab's dry buses; the
// bass after the drums, and the room last.
void TolvaneAudioProcessor::mixVoiceSources (VoiceSetRefs voices, juce::AudioBuffer<float>& buffer, const VoiceMixSpan& span,
                                             const MixSource* drums, int drumCount, const float* const* bass)
{
    const auto startSample = span.start, numSamples = span.numSamples;
    if (numSamples <= 0)
        return;

    const bool labOn = span.labOn;
    const auto channels = getMainOutputChannelCount();
    auto& roomSend = voices.roomSend;
    prepareScratch (roomSend, channels, numSamples);

    BusSpans buses;
    if (span.directBuses)
        buses = outputBusSpans (*this);
    else
        buses[0] = { 0, juce::jmin (channels, buffer.getNumChannels()) };

    auto addToBus = [&] (int busIndex, const float* const* source, float g0, float g1)
    {
        if (const auto& bus = buses[static_cast<size_t> (busIndex)]; bus.count > 0)
            addRamped (buffer, bus.first, bus.count, startSample, source, channels, numSamples, g0, g1);
    };

    auto addToLab = [&] (LabTarget target, const float* const* source, float g0, float g1)
    {
        auto& dry = labDryBuses[static_cast<size_t> (labTargetIndex (target))];
        if (dry.getNumSamples() >= span.labStart + numSamples)
            addRamped (dry, 0, dry.getNumChannels(), span.labStart, source, channels, numSamples, g0, g1);
    };

    // Voices whose main and room gains hold still over the stretch wait in a run, added together once the run ends:
    // the main bus and the send then take every voice in order, as one voice after another would.
    const auto& main = buses[0];
    const bool bothFit = main.count >= channels && main.first + channels <= buffer.getNumChannels()
                      && roomSend.getNumChannels() >= channels;
    std::array<const float*, maxMixedVoices> runSources[2];
    std::array<float, maxMixedVoices> runGains, runSends;
    int runLength = 0;

    auto addRun = [&]
    {
        for (int ch = 0; ch < channels && runLength > 0; ++ch)
            addSourcesToBoth (runSources[ch].data(), runGains.data(), runSends.data(), runLength, numSamples,
                              buffer.getWritePointer (main.first + ch, startSample), roomSend.getWritePointer (ch));
        runLength = 0;
    };

    for (int index = 0; index < drumCount; ++index)
    {
        const auto& voice = drums[index];
        const auto* const* source = voice.channels;

        if (const auto busIndex = getDirectOutputBusIndexForLane (voice.bank, voice.lane); busIndex > 0)
            addToBus (busIndex, source, voice.g0, voice.g1);

        const auto s0 = voice.g0 * voice.send, s1 = voice.g1 * voice.send;
        const bool toBoth = voice.send > audibleGain && bothFit && audible (voice.g0, voice.g1) && audible (s0, s1);

        if (toBoth && voice.g0 == voice.g1 && s0 == s1 && channels <= 2 && runLength < maxMixedVoices)
        {
            const auto slot = static_cast<size_t> (runLength++);
            for (int ch = 0; ch < channels; ++ch)
                runSources[ch][slot] = source[ch];
            runGains[slot] = voice.g0;
            runSends[slot] = s0;
        }
        else if (toBoth)
        {
            addRun();
            for (int ch = 0; ch < channels; ++ch)
                addRampedToBoth (source[ch], numSamples, buffer.getWritePointer (main.first + ch, startSample),
                                 voice.g0, voice.g1, roomSend.getWritePointer (ch), s0, s1);
        }
        else
        {
            addRun();
            addToBus (0, source, voice.g0, voice.g1);

            if (voice.send > audibleGain)
                addRamped (roomSend, 0, roomSend.getNumChannels(), 0, source, channels, numSamples, s0, s1);
        }

        if (! labOn)
            continue;

        if (isShadowBank (voice.bank))
        {
            addToLab (LabTarget::Shadow, source, voice.g0, voice.g1);
            continue;
        }

        addToLab (LabTarget::FullKit, source, voice.g0, voice.g1);
        for (auto target : { LabTarget::Shells, LabTarget::Topline, LabTarget::FlexFx })
            if (labTargetMatchesLane (target, voice.lane))
                addToLab (target, source, voice.g0, voice.g1);
    }

    addRun();

    if (bass != nullptr)
    {
        addToBus (getDirectOutputBusIndexForBass(), bass, 1.0f, 1.0f);
        addToBus (0, bass, 1.0f, 1.0f);

        if (labOn)
            addToLab (LabTarget::FullKit, bass, 1.0f, 1.0f);
    }

    voices.roomRinging = processBridgeDepthReverbSend (roomSend, voices.room, buffer, startSample, numSamples,
                                                       voices.roomRinging);
}

// Seeds and prepares a voice set at the rate and settles its room at its settings: the same start for the live
// engine and for every offline render.
void TolvaneAudioProcessor::prepareVoiceSet (VoiceSetRefs voices, double sampleRate)
{
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& voice = voices.drum (bank, lane);
            voice.setNoiseSeed (0x5EED0000 + bankIndex (bank) * numLanes + lane);
            voice.prepare (sampleRate);
        }

    voices.bass.prepare (sampleRate);

    // Settings first: preparing settles the room at them, so the first hits do not glide in from the defaults.
    configureBridgeDepthReverb (voices.room);
    voices.room.prepare (sampleRate);
    voices.room.reset();
    voices.roomRinging = false;
    voices.depth = {};
}
