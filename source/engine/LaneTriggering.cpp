/*
 * Decides whether and how a drum hit sounds, and starts it. triggerLaneAtPpq checks mute and solo,
 * takes the lane's published sample and has planDrumHit collect settings, macro changes, ducking
 * and choked lanes into a DrumHitPlan, which then acts on the voices. Auditions asked for outside
 * the audio callback thread go into auditionQueue and are played by runPendingAuditions. Trigger
 * flashes are noted beside this path in atomics, so getSpaceTriggerVisualStates can copy them
 * without taking a lock.
 */
#include "core/PluginProcessor.h"

using namespace tolvane;

namespace
{
    // A null parameter pointer reads as off.
    bool isOn (const std::atomic<float>* value) noexcept { return value != nullptr && value->load() > 0.5f; }
}

double tolvane::autoDuckReleaseSecondsForTempo (double bpm) noexcept
{
    const auto tempo = std::isfinite (bpm) ? juce::jlimit (70.0, 174.0, bpm) : 120.0;
    // At 120 bpm the release is 0.34 * 60 / 120 = 0.17 s. Tempos are held to 70..174 first, so 60
    // bpm gives the 70 bpm value of about 0.29 s, and a non-finite tempo counts as 120.
    return juce::jlimit (0.09, 0.34, 0.34 * 60.0 / tempo);
}

double tolvane::autoDuckAttackSecondsForTempo (double bpm) noexcept
{
    // At 120 bpm, 0.07 of 0.17 s is about 0.012 s; below 102 bpm, where the release passes 0.2 s,
    // the 0.014 s cap holds.
    return juce::jlimit (0.002, 0.014, 0.07 * autoDuckReleaseSecondsForTempo (bpm));
}

TolvaneAudioProcessor::DrumVoice& TolvaneAudioProcessor::drumVoiceFor (DrumBank bank, int lane)
{
    auto& voices = isShadowBank (bank) ? shadowDrumVoices : coreDrumVoices;
    // An out-of-range lane is clamped to the nearest voice, so callers that must ignore such lanes
    // have to test isValidLane first.
    return voices[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
}

const TolvaneAudioProcessor::DrumVoice& TolvaneAudioProcessor::getDrumVoice (DrumBank bank, int lane) const
{
    const auto& voices = isShadowBank (bank) ? shadowDrumVoices : coreDrumVoices;
    return voices[static_cast<size_t> (juce::jlimit (0, numLanes - 1, lane))];
}

//============================================================================== settings read per trigger
bool TolvaneAudioProcessor::isShadowEnabled() const
{
    return isOn (globalParameterRefs.shadowEnable);
}

TolvaneAudioProcessor::PanMode TolvaneAudioProcessor::getPanMode() const
{
    return panModeFromChoiceValue (readRaw (globalParameterRefs.panMode, 0.0f));
}

TolvaneAudioProcessor::BinauralHrtfProfile TolvaneAudioProcessor::getBinauralHrtfProfile() const
{
    return binauralHrtfProfileFromChoiceValue (readRaw (globalParameterRefs.binauralHrtfProfile, 0.0f));
}

TolvaneAudioProcessor::LaneSnapshot TolvaneAudioProcessor::getLaneSnapshot (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return {};

    // Host automation may deliver NaN or infinity: such a value reads as the parameter's default.
    const auto& refs = getLaneParameterRefs (bank, lane);
    const auto& defaults = getLaneParameterDefaults (bank, lane);
    LaneSnapshot snapshot;
    snapshot.level = readFinite (refs.level, defaults.level);
    snapshot.pan = readFinite (refs.pan, defaults.pan);
    snapshot.depth = juce::jlimit (0.0f, 1.0f, readFinite (refs.depth, defaults.depth));
    snapshot.elevation = juce::jlimit (-45.0f, 45.0f, readFinite (refs.elevation, defaults.elevation));
    snapshot.rear = isOn (refs.rear);
    snapshot.tune = readFinite (refs.tune, defaults.tune);
    snapshot.decay = readFinite (refs.decay, defaults.decay);
    snapshot.tone = readFinite (refs.tone, defaults.tone);
    snapshot.muted = isOn (refs.mute);
    snapshot.soloed = isOn (refs.solo);
    return snapshot;
}

//============================================================================== mute and solo
bool TolvaneAudioProcessor::anySoloed (DrumBank bank) const
{
    for (int lane = 0; lane < numLanes; ++lane)
        if (isLaneSoloed (bank, lane))
            return true;

    // The bass shares solo with the Core bank: soloing it silences the unsoloed Core lanes and
    // leaves the Shadow bank alone.
    return ! isShadowBank (bank) && isBassSoloed();
}

bool TolvaneAudioProcessor::laneIsAudible (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return false;

    const auto snapshot = getLaneSnapshot (bank, lane);
    // Mute wins over solo, so a lane that is both stays silent.
    if (snapshot.muted)
        return false;

    return snapshot.soloed || ! anySoloed (bank);
}

bool TolvaneAudioProcessor::bassIsAudible() const
{
    if (isBassMuted())
        return false;

    // anySoloed also reports the bass's own solo, so that has to be tested too, or a soloed bass
    // would silence itself.
    return isBassSoloed() || ! anySoloed (DrumBank::Core);
}

//============================================================================== trigger flashes
void TolvaneAudioProcessor::noteSpaceSampleTrigger (DrumBank bank, int lane, int64_t sampleId, float velocity)
{
    if (! isValidLane (lane) || sampleId <= 0)
        return;

    auto& state = spaceTriggerStates[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)];
    state.sampleId.store (sampleId);
    state.velocity.store (juce::jlimit (0.0f, 1.0f, velocity));
    // The serial rises last, once id and velocity are stored. It changes even when the same sample
    // repeats at the same velocity, so equal hits can still be told apart.
    state.triggerSerial.fetch_add (1);
}

