/*
 * Opens sample files behind plausibility checks, reduces their first two seconds to a set of
 * features, and estimates a root note from decoded audio. Feature analysis decodes in chunks to a
 * mono mix while the stereo sums build up, then derives level, onset and spectrum values from that
 * mix, using the peak position found on the way to place the spectrum frames. Pitch detection is a
 * separate path: it autocorrelates a short windowed excerpt after the peak, with a range and
 * threshold set by the sample's category. Unusable input gives a null reader, default or partly
 * filled features, or the pair { -1, 0 }.
 */
#include "library/SampleAnalysis.h"
#include "library/MpegAudioCheck.h"
#include "library/SampleFileWalk.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace tolvane
{

float clamp01 (float value) noexcept
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN gives 0
}

// 0.4 s gives 0.25; everything from 1.6 s up gives 1.
float normalizedDuration (float seconds) noexcept
{
    return clamp01 (seconds / 1.6f);
}

// Adds to the running sums without resetting them, so a long sample can be passed chunk by chunk
// before bias() and width() are read.
void StereoBalanceSums::add (const float* left, const float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float l = left[i], r = right[i];
        const float m = 0.5f * (l + r), s = 0.5f * (l - r);
        sumL2 += l * l;
        sumR2 += r * r;
        sumM2 += m * m;
        sumS2 += s * s;
    }
}

// Gives -1 for sound only on the left and 1 for only on the right; RMS levels of 0.3 and 0.1 give
// -0.5. `frames` is the total over all add() calls. The floor in the divisor makes silence 0
// instead of NaN.
float StereoBalanceSums::bias (int frames) const noexcept
{
    const float count = static_cast<float> (juce::jmax (1, frames));
    const float rmsL = std::sqrt (sumL2 / count);
    const float rmsR = std::sqrt (sumR2 / count);
    return juce::jlimit (-1.0f, 1.0f, (rmsR - rmsL) / juce::jmax (0.00001f, rmsL + rmsR));
}

// Based on the side signal's share of the energy: identical channels give 0, and sound in one
// channel only splits evenly into mid and side, giving sqrt (0.5) * 1.35, about 0.95.
float StereoBalanceSums::width() const noexcept
{
    return clamp01 (std::sqrt (sumS2 / juce::jmax (0.000001f, sumM2 + sumS2)) * 1.35f);
}

namespace
{
    constexpr int fftOrder = 11;
    constexpr int fftSize = 1 << fftOrder;
    constexpr int numBins = fftSize / 2;
    constexpr int readChunkSamples = 4096;

    // Shared by every analysis; only read after construction (the transform serialises itself).
    struct SpectrumTools
    {
        juce::dsp::FFT fft { fftOrder };
        juce::dsp::WindowingFunction<float> window { static_cast<size_t> (fftSize),
                                                     juce::dsp::WindowingFunction<float>::hann, true };
    };

    const SpectrumTools& getSpectrumTools()
    {
        // Built by the first caller; C++ makes other threads wait until a local static is
        // constructed.
        static const SpectrumTools tools;
        return tools;
    }

    // Sum of a[i] b[i]; eight running sums let the compiler use vector instructions.
    float dotProduct (const float* a, const float* b, int count) noexcept
    {
        std::array<float, 8> sums {};
        int i = 0;
        // Handles whole blocks of eight: a count of 20 takes two rounds here and leaves four
        // products for the last loop.
        for (; i + 8 <= count; i += 8)
            for (size_t k = 0; k < sums.size(); ++k)
                sums[k] += a[i + static_cast<int> (k)] * b[i + static_cast<int> (k)];

        float total = 0.0f;
        for (auto sum : sums)
            total += sum;
        for (; i < count; ++i)
            total += a[i] * b[i];
        return total;
    }

    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    int roundHalfAway (double value) noexcept
    {
        return static_cast<int> (std::round (value));
    }

