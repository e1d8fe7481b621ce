// Counts heap allocations and frees (operator new and delete, and the C allocator under them) and mutex locks
// made on the counting thread. The replacements serve the whole test binary, so counting is off by default and
// costs one thread-local check per call.
#include <gtest/gtest.h>

#include "LabTestSupport.h"
#include "SampleTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define MERIDUNE_COUNT_ALLOCATIONS 1
 #define SKIP_UNLESS_COUNTING()
#else
 #define SKIP_UNLESS_COUNTING() GTEST_SKIP() << "sanitizer builds keep their own allocator and locks"
#endif

namespace
{
    thread_local bool countAllocationsOnThisThread = false, countLocksOnThisThread = false;
    std::atomic<long> countedAllocations { 0 }, countedFrees { 0 }, countedLocks { 0 };

    // Counts one kind of event on the constructing thread while alive.
    struct ScopedThreadCount
    {
        ScopedThreadCount (bool& countOnThisThread, std::atomic<long>& counted) : flag (countOnThisThread), total (counted)
        {
            total.store (0);
            flag = true;
        }
        ~ScopedThreadCount() { flag = false; }
        long count() const { return total.load(); }

        bool& flag;
        std::atomic<long>& total;
    };

    struct AllocationCounter : ScopedThreadCount
    {
        AllocationCounter() : ScopedThreadCount (countAllocationsOnThisThread, countedAllocations) { countedFrees.store (0); }
        long frees() const { return countedFrees.load(); }
    };

    struct LockCounter : ScopedThreadCount
    {
        LockCounter() : ScopedThreadCount (countLocksOnThisThread, countedLocks) {}
    };

    // A processor prepared at 48 kHz for 256-sample blocks, a one-second drum loop, and the allocations and locks
    // counted while Lab blocks of that loop play.
    struct CountedLabBlocks
    {
        labtest::Processor p;
        const labtest::DrumLoop loop = labtest::makeDrumLoop (48000.0, 1.0);
        juce::AudioBuffer<float> block { 2, 256 };
        long allocations = 0, locks = 0;

        CountedLabBlocks() { labtest::prepare (p, 48000.0, 256); }

        void run (int firstBlock, int count)
        {
            const AllocationCounter allocationCounter;
            const LockCounter lockCounter;
            const auto n = block.getNumSamples();
            for (int b = firstBlock; b < firstBlock + count; ++b)
                labtest::runLabBlock (p, loop, (b * n) % (loop.length() - n), n, block);
            allocations += allocationCounter.count();
            locks += lockCounter.count();
        }
    };
}

#if MERIDUNE_COUNT_ALLOCATIONS
// The C allocator: the framework's buffers and arrays allocate through it directly, operator new through it too.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        if (countAllocationsOnThisThread)
            countedAllocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (countAllocationsOnThisThread)
            countedAllocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        if (countAllocationsOnThisThread)
            countedAllocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_realloc (memory, size);
    }

    void free (void* memory)
    {
        if (memory != nullptr && countAllocationsOnThisThread)
            countedFrees.fetch_add (1, std::memory_order_relaxed);
        __libc_free (memory);
    }
}

