/*
 * Runs the guided tour as a small state machine over a step table. NEXT, BACK and Restart change
 * only the index and flags, then call updateOnboardingState, which also runs on each refresh tick
 * and pulls the page, dock, tray and Shadow switch to what the step needs. NEXT on the Shadow
 * Assist step starts a timed demo instead, and refreshTutorialDemo makes the move when it is over.
 * The user's Shadow setting has to be captured before a run begins, since
 * restoreTutorialTransientState does nothing without a capture.
 */
#include "editor/PluginEditor.h"
#include "editor/Tutorial.h"

#include "views/EditorViews.h"

#include <cmath>

// The first-run tutorial: its 26 steps, the rule that holds each step's page and state at every tick,
// NEXT, BACK, SKIP and Restart, the Shadow Assist demo of step 20 and the auditions of step 1's demo.
// The Shadow switch is the one thing it takes over from the user, and it gives it back once whenever a run
// ends, however it ends.

namespace
{
    // Each row holds the id, the ORBIT flag, the title and the text. An id is its index plus 1,
    // and the rules below test ids, not indices, so inserting or moving a row means revising each
    // id list that follows.
    const TutorialStepDescriptor tutorialSteps[tutorialStepCount] {
        { 1, false, "Browse The Galaxy",
          "Click a star to preview a sound. Drag across nearby stars to audition similar sounds. The guide animation shows both gestures." },
        { 2, false, "Open Galaxy Dock",
          "Click here to open the Galaxy Dock. Use it for search, folders, loading sounds, favorites, and history." },
        { 3, false, "Galaxy Controls",
          "From the dock, you can search, add folders, rescan the library, load sounds, save favorites, and switch between All, Favorites, and History." },
        { 4, false, "Lane Strip And Locks",
          "PAT locks the pattern. SND locks the sound. Each lane also has mute, solo, and previous, assign, and next sound controls." },
        { 5, false, "Whole-Kit Swap Buttons",
          "Use the < ALL and ALL > swap buttons on the right side of the lane deck to move the whole kit through nearby sound matches without changing the groove." },
        { 6, false, "RUMBLE Layer",
          "The RUMBLE row is separate from the drum lanes. You can load a sample there and step through similar low-end sounds independently." },
        { 7, false, "Presets", "Click the preset name to save the current state, load a preset, or open the preset folder." },
        { 8, false, "Open ORBIT", "Jump into ORBIT when you want to sequence, layer, and shape the rhythm." },
        { 9, true, "Orbit Sequencer", "Left-click to place or remove steps. Right-drag to change step strength around the orbit." },
        { 10, true, "Grooves And Song",
          "Use A, B, and C to switch grooves. Click + to add a new groove, use Copy to duplicate one, and use the row below to build the song bar by bar." },
        { 11, true, "Selected Lane HUD",
          "The lower HUD follows the selected lane so you can shape level, pan, tune, decay, tone, groove, and shift." },
        { 12, true, "Scenes",
          "Click Store, then choose S1-S4 to save the current scene. Click Clear, then choose a filled slot to remove it. Click any filled slot normally to recall it." },
        { 13, true, "Chance, When, Cut",
          "CHANCE sets how often a lane plays.\nWHEN limits when it can trigger in the arrangement.\nCUT makes lanes in the same group choke each other." },
        { 14, true, "Tune All", "Tune All retunes the kit to the selected lane or to a chosen note and octave." },
        { 15, true, "Mode, Genre, Feel, Rhythm",
          "Mode chooses how new grooves are created: Random, Single, or Morph. Genre sets the style. In Morph mode, a second genre selector and blend control appear. Feel shifts the pocket, Rhythm sets the groove shape, Full Arrangement creates multiple song sections, and Mutate varies the current groove." },
        { 16, true, "Kick Duck",
          "KICK DUCK ducks the bass when the kick hits to keep the low end cleaner. AUTO follows the BPM, and MANUAL exposes attack and release." },
        { 17, true, "Enable Shadow Orbit", "Turn on Shadow Orbit to add a second synced layer on top of the main kit." },
        { 18, true, "Shadow Bank",
          "Shadow has its own orbit, sounds, locks, mute, and solo controls so you can build a second rhythm or layer it with the main one." },
        { 19, true, "Shadow Blend", "Use the blend knob to set how much Shadow is mixed into the main sequencer." },
        { 20, true, "Shadow Assist",
          "Shadow Assist builds a complementary shadow layer with supporting rhythm and sound choices without overwriting locked parts." },
        { 21, true, "Open LAB",
          "LAB is the creative FX page. Use it to build or generate chains for the full kit, topline, flex lanes, or shadow." },
        { 22, false, "LAB Chains",
          "Each LAB slot has an effect, target, lock, routing, and Amount, Motion, and Mix controls. Spectral Filter also gives you a shape source selector." },
        { 23, false, "LAB Routing",
          "Insert places the slot in the target's main chain. Parallel adds a side branch without replacing the main path." },
        { 24, true, "Mic Input",
          "The mic button opens recording, bar length, and import controls so you can capture or load a rhythmic idea." },
        { 25, true, "Render And MIDI",
          "MIDI opens hardware MIDI out, note maps, channel selection, and arrangement MIDI export. Render handles arrangement WAV and stem export." },
        { 26, true, "Global Macros",
          "Master, Tempo, Groove, Density, Human, and Accent shape the whole instrument from the bottom dock." },
    };