void TolvaneAudioProcessor::noteBassSpaceSampleTrigger (int64_t sampleId, float velocity)
{
    if (sampleId <= 0)
        return;

    bassSpaceTriggerState.sampleId.store (sampleId);
    bassSpaceTriggerState.velocity.store (juce::jlimit (0.0f, 1.0f, velocity));
    bassSpaceTriggerState.triggerSerial.fetch_add (1);
}

std::array<TolvaneAudioProcessor::SpaceTriggerVisualState, numLanes>
TolvaneAudioProcessor::getSpaceTriggerVisualStates (DrumBank bank) const
{
    std::array<SpaceTriggerVisualState, numLanes> states {};
    const auto& source = spaceTriggerStates[static_cast<size_t> (bankIndex (bank))];

    for (size_t lane = 0; lane < states.size(); ++lane)
        states[lane] = { source[lane].sampleId.load(), source[lane].triggerSerial.load(), source[lane].velocity.load() };

    return states;
}

TolvaneAudioProcessor::SampleCategory TolvaneAudioProcessor::getAssignedSampleCategory (DrumBank bank, int lane) const
{
    if (! isValidLane (lane))
        return SampleCategory::Unknown;

    const juce::ScopedLock lock (sampleAssignmentLock);
    const auto& assignment = laneSampleAssignments[static_cast<size_t> (bankIndex (bank))][static_cast<size_t> (lane)];
    // A sample id of 0 marks an empty assignment, whose category is ignored.
    return assignment.sampleId != 0 ? assignment.category : SampleCategory::Unknown;
}

//============================================================================== the sound of one hit
TolvaneAudioProcessor::LaneSnapshot TolvaneAudioProcessor::getLanePlaybackSnapshotAtPpq (DrumBank bank, int slot,
                                                                                       int lane, double ppq) const
{
    auto s = getLaneSnapshot (bank, lane);
    if (! isValidLane (lane))
        return s;

    const auto m = getLaneMacroInfluence (bank, slot, lane);
    const auto dD = m.density, dA = m.accent, wD = m.densityWeight, wH = m.humanWeight, wA = m.accentWeight;
    const auto up = m.humanizeUp(), down = m.humanizeDown();

    s.level = juce::jlimit (0.0f, 1.2f, s.level * juce::jlimit (0.72f, 1.22f, 1.0f + dD * (0.04f + 0.09f * wD)));
    s.decay = juce::jlimit (0.06f, 1.5f, s.decay * juce::jlimit (0.78f, 1.24f, 1.0f + 0.18f * wH * up - 0.12f * wH * down));

    const auto toneScale = lane < 4 ? 0.05f : 0.09f;
    // An accent delta of 0.5 at weight 1 shifts tone by 0.025 on lanes 0 to 3 and by 0.045 above
    // them; a raised density adds more only on lanes weighted above 0.54.
    s.tone = juce::jlimit (0.0f, 1.0f, s.tone + dA * wA * toneScale + 0.04f * std::max (0.0f, dD) * std::max (0.0f, wD - 0.54f));

    const auto panScale = lane <= 1 ? 0.02f : 0.06f;
    // The hash takes bank, slot and lane but neither step nor ppq, so a lane keeps one pan shift
    // for all its hits in a slot instead of wandering from hit to hit. The shift is scaled by up,
    // so it grows with the humanize macro.
    const auto jitter = hashToSignedUnit (patternEventHash (bank, slot + 61, 73, lane + 19, 3));
    s.pan = juce::jlimit (-1.0f, 1.0f, s.pan + jitter * up * wH * panScale);

    const auto placement = getLaneBridgePlacement (bank, lane, ppq);
    const auto base = getLaneSnapshot (bank, lane);
    // The placement's pan is applied as a difference from the plain lane pan so that the shift
    // added above survives: base 0.1, shifted to 0.13, with a placement of 0.4 ends at 0.43.
    // Depth, elevation and rear are simply replaced.
    s.pan = juce::jlimit (-1.0f, 1.0f, s.pan + (placement.pan - base.pan));
    s.depth = placement.depth;
    s.elevation = placement.elevation;
    s.rear = placement.rear;
    return s;
}