namespace
{
    void* allocateOrThrow (std::size_t size)
    {
        if (void* memory = std::malloc (size == 0 ? 1 : size))
            return memory;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
#endif

using namespace playbacktest;

TEST (Allocation, CounterSeesAllocations)
{
    SKIP_UNLESS_COUNTING();
    const AllocationCounter counter;
    auto vector = std::make_unique<std::vector<int>> (100);
    EXPECT_GE (counter.count(), 2);
    juce::HeapBlock<float> block (64); // the framework's buffers allocate through malloc
    EXPECT_GE (counter.count(), 3);
    vector.reset();
    EXPECT_GE (counter.frees(), 2);
}

// A dense groove on every lane of both banks and the bass, with MIDI output, renders 1000 blocks without a
// single heap allocation, placed in stereo and binaurally.
class AllocationInPanMode : public ::testing::TestWithParam<float> {};

TEST_P (AllocationInPanMode, ProcessBlockAllocatesNothing)
{
    SKIP_UNLESS_COUNTING();
    Processor p;
    setParameter (p, "pan_mode", GetParam());
    prepare (p, 48000.0, 256);
    setParameter (p, "shadow_enable", 1.0f);
    setParameter (p, "shadow_mix", 1.0f);
    setParameter (p, "lab_enable", 1.0f);
    setParameter (p, "bass_duck_enable", 1.0f);
    setParameter (p, "humanize", 0.9f);
    p.setMidiOutputEnabled (true);

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int lane = 0; lane < 8; ++lane)
        {
            p.setLaneBridgeMovementEnabled (bank, lane, true);
            for (int step = 0; step < 16; ++step)
                p.setStepVelocity (bank, 0, lane, step, 0.3f + 0.04f * static_cast<float> (step));
        }
    for (int step = 0; step < 16; ++step)
    {
        p.setBassStepVelocity (0, step, 0.8f);
        p.setBeatboxRetriggerEvent (0, 3, step, 0, 0.5f, 0.4f);
    }

    TestPlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    p.auditionLane (DrumBank::Core, 2, 1.0f);
    p.auditionBass (3, 1.0f);

    long allocations = 0;
    {
        const AllocationCounter counter;
        for (int b = 0; b < 1000; ++b)
        {
            head.setPlaying (140.0, b * 256 * 140.0 / (60.0 * 48000.0));
            midi.clear();
            block.clear();
            p.processBlock (block, midi);
        }
        allocations = counter.count();
    }
    p.setPlayHead (nullptr);

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Allocation, AllocationInPanMode, ::testing::Values (0.0f, 1.0f));

// Library samples play on every lane while the message thread keeps reassigning, auditioning and evicting
// from a tiny cache: the audio thread neither allocates nor frees, since the cache keeps every sample a voice
// or a request still holds and replaced hand-off records are freed by the writer.
TEST (Allocation, AssignedSamplesNeitherAllocateNorFreeOnTheAudioThread)
{
    SKIP_UNLESS_COUNTING();
    sampletest::TempFolder folder;
    Processor p;
    SampleLibraryTestAccess::stopScanThread (p);
    prepare (p, 48000.0, 256);

    std::vector<tolvane::SamplePoint> points;
    for (int i = 0; i < 6; ++i)
    {
        const auto file = folder.root.getChildFile ("s" + juce::String (i) + ".wav");
        ASSERT_TRUE (sampletest::writeAudio (file, sampletest::render (0.05 + 0.02 * i, sampletest::noiseBurst (30.0, i + 1))));
        tolvane::SamplePoint point;
        point.path = file.getFullPathName();
        point.id = tolvane::sampleIdFromPath (point.path);
        point.name = file.getFileNameWithoutExtension();
        point.category = tolvane::SampleCategory::Perc;
        points.push_back (point);
    }
    SampleLibraryTestAccess::setPoints (p, points);
    SampleLibraryTestAccess::setLoadedSampleCacheBudget (p, 30000); // above any one sample, below all six

    for (int lane = 0; lane < 8; ++lane)
        for (int step = 0; step < 16; ++step)
            p.setStepVelocity (DrumBank::Core, 0, lane, step, 0.8f);

    TestPlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    long allocations = 0, frees = 0;

    for (int b = 0; b < 300; ++b)
    {
        const auto& point = points[static_cast<size_t> (b % 6)];
        if (b % 3 == 0)
        {
            ASSERT_TRUE (p.assignSampleToLaneInternal (DrumBank::Core, point.id, b % 8, false, false, 0, 0));
        }
        if (b % 5 == 0)
        {
            ASSERT_TRUE (p.auditionSample (point.id, DrumBank::Core, (b + 3) % 8, 1.0f));
        }

        head.setPlaying (120.0, b * 256 * 120.0 / (60.0 * 48000.0));
        midi.clear();
        block.clear();
        const AllocationCounter counter;
        p.processBlock (block, midi);
        allocations += counter.count();
        frees += counter.frees();
    }
    p.setPlayHead (nullptr);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);
}

