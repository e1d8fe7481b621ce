#include "engine/LaneVectors.h"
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
    // bits 16..47 of its seed, the same modulo 2^48, so these are the same numbers. The streams of the even places of
    // eight sit in one vector and those of the odd places in another, so that a place's bits come out in its own
    // 32-bit slot with one shift each and a blend. The seeds and numbers stay in vectors (VoiceNoise::toFloat on
    // eight at once), never stored in one width and read back in another. The seed that made the last number is the
    // generator's next seed.
    forcedinline void fillNoise (VoiceNoise& noise, float* out, int count) noexcept
    {
        constexpr int maxFill = VoiceNoise::maxFill;
        jassert (count <= maxFill);
        count = std::clamp (count, 0, maxFill);

        constexpr uint64_t m = VoiceNoise::multiplier, increment = VoiceNoise::increment;
        constexpr uint64_t m2 = m * m, m4 = m2 * m2, m8 = m4 * m4;
        constexpr uint64_t i8 = increment * (1 + m) * (1 + m2) * (1 + m4);  // eight steps: s -> m8 s + i8

        typedef uint64_t Seeds __attribute__ ((vector_size (32)));
        typedef uint32_t Bits __attribute__ ((vector_size (32)));
        typedef int32_t Ints __attribute__ ((vector_size (32)));
        typedef float Floats __attribute__ ((vector_size (32)));

        // Place k starts k + 1 steps on: m^(k + 1) x seed + the sum of increment x m^j for j <= k. The even places
        // first, then the odd ones.
        static constexpr auto firstSteps = []
        {
            std::array<uint64_t, 16> steps {};
            uint64_t power = 1, offset = 0;
            for (size_t k = 0; k < 8; ++k)
            {
                power *= m;
                offset = offset * m + increment;
                const auto slot = (k % 2) * 4 + k / 2;
                steps[slot] = power;
                steps[8 + slot] = offset;
            }
            return steps;
        }();

        Seeds powers[2], offsets[2];
        std::memcpy (powers, firstSteps.data(), sizeof (powers));
        std::memcpy (offsets, firstSteps.data() + 8, sizeof (offsets));
        const auto seed = static_cast<uint64_t> (noise.seed);
        Seeds even = powers[0] * seed + offsets[0], odd = powers[1] * seed + offsets[1];

        auto last = seed;
        Seeds made {};
        int i = 0;
        for (; i + 8 <= count; i += 8)
        {
            constexpr uint32_t roundsToOne = 0xffffff80u, belowOne = 0xfffffe00u;
            auto bits = __builtin_shufflevector (reinterpret_cast<Bits> (even >> 16), reinterpret_cast<Bits> (odd << 16),
                                                 0, 9, 2, 11, 4, 13, 6, 15);
            bits -= (bits - belowOne) & reinterpret_cast<Bits> (bits >= roundsToOne);
            const auto whole = __builtin_convertvector (reinterpret_cast<Ints> (bits >> 16), Floats) * 65536.0f
                             + __builtin_convertvector (reinterpret_cast<Ints> (bits & 0xffffu), Floats);
            const Floats values = 2.0f * (whole * (1.0f / 4294967296.0f)) - 1.0f;
            std::memcpy (out + i, &values, sizeof (values));
            made = odd;
            even = even * m8 + i8;
            odd = odd * m8 + i8;
        }
        if (i > 0)
            last = made[3];
        for (int k = 0; i + k < count; ++k)
        {
            const auto s = k % 2 == 0 ? even[k / 2] : odd[k / 2];
            out[i + k] = 2.0f * VoiceNoise::toFloat (static_cast<uint32_t> (s >> 16)) - 1.0f;
            last = s;
        }

        noise.seed = static_cast<int64_t> (last & VoiceNoise::mask);
    }

    // Whether every value lies in [+0, 2 pi): as unsigned integers the bits of those floats come below those of
    // 2 pi, and those of every other value (-0, negative, NaN, infinite) at or above them.
    forcedinline bool allInFirstTurn (const float* values, int count) noexcept
    {
        uint32_t highest = 0, turn = 0;
        std::memcpy (&turn, &twoPi, sizeof (turn));
        for (int i = 0; i < count; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, values + i, sizeof (bits));
            highest = std::max (highest, bits);
        }
        return highest < turn;
    }

    // signOfSine of `count` phases: by comparison over the array; only when some phase may lie outside [0, 2 pi)
    // are those taken again alone.
    forcedinline void signsOfSine (const float* phases, float* signs, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            signs[i] = phases[i] < juce::MathConstants<float>::pi ? 1.0f : -1.0f;

        if (allInFirstTurn (phases, count))
            return;

        for (int i = 0; i < count; ++i)
            if (! (phases[i] >= 0.0f && phases[i] < twoPi))
                signs[i] = signOfSine (phases[i]);
    }
}

