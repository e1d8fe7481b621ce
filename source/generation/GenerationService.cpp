/*
 * Accepts groove requests, runs them on a worker thread or on the caller's own, and tracks whether
 * they are finished. A request leaves its options in atomics and is counted by a serial, and the
 * serving loop runs until the completed serial has caught up. A state serial taken at request time
 * shows whether a worker's result is outdated. The rest loads the model behind the candidate
 * source and guards the shared random generator with a lock.
 */
#include "core/PluginProcessor.h"

#include "BinaryData.h"
#include "generation/GrooveGenerationThread.h"
#include "generation/NeuralCandidate.h"

using namespace tolvane;

namespace
{
    // The model when it loads, else none; the run's candidate sources follow it.
    std::unique_ptr<GrooveCvaeModel> loadedOrNone (std::unique_ptr<GrooveCvaeModel> model, bool loaded)
    {
        return loaded ? std::move (model) : nullptr;
    }
}

bool TolvaneAudioProcessor::loadGrooveCvaeModelAsset()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("meridune_groove_cvae_json", size);
    auto model = std::make_unique<GrooveCvaeModel>();
    juce::String error;
    // The max keeps a negative size from turning into a huge size_t. If the load fails, the
    // previous model is dropped as well and the source is rebuilt from a null pointer.
    const auto loaded = model->loadFromBinaryJson (data, static_cast<size_t> (std::max (0, size)), &error);

    grooveCvaeModel = loadedOrNone (std::move (model), loaded);
    grooveCandidateSource = makeGrooveCandidateSource (grooveCvaeModel.get());
    return loaded;
}

bool TolvaneAudioProcessor::debugLoadGrooveCvaeModelText (juce::StringRef json)
{
    auto model = std::make_unique<GrooveCvaeModel>();
    const auto loaded = model->loadFromJsonText (json, nullptr);

    grooveCvaeModel = loadedOrNone (std::move (model), loaded);
    grooveCandidateSource = makeGrooveCandidateSource (grooveCvaeModel.get());
    return loaded;
}

bool TolvaneAudioProcessor::isGrooveGenerationPending() const
{
    // The direct run counts its request before raising the flag and completes it before clearing
    // the flag, so one of the two tests holds throughout.
    return generationCompletedSerial.load() < generationRequestSerial.load() || generationPending.load();
}

void TolvaneAudioProcessor::requestGrooveGeneration (bool variation)
{
    requestGrooveGeneration (DrumBank::Core, variation);
}

void TolvaneAudioProcessor::requestGrooveGeneration (DrumBank bank, bool variation)
{
    // The options are stored before the request is handed on, because the serving loop reads them
    // from here. A newer request overwrites them, so the last one wins.
    generationBank.store (bankIndex (bank));
    generationVariation.store (variation);

    const auto fullTimeline = readRaw (globalParameterRefs.fullTimelineGeneration, 0.0f) > 0.5f && ! isShadowBank (bank);
    generationFullTimeline.store (fullTimeline);
    generationRequestStateSerial.store (stateApplySerial.load());

    if (grooveGenerationThread != nullptr)
    {
        grooveGenerationThread->requestGeneration (variation, fullTimeline);
        return;
    }

    // Without a worker the groove is finished when this call returns.
    generationRequestSerial.fetch_add (1);
    generationPending.store (true);
    runRequestedGeneration (bank, variation, fullTimeline);
    generationCompletedSerial.store (generationRequestSerial.load());
    generationPending.store (false);
}

// One pass per snapshot of the request serial: requests counted during a pass are served together by the next.
void TolvaneAudioProcessor::serveOutstandingGrooveGenerations (const juce::Thread* worker)
{
    auto stopping = [worker] { return worker != nullptr && worker->threadShouldExit(); };

    while (! stopping())
    {
        // Read before the options. With 4 completed and 7 requested, one pass runs and 7 is
        // stored; an eighth request arriving meanwhile sends the loop round again.
        const auto serial = generationRequestSerial.load();

        if (serial <= generationCompletedSerial.load())
            break;

        const auto bank = generationBank.load() == 1 ? DrumBank::Shadow : DrumBank::Core;
        // Copied so that a newer request, which overwrites generationRequestStateSerial, cannot
        // make the running pass look current again.
        servedRequestStateSerial.store (generationRequestStateSerial.load());
        runRequestedGeneration (bank, generationVariation.load(), generationFullTimeline.load());
        generationCompletedSerial.store (serial);
    }

    // If the worker stops with requests left over, the flag stays true.
    generationPending.store (generationCompletedSerial.load() < generationRequestSerial.load());
}