    struct SpectrumAccumulator
    {
        std::array<float, numBins> power {};
        float totalWeight = 0.0f;
    };

    // Adds one windowed frame around `centre` to the shared power spectrum and writes its eight band levels.
    void addSpectrumFrame (const std::vector<float>& mono, int n, int centre, float weight, float nyquist,
                           const std::array<float, 9>& edges, SpectrumAccumulator& spectrum, float* levels)
    {
        const auto& tools = getSpectrumTools();
        // The frequency-only transform works in place and needs room for twice the FFT size,
        // although only the first half holds input.
        std::array<float, 2 * fftSize> data {};

        // Puts `centre` about a fifth of the way into the frame, so most of it covers what follows
        // the peak. The clamp keeps the frame inside the signal: with 5000 samples, centre 4900
        // starts at 2952. Signals shorter than a frame start at 0 and are padded with zeros below.
        const int start = juce::jlimit (0, juce::jmax (0, n - fftSize), centre - 409);
        for (int i = 0; i < fftSize; ++i)
        {
            const int index = start + i;
            data[static_cast<size_t> (i)] = index < n ? mono[static_cast<size_t> (index)] : 0.0f;
        }

        tools.window.multiplyWithWindowingTable (data.data(), static_cast<size_t> (fftSize));
        tools.fft.performFrequencyOnlyForwardTransform (data.data());

        std::array<float, 8> energy {};
        // Bin 0 is skipped, so a constant offset in the signal adds nothing here, and `power[0]`
        // stays 0.
        for (int k = 1; k < numBins; ++k)
        {
            const float magnitude = juce::jmax (0.0f, data[static_cast<size_t> (k)]);
            const float p = magnitude * magnitude;
            const float f = static_cast<float> (k) / static_cast<float> (numBins) * nyquist;
            spectrum.power[static_cast<size_t> (k)] += p * weight;

            for (size_t j = 0; j < energy.size(); ++j)
            {
                // Bands include their lower edge and exclude the upper one, so no bin counts
                // twice. Bins outside all the edges still count in the power spectrum.
                if (edges[j] <= f && f < edges[j + 1])
                {
                    energy[j] += p;
                    break;
                }
            }
        }

        spectrum.totalWeight += weight;

        float sum = 0.0f;
        for (auto e : energy)
            sum += e;

        // Levels depend on each band's share, not on loudness: a quarter of the energy already
        // gives 1, and an even spread gives about 0.71 in each band. A silent frame leaves
        // `levels` as it was.
        if (sum > 0.000000001f)
            for (size_t j = 0; j < energy.size(); ++j)
                levels[j] = clamp01 (2.0f * std::sqrt (energy[j] / sum));
    }
}

bool isPlausibleSampleReader (const juce::AudioFormatReader& reader, int64_t fileSizeInBytes)
{
    const auto channels = static_cast<int64_t> (reader.numChannels);
    if (channels < 1 || channels > maxSampleReaderChannels)
        return false;

    // Written so that NaN fails too.
    if (! (reader.sampleRate >= minSampleReaderRate && reader.sampleRate <= maxSampleReaderRate))
        return false;

    // A negative length would pass the size comparison below, which only has an upper bound.
    if (reader.lengthInSamples < 0)
        return false;

    if (reader.bitsPerSample > 64)
        return false;

    const auto format = reader.getFormatName();
    const bool uncompressed = format.startsWithIgnoreCase ("WAV") || format.startsWithIgnoreCase ("AIFF");

    // Uncompressed audio cannot hold more frames than its file has room for: at 16-bit stereo, 4
    // bytes a frame, a file of 4,000,000 bytes allows 1,000,000 frames. Compressed formats have no
    // such fixed ratio, and a size of 0 or less skips the check.
    if (uncompressed && fileSizeInBytes > 0)
    {
        // Compared in frames so that no product can overflow.
        const auto bytesPerFrame = juce::jmax<int64_t> (1, channels * static_cast<int64_t> (reader.bitsPerSample) / 8);
        if (reader.lengthInSamples > fileSizeInBytes / bytesPerFrame)
            return false;
    }

    return true;
}

