/*
 * Answers whether a drum lane or the bass is locked, muted or soloed, and changes those settings.
 * Queries load the atomic parameter values through pointers and treat a null pointer as off;
 * changes go out by parameter name, and nothing is stored here. A lock is spread over two
 * parameters, a four-way mode and an older switch, which decodeLockMode joins into one answer, so
 * the lock setters write both.
 */
#include "core/PluginProcessor.h"

using namespace tolvane;

namespace
{
    // A four-way mode of Off still locks everything while the older on/off switch is on.
    LaneLockMode decodeLockMode (const std::atomic<float>* mode, const std::atomic<float>* lock)
    {
        auto result = mode != nullptr ? laneLockModeFromChoiceValue (mode->load()) : LaneLockMode::Off;

        if (result == LaneLockMode::Off && lock != nullptr && lock->load() >= 0.5f)
            result = LaneLockMode::Both;

        return result;
    }

    // Both counts as a pattern lock and as a sound lock, so callers should use these tests and not
    // compare with a single mode.
    bool isPatternLock (LaneLockMode mode) { return mode == LaneLockMode::Pattern || mode == LaneLockMode::Both; }
    bool isSoundLock (LaneLockMode mode)   { return mode == LaneLockMode::Sound || mode == LaneLockMode::Both; }
    bool isOn (const std::atomic<float>* value) { return value != nullptr && value->load() > 0.5f; }
}

TolvaneAudioProcessor::LaneLockMode TolvaneAudioProcessor::getLaneLockMode (DrumBank bank, int lane) const
{
    // An invalid lane reads as unlocked, and the test must come before the lookup of its
    // parameters.
    if (! isValidLane (lane))
        return LaneLockMode::Off;

    const auto& refs = getLaneParameterRefs (bank, lane);
    return decodeLockMode (refs.lockMode, refs.lock);
}

TolvaneAudioProcessor::LaneLockMode TolvaneAudioProcessor::getLaneLockMode (int lane) const
{
    // Without a bank the lane is taken from Core.
    return getLaneLockMode (DrumBank::Core, lane);
}

TolvaneAudioProcessor::LaneLockMode TolvaneAudioProcessor::getBassLockMode() const
{
    return decodeLockMode (bassParameterRefs.lockMode, bassParameterRefs.lock);
}

bool TolvaneAudioProcessor::isLanePatternLocked (DrumBank bank, int lane) const { return isPatternLock (getLaneLockMode (bank, lane)); }
bool TolvaneAudioProcessor::isLaneSoundLocked (DrumBank bank, int lane) const   { return isSoundLock (getLaneLockMode (bank, lane)); }
bool TolvaneAudioProcessor::isBassPatternLocked() const                         { return isPatternLock (getBassLockMode()); }
bool TolvaneAudioProcessor::isBassSoundLocked() const                           { return isSoundLock (getBassLockMode()); }

bool TolvaneAudioProcessor::isLaneMuted (DrumBank bank, int lane) const
{
    return isValidLane (lane) && isOn (getLaneParameterRefs (bank, lane).mute);
}

bool TolvaneAudioProcessor::isLaneSoloed (DrumBank bank, int lane) const
{
    return isValidLane (lane) && isOn (getLaneParameterRefs (bank, lane).solo);
}

bool TolvaneAudioProcessor::isBassMuted() const  { return isOn (bassParameterRefs.mute); }
bool TolvaneAudioProcessor::isBassSoloed() const { return isOn (bassParameterRefs.solo); }

void TolvaneAudioProcessor::setLaneLockMode (DrumBank bank, int lane, LaneLockMode mode)
{
    const auto index = juce::jlimit (0, 3, static_cast<int> (mode));
    writeLaneParameter (bank, lane, "lock_mode", static_cast<float> (index), true);
    // The older switch has to follow the mode. Were it left on when index 0 is written,
    // decodeLockMode would read the pair as Both and the lane could not be unlocked; with another
    // index the mode decides alone.
    writeLaneParameter (bank, lane, "lock", index != 0 ? 1.0f : 0.0f, true);
}

void TolvaneAudioProcessor::setBassLockMode (LaneLockMode mode)
{
    const auto index = juce::jlimit (0, 3, static_cast<int> (mode));
    writeParameterValue (makeBassParameterId ("lock_mode"), static_cast<float> (index), true);
    writeParameterValue (makeBassParameterId ("lock"), index != 0 ? 1.0f : 0.0f, true);
}

void TolvaneAudioProcessor::setLaneMuteEnabled (DrumBank bank, int lane, bool enabled)
{
    // Writes only on a change, so asking for the state already in force sends nothing out.
    if (isLaneMuted (bank, lane) != enabled)
        writeLaneParameter (bank, lane, "mute", enabled ? 1.0f : 0.0f, true);
}

void TolvaneAudioProcessor::setLaneSoloEnabled (DrumBank bank, int lane, bool enabled)
{
    if (isLaneSoloed (bank, lane) != enabled)
        writeLaneParameter (bank, lane, "solo", enabled ? 1.0f : 0.0f, true);
}

void TolvaneAudioProcessor::setBassMuteEnabled (bool enabled)
{
    if (isBassMuted() != enabled)
        writeParameterValue (makeBassParameterId ("mute"), enabled ? 1.0f : 0.0f, true);
}

void TolvaneAudioProcessor::setBassSoloEnabled (bool enabled)
{
    if (isBassSoloed() != enabled)
        writeParameterValue (makeBassParameterId ("solo"), enabled ? 1.0f : 0.0f, true);
}