//============================================================================== triggers
void TolvaneAudioProcessor::triggerLaneAtPpq (DrumBank bank, int slot, int lane, float velocity, double ppq)
{
    // An inaudible lane returns before anything else happens, so it neither flashes, ducks the
    // bass nor chokes other lanes.
    if (! isValidLane (lane) || ! laneIsAudible (bank, lane))
        return;

    // The lane's sample comes through the wait-free hand-off, so an assignment in progress never
    // silences the user's sample.
    auto [sample, sampleId] = getPublishedLaneSample (bank, lane);

    noteSpaceSampleTrigger (bank, lane, sampleId, velocity);
    startDrumHit (liveVoices(), bank, slot, lane, velocity, ppq, std::move (sample), getDisplayTempo());
}

// One hit of an audible lane on a voice set: the bass duck of a kick, the lane's choke group, then the voice.
void TolvaneAudioProcessor::startDrumHit (VoiceSetRefs voices, DrumBank bank, int slot, int lane, float velocity,
                                          double ppq, std::shared_ptr<LoadedSample> sample, double tempo)
{
    planDrumHit (bank, slot, lane, velocity, ppq, std::move (sample), tempo).applyTo (voices);
}

DrumHitPlan TolvaneAudioProcessor::planDrumHit (DrumBank bank, int slot, int lane, float velocity, double ppq,
                                                std::shared_ptr<LoadedSample> sample, double tempo) const
{
    // Planning reads the settings of the hit now and touches no voice; applyTo, or its two parts
    // called separately, can then act on the voices without asking the processor again.
    DrumHitPlan plan;
    plan.bank = bank;
    plan.lane = lane;
    plan.panMode = getPanMode();
    plan.profile = getBinauralHrtfProfile();

    // Lanes 0 and 1 duck the bass whichever bank they are in.
    if ((lane == 0 || lane == 1) && isOn (globalParameterRefs.bassDuckEnable))
    {
        const bool autoTimes = readRaw (globalParameterRefs.bassDuckAuto, 1.0f) > 0.5f;
        plan.duck = true;
        plan.duckAmount = juce::jlimit (0.0f, 1.0f, readRaw (globalParameterRefs.bassDuckAmount, 0.0f));
        plan.duckAttack = autoTimes ? static_cast<float> (autoDuckAttackSecondsForTempo (tempo))
                                    : juce::jlimit (0.001f, 0.05f, readRaw (globalParameterRefs.bassDuckAttack, 0.006f));
        plan.duckRelease = autoTimes ? static_cast<float> (autoDuckReleaseSecondsForTempo (tempo))
                                     : juce::jlimit (0.05f, 0.45f, readRaw (globalParameterRefs.bassDuckRelease, 0.18f));
    }

    // The mask also includes the hit lane itself, since its group matches its own. If just lanes 2
    // and 3 share a group, a hit on either sets bits 2 and 3, the value 12.
    if (const auto group = getLaneChokeGroup (bank, lane); group != LaneChokeGroup::Off)
        for (int other = 0; other < numLanes; ++other)
            if (getLaneChokeGroup (bank, other) == group)
                plan.chokedLanes |= 1u << other;

    plan.snapshot = getLanePlaybackSnapshotAtPpq (bank, slot, lane, ppq);
    plan.velocity = clampVelocity (velocity);
    plan.sample = std::move (sample);
    return plan;
}

void DrumHitPlan::applyToBass (BassVoice& bass) const noexcept
{
    if (duck)
        bass.triggerDuck (duckAmount, duckAttack, duckRelease);
}