// Host automation may turn the pan mode to Binaural on the audio thread: there the listener only raises a flag,
// without allocating, posting or loading, and the message thread loads the sets when it acts on the flag.
TEST (Allocation, PanModeChangeOffTheMessageThreadOnlyFlagsTheLoad)
{
    SKIP_UNLESS_COUNTING();
    if (tolvane::areBinauralHrirSetsReady())
        GTEST_SKIP() << "the sets were loaded earlier in this process (run this test on its own, as ctest does)";

    Processor p;
    tolvane::BinauralHrirLoadTrigger trigger (p.getValueTreeState());
    auto* panMode = p.getValueTreeState().getParameter ("pan_mode");
    ASSERT_NE (panMode, nullptr);

    long allocations = -1;
    std::thread audioThread ([&]
    {
        const AllocationCounter counter;
        panMode->setValue (1.0f);
        panMode->sendValueChangedMessageToListeners (1.0f);
        allocations = counter.count();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (trigger.isLoadRequested());
    EXPECT_FALSE (tolvane::areBinauralHrirSetsReady());

    trigger.loadIfRequested();
    EXPECT_FALSE (trigger.isLoadRequested());
    EXPECT_TRUE (tolvane::areBinauralHrirSetsReady());
}

// The bass voice starts, glides, loops, ducks and renders in every mode, placed in stereo and binaurally, without
// a heap allocation.
TEST (Allocation, BassVoiceAllocatesNothing)
{
    SKIP_UNLESS_COUNTING();
    tolvane::ensureBinauralHrirSetsLoaded();
    auto sample = std::make_shared<tolvane::LoadedSample>();
    sample->buffer.setSize (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            sample->buffer.setSample (ch, i, std::sin (0.01f * static_cast<float> (i + ch)));
    sample->sampleRate = 48000.0;

    tolvane::BassVoice voice;
    voice.prepare (48000.0);
    juce::AudioBuffer<float> out (2, 256);
    long allocations = 0;
    {
        const AllocationCounter counter;
        for (int round = 0; round < 24; ++round)
        {
            tolvane::BassVoice::Note note;
            note.semitones = static_cast<float> (round % 5);
            note.mode = static_cast<tolvane::BassPlaybackMode> (round % 3);
            note.retrigger = round % 4 == 0;
            note.glide = 0.01f;
            tolvane::BassVoice::Placement where;
            where.panMode = round % 2 == 0 ? tolvane::PanMode::Stereo : tolvane::PanMode::Binaural;

            if (round % 6 == 5)
                voice.startSynth (65.4f, note, where, tolvane::BinauralHrtfProfile::MitNormal);
            else
                voice.startSample (note, where, sample, tolvane::BinauralHrtfProfile::MitLarge);

            voice.triggerDuck (0.8f, 0.005f, 0.1f);
            for (int b = 0; b < 8; ++b)
                voice.render (out, 0, 256);
        }
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
}

//============================================================================== locks
// Counts mutex locks taken on the counting thread, the same way: the replacements forward to the C library's.
#if MERIDUNE_COUNT_ALLOCATIONS
 #include <dlfcn.h>
 #include <pthread.h>

namespace
{
    using MutexFunction = int (*) (pthread_mutex_t*);

    int countedMutexCall (const char* name, MutexFunction& real, pthread_mutex_t* mutex)
    {
        if (real == nullptr)
            real = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        if (countLocksOnThisThread)
            countedLocks.fetch_add (1, std::memory_order_relaxed);
        return real (mutex);
    }
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static MutexFunction real = nullptr;
    return countedMutexCall ("pthread_mutex_lock", real, mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    static MutexFunction real = nullptr;
    return countedMutexCall ("pthread_mutex_trylock", real, mutex);
}
#endif

TEST (Allocation, LockCounterSeesLocks)
{
    SKIP_UNLESS_COUNTING();
    juce::CriticalSection section;
    const LockCounter counter;
    {
        const juce::ScopedLock lock (section);
    }
    EXPECT_GE (counter.count(), 1);
}

// Three audible slots with framework engines, delay lines and the dry copy, over 2,000 blocks: the Lab pass
// neither allocates nor takes a lock, also when it carries out a reset that clearLabChain requested.
TEST (Allocation, LabPassAllocatesNothingAndTakesNoLock)
{
    SKIP_UNLESS_COUNTING();
    using namespace labtest;
    CountedLabBlocks counted;
    auto& p = counted.p;

    for (int half = 0; half < 2; ++half)
    {
        if (half == 1)
            p.clearLabChain();

        setParameter (p, "lab_enable", 1.0f);
        configureSlot (p, 0, LabEffectType::MotionChorus, LabTarget::FullKit, LabRoutingMode::Parallel, 0.8f, 0.6f, 0.9f);
        configureSlot (p, 1, LabEffectType::RotarySpin, LabTarget::Topline, LabRoutingMode::Insert, 0.6f, 0.8f, 1.0f);
        configureSlot (p, 2, LabEffectType::PhaseSweep, LabTarget::Shells, LabRoutingMode::Parallel, 0.9f, 0.5f, 0.7f);

        counted.run (0, 1000);
    }

    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.locks, 0);
    EXPECT_GT (p.getLabVisualState (1).energy, 0.0f);
}

namespace
{
    // Plays host blocks twice the prepared size through processBlock; returns the allocations made meanwhile.
    long allocationsAtTwiceThePreparedSize (TolvaneAudioProcessor& p, juce::AudioBuffer<float>& block, int blocks)
    {
        writeReferencePattern (p);
        TestPlayHead head;
        p.setPlayHead (&head);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        long allocations = 0;
        {
            const AllocationCounter counter;
            for (int b = 0; b < blocks; ++b)
            {
                head.setPlaying (120.0, b * block.getNumSamples() * 120.0 / (60.0 * 48000.0));
                midi.clear();
                block.clear();
                p.processBlock (block, midi);
            }
            allocations = counter.count();
        }
        p.setPlayHead (nullptr);
        return allocations;
    }
}

// A host block twice the prepared size runs in stretches: nothing grows, nothing is allocated.
TEST (Allocation, BlockTwiceThePreparedSizeAllocatesNothing)
{
    SKIP_UNLESS_COUNTING();
    using namespace labtest;
    Processor p;
    prepare (p, 48000.0, 256);
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 0, LabEffectType::MotionChorus, LabTarget::FullKit, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 1, LabEffectType::BodySmith, LabTarget::Shells, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    p.setMidiOutputEnabled (true);

    juce::AudioBuffer<float> block (2, 512);
    EXPECT_EQ (allocationsAtTwiceThePreparedSize (p, block, 200), 0);
    EXPECT_TRUE (allFinite (block));
}

// Three slots cycle through the delay, pitch and slicing effects over 2,000 blocks, switching effects, targets and
// routings and jumping their amounts: no allocation, no lock; then a block twice the prepared size plays cleanly.
TEST (Allocation, DelayPitchSliceEffectsAllocateNothing)
{
    SKIP_UNLESS_COUNTING();
    using namespace labtest;
    CountedLabBlocks counted;
    auto& p = counted.p;
    setParameter (p, "lab_enable", 1.0f);
    const auto& effects = delayPitchSliceEffects();
    constexpr LabTarget targets[] { LabTarget::FullKit, LabTarget::Shells, LabTarget::Topline };

    for (int b = 0; b < 2000; ++b)
    {
        if (b % 90 == 0)
            for (int slot = 0; slot < 3; ++slot)
            {
                const auto k = static_cast<size_t> (b / 90 * 3 + slot);
                configureSlot (p, slot, effects[k % effects.size()], targets[(k / 2) % 3],
                               k % 2 == 0 ? LabRoutingMode::Insert : LabRoutingMode::Parallel, (b / 90) % 2 == 0 ? 1.0f : 0.1f,
                               0.7f, 0.9f);
            }

        counted.run (b, 1);
    }
    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.locks, 0);

    // The host hands over twice the prepared block: the pass runs in stretches.
    configureSlot (p, 0, LabEffectType::HazeDelay, LabTarget::FullKit, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 1, LabEffectType::GrainSpill, LabTarget::Shells, LabRoutingMode::Parallel, 1.0f, 1.0f, 1.0f);
    configureSlot (p, 2, LabEffectType::SliceVault, LabTarget::Topline, LabRoutingMode::Insert, 1.0f, 1.0f, 1.0f);
    juce::AudioBuffer<float> twice (2, 512);
    EXPECT_EQ (allocationsAtTwiceThePreparedSize (p, twice, 100), 0);
    EXPECT_TRUE (allFinite (twice));
    EXPECT_GT (twice.getMagnitude (0, 512), 0.0f);
}

// Speakers and spectral filters in all three slots, with a speaker change halfway: the load requests, the engine
// swaps and the spectral frames neither allocate nor lock on the audio thread.
TEST (Allocation, SpeakerAndSpectralSlotsAllocateNothingAndTakeNoLock)
{
    SKIP_UNLESS_COUNTING();
    using namespace labtest;
    CountedLabBlocks counted;
    auto& p = counted.p;
    setParameter (p, "lab_enable", 1.0f);
    configureSlot (p, 1, LabEffectType::SpectralFilter, LabTarget::Shells, LabRoutingMode::Insert, 0.9f, 0.7f, 1.0f);
    configureSlot (p, 2, LabEffectType::SpectralFilter, LabTarget::Topline, LabRoutingMode::Parallel, 0.8f, 0.5f, 0.8f);

    for (auto speaker : { LabEffectType::PhoneSpeaker, LabEffectType::Gramophone })
    {
        configureSlot (p, 0, speaker, LabTarget::FullKit, LabRoutingMode::Insert, 0.7f, 0.4f, 0.9f);
        for (int b = 0; b < 600; ++b)
        {
            counted.run (b, 1);
            if (b % 50 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the loader prepares the response meanwhile
        }
    }

    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.locks, 0);
    EXPECT_EQ (LabTestAccess::impulseResponseLoads (p, 0), 2);
    EXPECT_GT (LabTestAccess::runtime (p, 0).convolution.getCurrentIRSize(), 64);
    EXPECT_TRUE (allFinite (counted.block));
}
