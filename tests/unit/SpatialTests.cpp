/*
 * Tests the path from measured ear responses to rendered sound: parsing the response sets, turning
 * pan, depth and elevation into gains or filter taps, and running samples through those taps.
 * Small set files built in memory have tap values that can be worked out by hand, while the
 * embedded sets supply realistic filters. Optimised filters are compared with a plain ring filter
 * written here. Placement reads shared sets that are loaded once per process, so tests that place
 * sounds in binaural mode load them first. The last tests check that the processor keeps to the
 * same order, with loading done before audio is processed.
 */
#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "engine/Spatial.h"
#include "engine/SpatialConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <vector>

using namespace tolvane;

namespace
{
    // One over the square root of two: the gain that gives each of two channels half of the power.
    constexpr float halfPower = 0.70710678f;

    // Sum of the squared taps, which is also the energy of the filter's impulse response. It is
    // added up in double so that up to 1024 small squares do not lose precision against the tests'
    // tolerance of 1e-4.
    float tapEnergy (const std::array<float, maxBinauralTaps>& taps, int count)
    {
        auto e = 0.0;
        for (int k = 0; k < count; ++k)
            e += static_cast<double> (taps[static_cast<size_t> (k)]) * taps[static_cast<size_t> (k)];
        return static_cast<float> (e);
    }

    const BinauralHrirSets& embeddedSets()
    {
        // Parsed on the first call and then kept for the whole run, so references into the sets
        // stay valid. These copies are separate from the shared sets that
        // ensureBinauralHrirSetsLoaded() fills.
        static const BinauralHrirSets sets = []
        {
            BinauralHrirSets s;
            s.normal = loadBinauralHrirDataFromEmbeddedAsset ("mit_kemar_normal_dense_512taps_bin");
            s.large = loadBinauralHrirDataFromEmbeddedAsset ("mit_kemar_large_dense_512taps_bin");
            return s;
        }();
        return sets;
    }

    // A small set in the file format: one record per direction; ear responses of `taps` values that identify
    // the record (left = record + 1, right = -(record + 1), decaying).
    struct SetFixture
    {
        std::vector<SpatialVector> directions;
        int taps = 8;
        int sampleRate = 44100;
        int version = 1;
    };

    void appendInt (juce::MemoryBlock& block, int32_t value)
    {
        // Bytes are written lowest first whatever the host's byte order, so the tests that patch
        // single bytes can rely on their positions.
        uint8_t bytes[4] { static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8),
                           static_cast<uint8_t> (value >> 16), static_cast<uint8_t> (value >> 24) };
        block.append (bytes, 4);
    }

    void appendFloat (juce::MemoryBlock& block, float value)
    {
        int32_t bits;
        // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3f800000. memcpy
        // avoids reading a float through an int pointer, which C++ does not allow.
        std::memcpy (&bits, &value, 4);
        appendInt (block, bits);
    }

    // The header takes 20 bytes: magic at 0, version at 4, sample rate at 8, record count at 12
    // and taps per ear at 16. Each record is a 12 byte direction, then all left taps, then all
    // right taps. Four records of 8 taps make 20 + 4 * (12 + 64) = 324 bytes. CustomFileTable
    // patches bytes at these offsets, so a change of layout has to be followed there.
    juce::MemoryBlock makeSetFile (const SetFixture& fixture)
    {
        juce::MemoryBlock block;
        block.append ("TVHR", 4);
        appendInt (block, fixture.version);
        appendInt (block, fixture.sampleRate);
        appendInt (block, static_cast<int32_t> (fixture.directions.size()));
        appendInt (block, fixture.taps);

        for (size_t i = 0; i < fixture.directions.size(); ++i)
        {
            appendFloat (block, fixture.directions[i].x);
            appendFloat (block, fixture.directions[i].y);
            appendFloat (block, fixture.directions[i].z);
            for (int ear = 0; ear < 2; ++ear)
                for (int k = 0; k < fixture.taps; ++k)
                    appendFloat (block, (ear == 0 ? 1.0f : -1.0f) * static_cast<float> (i + 1) / static_cast<float> (k + 1));
        }
        return block;
    }

    // Unit vector on the horizontal plane with x to the right, y to the front and z up: 0 degrees
    // gives (0, 1, 0) and 90 degrees gives (1, 0, 0).
    SpatialVector horizontal (float degreesRight)
    {
        const auto a = juce::degreesToRadians (degreesRight);
        return { std::sin (a), std::cos (a), 0.0f };
    }

    // Writes the user's custom set file (HOME is a temporary folder in this test program) and removes it again.
    struct ScopedCustomHrirFile
    {
        explicit ScopedCustomHrirFile (const juce::MemoryBlock& contents)
        {
            file.getParentDirectory().createDirectory();
            // The file member has its initialiser below, so it is already set when this body runs.
            // EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
            // constructor does not allow.
            EXPECT_TRUE (file.replaceWithData (contents.getData(), contents.getSize()));
        }

        // Removing the file on scope exit keeps one case from leaking into the next; the
        // missing-file check relies on it.
        ~ScopedCustomHrirFile() { file.deleteFile(); }

        juce::File file = getCustomBinauralHrirAssetFile();
    };

    // The filter exactly as a plain ring of 1024 samples with a sequential sum.
    struct ReferenceBinauralFilter
    {
        std::array<float, maxBinauralTaps> ring {};
        int write = 0;

        void process (const std::array<float, maxBinauralTaps>& left, const std::array<float, maxBinauralTaps>& right,
                      int count, float x, float& outLeft, float& outRight)
        {
            ring[static_cast<size_t> (write)] = x;
            double l = 0.0, r = 0.0;
            for (int k = 0; k < count; ++k)
            {
                // Tap k reads the sample written k frames ago. Adding the ring length first keeps
                // the index from going negative: with write at 0 and k at 1 it reads slot 1023.
                // The new sample has to be stored before this loop, since tap 0 uses it.
                const auto h = ring[static_cast<size_t> ((write - k + maxBinauralTaps) % maxBinauralTaps)];
                l += static_cast<double> (h) * left[static_cast<size_t> (k)];
                r += static_cast<double> (h) * right[static_cast<size_t> (k)];
            }
            write = (write + 1) % maxBinauralTaps;
            // Adds to the outputs instead of setting them, so two filters can be summed into one
            // pair. The caller has to clear the outputs first.
            outLeft += static_cast<float> (l);
            outRight += static_cast<float> (r);
        }
    };
}

