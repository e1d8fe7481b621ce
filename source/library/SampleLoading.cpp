/*
 * Decodes sample files, caches their audio, assigns it to the drum lanes and the bass, and hands
 * it to the audio thread. A request by id copies the library point under the library lock, then
 * takes the audio from the cache or decodes it with that lock released. Assignments are changed
 * through a SampleAssignmentEdit, which holds the assignment lock while it lives and publishes the
 * slots it touched when it is destroyed. The getters for full records take the same lock, while
 * the published getters read the hand-off without it.
 */
#include "core/PluginProcessor.h"

#include "library/SampleAnalysis.h"
#include "library/SampleDecoding.h"

#include <tuple>

using namespace tolvane;

namespace
{
    constexpr double maxLoadedSeconds = 8.0;

    // The record of a library sample on a lane or the bass, made before the sample lock is taken.
    LaneSampleAssignment makeAssignment (const SamplePoint& point, std::shared_ptr<LoadedSample> sample,
                                         std::pair<int, float> root, int64_t sourceId, int index)
    {
        LaneSampleAssignment record;
        record.sampleId = point.id;
        record.path = point.path;
        record.name = point.name;
        record.category = point.category;
        record.similaritySourceId = sourceId;
        record.similarityIndex = index;
        // The pair holds the MIDI note first and the confidence second.
        std::tie (record.detectedPitchMidi, record.detectedPitchConfidence) = root;
        record.sample = std::move (sample);
        return record;
    }

    size_t handOffSlot (DrumBank bank, int lane) noexcept
    {
        // Slots run bank by bank: bank index 1 and lane 3 give numLanes + 3, which the edit class
        // splits again with / and %. Clamping the lane keeps a bad index from spilling into
        // another bank's slots.
        return static_cast<size_t> (bankIndex (bank) * numLanes + juce::jlimit (0, numLanes - 1, lane));
    }
}

std::shared_ptr<LoadedSample> tolvane::decodeSampleFile (const juce::File& file, size_t byteBudget)
{
    if (! file.existsAsFile())
        return {};

    // Each call has its own format manager and reader, so calls share no decoding state.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = openSampleReader (formats, file);
    if (reader == nullptr)
        return {};

    // The rate and length are bounded by the header check, so the product cannot overflow; the count
    // is still limited to an int before the cast.
    const auto wanted = std::min<int64_t> (reader->lengthInSamples,
                                           static_cast<int64_t> (reader->sampleRate * maxLoadedSeconds));
    // At 44100 Hz the limit is 352800 frames; a shorter file keeps its own length.
    const auto frames = static_cast<int> (juce::jlimit<int64_t> (0, std::numeric_limits<int>::max(), wanted));
    if (frames <= 0)
        return {};

    const auto channels = juce::jmax (1, static_cast<int> (reader->numChannels));
    // The size is checked before the audio buffer is allocated: 8 s of stereo at 44100 Hz needs 2
    // x 352800 x 4 = 2822400 bytes.
    if (static_cast<size_t> (channels) * static_cast<size_t> (frames) * sizeof (float) > byteBudget)
        return {};

    auto sample = std::make_shared<LoadedSample>();
    sample->sampleRate = reader->sampleRate;
    sample->buffer.setSize (channels, frames, false, false, false);
    reader->read (&sample->buffer, 0, frames, 0, true, true);

    // Bias and width come from the first two channels only; a mono file keeps the defaults. The
    // sums must be filled before either value is read.
    if (channels > 1)
    {
        StereoBalanceSums stereo;
        stereo.add (sample->buffer.getReadPointer (0), sample->buffer.getReadPointer (1), frames);
        sample->stereoBias = stereo.bias (frames);
        sample->stereoWidth = stereo.width();
    }

    return sample;
}