    constexpr int shadowAssistStepId = 20;

    bool isOneOf (int id, std::initializer_list<int> ids)
    {
        for (int candidate : ids)
            if (candidate == id)
                return true;
        return false;
    }

    TolvaneAudioProcessorEditor::Page tutorialPageForStep (const TutorialStepDescriptor& step)
    {
        // The row's flag can only tell ORBIT from GALAXY, so the LAB steps are picked out first.
        // Step 21 has the flag set and still goes to LAB.
        if (isOneOf (step.id, { 21, 22, 23 }))
            return TolvaneAudioProcessorEditor::LAB;
        return step.onOrbitPage ? TolvaneAudioProcessorEditor::ORBIT : TolvaneAudioProcessorEditor::GALAXY;
    }
}

const TutorialStepDescriptor& getTutorialStepDescriptor (int index) noexcept
{
    // An index outside the table gives the nearest row: 26 gives the last step and -1 the first.
    return tutorialSteps[juce::jlimit (0, tutorialStepCount - 1, index)];
}

int tutorialDemoAuditionWindow (double phase) noexcept
{
    if (phase >= 0.72 && phase < 1.08)
        return 0;
    if (phase >= 2.4 && phase < 2.76)
        return 1;
    if (phase >= 3.48)
        return 2;
    return -1;
}

//============================================================================== the rule of every tick
void TolvaneAudioProcessorEditor::updateOnboardingState()
{
    if (onboardingOverlay == nullptr)
        return;

    // Without sample folders there is nothing to tour, so a run in progress ends here and its
    // Shadow setting is given back. This repeats on each tick, but the restore does its work only
    // the first time.
    const bool noLibrary = audioProcessor.getSampleFolders().isEmpty();
    if (noLibrary)
    {
        tutorialDemoActive = false;
        restoreTutorialTransientState();
        // Someone who has already finished the tutorial is not put back in line for it when the
        // library is emptied.
        if (! tutorialCompleted)
            tutorialAwaitingLibrary = true;
        tutorialActive = false;
    }

    // Read after the block above, which may just have ended the run.
    const bool running = tutorialActive && ! noLibrary;
    if (running)
        holdTutorialStepState();
    else if (noLibrary && currentPage != GALAXY)
        showPageDirectly (GALAXY);

    // The page may have been switched to GALAXY just above, so the empty screen can show in this
    // same pass.
    const bool emptyVisible = noLibrary && currentPage == GALAXY;
    const bool overlayVisible = running || emptyVisible;

    // During the tutorial only the card's buttons take clicks; the empty-library screen takes them all.
    onboardingOverlay->setVisible (overlayVisible);
    // The first argument is for clicks on the overlay itself, the second for its child components.
    onboardingOverlay->setInterceptsMouseClicks (emptyVisible, overlayVisible);
    onboardingOverlay->setEmptyStateActive (emptyVisible);

    // A hidden overlay has its card contents cleared, so no old step text is left in it.
    if (overlayVisible)
        updateOnboardingLayout();
    else
        onboardingOverlay->setTutorialState (false, {}, {}, {}, {}, {}, false, {});
}