//==============================================================================
TEST (HrirSets, EmbeddedSetsParseWithUnitDirections)
{
    for (const auto* set : { &embeddedSets().normal, &embeddedSets().large })
    {
        ASSERT_TRUE (set->isValid());
        EXPECT_EQ (set->sampleRate, 44100);
        EXPECT_EQ (set->measurementCount, 710);
        EXPECT_EQ (set->tapsPerEar, 512);

        auto lowestZ = 1.0f, highestZ = -1.0f;
        for (const auto& m : set->measurements)
        {
            EXPECT_NEAR (spatialVectorMagnitude (m.direction), 1.0f, 1.0e-5f);
            ASSERT_EQ (m.left.size(), 512u);
            ASSERT_EQ (m.right.size(), 512u);
            lowestZ = std::min (lowestZ, m.direction.z);
            highestZ = std::max (highestZ, m.direction.z);
        }
        // The sets reach from 40 degrees below the horizon, where z is the sine of -40 degrees, up
        // to straight overhead, where z is 1.
        EXPECT_NEAR (lowestZ, std::sin (juce::degreesToRadians (-40.0f)), 1.0e-5f);
        EXPECT_NEAR (highestZ, 1.0f, 1.0e-6f);
    }

    // The asset is found under its name with an underscore before "bin"; the name with a dot has
    // to give an invalid set, and so does a null name.
    EXPECT_FALSE (loadBinauralHrirDataFromEmbeddedAsset ("mit_kemar_normal_dense_512taps.bin").isValid());
    EXPECT_FALSE (loadBinauralHrirDataFromEmbeddedAsset (nullptr).isValid());
    EXPECT_FALSE (BinauralHrirData {}.isValid());
}