int deClickFadeSampleCount (double sampleRate) noexcept
{
    // round (0.0015 x rate), halves away from zero, without a library call: every voice asks for it on every render.
    const auto rate = std::isfinite (sampleRate) ? sampleRate : 44100.0;
    const auto length = std::clamp (0.0015 * rate, 0.0, 1000.0);
    return juce::jlimit (32, 128, static_cast<int> (length + 0.5)); // truncation rounds down: length is not negative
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

int SilenceDetector::firstFallenBelowInPeaks (const float* peaks, int count, int from, float threshold) noexcept
{
    if (count <= 0)
        return 0;

    for (int i = std::max (0, std::min (from, count)); i < count; ++i)
    {
        if (peaks[i] < threshold)
        {
            peak = peaks[i];
            return i;
        }
    }

    peak = peaks[count - 1];
    return count;
}

//==============================================================================
void DrumVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = playableSampleRate (newSampleRate);
    deClickFrames = deClickFadeSampleCount (sampleRate);
    silence.prepare (sampleRate);
    reset();
}

void DrumVoice::reset() noexcept
{
    output.reset();
    active = false;
    playingSample = false;
    phaseA = phaseB = 0.0f;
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
    setHitEnd (std::max (0.06f, 2.3f * decay), 0.18f);

    attackRemaining = deClickFrames;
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

    attackRemaining = deClickFrames;
    active = true;
}

void DrumVoice::stopWithTailOff() noexcept
{
    output.stopWithTail (deClickFrames);
    finishHit();
}

void DrumVoice::finishHit() noexcept
{
    active = false;
    playingSample = false;
    attackRemaining = 0;
    sample.reset();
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
    ++elapsedSamples;

    if (elapsedSamples >= endFrame || (silence.hasFallenBelow (v, 0.00003f) && elapsedSamples >= quietFrame))
        endHitWithTail (outLeft, outRight);
}

// One voice's arrays for a chunk of its synthesised sound. Phases run in place over their increments; a phase taken
// before each advance (TICK, SPARK) is read one place back, from argA.
struct DrumVoice::SynthChunk
{
    float n[chunkLength], a[chunkLength], b[chunkLength], argA[chunkLength + 1], argB[chunkLength];
    float values[chunkLength], peaks[chunkLength];
    int64_t seed = 0;
};

// The frame-serial chains of a chunk of several voices: phases advanced and wrapped, and the noise high-pass.
struct DrumVoice::ChainRows
{
    static constexpr int maxRows = 36;
    float* phaseRows[maxRows];
    float* phaseStates[maxRows];
    // What is known of a row's increments: nothing, all the same, or already checked to lie in [0, 2 pi) or not.
    enum class Increments : uint8_t { unknown, steady, inFirstTurn, outside };
    Increments increments[maxRows];
    float* highPassRows[maxRows];
    float* highPassStates[maxRows];
    float highPassCoeffs[maxRows];
    int phases = 0, highPasses = 0;

    void addPhase (float* row, float& state, Increments known = Increments::unknown) noexcept
    {
        jassert (phases < maxRows);
        phaseRows[phases] = row;
        increments[phases] = known;
        phaseStates[phases++] = &state;
    }

    void addSteadyPhase (float* row, float& state) noexcept { addPhase (row, state, Increments::steady); }

    // A row whose increments were made the moment before: they are checked here, where the vectors are widest.
    forcedinline void addCheckedPhase (float* row, float& state, int count) noexcept
    {
        addPhase (row, state, allInFirstTurn (row, count) ? Increments::inFirstTurn : Increments::outside);
    }

    void addHighPass (float* row, float& state, float coeff) noexcept
    {
        jassert (highPasses < maxRows);
        highPassRows[highPasses] = row;
        highPassStates[highPasses] = &state;
        highPassCoeffs[highPasses++] = coeff;
    }

    void run (int count) noexcept;
};

