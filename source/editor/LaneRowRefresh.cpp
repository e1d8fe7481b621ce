#include "editor/PluginEditor.h"
#include "views/InkContrast.h"

#include "views/EditorViews.h"

using namespace tolvane::palette;

// The lane rows of both banks and the RUMBLE row follow the processor's samples, categories and locks: pad
// colours and tooltips, lock pills, the swap, assign and re-roll buttons and the whole-kit swaps.

namespace
{
    using LockMode = TolvaneAudioProcessor::LaneLockMode;

    juce::String laneLockTooltip (LockMode mode)
    {
        switch (mode)
        {
            case LockMode::Pattern: return "Pattern lock is active. Click PAT to unlock rhythm or SND to also lock the sound.";
            case LockMode::Sound:   return "Sound lock is active. Click SND to unlock sample changes or PAT to also lock the pattern.";
            case LockMode::Both:    return "Pattern and sound are both locked. Click either half to release that side.";
            case LockMode::Off:     break;
        }
        return "Split lock: PAT keeps rhythm, SND keeps the assigned sound.";
    }

    juce::String bassLockTooltip (LockMode mode)
    {
        switch (mode)
        {
            case LockMode::Pattern: return "Pattern lock is active. Click PAT to unlock bass step edits or SND to also lock the sound.";
            case LockMode::Sound:   return "Sound lock is active. Click SND to unlock bass sample changes or PAT to also lock the pattern.";
            case LockMode::Both:    return "Pattern and sound are both locked. Click either half to release that side.";
            case LockMode::Off:     break;
        }
        return "Split lock: PAT keeps the bass rhythm, SND keeps the assigned bass sample.";
    }

    constexpr size_t tuneKnob = 2;
    const juce::Colour rumbleAccent { 0xff22d3eeu };
    const juce::Colour darkText { 0xff0b1220u };
    const juce::Colour rumbleDarkText { 0xff07111bu };
}