// Every refusal gives the same null pointer; otherwise the caller owns the reader. The file type
// is tested before any format reader is created, and the MPEG check, which opens the file again,
// runs only for readers that name themselves MP3.
std::unique_ptr<juce::AudioFormatReader> openSampleReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || ! isPlausibleSampleReader (*reader, file.getSize()))
        return nullptr;

    // The MP3 reader accepts any bytes in which it finds a frame sync and trusts a stated length.
    if (reader->getFormatName().startsWithIgnoreCase ("MP3") && ! looksLikeMpegAudioFile (file))
        return nullptr;

    return reader;
}

SampleFeatures analyseSampleReader (juce::AudioFormatReader& reader)
{
    SampleFeatures features;

    if (! isPlausibleSampleReader (reader))
        return features;

    const double sr = juce::jmax (1.0, reader.sampleRate);
    const auto n64 = juce::jmin (static_cast<int64_t> (2.0 * sr), static_cast<int64_t> (reader.lengthInSamples));
    const int n = static_cast<int> (juce::jmax<int64_t> (0, n64)); // at most 2 s of a bounded rate
    // Measured after the cut, so a ten-second file reports 2 seconds.
    features.duration = static_cast<float> (static_cast<double> (n) / sr);

    if (n < 1)
        return features;

    // Decode in chunks: the mono mix is kept, the stereo sums are gathered on the way.
    const int channels = juce::jmax (1, static_cast<int> (reader.numChannels));
    const float channelGain = 1.0f / static_cast<float> (channels);
    std::vector<float> mono (static_cast<size_t> (n), 0.0f);
    juce::AudioBuffer<float> chunk (channels, juce::jmin (readChunkSamples, n));
    StereoBalanceSums stereo;

    for (int offset = 0; offset < n; offset += chunk.getNumSamples())
    {
        const int count = juce::jmin (chunk.getNumSamples(), n - offset);
        // The buffer is reused, so clearing it keeps samples of the previous chunk out of anything
        // the read leaves unfilled.
        chunk.clear();
        reader.read (&chunk, 0, count, offset, true, true);

        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += chunk.getSample (ch, i);
            mono[static_cast<size_t> (offset + i)] = sum * channelGain;
        }

        // Only the first two channels count towards the stereo image, while the mono mix averages
        // all of them. One-channel files keep the default stereo features.
        if (channels >= 2)
            stereo.add (chunk.getReadPointer (0), chunk.getReadPointer (1), count);
    }

    if (channels >= 2)
    {
        features.stereoBias = stereo.bias (n);
        features.stereoWidth = stereo.width();
    }

    // Level and envelope in one pass.
    const int attackEnd = juce::jmin (n, juce::jmax (32, static_cast<int> (0.04 * sr)));
    const int tailStart = juce::jlimit (0, n - 1, roundHalfAway (0.38 * n));
    float peak = 0.0f, sumAbs = 0.0f, sumSquares = 0.0f, attackSum = 0.0f, tailSum = 0.0f;
    int peakIndex = 0, crossings = 0;
    // Starting from the first sample keeps the first comparison from counting as a crossing. Zero
    // counts as positive, so a run of zeros adds none of its own.
    float previous = mono[0];

    for (int i = 0; i < n; ++i)
    {
        const float x = mono[static_cast<size_t> (i)];
        const float magnitude = std::abs (x);

        // The strict comparison keeps the earliest of equal peaks, which later places the spectrum
        // frames.
        if (magnitude > peak)
        {
            peak = magnitude;
            peakIndex = i;
        }

        if ((previous >= 0.0f && x < 0.0f) || (previous < 0.0f && x >= 0.0f))
            ++crossings;
        previous = x;

        sumAbs += magnitude;
        sumSquares += x * x;
        if (i < attackEnd)
            attackSum += magnitude;
        if (i >= tailStart)
            tailSum += magnitude;
    }

    features.peak = clamp01 (peak);
    features.rms = clamp01 (std::sqrt (sumSquares / static_cast<float> (n)));
    features.peakPos = clamp01 (static_cast<float> (peakIndex) / static_cast<float> (juce::jmax (1, n - 1)));
    // The attack's share of the summed magnitude, reaching 1 at about 57 %; the tail below is the
    // same kind of share and reaches 1 at about 83 %.
    features.transient = clamp01 (attackSum / juce::jmax (0.0001f, sumAbs) * 1.75f);
    features.zcr = clamp01 (static_cast<float> (crossings) / static_cast<float> (juce::jmax (1, n - 1)));
    features.tail = clamp01 (tailSum / juce::jmax (0.0001f, sumAbs) * 1.2f);
    // A peak equal to the RMS gives 0 and twelve times the RMS gives 1; a peak of 1 over an RMS of
    // 0.25 gives 3 / 11, about 0.27.
    features.crest = clamp01 ((peak / juce::jmax (0.0005f, features.rms) - 1.0f) / 11.0f);

    // Onset envelope.
    {
        // Frames last 12 ms, or less for short samples: at 44100 Hz, two seconds give 529 samples,
        // while half a second is limited to 22050 / 64 = 344. Neighbouring frames overlap by about
        // half.
        const int frameLength = juce::jlimit (96, juce::jmax (96, n / 64), roundHalfAway (0.012 * sr));
        const int hop = juce::jmax (24, frameLength / 2);
        std::vector<float> frames;
        frames.reserve (static_cast<size_t> (n / hop + 1));
        float loudest = 0.0f;

        for (int start = 0; start < n; start += hop)
        {
            const int length = juce::jmin (frameLength, n - start);
            float sum = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                const float x = mono[static_cast<size_t> (start + i)];
                sum += x * x;
            }
            // The last frames may be shorter, so each is divided by its own length to keep levels
            // comparable.
            const float value = std::sqrt (sum / static_cast<float> (length));
            frames.push_back (value);
            loudest = juce::jmax (loudest, value);
        }

        int count = 0;
        // Counts local maxima of at least 26 % of the loudest frame. The first and last frames
        // lack a neighbour and never count, so an attack in the very first frame is not an onset.
        // The strict test on the left alone makes two equal neighbouring frames count once.
        if (loudest > 0.0001f && frames.size() >= 3)
            for (size_t i = 1; i + 1 < frames.size(); ++i)
                if (frames[i] >= 0.26f * loudest && frames[i] > frames[i - 1] && frames[i] >= frames[i + 1])
                    ++count;

        features.onsets = clamp01 (static_cast<float> (count) / 5.0f);
    }

    // Spectrum: two weighted frames, at the peak and shortly after it.
    const float nyquist = static_cast<float> (0.5 * sr);
    const float top = juce::jmax (38.5f, juce::jmin (nyquist, 16000.0f));
    std::array<float, 9> edges {};
    // Nine edges spaced evenly in log frequency give eight bands from 35 Hz up; with a top of
    // 16000 Hz each edge is about 2.15 times the one before. The floor of 38.5 Hz on `top` keeps
    // the edges rising.
    for (size_t k = 0; k < edges.size(); ++k)
        edges[k] = std::exp (std::log (35.0f) + (static_cast<float> (k) / 8.0f) * (std::log (top) - std::log (35.0f)));

    SpectrumAccumulator spectrum;
    addSpectrumFrame (mono, n, peakIndex, 0.74f, nyquist, edges, spectrum, features.embed.data());

    // The upper limit decides at common rates: at 44100 Hz, 0.09 s would be 3969 samples, so 682
    // is used, about 15 ms. The second frame fills the last eight embed values. For samples no
    // longer than one FFT frame, both frames cover the same audio.
    const int secondOffset = juce::jlimit (64, 682, roundHalfAway (0.09 * sr));
    const int secondCentre = juce::jlimit (0, n - 1, peakIndex + secondOffset);
    addSpectrumFrame (mono, n, secondCentre, 0.26f, nyquist, edges, spectrum, features.embed.data() + 8);

    auto& S = spectrum.power;
    if (spectrum.totalWeight > 0.000001f)
        for (auto& p : S)
            p /= spectrum.totalWeight;

    float sumP = 0.0f, sumPf = 0.0f, sumLog = 0.0f, subSum = 0.0f, lowSum = 0.0f, midSum = 0.0f, highSum = 0.0f;
    float strongestPower = 0.0f, strongestFrequency = 0.0f;
    int strongestBin = 0;

    for (int k = 1; k < numBins; ++k)
    {
        const float f = static_cast<float> (k) / static_cast<float> (numBins) * nyquist;
        const float p = S[static_cast<size_t> (k)];
        sumP += p;
        sumPf += p * f;
        // The small constant keeps an empty bin from giving the logarithm of zero.
        sumLog += std::log (0.000000001f + p);

        // Sub is a part of low, not a fourth band: a 60 Hz bin counts in both, while low, mid and
        // high together cover each bin once.
        if (f < 90.0f)
            subSum += p;
        if (f < 180.0f)
            lowSum += p;
        else if (f < 2200.0f)
            midSum += p;
        else
            highSum += p;

        if (p > strongestPower)
        {
            strongestPower = p;
            strongestFrequency = f;
            strongestBin = k;
        }
    }

    // Without power the ratios below would divide by zero, so a silent sample keeps its
    // time-domain values and the defaults of the rest. NaN leaves here too.
    if (! (sumP > 0.0f))
        return features;

    features.centroid = clamp01 ((sumPf / sumP) / nyquist);
    features.low = clamp01 (lowSum / sumP);
    features.mid = clamp01 (midSum / sumP);
    features.high = clamp01 (highSum / sumP);
    features.sub = clamp01 (subSum / sumP);
    features.dominant = clamp01 (strongestFrequency / nyquist);
    // Geometric mean over arithmetic mean of the bins: near 1 for an even spectrum, near 0 for a
    // single tone. The 1023 is the number of bins summed, `numBins - 1`, and has to follow any
    // change of `fftOrder`.
    features.flatness = clamp01 (std::exp (sumLog / 1023.0f) / juce::jmax (0.000000001f, sumP / 1023.0f));

    if (strongestBin >= 1)
    {
        float harmonicSum = 0.0f;
        // Sums three bins around each of the first four multiples of the strongest bin. For bins 1
        // and 2 these groups overlap and some power counts twice; the clamp holds the result at 1.
        for (int h = 1; h <= 4 && h * strongestBin < numBins; ++h)
        {
            const int centre = h * strongestBin;
            for (int k = juce::jmax (1, centre - 1); k <= juce::jmin (numBins - 1, centre + 1); ++k)
                harmonicSum += S[static_cast<size_t> (k)];
        }
        features.harmonicity = clamp01 (harmonicSum / juce::jmax (0.000000001f, sumP));
    }

    // Finds the point below which 85 % of the power lies, as a fraction of Nyquist.
    float running = 0.0f;
    for (int k = 1; k < numBins; ++k)
    {
        running += S[static_cast<size_t> (k)];
        if (running >= 0.85f * sumP)
        {
            features.rolloff = clamp01 (static_cast<float> (k) / static_cast<float> (numBins));
            break;
        }
    }

    return features;
}