namespace
{
    // A phase row whose start and increments all lie in [0, 2 pi) wraps at most once a frame, to exactly
    // phase - 2 pi: the vectors run that; any other row runs wrapPhase.
    bool wrapsOnceAFrame (const float* increments, float start, int count) noexcept
    {
        auto inRange = [] (float x) { return x >= 0.0f && x < twoPi; };
        int i = 0;

       #if JUCE_USE_SSE_INTRINSICS
        const auto zero = _mm_setzero_ps(), turn = _mm_set1_ps (twoPi);
        auto all = _mm_cmpeq_ps (zero, zero);
        for (; i + 4 <= count; i += 4)
        {
            const auto x = _mm_loadu_ps (increments + i);
            all = _mm_and_ps (all, _mm_and_ps (_mm_cmpge_ps (x, zero), _mm_cmplt_ps (x, turn)));
        }
        if (_mm_movemask_ps (all) != 0xf)
            return false;
       #endif

        bool result = inRange (start);
        for (; i < count; ++i)
            result = result && inRange (increments[i]);
        return result;
    }

    float advancePhase (float increment, float& phase, float) noexcept
    {
        phase = wrapPhase (phase + increment);
        return phase;
    }

    float highPassStep (float x, float& state, float coeff) noexcept
    {
        state += (x - state) * coeff;
        return x - state;
    }

    float peakStep (float x, float& peak, float release) noexcept
    {
        peak = std::max (std::abs (x), peak * release);
        return peak;
    }

   #if JUCE_USE_SSE_INTRINSICS
    // p, or p - 2 pi where p reaches 2 pi: both worked out beside the comparison, so the chain from one frame to
    // the next is an addition, a comparison and a selection.
    __m128 advancePhases (__m128 increment, __m128& phase, __m128) noexcept
    {
        const auto turn = _mm_set1_ps (twoPi);
        const auto p = _mm_add_ps (phase, increment);
        const auto wraps = _mm_cmpge_ps (p, turn);
        phase = _mm_or_ps (_mm_and_ps (wraps, _mm_sub_ps (p, turn)), _mm_andnot_ps (wraps, p));
        return phase;
    }

    __m128 highPassSteps (__m128 x, __m128& state, __m128 coeff) noexcept
    {
        state = _mm_add_ps (state, _mm_mul_ps (_mm_sub_ps (x, state), coeff));
        return _mm_sub_ps (x, state);
    }

    // std::max (|x|, peak x release), NaN included.
    __m128 peakSteps (__m128 x, __m128& peak, __m128 release) noexcept
    {
        const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
        peak = _mm_max_ps (_mm_mul_ps (peak, release), magnitude);
        return peak;
    }
   #endif

   #if TOLVANE_WIDE_KERNELS
    TOLVANE_WIDE_BEGIN
    __m256 advancePhasesWide (__m256 increment, __m256& phase) noexcept
    {
        const auto turn = _mm256_set1_ps (twoPi);
        const auto p = _mm256_add_ps (phase, increment);
        phase = _mm256_sub_ps (p, _mm256_and_ps (_mm256_cmp_ps (p, turn, _CMP_GE_OQ), turn));
        return phase;
    }

    __m256 highPassStepsWide (__m256 x, __m256& state, __m256 coeff) noexcept
    {
        state = _mm256_add_ps (state, _mm256_mul_ps (_mm256_sub_ps (x, state), coeff));
        return _mm256_sub_ps (x, state);
    }

    // The phase rows and the noise high-pass rows of a chunk, side by side on eight-wide vectors.
    void runPhasesAndHighPassesWide (float* const* phaseRows, float* const* phaseStates, int phases,
                                     float* const* highPassRows, float* const* highPassStates,
                                     const float* highPassCoeffs, int highPasses, int count) noexcept
    {
        static constexpr float none[36] {};
        runChainsSideBySideWide (chainKind (phaseRows, phaseStates, none, phases,
                                            [&] (__m256 x, __m256& state, __m256) { return advancePhasesWide (x, state); },
                                            [&] (float x, float& state, float p) { return advancePhase (x, state, p); }),
                                 chainKind (highPassRows, highPassStates, highPassCoeffs, highPasses,
                                            [&] (__m256 x, __m256& state, __m256 c) { return highPassStepsWide (x, state, c); },
                                            [&] (float x, float& state, float c) { return highPassStep (x, state, c); }),
                                 count);
    }