// Drives the editor into the current step's page and state; lays out only when something changed.
void TolvaneAudioProcessorEditor::holdTutorialStepState()
{
    const auto& step = getTutorialStepDescriptor (tutorialStepIndex);
    const int id = step.id;
    const auto targetPage = tutorialPageForStep (step);
    const int captureState = audioProcessor.getBeatboxCaptureState();
    // Capture states 1 and 2 count as a recording in progress; the tray then stays open on any
    // step, so moving on does not close it over a running capture.
    const bool capturing = captureState == 1 || captureState == 2;
    const double demoElapsed = tutorialDemoActive ? juce::jmax (0.0, readClock() - tutorialDemoStartTime) : 0.0;
    // During the demo Shadow is on until the switch time and off for the remainder. Without a
    // demo, only steps 17 to 20 want it on.
    const bool wantShadow = tutorialDemoActive ? demoElapsed < tutorialShadowDemoSwitchSeconds : isOneOf (id, { 17, 18, 19, 20 });
    const bool wantTray = id == 24 || capturing;
    bool changed = false;

    // Steps 3 to 6 point at things in the open dock. On the others it is closed, but only while
    // GALAXY is the current page; elsewhere its state is left alone.
    if (isOneOf (id, { 3, 4, 5, 6 }))
    {
        if (! galaxyDockOpen)
        {
            galaxyDockOpen = true;
            updateSpaceDockButton();
            changed = true;
        }
    }
    else if (currentPage == GALAXY && galaxyDockOpen)
    {
        galaxyDockOpen = false;
        updateSpaceDockButton();
        changed = true;
    }

    // Compared with the processor's own state on each pass, so a switch the user flips during the
    // tour is set back at the next tick. The shown layer has to follow the processor's state.
    if (audioProcessor.isShadowEnabled() != wantShadow)
    {
        audioProcessor.setShadowEnabled (wantShadow);
        shadowLayerShown = wantShadow;
        changed = true;
    }

    // Steps 17 to 19 are missing from this list on purpose of their subject, the Shadow layer, and
    // leave the edited bank as it is.
    if (isOneOf (id, { 10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 26 }) && orbitEditBank != DrumBank::Core)
    {
        orbitEditBank = DrumBank::Core;
        changed = true;
    }

    // The GALAXY steps up to 7 load sounds into the main kit, so the target bank is brought back
    // to Core.
    if (id >= 1 && id <= 7 && spaceTargetBank != DrumBank::Core)
    {
        spaceTargetBank = DrumBank::Core;
        changed = true;
    }

    if (beatboxTrayOpen != wantTray)
    {
        beatboxTrayOpen = wantTray;
        changed = true;
    }

    // Showing a page rebuilds its state and layout, which would be wasteful on each tick, so it
    // happens only when the page or one of the states above differs.
    if (currentPage != targetPage || changed)
        showPageDirectly (targetPage);
}

// Switches page without the entry animation and rebuilds the page state and layout.
void TolvaneAudioProcessorEditor::showPageDirectly (Page page)
{
    // The page is set before the update calls because they work from it, and resized comes last so
    // that the layout sees the finished page state.
    currentPage = page;
    pageEntryAnimating = false;
    pageEntryProgress = 1.0f;
    updateTabStates();
    updatePageState();
    syncStepGridControls();
    resized();
}

//============================================================================== NEXT, BACK, SKIP, Restart
void TolvaneAudioProcessorEditor::advanceTutorial()
{
    // NEXT is ignored while the demo plays; otherwise the step would advance twice, once here and
    // once when the demo ends.
    if (! tutorialActive || tutorialDemoActive)
        return;

    // Holding step 20 switches Shadow on, so the demo is the usual path. With Shadow off, NEXT
    // simply moves on.
    if (getTutorialStepDescriptor (tutorialStepIndex).id == shadowAssistStepId && audioProcessor.isShadowEnabled())
    {
        // The index is left alone here; refreshTutorialDemo raises it once the demo time has
        // passed.
        tutorialDemoActive = true;
        tutorialDemoStartTime = readClock();
        updateOnboardingLayout();
        repaint();
        return;
    }

    // From index 24 this shows the last step, index 25; from 25 the index reaches 26 and the
    // tutorial ends as completed.
    if (++tutorialStepIndex < tutorialStepCount)
        updateOnboardingState();
    else
        dismissTutorial (true);
}

void TolvaneAudioProcessorEditor::retreatTutorial()
{
    if (! tutorialActive || tutorialDemoActive || tutorialStepIndex <= 0)
        return;

    --tutorialStepIndex;
    updateOnboardingState();
}

