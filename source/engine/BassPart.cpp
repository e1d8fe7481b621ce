/*
 * Turns the bass parameters into notes for a BassVoice. A start runs from startBassVoice, which
 * fetches the published sample, through startBassNote to planBassNote, which gathers the settings
 * into a plan without touching the voice. The plan's applyTo then starts the voice with either the
 * sample or the synthesised tone.
 */
#include "core/PluginProcessor.h"

using namespace tolvane;

namespace
{
    float clampedRead (const std::atomic<float>* ref, float fallback, float low, float high) noexcept
    {
        const auto value = ref != nullptr ? ref->load() : fallback;
        // The finite check has to come before the clamp: comparisons with NaN are false, so jlimit
        // would let it through. A null reference gives the fallback too.
        return juce::jlimit (low, high, std::isfinite (value) ? value : fallback);
    }
}

//============================================================================== bass parameters
// Each getter clamps its parameter; a non-finite value (bad automation) reads as the parameter's default. The slot
// arguments are accepted for the callers that pass one and change nothing.
float TolvaneAudioProcessor::getBassLevel (int) const { return getBassLevel(); }
float TolvaneAudioProcessor::getBassLevel() const { return clampedRead (bassParameterRefs.level, 0.88f, 0.0f, 1.2f); }
float TolvaneAudioProcessor::getBassPan() const { return 0.0f; }
float TolvaneAudioProcessor::getBassLength (int) const { return getBassLength(); }
// The top of the range is special: from 9.99 s up, a sample note whose region lasts longer than 10
// s plays on to the region's end.
float TolvaneAudioProcessor::getBassLength() const { return clampedRead (bassParameterRefs.length, 1.8f, 0.2f, 10.0f); }
float TolvaneAudioProcessor::getBassTune() const { return clampedRead (bassParameterRefs.tune, 0.0f, -24.0f, 24.0f); }
float TolvaneAudioProcessor::getBassAttackSeconds() const { return clampedRead (bassParameterRefs.attack, 0.0f, 0.0f, 0.6f); }
float TolvaneAudioProcessor::getBassTone (int) const { return getBassTone(); }
float TolvaneAudioProcessor::getBassTone() const { return clampedRead (bassParameterRefs.tone, 0.5f, 0.0f, 1.0f); }
float TolvaneAudioProcessor::getBassDrive() const { return clampedRead (bassParameterRefs.drive, 0.28f, 0.0f, 1.0f); }
// The voice bends this value with a power of 0.62, so 0.5 starts about 65 % into the sample.
float TolvaneAudioProcessor::getBassStartOffset() const { return clampedRead (bassParameterRefs.start, 0.0f, 0.0f, 0.99f); }
// An end before the start is accepted here; the voice then stretches the region to a minimum
// length as far as the sample allows.
float TolvaneAudioProcessor::getBassEndOffset() const { return clampedRead (bassParameterRefs.end, 1.0f, 0.0f, 1.0f); }
float TolvaneAudioProcessor::getBassGlideSeconds() const { return clampedRead (bassParameterRefs.glide, 0.0f, 0.0f, 0.6f); }

TolvaneAudioProcessor::BassPlaybackMode TolvaneAudioProcessor::getBassPlaybackMode() const
{
    return bassPlaybackModeFromChoiceValue (readFinite (bassParameterRefs.mode, 0.0f));
}

bool TolvaneAudioProcessor::getBassRetrigger() const
{
    // When off, a step on the sample already sounding changes the running note instead of
    // restarting it.
    return readFinite (bassParameterRefs.retrigger, 1.0f) >= 0.5f;
}

//============================================================================== bass start
// A bass step or audition: the assigned sample pitched by the step's note offset, or the synthesised tone on
// MIDI note 36 moved by the same semitones. The bass always sits in the centre, a little below and in front.
void TolvaneAudioProcessor::startBassVoice (int slot, int noteOffset, float velocity, bool audition)
{
    // An audition sounds even while the bass is not audible in the mix.
    if (! audition && ! bassIsAudible())
        return;

    auto [sample, sampleId] = getPublishedBassSample();
    noteBassSpaceSampleTrigger (sampleId, clampVelocity (velocity));
    startBassNote (bassVoice, slot, noteOffset, velocity, std::move (sample));
}

void TolvaneAudioProcessor::startBassNote (BassVoice& voice, int slot, int noteOffset, float velocity,
                                           std::shared_ptr<LoadedSample> sample)
{
    planBassNote (slot, noteOffset, velocity, std::move (sample)).applyTo (voice);
}

BassNotePlan TolvaneAudioProcessor::planBassNote (int slot, int noteOffset, float velocity,
                                                  std::shared_ptr<LoadedSample> sample) const
{
    BassNotePlan plan;
    auto& note = plan.note;
    note.velocity = clampVelocity (velocity);
    // Only the step's offset is limited to an octave; the tune comes on top, so the sum can reach
    // 36 semitones either way.
    note.semitones = static_cast<float> (juce::jlimit (-12, 12, noteOffset)) + getBassTune();
    note.level = getBassLevel (slot);
    note.length = getBassLength (slot);
    note.attack = getBassAttackSeconds();
    note.tone = getBassTone (slot);
    note.drive = getBassDrive();
    note.start = getBassStartOffset();
    note.end = getBassEndOffset();
    note.glide = getBassGlideSeconds();
    note.mode = getBassPlaybackMode();
    note.retrigger = getBassRetrigger();

    plan.where.pan = getBassPan();
    plan.where.panMode = getPanMode();
    plan.profile = getBinauralHrtfProfile();
    // Zero semitones give 440 * 2^(-33/12), about 65.4 Hz. The voice later limits the tone to
    // 20..400 Hz, so +36 semitones, about 523 Hz here, sounds at 400.
    plan.synthFrequency = 440.0f * std::pow (2.0f, (note.semitones + 36.0f - 69.0f) / 12.0f);
    plan.sample = std::move (sample);
    return plan;
}

void BassNotePlan::applyTo (BassVoice& voice) const
{
    // The voice receives a copy of the pointer, so the plan keeps its sample. A sample without
    // frames or channels still ends up as the tone, at a pitch the voice derives by the same
    // formula.
    if (sample != nullptr)
        voice.startSample (note, where, sample, profile);
    else
        voice.startSynth (synthFrequency, note, where, profile);
}