    // Every frame's running peak of each row (std::max (|x|, peak x release), NaN included), eight rows at once.
    void runPeaksWide (float* const* rows, float* const* peaks, const float* releases, int rowCount, int count) noexcept
    {
        auto step = [&] (__m256 x, __m256& peak, __m256 release)
        {
            const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
            peak = _mm256_max_ps (_mm256_mul_ps (peak, release), magnitude);
            return peak;
        };
        auto scalarStep = [&] (float x, float& peak, float release) { return peakStep (x, peak, release); };
        runChainsSideBySideWide (chainKind (rows, peaks, releases, rowCount, step, scalarStep),
                                 chainKind (rows, peaks, releases, 0, step, scalarStep), count);
    }
    TOLVANE_WIDE_END
   #endif
}

void DrumVoice::ChainRows::run (int count) noexcept
{
    // Rows that could wrap more than once a frame run alone.
    float* wideRows[maxRows];
    float* wideStates[maxRows];
    int wide = 0, narrow = 0;

    for (int r = 0; r < phases; ++r)
    {
        // A steady row's first increment stands for all of them; of a checked row only the start is left.
        const auto known = increments[r];
        const auto checked = known == Increments::steady ? std::min (count, 1)
                           : known == Increments::unknown ? count : 0;
        if (known != Increments::outside && wrapsOnceAFrame (phaseRows[r], *phaseStates[r], checked))
        {
            phaseRows[narrow] = phaseRows[r];
            phaseStates[narrow++] = phaseStates[r];
        }
        else
        {
            wideRows[wide] = phaseRows[r];
            wideStates[wide++] = phaseStates[r];
        }
    }

    for (int r = 0; r < wide; ++r)
        for (int i = 0; i < count; ++i)
            wideRows[r][i] = advancePhase (wideRows[r][i], *wideStates[r], 0.0f);

   #if TOLVANE_WIDE_KERNELS
    if (wideVectorsAvailable())
    {
        runPhasesAndHighPassesWide (phaseRows, phaseStates, narrow, highPassRows, highPassStates, highPassCoeffs,
                                    highPasses, count);
        return;
    }
   #endif

    static constexpr float none[maxRows] {};
    runChainsSideBySide (phaseRows, phaseStates, none, narrow, count,
                         [] (auto x, auto& state, auto p) { return advancePhases (x, state, p); },
                         [] (float x, float& state, float p) { return advancePhase (x, state, p); });
    runChainsSideBySide (highPassRows, highPassStates, highPassCoeffs, highPasses, count,
                         [] (auto x, auto& state, auto c) { return highPassSteps (x, state, c); },
                         [] (float x, float& state, float c) { return highPassStep (x, state, c); });
}

// The values of a chunk before its chains: the noise, the decays that drive the phases, and the chains themselves.
TOLVANE_VOICE_WIDE_VECTORS void DrumVoice::beginSynthValues (SynthChunk& chunk, int count, ChainRows& rows) noexcept
{
    jassert (count <= chunkLength);
    const auto r = static_cast<float> (1.0 / sampleRate);
    const auto f0 = synthFrequency;
    const auto T = tone;
    auto& e = envelopes;
    auto* n = chunk.n;
    auto* a = chunk.a;
    auto* argA = chunk.argA;
    auto* argB = chunk.argB;
    const auto stepOf = [r] (float frequency) { return twoPi * frequency * r; };
    chunk.seed = noise.seed;

    // Every sound but TEXTURE's takes noise.
    if (lane >= 0 && lane < 7)
        fillNoise (noise, n, count);
    else
        noise.skip (count);

    switch (lane)
    {
        case 0:
        case 6:
        {
            // A sine swept down from above its pitch, with a click of noise.
            const auto sweep = lane == 0 ? 7.8f : 2.8f;
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                argA[i] = stepOf (f0 * (1.0f + sweep * a[i]));
            rows.addCheckedPhase (argA, phaseA, count);
            break;
        }
        case 1:
        {
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
            {
                const auto f = f0 * (1.0f + 5.2f * a[i]);
                argA[i] = stepOf (f);
                argB[i] = stepOf (1.33f * f);
            }
            rows.addCheckedPhase (argA, phaseA, count);
            rows.addCheckedPhase (argB, phaseB, count);
            break;
        }
        case 2:
        {
            std::fill (argA, argA + count, stepOf (f0));
            rows.addSteadyPhase (argA, phaseA);
            rows.addHighPass (n, toneState[0], 0.08f + 0.2f * T);
            break;
        }
        case 3:
        {
            // Three bursts of high-passed noise 12 ms apart.
            rows.addHighPass (n, toneState[0], 0.05f + 0.17f * T);
            break;
        }
        case 4:
        case 5:
        {
            // The square takes the phase before each advance: argA[i], the phase after frame i - 1.
            argA[0] = phaseA;
            std::fill (argA + 1, argA + 1 + count, stepOf (lane == 4 ? f0 : 0.92f * f0));
            rows.addSteadyPhase (argA + 1, phaseA);
            rows.addHighPass (n, toneState[0], 0.02f + 0.09f * T);
            break;
        }
        case 7:
        default:
        {
            std::fill (argA, argA + count, stepOf (f0));
            std::fill (argB, argB + count, stepOf (f0 * (1.35f + 0.7f * T)));
            rows.addSteadyPhase (argA, phaseA);
            rows.addSteadyPhase (argB, phaseB);
            break;
        }
    }
}