//============================================================================== loading
std::shared_ptr<TolvaneAudioProcessor::LoadedSample> TolvaneAudioProcessor::loadSampleFromPath (const juce::String& path)
{
    // The audio thread takes its samples from the hand-off and never reads files or waits for the library.
    if (path.isEmpty() || isOnAudioCallbackThread())
        return {};

    // Copied under the lock because the decoding below runs without it, so that other users of the
    // library need not wait for the file.
    size_t budget = 0;
    {
        const juce::ScopedReadLock lock (libraryLock);
        if (auto cached = loadedSampleCache.find (path))
            return cached;
        budget = loadedSampleCacheBudget;
    }

    auto decoded = decodeSampleFile (juce::File (path), budget);
    if (decoded == nullptr)
        return {};

    std::vector<std::shared_ptr<LoadedSample>> released;
    {
        const juce::ScopedWriteLock lock (libraryLock);
        // Two threads that both missed the cache can arrive here with the same path, so the
        // pointer that insert gives back is the one used from here on.
        decoded = loadedSampleCache.insert (path, std::move (decoded));
        // The budget is read afresh from the member, since it may have changed while the file was
        // being decoded.
        loadedSampleCache.evictUnheld (loadedSampleCacheBudget, released);
    }

    return decoded; // `released` frees the evicted audio here, outside the lock
}

std::shared_ptr<TolvaneAudioProcessor::LoadedSample> TolvaneAudioProcessor::loadSampleFromId (int64_t id)
{
    SamplePoint point;
    return findSamplePointById (id, point) ? loadSampleFromPath (point.path) : nullptr;
}

// Copies the library point with the id and loads its audio; false when either is missing.
bool TolvaneAudioProcessor::loadLibrarySample (int64_t id, SamplePoint& point, std::shared_ptr<LoadedSample>& sample)
{
    if (! findSamplePointById (id, point))
        return false;

    // The point is already filled in when the audio fails to load, so callers may rely on it only
    // when the result is true.
    sample = loadSampleFromPath (point.path);
    return sample != nullptr;
}

bool TolvaneAudioProcessor::findSamplePointById (int64_t id, SamplePoint& out) const
{
    const juce::ScopedReadLock lock (libraryLock);
    for (const auto& point : samplePoints)
        if (point.id == id)
        {
            // Copied while the lock is held, because the list may change as soon as it is
            // released. The first point with the id wins.
            out = point;
            return true;
        }

    return false;
}

//============================================================================== records and their hand-off
TolvaneAudioProcessor::SampleAssignmentEdit::SampleAssignmentEdit (TolvaneAudioProcessor& owner)
    : processor (owner), lock (owner.sampleAssignmentLock)
{
}

// This body runs before the lock member is destroyed, so publishing still happens under the
// assignment lock. That gives the hand-off the serialised writers it requires; publishing may wait
// briefly for a reader and frees the old record on this thread.
TolvaneAudioProcessor::SampleAssignmentEdit::~SampleAssignmentEdit()
{
    // A slot edited several times is published once, with its final content.
    for (size_t slot = 0; slot < touched.size(); ++slot)
    {
        if (! touched[slot])
            continue;

        // The bass slot is tested first, because splitting a slot number into bank and lane only
        // makes sense for lane slots.
        const auto& record = slot == bassHandOffSlot
                                 ? processor.bassSampleAssignment
                                 : processor.laneSampleAssignments[slot / numLanes][slot % numLanes];
        processor.sampleHandOff.publish (slot, record.sample, record.sampleId);
    }
}

TolvaneAudioProcessor::LaneSampleAssignment& TolvaneAudioProcessor::SampleAssignmentEdit::lane (DrumBank bank, int lane)
{
    const auto slot = handOffSlot (bank, lane);
    // Marked before the reference is given out, so whatever the caller writes through it gets
    // published. The reference may be used only while the edit lives, since the lock goes with it.
    touched[slot] = true;
    return processor.laneSampleAssignments[slot / numLanes][slot % numLanes];
}

TolvaneAudioProcessor::LaneSampleAssignment& TolvaneAudioProcessor::SampleAssignmentEdit::bass()
{
    touched[bassHandOffSlot] = true;
    return processor.bassSampleAssignment;
}