void DrumHitPlan::applyToDrum (DrumVoice& voice, DrumBank voiceBank, int voiceLane) const
{
    if (voiceBank != bank)
        return;

    // The choke must come before the start below: the hit lane's own bit is set when it has a
    // group, and stopping it afterwards would cut off the new hit.
    if ((chokedLanes >> voiceLane & 1u) != 0)
        voice.stopWithTailOff();

    if (voiceLane != juce::jlimit (0, numLanes - 1, lane))
        return;

    // Without a sample the lane's synthesised sound plays instead.
    if (sample == nullptr)
        voice.startSynth (lane, snapshot, velocity, panMode, profile);
    else
        voice.startSample (lane, snapshot, velocity, sample, panMode, profile);
}

// The voices are independent, so each taking its part in lane order plays the hit as a whole.
void DrumHitPlan::applyTo (VoiceSetRefs voices) const
{
    applyToBass (voices.bass);
    for (int voiceLane = 0; voiceLane < numLanes; ++voiceLane)
        applyToDrum (voices.drum (bank, voiceLane), bank, voiceLane);
}

void TolvaneAudioProcessor::triggerLane (DrumBank bank, int lane, float velocity)
{
    triggerLaneAtPpq (bank, getActivePatternSlot(), lane, velocity, getCurrentBridgePpq());
}

void TolvaneAudioProcessor::auditionLane (DrumBank bank, int lane, float velocity)
{
    // The lane is triggered directly only on the audio callback thread; other threads hand over a
    // request, and its slot and position are read when it is played, not when it is queued.
    if (isOnAudioCallbackThread())
    {
        triggerLane (bank, lane, velocity);
        return;
    }

    AuditionRequest request;
    request.kind = AuditionRequest::Kind::Lane;
    request.bank = bank;
    request.lane = lane;
    request.velocity = velocity;
    auditionQueue.push (std::move (request));
}

void TolvaneAudioProcessor::auditionLane (int lane, float velocity)
{
    auditionLane (DrumBank::Core, lane, velocity);
}

void TolvaneAudioProcessor::triggerBass (int slot, int noteOffset, float velocity)
{
    startBassVoice (slot, noteOffset, velocity, false);
}

void TolvaneAudioProcessor::auditionBass (int noteOffset, float velocity)
{
    if (isOnAudioCallbackThread())
    {
        startBassVoice (getActivePatternSlot(), noteOffset, velocity, true);
        return;
    }

    AuditionRequest request;
    request.kind = AuditionRequest::Kind::Bass;
    request.noteOffset = noteOffset;
    request.velocity = velocity;
    auditionQueue.push (std::move (request));
}

void TolvaneAudioProcessor::triggerLoadedSample (DrumBank bank, int lane, float velocity,
                                                 std::shared_ptr<LoadedSample> sample, int64_t sampleId)
{
    // Off the audio callback thread the sample moves into the request, and runPendingAuditions
    // calls this method again to reach the part below.
    if (! isOnAudioCallbackThread())
    {
        AuditionRequest request;
        request.kind = AuditionRequest::Kind::GivenSample;
        request.bank = bank;
        request.lane = lane;
        request.velocity = velocity;
        request.sample = std::move (sample);
        request.sampleId = sampleId;
        auditionQueue.push (std::move (request));
        return;
    }

    // A missing sample ends the call here rather than falling back to the synth as applyToDrum
    // does.
    if (! isValidLane (lane) || sample == nullptr || ! laneIsAudible (bank, lane))
        return;

    noteSpaceSampleTrigger (bank, lane, sampleId, velocity);
    const auto snapshot = getLanePlaybackSnapshotAtPpq (bank, getActivePatternSlot(), lane, getCurrentBridgePpq());
    // The voice is started directly, without a DrumHitPlan, so this hit neither ducks the bass nor
    // chokes its group.
    drumVoiceFor (bank, lane).startSample (lane, snapshot, clampVelocity (velocity), std::move (sample), getPanMode(),
                                           getBinauralHrtfProfile());
}

// Must run on the audio callback thread: elsewhere triggerLoadedSample would queue a GivenSample
// request again and the loop might not end.
void TolvaneAudioProcessor::runPendingAuditions()
{
    AuditionRequest request;

    while (auditionQueue.pop (request))
    {
        switch (request.kind)
        {
            case AuditionRequest::Kind::Lane:
                triggerLane (request.bank, request.lane, request.velocity);
                break;
            case AuditionRequest::Kind::Bass:
                startBassVoice (getActivePatternSlot(), request.noteOffset, request.velocity, true);
                break;
            case AuditionRequest::Kind::GivenSample:
                triggerLoadedSample (request.bank, request.lane, request.velocity, std::move (request.sample), request.sampleId);
                break;
        }

        // The same request object is reused for each pop, so a sample left in it is released
        // before the next one.
        request.sample.reset();
    }
}