void TolvaneAudioProcessorEditor::refreshLaneRows (const RefreshTick& t)
{
    const auto* selectedSample = findKnownSample (selectedSampleId);
    const auto selectedName = selectedSample != nullptr ? selectedSample->name : juce::String();
    const auto bassSampleName = audioProcessor.getAssignedBassSampleName();
    const bool bassHasSample = audioProcessor.getAssignedBassSampleId() != 0;
    const bool haveFolders = ! audioProcessor.getSampleFolders().isEmpty();
    const auto& descriptors = TolvaneAudioProcessor::getLaneDescriptors();
    const bool locked = generationEditLocked;
    const auto setButtonColours = [this] (juce::Button& button, juce::Colour fill, juce::Colour text)
    {
        writeColour (button, juce::TextButton::buttonColourId, fill);
        writeColour (button, juce::TextButton::textColourOffId, text);
    };

    for (int bankIndex = 0; bankIndex < tolvane::numBanks; ++bankIndex)
    {
        const auto bank = static_cast<DrumBank> (bankIndex);
        const bool shadow = bank == DrumBank::Shadow;
        const int selectedLane = shadow ? t.shadowLane : t.coreLane;
        auto& strips = laneControls (bank);
        bool anySwappable = false;

        for (int lane = 0; lane < tolvane::numLanes; ++lane)
        {
            const auto l = (size_t) lane;
            const juce::String laneName (descriptors[l].name);
            const bool hasSample = audioProcessor.getAssignedSampleId (bank, lane) != 0;
            const auto sampleName = audioProcessor.getAssignedSampleName (bank, lane);
            const auto category = audioProcessor.getAssignedSampleCategory (bank, lane);
            const auto lockMode = audioProcessor.getLaneLockMode (bank, lane);
            const bool soundLocked = audioProcessor.isLaneSoundLocked (bank, lane);
            const auto accent = laneAccentColourForLane (lane);
            const auto tint = hasSample ? meriduneCategoryColour (category) : accent.withAlpha (0.35f);

            // The RUMBLE step HUD takes the lane knobs' place, so they hide while it shows.
            if (! shadow)
                for (auto& knob : strips.soundKnobs[l])
                    knob.setVisible (currentPage == ORBIT && orbitEditBank == DrumBank::Core && lane == t.coreLane && ! t.bassHud);

            auto& pad = strips.pads[l];
            pad.setToggleState (lane == selectedLane, juce::dontSendNotification);
            writeColour (pad, juce::TextButton::buttonColourId,
                           coolButtonAltColour.interpolatedWith (tint, hasSample ? (shadow ? 0.30f : 0.34f) : (shadow ? 0.10f : 0.12f)));
            writeColour (pad, juce::TextButton::buttonOnColourId, accent.interpolatedWith (juce::Colour (0xffefe6dbu), 0.70f));
            writeColour (pad, juce::TextButton::textColourOffId, textColour);
            writeColour (pad, juce::TextButton::textColourOnId, darkText);
            pad.setTooltip (sampleName.isNotEmpty() ? sampleName : juce::String (shadow ? "Shadow synth lane" : "Synth lane"));

            if (auto* pill = strips.lockPills[l].get())
            {
                pill->setMode (lockMode);
                pill->setAccentColour (accent);
                pill->setTooltip (laneLockTooltip (lockMode));
            }

            for (auto* swap : { &strips.previousSampleButtons[l], &strips.nextSampleButtons[l] })
            {
                swap->setEnabled (hasSample && ! locked);
                writeColour (*swap, juce::TextButton::buttonColourId, hasSample ? tint.withAlpha (0.18f) : coolButtonColour);
                swap->setTooltip (! hasSample ? juce::String ("Assign a library sample first.")
                                  : swap == &strips.previousSampleButtons[l] ? "Previous similar swap for " + sampleName
                                                                             : "Next similar swap for " + sampleName);
            }

            auto& assign = strips.assignSampleButtons[l];
            assign.setEnabled (selectedSample != nullptr && ! locked);
            setButtonColours (assign,
                              selectedSample != nullptr ? selectedSample->colour.interpolatedWith (juce::Colour (0xffefe7dcu), 0.68f)
                                                        : tint.withAlpha (0.16f),
                              selectedSample != nullptr ? darkText : textColour);
            assign.setTooltip (selectedSample != nullptr ? "Assign " + selectedName + (shadow ? " to shadow " : " to ") + laneName
                               : sampleName.isNotEmpty() ? "Current sample: " + sampleName
                                                         : juce::String ("Select a space sample to assign."));

            const bool patternLocked = audioProcessor.isLanePatternLocked (bank, lane);
            // The re-roll button lies on the pad: its glyph is judged against the pad's fill.
            auto& reroll = strips.rerollButtons[l];
            const auto padFill = pad.findColour (pad.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                     : juce::TextButton::buttonColourId);
            reroll.getProperties().set (tolvane::ink::inkBackdropProperty,
                                        (juce::int64) coolButtonAltColour.overlaidWith (padFill).getARGB());
            reroll.setEnabled (! patternLocked && ! locked);
            writeColour (reroll, juce::TextButton::buttonColourId,
                              patternLocked ? coolButtonColour.interpolatedWith (tint, 0.12f) : tint.withAlpha (0.20f));
            reroll.setTooltip (patternLocked ? (shadow ? "Pattern or Both lock is active. Release PAT to re-roll this shadow lane."
                                                       : "Pattern or Both lock is active. Release PAT to re-roll this lane.")
                                             : "Re-roll the " + juce::String (shadow ? "shadow " : "") + laneName
                                                   + " pattern. Keeps sound and mix.");

            auto& tune = strips.soundKnobs[l][tuneKnob];
            if (lane != selectedLane)
                tune.setTooltip ("Tune this lane in semitones.");
            else if (shadow)
                tune.setTooltip (audioProcessor.getLanePitchSummary (DrumBank::Shadow, lane));
            else
                tune.setTooltip (t.corePitchSummary.isNotEmpty() ? t.corePitchSummary : juce::String ("Tune this lane in semitones."));

            anySwappable = anySwappable || (hasSample && ! soundLocked);
        }

        const bool kitSwaps = anySwappable && ! locked && (! shadow || shadowLayerShown);
        strips.kitPreviousButton.setEnabled (kitSwaps);
        strips.kitNextButton.setEnabled (kitSwaps);
        const juce::String lanes (shadow ? "every shadow lane" : "every lane");
        strips.kitPreviousButton.setTooltip ("Swap " + lanes + " without Sound/Both lock to the previous closest similar sound while keeping the groove.");
        strips.kitNextButton.setTooltip ("Swap " + lanes + " without Sound/Both lock to the next closest similar sound while keeping the groove.");
    }

    // RUMBLE.
    const auto bassLockMode = audioProcessor.getBassLockMode();
    const bool bassSoundLocked = audioProcessor.isBassSoundLocked();
    rumblePadButton.setToggleState (t.bassHud, juce::dontSendNotification);
    writeColour (rumblePadButton, juce::TextButton::buttonColourId, coolButtonAltColour.interpolatedWith (rumbleAccent, 0.24f));
    writeColour (rumblePadButton, juce::TextButton::buttonOnColourId, rumbleAccent.withAlpha (0.82f));
    writeColour (rumblePadButton, juce::TextButton::textColourOffId, textColour);
    writeColour (rumblePadButton, juce::TextButton::textColourOnId, rumbleDarkText);
    rumblePadButton.setTooltip (bassSampleName.isNotEmpty() ? "RUMBLE: " + bassSampleName
                                                            : juce::String ("RUMBLE uses the internal synth until you assign a sample."));
    if (rumbleLockPill != nullptr)
    {
        rumbleLockPill->setMode (bassLockMode);
        rumbleLockPill->setAccentColour (rumbleAccent);
        rumbleLockPill->setTooltip (bassLockTooltip (bassLockMode));
    }

    const bool browse = haveFolders && ! bassSoundLocked;
    const juce::String noFolders ("Add or rescan sample folders to browse RUMBLE samples.");
    for (auto* button : { &rumblePreviousSampleButton, &rumbleAssignSampleButton, &rumbleNextSampleButton })
    {
        const bool assign = button == &rumbleAssignSampleButton;
        button->setEnabled (browse && ! locked);
        setButtonColours (*button, browse ? rumbleAccent.withAlpha (assign ? 0.26f : 0.16f) : coolButtonColour,
                          assign ? (browse ? rumbleDarkText : textColour) : juce::Colour (0xffeef7ffu));
        writeColour (*button, juce::TextButton::textColourOnId, rumbleDarkText);

        if (assign)
            button->setTooltip (bassSoundLocked ? juce::String ("Sound or Both lock is active. Release SND to pick a new RUMBLE sample.")
                                : ! haveFolders ? noFolders
                                : bassSampleName.isNotEmpty() ? juce::String ("Pick another low-end sample from the library for RUMBLE.")
                                                              : juce::String ("Pick a low-end sample from the library for RUMBLE."));
        else
            button->setTooltip (bassSoundLocked ? juce::String ("Sound or Both lock is active. Release SND to browse other RUMBLE samples.")
                                : bassHasSample ? juce::String (button == &rumblePreviousSampleButton ? "Previous" : "Next")
                                                      + " similar low-end swap for RUMBLE."
                                : haveFolders ? juce::String ("Pick a low-end sample from the library for RUMBLE.")
                                              : noFolders);
    }
    rumbleMuteToggle.setTooltip (audioProcessor.isBassMuted() ? "Unmute RUMBLE." : "Mute RUMBLE.");
    rumbleSoloToggle.setTooltip (audioProcessor.isBassSoloed() ? "Remove solo from RUMBLE." : "Solo RUMBLE.");
}