// The rest of a chunk's raw values, taken over whole arrays, then the hit's gain: into chunk.values.
TOLVANE_VOICE_WIDE_VECTORS void DrumVoice::finishSynthValues (SynthChunk& chunk, int count) noexcept
{
    const auto T = tone;
    auto& e = envelopes;
    auto* n = chunk.n;
    auto* a = chunk.a;
    auto* b = chunk.b;
    auto* argA = chunk.argA;
    auto* argB = chunk.argB;
    auto* y = chunk.values;

    // Each raw value is scaled by the hit's gain in the loop that makes it.
    switch (lane)
    {
        case 0:
        case 6:
        {
            const auto click = lane == 0 ? 0.18f : 0.07f;
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = (voiceSin (argA[i]) * a[i] + n[i] * b[i] * click) * gain;
            break;
        }
        case 1:
        {
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            for (int i = 0; i < count; ++i)
                argB[i] = voiceSin (argB[i]);
            for (int i = 0; i < count; ++i)
                y[i] = (voiceSin (argA[i] + 0.35f * argB[i]) * a[i] + n[i] * b[i] * 0.08f) * gain;
            break;
        }
        case 2:
        {
            fillEnvelope (e[0], a, count);
            fillEnvelope (e[1], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = (0.34f * voiceSin (argA[i]) * a[i] + 0.92f * n[i] * b[i]) * gain;
            break;
        }
        case 3:
        {
            fillEnvelope (e[1], a, count);
            fillEnvelope (e[2], b, count);
            fillEnvelope (e[3], argA, count);
            for (int i = 0; i < count; ++i)
                a[i] = a[i] + 0.88f * b[i] + 0.74f * argA[i];
            fillEnvelope (e[0], b, count);
            for (int i = 0; i < count; ++i)
                y[i] = n[i] * a[i] * b[i] * gain;
            break;
        }
        case 4:
        case 5:
        {
            signsOfSine (argA, b, count);
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                y[i] = (0.8f * n[i] + 0.22f * b[i]) * a[i] * gain;
            break;
        }
        case 7:
        default:
        {
            const auto index = 0.9f + 1.5f * T;
            fillEnvelope (e[0], a, count);
            for (int i = 0; i < count; ++i)
                argB[i] = voiceSin (argB[i]);
            for (int i = 0; i < count; ++i)
                y[i] = 0.8f * voiceSin (argA[i] + argB[i] * index) * a[i] * gain;
            break;
        }
    }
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

bool DrumVoice::isPlayingSynth() const noexcept
{
    return active && ! (playingSample && sample != nullptr);
}

void DrumVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (isIdle() || numSamples <= 0 || buffer.getNumChannels() <= 0 || startSample < 0)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    auto* voice = this;
    auto* const* channels = buffer.getArrayOfWritePointers();
    renderTogether (&voice, &channels, buffer.getNumChannels(), 1, startSample, numSamples);
}

void DrumVoice::renderVoices (DrumVoice* const* voices, float* const* const* channels, int numChannels, int count,
                              int numSamples) noexcept
{
    constexpr int maxTogether = 16;
    DrumVoice* together[maxTogether];
    float* const* targets[maxTogether];
    int gathered = 0;

    if (numChannels <= 0 || numSamples <= 0)
        return;

    for (int v = 0; v < count; ++v)
    {
        if (voices[v]->isIdle())
            continue;

        together[gathered] = voices[v];
        targets[gathered++] = channels[v];

        if (gathered == maxTogether)
        {
            renderTogether (together, targets, numChannels, gathered, 0, numSamples);
            gathered = 0;
        }
    }

    if (gathered > 0)
        renderTogether (together, targets, numChannels, gathered, 0, numSamples);
}

// Voices that are not idle, each into its channels, which hold [startSample, startSample + numSamples).
void DrumVoice::renderTogether (DrumVoice* const* voices, float* const* const* channels, int numChannels, int count,
                                int startSample, int numSamples) noexcept
{
    constexpr int maxTogether = 16;
    jassert (count <= maxTogether);
    count = std::min (count, maxTogether);

    for (int v = 0; v < count; ++v)
        voices[v]->output.begin (channels[v], numChannels, startSample, voices[v]->fadeLength());

    SynthChunk chunks[maxTogether];
    DrumVoice* synths[maxTogether];

    for (int done = 0; done < numSamples;)
    {
        const auto length = std::min (chunkLength, numSamples - done);
        int synthCount = 0;

        for (int v = 0; v < count; ++v)
        {
            if (voices[v]->isPlayingSynth())
                synths[synthCount++] = voices[v];
            else
                voices[v]->renderFrames (done, length, voices[v]->fadeLength());
        }

        if (synthCount > 0)
            renderSynthChunks (synths, chunks, synthCount, done, length);

        done += length;
    }

    for (int v = 0; v < count; ++v)
        voices[v]->output.flush();
}

void DrumVoice::renderSynthChunks (DrumVoice* const* voices, SynthChunk* chunks, int count, int offset, int length) noexcept
{
    ChainRows rows;
    for (int v = 0; v < count; ++v)
        voices[v]->beginSynthValues (chunks[v], length, rows);

    rows.run (length);

    float* peakRows[ChainRows::maxRows];
    float peakStates[ChainRows::maxRows], releases[ChainRows::maxRows];
    float* peakStatePointers[ChainRows::maxRows];

    for (int v = 0; v < count; ++v)
    {
        auto& voice = *voices[v];
        auto& chunk = chunks[v];
        voice.finishSynthValues (chunk, length);
        std::copy (chunk.values, chunk.values + length, chunk.peaks);
        peakRows[v] = chunk.peaks;
        peakStates[v] = voice.silence.getPeak();
        peakStatePointers[v] = peakStates + v;
        releases[v] = voice.silence.getRelease();
    }

    // Every frame's running peak; each voice then looks for its end among its own.
   #if TOLVANE_WIDE_KERNELS
    if (wideVectorsAvailable())
        runPeaksWide (peakRows, peakStatePointers, releases, count, length);
    else
   #endif
        runChainsSideBySide (peakRows, peakStatePointers, releases, count, length,
                             [] (auto x, auto& peak, auto release) { return peakSteps (x, peak, release); },
                             [] (float x, float& peak, float release) { return peakStep (x, peak, release); });

    for (int v = 0; v < count; ++v)
        voices[v]->endSynthChunk (chunks[v], offset, length);
}

// A chunk of a synthesised hit after its values: where it ends (its end time, or silence), then its placement.
void DrumVoice::endSynthChunk (SynthChunk& chunk, int offset, int count) noexcept
{
    auto* values = chunk.values;
    const auto fade = fadeLength();

    // Frame i of the chunk is the hit's (elapsedSamples + 1 + i)-th: the frames before `timed` are inside the end
    // time, and from `quiet` on silence ends the hit.
    auto framesUntil = [this, count] (int64_t frame) { return static_cast<int> (std::clamp<int64_t> (frame - elapsedSamples - 1, 0, count)); };
    const auto timed = framesUntil (endFrame);
    const auto silent = silence.firstFallenBelowInPeaks (chunk.peaks, timed, framesUntil (quietFrame), 0.00005f);
    const auto noteEnds = silent < count;
    const auto noteFrames = noteEnds ? silent + 1 : count;

    const auto attackFrames = std::min (noteFrames, attackRemaining);
    for (int i = 0; i < attackFrames; ++i)
        values[i] *= nextAttackGain (fade);

    elapsedSamples += noteFrames;

    if (noteEnds)
    {
        // The noise continues from the hit's last frame, as if the frames after it had never been computed.
        noise.seed = VoiceNoise::advance (chunk.seed, noteFrames);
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