TEST (HrirSets, CustomFileTable)
{
    // The third direction has index 2, so its taps carry the value 3; the checks on the accepted
    // files use this.
    const SetFixture valid { { horizontal (-90.0f), horizontal (0.0f), horizontal (90.0f), { 0.0f, 0.0f, 1.0f } } };

    auto wrongVersion = valid;
    wrongVersion.version = 2;
    auto impossibleRate = valid;
    impossibleRate.sampleRate = 0;
    const auto validFile = makeSetFile (valid);
    auto zeroCount = validFile;
    // Offset 12 is the lowest byte of the record count. The count is 4, so clearing this one byte
    // makes it zero.
    zeroCount[12] = 0;
    // Keeps 323 of the 324 bytes, so the last tap of the last record is incomplete.
    juce::MemoryBlock oneByteShort (validFile.getData(), validFile.getSize() - 1);
    auto withNaN = validFile;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Skips the header, the first direction and three taps, so the NaN replaces left tap 3 of the
    // first record. A single bad tap has to reject the whole file.
    std::memcpy (static_cast<char*> (withNaN.getData()) + 20 + 12 + 4 * 3, &nan, 4);
    auto badMagic = validFile;
    badMagic[0] = 'X';
    auto zeroDirection = validFile;
    // Clears the first record's direction. A vector of length zero points nowhere and cannot be
    // matched to a placement.
    std::memset (static_cast<char*> (zeroDirection.getData()) + 20, 0, 12);
    auto hugeTaps = validFile;
    // Sets the highest byte of the tap count. At four bytes per tap the size is 0x100000020, which
    // in 32 bits wraps to 32, the same as for the real 8 taps. A size check done in 32 bits would
    // therefore accept this file.
    hugeTaps[19] = 0x40; // taps per ear 0x40000008
    auto trailingBytes = validFile;
    trailingBytes.append ("extra", 5);

    struct Case
    {
        const char* name;
        juce::MemoryBlock contents;
        bool customUsed;
    };

    const Case cases[] {
        { "valid", validFile, true },
        { "bytes beyond the records", trailingBytes, true },
        { "wrong version", makeSetFile (wrongVersion), false },
        { "zero count", zeroCount, false },
        { "one byte short", oneByteShort, false },
        { "a NaN tap", withNaN, false },
        { "bad magic", badMagic, false },
        { "zero rate", makeSetFile (impossibleRate), false },
        { "taps beyond any real set", hugeTaps, false },
        { "zero-length direction", zeroDirection, false },
        { "empty file", juce::MemoryBlock(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Has to exist before the sets are loaded below, and is deleted at the end of each pass.
        const ScopedCustomHrirFile file (c.contents);
        const auto sets = loadBinauralHrirSets();

        ASSERT_TRUE (sets.normal.isValid());
        EXPECT_EQ (sets.custom.isValid(), c.customUsed);
        const auto& chosen = selectBinauralHrirData (sets, BinauralHrtfProfile::Custom);
        // Compares addresses, not contents: the selection returns a reference into the sets passed
        // in, so those sets have to outlive it. A rejected custom file falls back to the normal
        // set.
        EXPECT_EQ (&chosen, c.customUsed ? &sets.custom : &sets.normal);

        if (c.customUsed)
        {
            EXPECT_EQ (sets.custom.measurementCount, 4);
            EXPECT_EQ (sets.custom.measurements[2].left[0], 3.0f);
            // Tap 7 of the third record on the right ear: -(2 + 1) / (7 + 1).
            EXPECT_EQ (sets.custom.measurements[2].right[7], -3.0f / 8.0f);
        }
    }

    // Missing file, and a file past the size limit (sparse, so nothing is really written).
    {
        const auto sets = loadBinauralHrirSets();
        EXPECT_FALSE (sets.custom.isValid());
        EXPECT_EQ (&selectBinauralHrirData (sets, BinauralHrtfProfile::Custom), &sets.normal);
    }
    {
        const ScopedCustomHrirFile file (validFile);
        // Growing the file leaves its valid start unchanged, and extra bytes after the records are
        // accepted in the table above. So it is the size limit that has to reject this file, one
        // byte past the maximum.
        std::filesystem::resize_file (file.file.getFullPathName().toStdString(),
                                      static_cast<std::uintmax_t> (maxCustomHrirFileBytes + 1));
        EXPECT_FALSE (loadBinauralHrirSets().custom.isValid());
    }
}

TEST (HrirSets, ProfileFallbacks)
{
    BinauralHrirSets sets;
    // Large and custom stay empty here, so those profiles have to fall back to normal.
    sets.normal = embeddedSets().normal;

    EXPECT_EQ (&selectBinauralHrirData (sets, BinauralHrtfProfile::MitNormal), &sets.normal);
    EXPECT_EQ (&selectBinauralHrirData (sets, BinauralHrtfProfile::MitLarge), &sets.normal);
    EXPECT_EQ (&selectBinauralHrirData (sets, BinauralHrtfProfile::Custom), &sets.normal);
    // A profile value outside the four named cases, cast from a plain number, also has to give the
    // normal set.
    EXPECT_EQ (&selectBinauralHrirData (sets, static_cast<BinauralHrtfProfile> (7)), &sets.normal);

    sets.large = embeddedSets().large;
    EXPECT_EQ (&selectBinauralHrirData (sets, BinauralHrtfProfile::MitLarge), &sets.large);

    // With no usable normal set there is nothing to fall back to.
    sets.normal = {};
    // The selection still returns a set, but an invalid one, so callers have to check isValid()
    // before using the result.
    EXPECT_FALSE (selectBinauralHrirData (sets, BinauralHrtfProfile::MitNormal).isValid());
    EXPECT_FALSE (selectBinauralHrirData (sets, BinauralHrtfProfile::Custom).isValid());
}

//==============================================================================
TEST (SpatialPlacement, StereoGains)
{
    // Gains follow the cosine and sine of one angle, so their squares add up to 1. Hard left stops
    // at 0.12 radians instead of 0, which leaves about 0.12 of the signal on the right. A pan of
    // -5 is held at -1, and NaN counts as centre.
    const struct { float pan, left, right; } cases[] {
        { 0.0f, halfPower, halfPower },
        { -1.0f, std::cos (0.12f), std::sin (0.12f) },
        { 1.0f, std::sin (0.12f), std::cos (0.12f) },
        { -5.0f, std::cos (0.12f), std::sin (0.12f) },
        { std::numeric_limits<float>::quiet_NaN(), halfPower, halfPower },
    };

    for (const auto& c : cases)
    {
        const auto config = makePanRenderConfig (c.pan, 0.3f, 10.0f, false, PanMode::Stereo, BinauralHrtfProfile::MitNormal,
                                                 48000.0, true, 1.0f, 0.5f);
        EXPECT_NEAR (config.leftGain, c.left, 1.0e-4f) << c.pan;
        EXPECT_NEAR (config.rightGain, c.right, 1.0e-4f) << c.pan;
        // Stereo mode carries its result in the two gains alone: there are no filter taps and no
        // second set, even though the stereo sample flag is on.
        EXPECT_EQ (config.tapCount, 0);
        EXPECT_FALSE (config.paired);
    }
    EXPECT_NEAR (std::cos (0.12f), 0.9928f, 1.0e-4f);
    EXPECT_NEAR (std::sin (0.12f), 0.1197f, 1.0e-4f);
}

TEST (SpatialPlacement, PoseAndSmallHelpers)
{
    const auto near = makeSpatialPose (0.0f, 0.0f, 0.0f, false);
    // With pan and elevation at zero the sound lies straight ahead on the y axis, at 0.85 for
    // depth 0 and 2.55 for depth 1.
    EXPECT_NEAR (near.position.y, 0.85f, 1.0e-6f);
    EXPECT_NEAR (near.distance, 0.85f, 1.0e-6f);

    const auto far = makeSpatialPose (0.0f, 1.0f, 0.0f, false);
    EXPECT_NEAR (far.distance, 2.55f, 1.0e-6f);

    const auto farLeft = makeSpatialPose (-1.0f, 1.0f, 0.0f, false);
    // Hard left at full depth is 82 degrees to the left, not 90. atan2 takes x first here because
    // the angle is measured from the front.
    EXPECT_NEAR (std::atan2 (farLeft.position.x, farLeft.position.y), juce::degreesToRadians (-82.0f), 1.0e-5f);

    const auto behind = makeSpatialPose (0.0f, 0.5f, 0.0f, true);
    EXPECT_LT (behind.position.y, 0.0f);
    EXPECT_NEAR (behind.direction.y, -1.0f, 1.0e-6f);

    const auto normalised = normaliseSpatialVector ({ 0.0f, 0.0f, 0.0f });
    // A zero vector has no direction, so it becomes straight ahead instead of dividing by zero.
    EXPECT_EQ (normalised.y, 1.0f);

    EXPECT_EQ (reflectionDelaySamplesForDistance (1.0f, 1.0f, 44100.0), 35);
    // The extra path is 4.43 - 1 = 3.43 metres. At 343 metres per second that is 10 ms, or 441
    // samples at 44100 Hz, on top of the base of 35.
    EXPECT_EQ (reflectionDelaySamplesForDistance (1.0f, 4.43f, 44100.0), 35 + 441);
    // A path 99 metres longer would need over 12000 samples, so the delay is held at 1023, the
    // last index of a 1024 tap filter.
    EXPECT_EQ (reflectionDelaySamplesForDistance (1.0f, 100.0f, 44100.0), 1023);

    const auto& normal = embeddedSets().normal;
    EXPECT_EQ (binauralTapCountForSampleRate (normal, 44100.0), 512);
    // The 512 taps keep their duration when resampled: 512 * 48000 / 44100 is about 557.3, which
    // gives 557. At 88200 Hz the count doubles to 1024, exactly the maximum.
    EXPECT_EQ (binauralTapCountForSampleRate (normal, 48000.0), 557);
    EXPECT_EQ (binauralTapCountForSampleRate (normal, 88200.0), 1024);

    EXPECT_NEAR (spatialOutputGainForDepth (0.5f), 0.86f, 1.0e-6f);
    EXPECT_NEAR (spatialReflectionGainForDepth (2.0f), 0.24f, 1.0e-6f);
    EXPECT_NEAR (spatialLateFieldGainForDepth (-1.0f), 0.015f, 1.0e-6f);
}

TEST (SpatialPlacement, NearestMeasurementAndBlend)
{
    // Two records 20 degrees apart, read at the file's own rate of 44100 Hz, so no resampling
    // alters the tap values.
    const auto file = makeSetFile ({ { horizontal (0.0f), horizontal (20.0f) } });
    const auto set = loadBinauralHrirDataFromMemory (file.getData(), static_cast<int> (file.getSize()));
    ASSERT_TRUE (set.isValid());

    // Within 6 degrees of a measurement: that measurement alone (left taps 1/(k+1)).
    {
        std::array<float, maxBinauralTaps> left {}, right {};
        int count = 0;
        accumulateMeasuredBinauralTapSet (set, horizontal (5.0f), 44100.0, 0, 1.0f, left, right, count);
        EXPECT_EQ (count, 8);
        EXPECT_FLOAT_EQ (left[0], 1.0f);
        EXPECT_FLOAT_EQ (right[3], -0.25f);
    }

    // At 8 and 12 degrees: weights 1/8^2 and 1/12^2, normalised; records carry 1 and 2 in their first tap.
    {
        std::array<float, maxBinauralTaps> left {}, right {};
        int count = 0;
        accumulateMeasuredBinauralTapSet (set, horizontal (8.0f), 44100.0, 10, 2.0f, left, right, count);
        const auto w0 = 1.0f / 64.0f, w1 = 1.0f / 144.0f;
        EXPECT_EQ (count, 18);
        // The arrival is placed 10 samples late, so tap 9 stays empty and the count becomes 10 + 8
        // = 18.
        EXPECT_EQ (left[9], 0.0f);
        // The weights normalise to about 0.692 and 0.308, so the first tap is 0.692 * 1 + 0.308 *
        // 2, about 1.308, and the gain of 2 makes it about 2.615.
        EXPECT_NEAR (left[10], 2.0f * (w0 * 1.0f + w1 * 2.0f) / (w0 + w1), 1.0e-4f);
    }

    // An arrival that would run past the end is cut there.
    {
        std::array<float, maxBinauralTaps> left {}, right {};
        int count = 0;
        accumulateMeasuredBinauralTapSet (set, horizontal (0.0f), 44100.0, 1020, 1.0f, left, right, count);
        EXPECT_EQ (count, 1024);
        // Starting at 1020, four of the eight taps fit. The last slot holds tap 3, which is 1 / 4.
        EXPECT_FLOAT_EQ (left[1023], 0.25f);
    }
}

TEST (SpatialPlacement, TapEnergiesFollowDepth)
{
    const auto& normal = embeddedSets().normal;

    // The energy has to depend on depth alone, so each depth is tried at several pans and rates.
    // Both ears together carry the square of the depth's gain: 0.86 squared is about 0.74.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [depth, gain] : { std::pair { 0.0f, 0.96f }, std::pair { 1.0f, 0.76f }, std::pair { 0.5f, 0.86f } })
            for (const auto pan : { -1.0f, -0.3f, 0.0f, 0.7f })
            {
                std::array<float, maxBinauralTaps> left {}, right {};
                int count = 0;
                buildAmbisonicBinauralTaps (normal, pan, depth, 12.0f, false, rate, left, right, count);

                // The count is at least one full resampled response, and may be larger because
                // later arrivals are added behind the direct one.
                ASSERT_GE (count, binauralTapCountForSampleRate (normal, rate));
                ASSERT_LE (count, maxBinauralTaps);
                EXPECT_NEAR (tapEnergy (left, count) + tapEnergy (right, count), gain * gain, 1.0e-4f)
                    << "rate " << rate << " depth " << depth << " pan " << pan;

                // Slots past the count have to stay zero, so a reader that runs over the whole
                // array gets the same sum.
                for (size_t k = static_cast<size_t> (count); k < left.size(); ++k)
                    ASSERT_EQ (left[k], 0.0f);
            }
}

TEST (SpatialPlacement, HardLeftIsLouderInTheLeftEar)
{
    // Placement does not load sets itself, so without this call the binaural configs below would
    // depend on an earlier test having loaded them.
    ensureBinauralHrirSetsLoaded();

    for (const auto profile : { BinauralHrtfProfile::MitNormal, BinauralHrtfProfile::MitLarge })
    {
        const auto leftHit = makePanRenderConfig (-1.0f, 0.2f, 0.0f, false, PanMode::Binaural, profile, 48000.0, false, 0.0f, 0.0f);
        ASSERT_GT (leftHit.tapCount, 0);
        // Binaural mode leaves the plain gains at half power each, whatever the pan; the position
        // is carried by the taps.
        EXPECT_EQ (leftHit.leftGain, halfPower);
        // Index 0 holds the left ear's taps and index 1 the right ear's. A factor of 4 in energy
        // is about 6 dB.
        EXPECT_GT (tapEnergy (leftHit.taps[0], leftHit.tapCount), 4.0f * tapEnergy (leftHit.taps[1], leftHit.tapCount));

        const auto rightHit = makePanRenderConfig (1.0f, 0.2f, 0.0f, false, PanMode::Binaural, profile, 48000.0, false, 0.0f, 0.0f);
        EXPECT_GT (tapEnergy (rightHit.taps[1], rightHit.tapCount), 4.0f * tapEnergy (rightHit.taps[0], rightHit.tapCount));

        // Rendered: an impulse through the filter comes out louder on the left.
        BinauralHistoryRing ring;
        auto leftOut = 0.0f, rightOut = 0.0f;
        for (int n = 0; n < leftHit.tapCount; ++n)
        {
            auto l = 0.0f, r = 0.0f;
            // The input is 1 at frame 0 and 0 afterwards, so frame n returns tap n, and the summed
            // squares match the tap energies compared above.
            applyBinauralFilter (ring, leftHit.taps[0], leftHit.taps[1], leftHit.tapCount, n == 0 ? 1.0f : 0.0f, l, r);
            leftOut += l * l;
            rightOut += r * r;
        }
        EXPECT_GT (leftOut, 4.0f * rightOut);
    }
}

TEST (SpatialPlacement, StereoSamplePlaysThroughTwoSets)
{
    ensureBinauralHrirSetsLoaded();
    // Centre pan at depth 0 with a stereo sample: each channel gets a position of its own, with
    // ear pairs 0 and 1 for the left channel and 2 and 3 for the right.
    const auto config = makePanRenderConfig (0.0f, 0.0f, 0.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                             44100.0, true, 1.0f, 0.0f);
    ASSERT_TRUE (config.paired);
    ASSERT_GT (config.tapCount, 0);

    // The first set sits left of centre, the second right of it; both carry the depth's energy.
    EXPECT_GT (tapEnergy (config.taps[0], config.tapCount), tapEnergy (config.taps[1], config.tapCount));
    EXPECT_GT (tapEnergy (config.taps[3], config.tapCount), tapEnergy (config.taps[2], config.tapCount));
    // 0.9216 is 0.96 squared, the output gain at depth 0. Each channel's pair reaches it
    // separately.
    EXPECT_NEAR (tapEnergy (config.taps[0], config.tapCount) + tapEnergy (config.taps[1], config.tapCount), 0.9216f, 1.0e-4f);
    EXPECT_NEAR (tapEnergy (config.taps[2], config.tapCount) + tapEnergy (config.taps[3], config.tapCount), 0.9216f, 1.0e-4f);
}

TEST (SpatialPlacement, PlacementNeverLoadsSets)
{
    ensureBinauralHrirSetsLoaded();
    // The counter moves when the loader does work, so an equal value at the end shows that neither
    // the placements nor the repeated ensure call touched it.
    const auto before = getBinauralHrirLoaderActivityCount();

    for (const auto profile : { BinauralHrtfProfile::MitNormal, BinauralHrtfProfile::MitLarge, BinauralHrtfProfile::Custom })
    {
        const auto config = makePanRenderConfig (0.4f, 0.5f, -10.0f, true, PanMode::Binaural, profile, 48000.0, true, 0.5f, -0.2f);
        // Custom also has to give taps here; with no usable custom file the selection falls back
        // to the normal set.
        EXPECT_GT (config.tapCount, 0);
    }
    ensureBinauralHrirSetsLoaded();
    EXPECT_EQ (getBinauralHrirLoaderActivityCount(), before);
}

TEST (SpatialPlacement, SetPreparedForTheRateGivesTheSameTaps)
{
    ensureBinauralHrirSetsLoaded();
    constexpr auto profile = BinauralHrtfProfile::MitNormal;
    const auto& shared = getBinauralHrirData (profile);
    const auto unprepared = shared; // a copy is never prepared: its placements resample as they go

    // 37913 Hz is a rate no other test in these files uses, so the checks after the loop are not
    // disturbed by rates prepared elsewhere.
    for (const auto rate : { 37913.0, 48000.0, 96000.0 })
    {
        // Preparing has to come before the placements, as it is what lets them use responses
        // already resampled to this rate.
        prepareBinauralHrirSetForRate (profile, rate);
        ASSERT_TRUE (isBinauralHrirSetPreparedForRate (profile, rate));

        for (const auto& [pan, depth, elevation, rear] : { std::tuple { -1.0f, 0.0f, 0.0f, false },
                                                           std::tuple { 0.35f, 0.6f, 20.0f, true },
                                                           std::tuple { 1.0f, 1.0f, -45.0f, false },
                                                           std::tuple { 0.0f, 0.3f, 44.0f, false } })
        {
            std::array<float, maxBinauralTaps> left {}, right {}, expectedLeft {}, expectedRight {};
            int count = 0, expectedCount = 0;
            buildAmbisonicBinauralTaps (shared, pan, depth, elevation, rear, rate, left, right, count);
            buildAmbisonicBinauralTaps (unprepared, pan, depth, elevation, rear, rate, expectedLeft, expectedRight,
                                        expectedCount);

            ASSERT_GT (expectedCount, 0);
            EXPECT_EQ (count, expectedCount) << "rate " << rate << " pan " << pan;
            // Compared for exact equality, not within a tolerance: preparing a set may save work
            // but may not change a single tap.
            EXPECT_TRUE (left == expectedLeft && right == expectedRight) << "rate " << rate << " pan " << pan;
        }
    }

    // Preparation holds for one exact rate and one profile: 1 Hz more, or the large set at the
    // same rate, does not count as prepared.
    EXPECT_FALSE (isBinauralHrirSetPreparedForRate (profile, 37914.0));
    EXPECT_FALSE (isBinauralHrirSetPreparedForRate (BinauralHrtfProfile::MitLarge, 37913.0));
}

//==============================================================================
TEST (BinauralFilter, MatchesThePlainRingFilter)
{
    juce::Random random (1234);
    // The counts include none, one, both sides of 16, a realistic length and the full ring, where
    // an error at an edge would show.
    for (const auto count : { 0, 1, 15, 16, 17, 557, 1023, 1024 })
    {
        std::array<float, maxBinauralTaps> left {}, right {};
        for (int k = 0; k < count; ++k)
        {
            left[static_cast<size_t> (k)] = random.nextFloat() * 2.0f - 1.0f;
            right[static_cast<size_t> (k)] = random.nextFloat() * 2.0f - 1.0f;
        }

        BinauralHistoryRing ring;
        ReferenceBinauralFilter reference;
        auto worst = 0.0f;

        // 3000 frames take the 1024 sample ring through nearly three full turns, so wrapped reads
        // are tested at every length.
        for (int n = 0; n < 3000; ++n)
        {
            const auto x = random.nextFloat() * 2.0f - 1.0f;
            auto l = 0.0f, r = 0.0f, refL = 0.0f, refR = 0.0f;
            applyBinauralFilter (ring, left, right, count, x, l, r);

            if (count == 0)
            {
                // With no taps the filter passes the input to both ears at half power. The plain
                // ring would give silence here, so the expected value is worked out directly.
                refL = refR = halfPower * x;
            }
            else
            {
                reference.process (left, right, count, x, refL, refR);
            }

            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            worst = std::max ({ worst, std::abs (l - refL), std::abs (r - refR) });
        }

        // Only the order of the additions differs: rounding well below -100 dB of the sums' scale.
        EXPECT_LT (worst, 2.0e-5f) << "count " << count;
    }
}

TEST (BinauralFilter, ImpulseReturnsTheTaps)
{
    std::array<float, maxBinauralTaps> left {}, right {};
    for (int k = 0; k < 40; ++k)
    {
        // Small whole numbers and halves are exact in float, so the outputs below can be compared
        // with EXPECT_EQ. Each tap differs from its neighbours, so a shift by one frame would
        // show.
        left[static_cast<size_t> (k)] = static_cast<float> (k + 1);
        right[static_cast<size_t> (k)] = -0.5f * static_cast<float> (k);
    }

    BinauralHistoryRing ring;
    for (int n = 0; n < 2100; ++n)
    {
        auto l = 0.0f, r = 0.0f;
        // Impulses at 0 and 1100: the ring wraps in between.
        const auto phase = n < 1100 ? n : n - 1100;
        // The second impulse lands at frame 1100, slot 76 after the wrap, and has to return the
        // same 40 taps followed by silence.
        applyBinauralFilter (ring, left, right, 40, phase == 0 ? 1.0f : 0.0f, l, r);
        EXPECT_EQ (l, phase < 40 ? static_cast<float> (phase + 1) : 0.0f) << n;
        EXPECT_EQ (r, phase < 40 ? -0.5f * static_cast<float> (phase) : 0.0f) << n;
    }
}

// The voice filter (direct first partition, spectra for the rest, frames queued and flushed a few at a time) against
// the plain direct form in double precision, on real tap sets of every shape, with a placement retuned mid-block.
TEST (BinauralFilter, VoiceFilterMatchesTheDirectForm)
{
    ensureBinauralHrirSetsLoaded();
    const auto paired = makePanRenderConfig (0.2f, 0.1f, 5.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                             48000.0, true, 0.9f, 0.0f);
    const auto mono = makePanRenderConfig (-0.6f, 0.7f, -20.0f, true, PanMode::Binaural, BinauralHrtfProfile::MitLarge,
                                           48000.0, false, 0.0f, 0.0f);
    const auto longest = makePanRenderConfig (0.9f, 1.0f, 30.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                              96000.0, true, 0.3f, -0.4f);
    const auto retuned = makePanRenderConfig (-0.1f, 0.4f, 0.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                              48000.0, false, 0.0f, 0.0f);
    auto unpaired = paired;
    // Keeps the taps but clears the flag, so both channels are expected as one mix through the
    // first ear pair.
    unpaired.paired = false;
    auto oneBlock = mono;   // only the directly summed partition
    // Shortens the count while the later taps stay in the array; the filter has to ignore them.
    oneBlock.tapCount = binauralPartitionLength;
    auto justPast = mono;   // one tap into the second partition
    justPast.tapCount = binauralPartitionLength + 1;
    PanRenderConfig noTaps;
    ASSERT_TRUE (paired.paired);
    ASSERT_EQ (longest.tapCount, maxBinauralTaps);

    const struct { const char* name; const PanRenderConfig* config; bool stereoInput; const PanRenderConfig* retuneTo; } cases[] {
        { "paired stereo", &paired, true, nullptr }, { "unpaired stereo", &unpaired, true, nullptr },
        { "mono", &mono, false, nullptr }, { "1024 taps paired", &longest, true, nullptr },
        { "one partition", &oneBlock, false, nullptr }, { "one tap past it", &justPast, false, nullptr },
        { "no taps", &noTaps, true, nullptr }, { "retuned mid-block", &mono, false, &retuned },
    };

    juce::Random random (99);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BinauralVoiceFilter filter;
        auto config = *c.config;
        filter.start (config);
        ReferenceBinauralFilter first, second;
        auto worst = 0.0f, peak = 0.0f;
        auto retuneDone = false;
        // The retune falls at frame 1537, away from a round position, so input from before and
        // after it has to be handled within one block.
        constexpr int frames = 3000, retuneAt = 1500 + 37;

        std::array<float, BinauralVoiceFilter::maxPending> outLeft {}, outRight {}, refLeft {}, refRight {};
        // The loop has no step of its own: the inner loop advances n with each frame queued. The
        // last batch may run a little past 3000, which is harmless because input is drawn as it
        // goes.
        for (int n = 0; n < frames;)
        {
            if (c.retuneTo != nullptr && n >= retuneAt && ! retuneDone)
            {
                retuneDone = true;
                config = *c.retuneTo;
                // The queue is empty here because each batch ends with a flush. Updating config as
                // well switches the reference to the new taps at the same frame.
                filter.retune (config);
            }

            // Flush after 1 to maxPending frames, as a voice does around events.
            auto queued = 1 + random.nextInt (BinauralVoiceFilter::maxPending);
            if (c.retuneTo != nullptr && n < retuneAt)
                queued = std::min (queued, retuneAt - n);

            outLeft.fill (0.0f);
            outRight.fill (0.0f);
            // The reference adds to its outputs, so they start from zero for each batch.
            refLeft.fill (0.0f);
            refRight.fill (0.0f);

            for (int j = 0; j < queued; ++j, ++n)
            {
                const auto l = random.nextFloat() - 0.5f, r = random.nextFloat() - 0.5f;
                const auto& t = config.taps;
                const auto count = config.tapCount;
                auto& expectL = refLeft[static_cast<size_t> (j)];
                auto& expectR = refRight[static_cast<size_t> (j)];
                const auto direct = [count] (ReferenceBinauralFilter& ring, const std::array<float, maxBinauralTaps>& tl,
                                             const std::array<float, maxBinauralTaps>& tr, float x, float& outL, float& outR)
                {
                    if (count == 0)
                    {
                        // With a count of zero this stores the sample and adds nothing; the
                        // half-power pass-through is added separately below.
                        ring.process (tl, tr, 0, x, outL, outR);
                        outL += halfPower * x;
                        outR += halfPower * x;
                    }
                    else
                    {
                        ring.process (tl, tr, count, x, outL, outR);
                    }
                };

                if (! c.stereoInput)
                {
                    filter.pushMono (l);
                    direct (first, t[0], t[1], l, expectL, expectR);
                }
                else if (config.paired)
                {
                    filter.pushStereo (config, l, r);
                    direct (first, t[0], t[1], l, expectL, expectR);
                    // Each channel keeps a history of its own, and both add into the same two
                    // outputs.
                    direct (second, t[2], t[3], r, expectL, expectR);
                }
                else
                {
                    filter.pushStereo (config, l, r);
                    // The average, not the sum, goes through the first pair, so equal channels
                    // keep the level of a mono sample.
                    direct (first, t[0], t[1], (l + r) * 0.5f, expectL, expectR);
                }
            }

            filter.flush (config, outLeft.data(), outRight.data());
            EXPECT_EQ (filter.getPendingCount(), 0);

            for (size_t j = 0; j < static_cast<size_t> (queued); ++j)
            {
                ASSERT_TRUE (std::isfinite (outLeft[j]) && std::isfinite (outRight[j])) << "frame " << n;
                worst = std::max ({ worst, std::abs (outLeft[j] - refLeft[j]), std::abs (outRight[j] - refRight[j]) });
                peak = std::max ({ peak, std::abs (refLeft[j]), std::abs (refRight[j]) });
            }
        }

        // Shows that the expected signal is not silent; otherwise two silent outputs would pass
        // the comparison below.
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (worst, 1.0e-5f);
    }
}

// Mono frames handed over in runs of any length (across block boundaries, longer than a block) give exactly what
// queueing them and flushing gives, for tap sets of every length, whichever instruction set runs.
TEST (BinauralFilter, MonoRunsMatchTheQueue)
{
    ensureBinauralHrirSetsLoaded();
    const auto mono = makePanRenderConfig (0.4f, 0.5f, 15.0f, false, PanMode::Binaural, BinauralHrtfProfile::MitNormal,
                                           48000.0, false, 0.0f, 0.0f);
    const auto longest = makePanRenderConfig (-0.8f, 1.0f, -30.0f, true, PanMode::Binaural, BinauralHrtfProfile::MitLarge,
                                              96000.0, false, 0.0f, 0.0f);
    auto shortSet = mono;   // a few taps into the second partition, not a whole number of vectors
    shortSet.tapCount = binauralPartitionLength + 13;
    PanRenderConfig noTaps;
    ASSERT_EQ (longest.tapCount, maxBinauralTaps);

    juce::Random random (4321);
    const PanRenderConfig* sources[] { &mono, &longest, &shortSet, &noTaps };
    for (const auto* source : sources)
    {
        auto config = *source;
        // Two filters with separate state get the same input: one through push and flush, the
        // other through addMonoFrames.
        BinauralVoiceFilter queued, runs;
        queued.start (config);
        runs.start (config);

        constexpr int frames = 2500;
        std::vector<float> input (frames), queuedLeft (frames), queuedRight (frames), runLeft (frames), runRight (frames);
        // The input is drawn once and kept, because both filters have to see the same samples
        // although they are cut into different batches.
        for (auto& x : input)
            x = random.nextFloat() - 0.5f;

        for (int n = 0; n < frames;)
        {
            const auto count = std::min (frames - n, 1 + random.nextInt (BinauralVoiceFilter::maxPending));
            for (int j = 0; j < count; ++j)
                queued.pushMono (input[static_cast<size_t> (n + j)]);
            queued.flush (config, queuedLeft.data() + n, queuedRight.data() + n);
            n += count;
        }

        for (int n = 0; n < frames;)
        {
            // Run lengths go from 1 to 150 and are cut at the end of the buffers, since this loop
            // writes straight into them.
            const auto count = std::min (frames - n, 1 + random.nextInt (150));
            runs.addMonoFrames (config, input.data() + n, count, runLeft.data() + n, runRight.data() + n);
            n += count;
        }

        EXPECT_EQ (runs.getPendingCount(), 0);
        const auto loudest = std::max_element (queuedLeft.begin(), queuedLeft.end(),
                                               [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // Compares by absolute value so that a negative peak counts as well, and shows that the
        // outputs compared below are not silent.
        EXPECT_GT (std::abs (*loudest), 0.01f) << config.tapCount;
        // Exact equality, so both ways in have to do the same additions in the same order;
        // closeness would not be enough.
        EXPECT_TRUE (queuedLeft == runLeft && queuedRight == runRight) << config.tapCount;
    }
}

//==============================================================================
TEST (SpatialProcessor, LaneElevationAndRear)
{
    TolvaneAudioProcessor p;
    EXPECT_EQ (p.getLaneElevationDegrees (DrumBank::Core, 5), 34.0f);
    // Lane 8 and lane -1 lie outside the bank. They give an elevation of 0 instead of reading past
    // the array; lane 9 does the same for the rear flag.
    EXPECT_EQ (p.getLaneElevationDegrees (DrumBank::Core, 8), 0.0f);
    EXPECT_EQ (p.getLaneElevationDegrees (DrumBank::Core, -1), 0.0f);
    EXPECT_FALSE (p.getLaneRearHemisphere (DrumBank::Shadow, 2));
    EXPECT_FALSE (p.getLaneRearHemisphere (DrumBank::Shadow, 9));

    auto* rear = p.getValueTreeState().getParameter ("shadow_lane2_rear");
    ASSERT_NE (rear, nullptr);
    // Parameter values are normalised, so 1.0 switches the flag on. The 2 in the parameter's name
    // is the same index the getter takes, and the Core lane with that index has to stay unchanged.
    rear->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (p.getLaneRearHemisphere (DrumBank::Shadow, 2));
    EXPECT_FALSE (p.getLaneRearHemisphere (DrumBank::Core, 2));
}

TEST (SpatialProcessor, SetsAreLoadedBeforeTheAudioThreadNeedsThem)
{
    TolvaneAudioProcessor p;
    p.setPlayConfigDetails (1, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    // Turning the pan mode to Binaural on the message thread loads the sets there.
    auto* panMode = p.getValueTreeState().getParameter ("pan_mode");
    ASSERT_NE (panMode, nullptr);
    // The normalised value 1.0 selects the last choice, Binaural. The sets have to be ready as
    // soon as the call returns, with no audio block processed in between.
    panMode->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (areBinauralHrirSetsReady());

    p.prepareToPlay (48000.0, 256);
    // Read after the second prepareToPlay, so any loading done while preparing is not counted
    // against the audio blocks.
    const auto before = getBinauralHrirLoaderActivityCount();

    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        midi.clear();
        // The buffer is cleared for each block, so every block starts exactly one new note, 36 to
        // 43. Each note makes the processor place a sound in binaural mode.
        midi.addEvent (juce::MidiMessage::noteOn (10, 36 + block, 1.0f), 0);
        p.processBlock (buffer, midi);
    }

    // An unchanged counter shows that eight blocks with new notes ran without any loader activity,
    // which would be too slow for the audio thread.
    EXPECT_EQ (getBinauralHrirLoaderActivityCount(), before);
}