void TolvaneAudioProcessorEditor::dismissTutorial (bool markCompleted)
{
    // The flags are cleared before updateOnboardingState runs below; otherwise it would take the
    // run as still going and hold the step's state again.
    tutorialActive = tutorialAwaitingLibrary = tutorialDemoActive = false;
    restoreTutorialTransientState();

    // Without the mark, the completed flag keeps the value it had and nothing is written.
    if (markCompleted)
    {
        tutorialCompleted = true;
        saveTutorialCompletedFlag (true); // a failed write leaves the flag held for this editor's life
    }

    // With no folders, updateOnboardingState makes this page change itself.
    if (! audioProcessor.getSampleFolders().isEmpty() && currentPage != GALAXY)
        showPageDirectly (GALAXY);

    updateOnboardingState();
    repaint();
}

void TolvaneAudioProcessorEditor::restartTutorial()
{
    // A restart can come in the middle of a run, when Shadow holds the tutorial's value. Giving
    // the user's setting back first lets the capture below record it anew.
    restoreTutorialTransientState();
    tutorialCompleted = tutorialActive = tutorialAwaitingLibrary = tutorialDemoActive = false;
    tutorialStepIndex = 0;
    // Forgetting the last audition lets step 1 sound again at once, even within the same demo
    // cycle.
    tutorialDemoAuditionKey = -1;
    saveTutorialCompletedFlag (false);

    const bool hasLibrary = ! audioProcessor.getSampleFolders().isEmpty();
    // Exactly one of the two flags ends up set: the run starts now, or it waits for a library.
    tutorialAwaitingLibrary = ! hasLibrary;
    tutorialActive = hasLibrary;
    if (tutorialActive)
        captureTutorialTransientState();

    updateOnboardingState();
    repaint();
}

//============================================================================== the Shadow switch
void TolvaneAudioProcessorEditor::captureTutorialTransientState()
{
    // A second capture during a run would record the tutorial's own Shadow value in place of the
    // user's.
    if (tutorialStateCaptured)
        return;

    tutorialShadowWasEnabled = audioProcessor.isShadowEnabled();
    tutorialStateCaptured = true;
}

void TolvaneAudioProcessorEditor::restoreTutorialTransientState()
{
    // Clearing the captured flag below makes the restore a one-time act, so later calls leave
    // alone whatever the user has since chosen.
    if (! tutorialStateCaptured)
        return;

    tutorialDemoActive = false;
    audioProcessor.setShadowEnabled (tutorialShadowWasEnabled);
    shadowLayerShown = tutorialShadowWasEnabled;
    tutorialStateCaptured = false;
}

//============================================================================== step 1's auditions
// The demo cursor presses the first star, drags onto the second and clicks the third once per cycle; each
// is heard once, as the cursor gets there.
void TolvaneAudioProcessorEditor::updateTutorialDemoAudition()
{
    // Leaving step 1, or having no samples shown, forgets the last audition, so coming back can
    // sound the same window again.
    if (! tutorialActive || visibleSamples.empty() || getTutorialStepDescriptor (tutorialStepIndex).id != 1)
    {
        tutorialDemoAuditionKey = -1;
        return;
    }

    // -1 marks a pick that has not been filled.
    std::array<juce::int64, 3> picks { -1, -1, -1 };
    size_t taken = 0;
    for (const auto& point : visibleSamples)
    {
        if (taken == picks.size())
            break;
        // Only a repeat of the pick just taken is skipped: ids 5, 5, 8, 5 give 5, 8, 5. The size
        // test above stops the loop before it can write past the third pick.
        if (taken == 0 || point.id != picks[taken - 1])
            picks[taken++] = point.id;
    }
    if (picks[0] == -1)
        return;
    // Missing picks repeat the one before: a single sample 5 gives 5, 5, 5, and samples 5 and 8
    // give 5, 8, 8.
    if (picks[1] == -1)
        picks[1] = picks[0];
    if (picks[2] == -1)
        picks[2] = picks[1];

    const double now = readClock();
    // The cycle is counted on the editor's clock, not from the moment the step opened; what
    // remains after the whole cycles is the phase that selects the window.
    const double cycle = std::floor (now / tutorialDemoCycleSeconds);
    const int window = tutorialDemoAuditionWindow (now - cycle * tutorialDemoCycleSeconds);
    if (window < 0)
        return;

    // Joins cycle and window into one number: cycle 12, window 1 gives 121. Windows run from 0 to
    // 2, so neighbouring cycles cannot share a key.
    const int key = (int) cycle * 10 + window;
    // Many ticks fall within one window; an equal key means this pick has already been played in
    // this cycle.
    if (key == tutorialDemoAuditionKey)
        return;

    tutorialDemoAuditionKey = key;
    audioProcessor.auditionSample (picks[(size_t) window], DrumBank::Core, audioProcessor.getSelectedLane (DrumBank::Core), 0.88f);
}