namespace
{
    struct PitchSearch
    {
        float lowHz, highHz, threshold, windowSeconds, offsetSeconds;
    };

    // Search range and acceptance per category; hats and cymbals are never pitched.
    bool pitchSearchForCategory (SampleCategory category, PitchSearch& search)
    {
        // Values follow the field order of PitchSearch. A kick is searched from 28 to 220 Hz,
        // needs a confidence of 0.43, and uses 0.18 s starting 3.5 ms after the peak.
        switch (category)
        {
            case SampleCategory::Kick:      search = { 28.0f, 220.0f, 0.43f, 0.18f, 0.0035f }; return true;
            case SampleCategory::Snare:     search = { 110.0f, 520.0f, 0.52f, 0.10f, 0.0015f }; return true;
            case SampleCategory::Clap:      search = { 130.0f, 760.0f, 0.58f, 0.08f, 0.0015f }; return true;
            case SampleCategory::Perc:      search = { 70.0f, 960.0f, 0.62f, 0.09f, 0.0015f }; return true;
            case SampleCategory::Tom:       search = { 55.0f, 380.0f, 0.42f, 0.16f, 0.002f }; return true;
            case SampleCategory::Bass:      search = { 22.0f, 180.0f, 0.34f, 0.24f, 0.006f }; return true;
            case SampleCategory::FX:        search = { 45.0f, 1200.0f, 0.68f, 0.12f, 0.001f }; return true;
            case SampleCategory::Tonal:     search = { 38.0f, 1400.0f, 0.30f, 0.26f, 0.004f }; return true;
            case SampleCategory::Vocal:     search = { 70.0f, 1200.0f, 0.32f, 0.22f, 0.006f }; return true;
            case SampleCategory::Loop:      search = { 35.0f, 900.0f, 0.42f, 0.32f, 0.012f }; return true;
            case SampleCategory::Ambience:  search = { 45.0f, 1000.0f, 0.48f, 0.36f, 0.014f }; return true;
            case SampleCategory::ClosedHat:
            case SampleCategory::OpenHat:
            case SampleCategory::Cymbal:    return false;
            case SampleCategory::Unknown:
            default:                        search = { 40.0f, 1000.0f, 0.66f, 0.12f, 0.001f }; return true;
        }
    }
}