// One request: the full timeline only on the Core bank, else one groove.
void TolvaneAudioProcessor::runRequestedGeneration (DrumBank bank, bool variation, bool fullTimeline)
{
    if (fullTimeline && ! isShadowBank (bank))
        runFullTimelineGeneration (bank, variation);
    else
        runGrooveGeneration (bank, variation);
}

// Only the worker's results can be overtaken: the run on the caller's own thread sees every state applied before it.
bool TolvaneAudioProcessor::isGrooveResultStale() const
{
    // A request made at state serial 12 is stale once the serial reads 13.
    // runFullTimelineGeneration asks while holding stateApplyLock, so its check and its write form
    // one step.
    return grooveGenerationThread != nullptr && juce::Thread::getCurrentThread() == grooveGenerationThread.get()
           && servedRequestStateSerial.load() != stateApplySerial.load();
}

// These run at once on the calling thread and bypass the request serials, so
// isGrooveGenerationPending does not report them.
void TolvaneAudioProcessor::randomizeGroove (bool variation)                 { runGrooveGeneration (DrumBank::Core, variation); }
void TolvaneAudioProcessor::randomizeGroove (DrumBank bank, bool variation)  { runGrooveGeneration (bank, variation); }
void TolvaneAudioProcessor::mutateGroove()                                   { runGrooveGeneration (DrumBank::Core, true); }
void TolvaneAudioProcessor::mutateGroove (DrumBank bank)                     { runGrooveGeneration (bank, true); }
void TolvaneAudioProcessor::runGrooveGeneration (bool variation)             { runGrooveGeneration (DrumBank::Core, variation); }

void TolvaneAudioProcessor::applyGrooveGenerationResult (const GrooveGenerationResult& result, bool variation)
{
    applyGrooveGenerationResult (DrumBank::Core, result, variation);
}

void TolvaneAudioProcessor::setGrooveCandidateSource (GrooveCandidateSource source)
{
    // Stays in place until the next model load, which builds a new source even when it fails.
    grooveCandidateSource = std::move (source);
}

std::vector<TolvaneAudioProcessor::RecentGrooveSignature> TolvaneAudioProcessor::copyRecentSignatures (DrumBank bank) const
{
    const juce::ScopedLock lock (recentGrooveLock);
    const auto& queue = recentGrooveSignatures[static_cast<size_t> (bankIndex (bank))];
    // The copy is made under the lock, so the caller can go through it without holding one.
    return { queue.begin(), queue.end() };
}

// The three draw functions below advance this same generator, so a seed repeats a result only if
// the draws come in the same order.
void TolvaneAudioProcessor::debugSetGrooveSeed (int64_t seed)
{
    const juce::ScopedLock lock (processorRandomLock);
    processorRandom.setSeed (seed);
}

int TolvaneAudioProcessor::nextSharedRandomInt()
{
    const juce::ScopedLock lock (processorRandomLock);
    return processorRandom.nextInt();
}

bool TolvaneAudioProcessor::nextSharedRandomBool()
{
    const juce::ScopedLock lock (processorRandomLock);
    return processorRandom.nextBool();
}

float TolvaneAudioProcessor::nextSharedRandomFloat()
{
    const juce::ScopedLock lock (processorRandomLock);
    return processorRandom.nextFloat();
}

void TolvaneAudioProcessor::setShadowEnabled (bool enabled)
{
    // The host call takes a value from 0 to 1, hence the conversion. If the parameter is not
    // found, nothing happens.
    if (auto* parameter = parameters.getParameter ("shadow_enable"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (enabled ? 1.0f : 0.0f));
}