void TolvaneAudioProcessor::SampleAssignmentEdit::clearAll()
{
    // Going through lane() and bass() marks each slot, so the destructor replaces the published
    // records with empty ones.
    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
        for (int l = 0; l < numLanes; ++l)
            lane (bank, l) = {};

    bass() = {};
}

TolvaneAudioProcessor::PublishedSample TolvaneAudioProcessor::getPublishedLaneSample (DrumBank bank, int lane) const noexcept
{
    // The check must come first: handOffSlot clamps, so a bad index would otherwise return the
    // sample of the first or last lane.
    return isValidLane (lane) ? sampleHandOff.read (handOffSlot (bank, lane)) : PublishedSample {};
}

TolvaneAudioProcessor::PublishedSample TolvaneAudioProcessor::getPublishedBassSample() const noexcept
{
    return sampleHandOff.read (bassHandOffSlot);
}

//============================================================================== assignment
bool TolvaneAudioProcessor::assignSampleToLaneInternal (DrumBank bank, int64_t sampleId, int lane, bool audition,
                                                        bool select, int64_t similaritySourceId, int similarityIndex)
{
    if (! isValidLane (lane))
        return false;

    SamplePoint point;
    std::shared_ptr<LoadedSample> sample;
    // Nothing has been stored yet, so a failed load leaves the lane's earlier assignment in place.
    if (! loadLibrarySample (sampleId, point, sample))
        return false;

    // Pitch detection runs while the arguments are evaluated, before the assignment lock is taken.
    // The sample is copied rather than moved, because the audition below still needs it.
    storeLaneSampleAssignment (bank, lane, point, sample, detectPitchFromLoadedSample (*sample, point.category),
                               similaritySourceId, similarityIndex);

    if (select)
        setSelectedLane (bank, lane);

    if (audition)
    {
        triggerLoadedSample (bank, lane, 0.95f, sample, point.id);
        noteSampleInteraction (point.path);
    }

    return true;
}

void TolvaneAudioProcessor::storeLaneSampleAssignment (DrumBank bank, int lane, const SamplePoint& point,
                                                       std::shared_ptr<LoadedSample> sample, std::pair<int, float> pitch,
                                                       int64_t similaritySourceId, int similarityIndex)
{
    // A source id below 1 falls back to the point itself.
    const auto source = similaritySourceId >= 1 ? similaritySourceId : point.id;
    // The right side is evaluated first, so the record is complete before the temporary edit takes
    // the lock. The edit lives until the end of the statement, so its destructor publishes the
    // record just assigned.
    SampleAssignmentEdit (*this).lane (bank, lane) = makeAssignment (point, std::move (sample), pitch, source,
                                                                    std::max (0, similarityIndex));
}

bool TolvaneAudioProcessor::assignSampleToLane (DrumBank bank, int64_t sampleId, int lane)
{
    // A direct assignment auditions the sample, selects the lane and makes the sample its own
    // similarity source at index 0.
    return assignSampleToLaneInternal (bank, sampleId, lane, true, true, sampleId, 0);
}