// Compares a windowed excerpt with delayed copies of itself; the delay that matches best is taken
// as the period. Returns the MIDI note and a confidence from 0 to 1, or { -1, 0 } when a step
// finds nothing usable.
std::pair<int, float> detectPitchFromLoadedSample (const LoadedSample& sample, SampleCategory category)
{
    const std::pair<int, float> none { -1, 0.0f };

    PitchSearch search {};
    if (! pitchSearchForCategory (category, search))
        return none;

    const double rate = sample.sampleRate;
    const int channels = sample.buffer.getNumChannels();
    const int totalSamples = sample.buffer.getNumSamples();

    if (! (rate > 0.0) || channels < 1 || totalSamples < 256)
        return none;

    const int length = juce::jmin (totalSamples, juce::jmax (256, roundHalfAway (0.6 * rate)));
    std::vector<float> mono (static_cast<size_t> (length), 0.0f);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = sample.buffer.getReadPointer (ch);
        for (int i = 0; i < length; ++i)
            mono[static_cast<size_t> (i)] += data[i];
    }

    float peak = 0.0f;
    int peakIndex = 0;
    for (int i = 0; i < length; ++i)
    {
        auto& x = mono[static_cast<size_t> (i)];
        x /= static_cast<float> (channels);
        if (std::abs (x) > peak)
        {
            peak = std::abs (x);
            peakIndex = i;
        }
    }

    if (peak < 0.0001f)
        return none;

    // Starts shortly after the peak, but leaves at least 256 samples to analyse. For a kick at
    // 44100 Hz the offset is 154 samples and the window 7938; at 96000 Hz the window stops at
    // 8192.
    const int start = juce::jlimit (0, juce::jmax (0, length - 256),
                                    peakIndex + roundHalfAway (rate * static_cast<double> (search.offsetSeconds)));
    int window = juce::jlimit (384, 8192, roundHalfAway (rate * static_cast<double> (search.windowSeconds)));
    window = juce::jmin (window, length - start);

    if (window < 256)
        return none;

    std::vector<float> x (mono.begin() + start, mono.begin() + start + window);
    float mean = 0.0f;
    for (auto v : x)
        mean += v;
    mean /= static_cast<float> (window);

    float energy = 0.0f;
    const float denominator = static_cast<float> (juce::jmax (1, window - 1));
    for (int i = 0; i < window; ++i)
    {
        auto& v = x[static_cast<size_t> (i)];
        // Removing the mean matters because a constant offset would match itself at every lag; the
        // Hann shape fades the excerpt's ends.
        v = (v - mean) * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / denominator));
        energy += v * v;
    }

    if (energy < 0.00001f)
        return none;

    // Lags are periods in samples, so the highest frequency gives the shortest lag. A kick at
    // 44100 Hz spans lags 200 to 1575.
    const int lowLag = juce::jmax (1, static_cast<int> (std::floor (rate / static_cast<double> (search.highHz))));
    const int highLag = juce::jmin (window - 8, static_cast<int> (std::ceil (rate / static_cast<double> (search.lowHz))));

    if (highLag <= lowLag)
        return none;

    // Energies of the overlapping parts from prefix sums of squares, so each lag costs one dot product.
    std::vector<double> squares (static_cast<size_t> (window) + 1, 0.0);
    // Entry i holds the energy of the first i samples, so the energy of any stretch is the
    // difference of two entries.
    for (int i = 0; i < window; ++i)
        squares[static_cast<size_t> (i) + 1] = squares[static_cast<size_t> (i)] + static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];

    float best = -1.0f, second = -1.0f;
    int bestLag = 0;

    for (int lag = lowLag; lag <= highLag; ++lag)
    {
        const int overlap = window - lag;
        if (overlap < 32)
            continue;

        const auto cross = dotProduct (x.data(), x.data() + lag, overlap);
        // Energy of the first `overlap` samples, then of the samples from `lag` on: the two
        // stretches that `cross` multiplies. Dividing by both keeps long lags, with their shorter
        // overlap, comparable with short ones.
        const auto energyA = static_cast<float> (squares[static_cast<size_t> (overlap)]);
        const auto energyB = static_cast<float> (squares[static_cast<size_t> (window)] - squares[static_cast<size_t> (lag)]);

        const float root = std::sqrt (juce::jmax (0.000000001f, energyA * energyB));
        const float r = root > 0.0f ? cross / root : 0.0f;

        // `second` is the runner-up over all lags, often a direct neighbour of the best, not a
        // separate peak. On a tie the shorter lag stays.
        if (r > best)
        {
            second = best;
            best = r;
            bestLag = lag;
        }
        else if (r > second)
        {
            second = r;
        }
    }

    if (bestLag < 1 || ! (best > 0.0f))
        return none;

    const double frequency = rate / static_cast<double> (bestLag);
    // Rounding the lag limits outwards can pass the range slightly: lag 200 at 44100 Hz is 220.5
    // Hz, which a kick's limit of 220 Hz refuses.
    if (frequency < static_cast<double> (search.lowHz) || frequency > static_cast<double> (search.highHz))
        return none;

    // Mostly the match itself, plus a bonus for its lead over the runner-up: 0.9 against 0.85
    // gives 0.648 + 0.28 * 0.46, about 0.78.
    const float confidence = clamp01 (0.72f * best + 0.28f * clamp01 (2.8f * (best - juce::jmax (0.0f, second)) + 0.32f));
    if (confidence < search.threshold)
        return none;

    // A lag of 802 at 44100 Hz is 54.99 Hz, which rounds to note 33.
    const int note = juce::jlimit (0, 127, roundHalfAway (12.0 * std::log2 (frequency / 440.0) + 69.0));
    return { note, confidence };
}

} // namespace tolvane
