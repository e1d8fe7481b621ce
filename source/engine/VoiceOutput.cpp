#include "engine/VoiceKernels.h"
#include "engine/Voices.h"

namespace tolvane
{

namespace
{
    constexpr float silenceThreshold = 0.000001f;
}

void VoiceOutput::reset() noexcept
{
    panMode = PanMode::Stereo;
    pan = 0.0f;
    // The placement stays, taps and spectra with it: it depends only on its inputs, so the next hit made from the
    // same inputs plays it again instead of working it out in its own block.
    binaural.reset();
    queuedThisFrame = tailAfterFlush = false;
    tailRemaining = 0;
    lastLeft = lastRight = heldLeft = heldRight = 0.0f;
}

bool VoiceOutput::PlacementInputs::operator== (const PlacementInputs& other) const noexcept
{
    return mode == other.mode && pan == other.pan && depth == other.depth && elevation == other.elevation
        && width == other.width && bias == other.bias && rear == other.rear && stereoSample == other.stereoSample
        && sampleRate == other.sampleRate && hrirSet == other.hrirSet;
}

void VoiceOutput::place (PanMode mode, float newPan, float depth, float elevation, bool rear,
                         BinauralHrtfProfile profile, double sampleRate, bool stereoSample, float width, float bias,
                         bool keepHistory) noexcept
{
    panMode = mode;
    pan = newPan;

    // A placement made from the same inputs is the same: the hit keeps the taps and their spectra.
    const PlacementInputs inputs { mode, newPan, depth, elevation, width, bias, rear, stereoSample, sampleRate,
                                   &getBinauralHrirData (profile) };
    if (placementValid && inputs == placedFrom)
    {
        if (! keepHistory)
            binaural.reset();

        return;
    }

    makePanRenderConfig (placement, newPan, depth, elevation, rear, mode, profile, sampleRate, stereoSample, width, bias);
    placedFrom = inputs;
    placementValid = true;

    // Clamps the tap count and silences the taps past it; a new hit also starts the filter's history silent.
    if (keepHistory)
        binaural.retune (placement);
    else
        binaural.start (placement);
}

void VoiceOutput::beginTail (float fromLeft, float fromRight) noexcept
{
    if (std::max (std::abs (fromLeft), std::abs (fromRight)) > silenceThreshold)
    {
        heldLeft = fromLeft;
        heldRight = fromRight;
        tailRemaining = fadeLength;
    }
    else
    {
        heldLeft = heldRight = 0.0f;
        tailRemaining = 0;
    }
}

void VoiceOutput::stopWithTail (int fade) noexcept
{
    fadeLength = std::max (1, fade);

    if (std::max (std::abs (lastLeft), std::abs (lastRight)) > silenceThreshold)
    {
        heldLeft = lastLeft;
        heldRight = lastRight;
        tailRemaining = fadeLength;
    }
    else
    {
        tailRemaining = 0;
        heldLeft = heldRight = lastLeft = lastRight = 0.0f;
    }
}

void VoiceOutput::stopSilently() noexcept
{
    tailRemaining = 0;
    heldLeft = heldRight = lastLeft = lastRight = 0.0f;
    queuedThisFrame = tailAfterFlush = false;
}

void VoiceOutput::addTailFrames (float* outLeft, float* outRight, int count) noexcept
{
    for (int i = 0; i < count && tailRemaining > 0; ++i)
    {
        const auto fade = juce::jlimit (0.0f, 1.0f, static_cast<float> (tailRemaining) / static_cast<float> (fadeLength));
        outLeft[i] += heldLeft * fade;
        outRight[i] += heldRight * fade;

        if (--tailRemaining == 0)
            heldLeft = heldRight = 0.0f;
    }
}

void VoiceOutput::addTail (float& outLeft, float& outRight) noexcept
{
    addTailFrames (&outLeft, &outRight, 1);
}

void VoiceOutput::tailFromLastFrame (float& outLeft, float& outRight) noexcept
{
    if (tailRemaining > 0)
        return;

    beginTail (lastLeft, lastRight);
    addTail (outLeft, outRight);
}

void VoiceOutput::placeMono (float v, float& outLeft, float& outRight) noexcept
{
    if (panMode == PanMode::Binaural)
    {
        binaural.pushMono (v);
        queuedThisFrame = true;
        return;
    }

    outLeft += v * placement.leftGain;
    outRight += v * placement.rightGain;
}

void VoiceOutput::placeStereo (float l, float r, float& outLeft, float& outRight) noexcept
{
    if (panMode != PanMode::Binaural)
    {
        outLeft += l * (pan > 0.0f ? 1.0f - pan : 1.0f);
        outRight += r * (pan < 0.0f ? 1.0f + pan : 1.0f);
        return;
    }

    binaural.pushStereo (placement, l, r);
    queuedThisFrame = true;
}

// A frame that went to the binaural filter has its final outputs only once the queue is flushed, so its tail
// starts then.
void VoiceOutput::endWithTail (float outLeft, float outRight) noexcept
{
    if (queuedThisFrame)
        tailAfterFlush = true;
    else
        beginTail (outLeft, outRight);
}

void VoiceOutput::endFrame (float outLeft, float outRight) noexcept
{
    if (queuedThisFrame)
    {
        // Binaural: the frame waits for the filter, which runs on several frames at once.
        const auto slot = binaural.getPendingCount() - 1;
        if (slot == 0)
            queuedStart = frameIndex;

        queuedLeft[static_cast<size_t> (slot)] = outLeft;
        queuedRight[static_cast<size_t> (slot)] = outRight;

        if (binaural.getPendingCount() == BinauralVoiceFilter::maxPending || tailAfterFlush)
            flush();
    }
    else
    {
        flush();
        writeFrame (frameIndex, outLeft, outRight);
    }
}

void VoiceOutput::placeMonoFrames (const float* values, int noteFrames, bool noteEnds, int first, int count) noexcept
{
    placeMonoFramesWide (values, noteFrames, noteEnds, first, count);
}

TOLVANE_VOICE_WIDE_VECTORS void VoiceOutput::placeMonoFramesWide (const float* values, int noteFrames, bool noteEnds,
                                                                 int first, int count) noexcept
{
    const bool binauralNote = panMode == PanMode::Binaural;

    // Binaural: frames queued before go out first, so the note's frames run through the filter from an empty queue.
    if (binauralNote)
        flush();

    jassert (binaural.getPendingCount() == 0 && count <= maxFrames && noteFrames <= count);
    if (count <= 0)
        return;

    float outLeft[maxFrames], outRight[maxFrames];
    const auto notes = std::clamp (noteFrames, 0, count);

    if (binauralNote)
    {
        // Each frame's outputs start with the running tail's share; the filter adds the note's.
        std::fill (outLeft, outLeft + count, 0.0f);
        std::fill (outRight, outRight + count, 0.0f);

        addTailFrames (outLeft, outRight, notes);

        binaural.addMonoFrames (placement, values, notes, outLeft, outRight);

        frameIndex = first + count - 1;
        queuedThisFrame = false;
    }
    else
    {
        // Stereo: the note's frames, then the running tail.
        const auto gainLeft = placement.leftGain, gainRight = placement.rightGain;

        // The note goes on through the whole stretch with no tail running: its frames are added straight away.
        if (notes == count && tailRemaining <= 0 && ! noteEnds && right != nullptr)
        {
            auto* l = left + first;
            auto* r = right + first;
            for (int i = 0; i < count; ++i)
            {
                l[i] += values[i] * gainLeft;
                r[i] += values[i] * gainRight;
            }

            lastLeft = values[count - 1] * gainLeft;
            lastRight = values[count - 1] * gainRight;
            return;
        }

        for (int i = 0; i < notes; ++i)
        {
            outLeft[i] = values[i] * gainLeft;
            outRight[i] = values[i] * gainRight;
        }

        std::fill (outLeft + notes, outLeft + count, 0.0f);
        std::fill (outRight + notes, outRight + count, 0.0f);

        addTailFrames (outLeft, outRight, notes);
    }

    // The note's own tail starts from its last frame's final outputs; after the note only the tails sound. Then all
    // frames are added at once.
    if (noteEnds && notes > 0)
        beginTail (outLeft[notes - 1], outRight[notes - 1]);

    addTailFrames (outLeft + notes, outRight + notes, count - notes);

    auto* l = left + first;
    if (right != nullptr)
    {
        auto* r = right + first;
        for (int i = 0; i < count; ++i)
        {
            l[i] += outLeft[i];
            r[i] += outRight[i];
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
            l[i] += outLeft[i] + outRight[i];
    }

    lastLeft = outLeft[count - 1];
    lastRight = outRight[count - 1];
}

void VoiceOutput::writeFrame (int index, float outLeft, float outRight) noexcept
{
    if (outLeft != 0.0f || outRight != 0.0f)
    {
        if (right != nullptr)
        {
            left[index] += outLeft;
            right[index] += outRight;
        }
        else
        {
            left[index] += outLeft + outRight;
        }
    }

    lastLeft = outLeft;
    lastRight = outRight;
}

void VoiceOutput::flush() noexcept
{
    const auto count = binaural.getPendingCount();
    if (count <= 0)
        return;

    binaural.flush (placement, queuedLeft.data(), queuedRight.data());

    for (int j = 0; j < count; ++j)
        writeFrame (queuedStart + j, queuedLeft[static_cast<size_t> (j)], queuedRight[static_cast<size_t> (j)]);

    if (tailAfterFlush)
    {
        tailAfterFlush = false;
        beginTail (lastLeft, lastRight);
    }
}

} // namespace tolvane