bool TolvaneAudioProcessor::assignSampleToBassInternal (int64_t sampleId, bool audition)
{
    if (isBassSoundLocked())
        return false;

    SamplePoint point;
    std::shared_ptr<LoadedSample> sample;
    if (! loadLibrarySample (sampleId, point, sample))
        return false;

    auto [note, confidence] = detectPitchFromLoadedSample (*sample, point.category);

    const auto& f = point.features;
    // One of these signs is enough: a duration of 0.5 qualifies a sample even if its other values
    // are low.
    const bool tonal = point.category == SampleCategory::Bass || f.low > 0.2f || f.sub > 0.08f
                    || f.duration > 0.32f || f.harmonicity > 0.16f;
    if (tonal)
    {
        using C = SampleCategory;
        // The detector takes the category as an input, so the same audio can give another note
        // under another one. The most confident result is kept, and a tie keeps the earlier one.
        for (auto category : { C::Bass, C::Tonal, C::Tom, C::Kick, C::FX, C::Unknown })
        {
            if (category == point.category)
                continue; // the same search again could not beat itself

            const auto [n, c] = detectPitchFromLoadedSample (*sample, category);
            if (c > confidence)
            {
                note = n;
                confidence = c;
            }
        }
    }

    const auto knownRoot = [] (int midi, float conf) { return midi >= 0 && conf > 0.0f; };

    // With no bass sample assigned, the previous root counts as known at note 36, so the first
    // sample can shift the notes too.
    int previousRoot = 36;
    bool previousKnown = true;
    {
        // The old root has to be read before the edit below overwrites the record. The lock is
        // held only for this read.
        const juce::ScopedLock lock (sampleAssignmentLock);
        if (bassSampleAssignment.sampleId != 0)
        {
            previousKnown = knownRoot (bassSampleAssignment.detectedPitchMidi, bassSampleAssignment.detectedPitchConfidence);
            previousRoot = bassSampleAssignment.detectedPitchMidi;
        }
    }

    const bool newKnown = knownRoot (note, confidence);
    const int newRoot = newKnown ? note : 36;

    SampleAssignmentEdit (*this).bass() = makeAssignment (point, sample, { note, confidence }, point.id, 0);

    // The shift is opposite to the change of root: going from 36 to 40 passes -4. If either root
    // is unknown the offsets stay as they are.
    if (previousKnown && newKnown && previousRoot != newRoot)
        transposeBassNoteOffsets (previousRoot - newRoot);

    if (audition)
    {
        // The edit above ended with its statement, so the new bass record is already published
        // when the audition starts.
        auditionBass (0, 0.92f);
        noteSampleInteraction (point.path);
    }

    return true;
}

bool TolvaneAudioProcessor::auditionSample (int64_t sampleId, DrumBank bank, int lane, float velocity)
{
    SamplePoint point;
    std::shared_ptr<LoadedSample> sample;
    if (! loadLibrarySample (sampleId, point, sample))
        return false;

    // An invalid lane means the bank's selected lane. The assignments are not touched; the loaded
    // audio goes straight to the trigger.
    if (! isValidLane (lane))
        lane = getSelectedLane (bank);

    triggerLoadedSample (bank, lane, velocity, std::move (sample), sampleId);
    noteSampleInteraction (point.path);
    return true;
}

//============================================================================== getters and the selected lane
TolvaneAudioProcessor::LaneSampleAssignment TolvaneAudioProcessor::getLaneSampleAssignment (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return {};

    // The caller gets a copy made under the lock. It shares ownership of the audio, so it stays
    // usable after a later edit replaces the record.
    const juce::ScopedLock lock (sampleAssignmentLock);
    return laneSampleAssignments[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)];
}

TolvaneAudioProcessor::LaneSampleAssignment TolvaneAudioProcessor::getBassSampleAssignment() const
{
    const juce::ScopedLock lock (sampleAssignmentLock);
    return bassSampleAssignment;
}

juce::String TolvaneAudioProcessor::getAssignedSampleName (DrumBank bank, int lane) const
{
    // An invalid lane gives an empty record and so an empty name.
    return getLaneSampleAssignment (bank, lane).name;
}

int64_t TolvaneAudioProcessor::getAssignedSampleId (DrumBank bank, int lane) const
{
    return getLaneSampleAssignment (bank, lane).sampleId;
}

juce::String TolvaneAudioProcessor::getAssignedBassSampleName() const
{
    return getBassSampleAssignment().name;
}

int64_t TolvaneAudioProcessor::getAssignedBassSampleId() const
{
    return getBassSampleAssignment().sampleId;
}

void TolvaneAudioProcessor::setSelectedLane (DrumBank bank, int lane)
{
    // Clamped on the way in, so a lane stored here can be used as an index without another check,
    // as auditionSample does.
    selectedLanes[static_cast<size_t> (bankIndex (bank))].store (juce::jlimit (0, numLanes - 1, lane));
}

int TolvaneAudioProcessor::getSelectedLane (DrumBank bank) const
{
    return selectedLanes[static_cast<size_t> (bankIndex (bank))].load();
}
