/*
 * Works out, for the tutorial step on show, where the card belongs, which rectangles of the veil
 * are cut open and where the demo cursor stands, then hands all of it to the overlay in one call.
 * Each step picks its controls in one switch and gathers their bounds in a TutorialFocus, which
 * either joins them into one box or keeps them as separate holes. The cursor functions are pure
 * functions of time and target points, so the pose depends on the clock reading and no animation
 * state is stored here. The rectangle merge is independent of the editor as well.
 */
#include "editor/PluginEditor.h"
#include "editor/Tutorial.h"

#include "views/EditorViews.h"

#include <cmath>

// The tutorial's layout for the step shown: the anchor the card is placed by, the holes cut out of the
// veil around the step's controls, and the demo cursors of steps 1 and 20.

namespace
{
    using Rect = juce::Rectangle<float>;
    using Point = juce::Point<float>;

    // 0 before x = 0 and from 0.36 s on, rising to 1 in between: one click ring.
    float clickRamp (double x) noexcept
    {
        // The ring reads 0.5 at x = 0.18 and drops straight to 0 at 0.36; without that upper test
        // the clamp would hold it at 1 for as long as the cursor rests.
        return x < 0.0 || x >= 0.36 ? 0.0f : juce::jlimit (0.0f, 1.0f, (float) (x / 0.36));
    }

    // t is not clamped here, so a value outside 0..1 would run past the end points.
    Point lerp (Point from, Point to, float t) noexcept { return from + (to - from) * t; }

    // Collects one step's anchor and highlights from the editor's controls.
    struct TutorialFocus
    {
        // Empty means that nothing has been gathered yet; joinAnchor relies on this.
        Rect anchor;
        // Filled by separate() alone. While it stays empty, the layout cuts a single hole the size
        // of the anchor.
        std::vector<Rect> highlights;

        // Null is accepted because some controls come from smart pointers that may be empty.
        // isVisible() reads the control's own flag, so a control inside a hidden parent still
        // passes.
        static bool usable (const juce::Component* control)
        {
            return control != nullptr && control->isVisible() && ! control->getBounds().isEmpty();
        }

        // Bounds are relative to the control's direct parent and are not converted. Negative
        // amounts shrink the box, which step 18 uses.
        static Rect grown (const juce::Component& control, float dx, float dy)
        {
            return control.getBounds().toFloat().expanded (dx, dy);
        }

        // The first box replaces the empty anchor outright, so the default origin at 0, 0 is not
        // drawn into the union.
        void joinAnchor (Rect r) { anchor = anchor.isEmpty() ? r : anchor.getUnion (r); }

        // Unusable controls are passed over silently, so a step can list controls that are shown
        // in some modes and hidden in others.
        void unite (const juce::Component* control, float dx, float dy)
        {
            if (usable (control))
                joinAnchor (grown (*control, dx, dy));
        }

        void unite (std::initializer_list<const juce::Component*> controls, float dx, float dy)
        {
            for (auto* control : controls)
                unite (control, dx, dy);
        }

        // Keeps one hole per usable control. With steersCard false the holes are still cut but
        // leave the anchor alone, so the card stays by the controls that matter most.
        void separate (std::initializer_list<const juce::Component*> controls, float dx, float dy, bool steersCard)
        {
            for (auto* control : controls)
                if (usable (control))
                {
                    const auto r = grown (*control, dx, dy);
                    highlights.push_back (r);
                    if (steersCard)
                        joinAnchor (r);
                }
        }
    };
}

// Both boxes are grown before the test, so they join when less than twice the gap lies between
// them. With a gap of 4, spans 0..10 and 16..26 grow to -4..14 and 12..30, overlap, and become
// 0..26; the growth itself is not kept in the result.
std::vector<juce::Rectangle<float>> mergeTutorialHighlightRects (const std::vector<juce::Rectangle<float>>& rects, float gap)
{
    std::vector<Rect> result;
    for (const auto& r : rects)
    {
        if (r.isEmpty())
            continue;

        auto current = r;
        // A union can reach boxes that the smaller box missed, so the search starts again after
        // each join. It ends because every join removes one entry from result.
        for (;;)
        {
            const auto grownCurrent = current.expanded (gap);
            const auto match = std::find_if (result.begin(), result.end(),
                                             [&] (const Rect& m) { return m.expanded (gap).intersects (grownCurrent); });
            if (match == result.end())
                break;

            // The union has to be read before the erase, which invalidates match.
            current = current.getUnion (*match);
            result.erase (match);
        }
        // No box left in result touches current now, so after each pass the collected boxes are
        // pairwise apart. A joined box moves to the end, so input order is not kept.
        result.push_back (current);
    }
    return result;
}

TutorialCursorPose tutorialGalaxyCursorPose (double phase, Point first, Point second, Point third) noexcept
{
    TutorialCursorPose pose;
    if (phase < 0.72)
    {
        // Positive y points down, so the cursor comes in from the lower left.
        const auto start = first + Point (-38.0f, 34.0f);
        pose.position = lerp (start, first, smoothStep01 ((float) (phase / 0.72)));
    }
    else if (phase < 1.08)
    {
        pose.position = first;
        pose.pressed = true;
        pose.clickPulse = clickRamp (phase - 0.72);
    }
    else if (phase < 2.4)
    {
        pose.pressed = pose.showTrail = true;
        pose.trailStart = first;
        pose.position = lerp (first, second, smoothStep01 ((float) ((phase - 1.08) / 1.32)));
    }
    else if (phase < 2.76)
    {
        // The button stays down at the second point and is released at 2.76 s, when the next glide
        // begins.
        pose.position = second;
        pose.pressed = true;
        pose.clickPulse = clickRamp (phase - 2.4);
    }
    else if (phase < 3.48)
    {
        pose.position = lerp (second, third, smoothStep01 ((float) ((phase - 2.76) / 0.72)));
    }
    else
    {
        // This branch has no upper limit: the ring ends at 3.84 s and the press lasts until the
        // caller wraps the phase.
        pose.position = third;
        pose.pressed = true;
        pose.clickPulse = clickRamp (phase - 3.48);
    }
    return pose;
}

// Runs once instead of cycling. The cursor arrives at 0.42 s, holds the press until
// tutorialShadowDemoSwitchSeconds, and from 0.74 s on rests on the target with neither press nor
// ring, however large elapsed becomes.
TutorialCursorPose tutorialShadowCursorPose (double elapsed, Point target) noexcept
{
    TutorialCursorPose pose;
    const auto start = target + Point (-34.0f, 26.0f);
    if (elapsed < 0.42)
    {
        pose.position = lerp (start, target, smoothStep01 ((float) (elapsed / 0.42)));
        return pose;
    }

    pose.position = target;
    if (elapsed < 0.74)
    {
        pose.pressed = elapsed < tutorialShadowDemoSwitchSeconds;
        pose.clickPulse = clickRamp (elapsed - 0.42);
    }
    return pose;
}

// Rebuilds the whole overlay state from the current bounds, control visibility and clock. The demo
// cursor moves only as far as this is called again, so it must be repeated while a demo runs.
void TolvaneAudioProcessorEditor::updateOnboardingLayout()
{
    if (onboardingOverlay == nullptr)
        return;

    onboardingOverlay->setBounds (getLocalBounds());

    if (! tutorialActive)
    {
        // Clears the previous step's text, holes and cursor, so nothing stale remains when the
        // tutorial is started again.
        onboardingOverlay->setTutorialState (false, {}, {}, {}, {}, {}, false, {});
        restoreOverlayStacking();
        return;
    }

    const auto& step = getTutorialStepDescriptor (tutorialStepIndex);
    const double now = readClock();
    // The lower limit of 0 covers a clock reading earlier than the stored start time.
    const double demoElapsed = tutorialDemoActive ? juce::jmax (0.0, now - tutorialDemoStartTime) : 0.0;

    TutorialFocus focus;
    OnboardingOverlay::DemoCursorState pointer;
    // Steps 1 and 20 call this; the other steps hand over the pointer as it was constructed.
    auto applyPose = [&pointer] (const TutorialCursorPose& pose)
    {
        pointer.visible = true;
        pointer.pressed = pose.pressed;
        pointer.showTrail = pose.showTrail;
        pointer.clickPulse = pose.clickPulse;
        pointer.position = pose.position;
        pointer.trailStart = pose.trailStart;
    };

    auto& core = laneControls (DrumBank::Core);
    auto& shadow = laneControls (DrumBank::Shadow);
    // The dock button wins if both are visible. Null is a valid outcome: unite() skips it and step
    // 2 tests for it.
    const juce::Component* dockToggle = galaxyDockButton.isVisible() ? (const juce::Component*) &galaxyDockButton
                                      : galaxyExpandButton.isVisible() ? (const juce::Component*) &galaxyExpandButton
                                                                       : nullptr;
    // The array behind a named initializer_list lives as long as the variable, so steps 4 and 6
    // can both use it.
    const std::initializer_list<const juce::Component*> rumbleRow { &rumblePadButton, rumbleLockPill.get(), &rumbleMuteToggle,
                                                                    &rumbleSoloToggle, &rumblePreviousSampleButton,
                                                                    &rumbleAssignSampleButton, &rumbleNextSampleButton };

    switch (step.id)
    {
        case 1:
            if (spaceCanvas != nullptr)
            {
                // The canvas reports its frame and sample points in its own coordinates; adding
                // its position moves them into those of its parent, where the other controls'
                // bounds lie.
                const auto origin = spaceCanvas->getPosition().toFloat();
                focus.anchor = spaceCanvas->getTutorialFrameBounds() + origin;

                const auto plot = spaceCanvas->getTutorialPlotBounds();
                const Point fractions[3] { { 0.34f, 0.40f }, { 0.58f, 0.47f }, { 0.66f, 0.34f } };
                Point targets[3];
                // Each target is a visible sample's point if there is one. A missing sample or a
                // negative coordinate falls back to a fixed fraction of the plot: with the plot at
                // x = 20 and 400 wide, the first target lands at 20 + 400 * 0.34 = 156.
                for (size_t k = 0; k < 3; ++k)
                {
                    auto point = Point (-1.0f, -1.0f);
                    if (k < visibleSamples.size())
                        point = spaceCanvas->getSampleDisplayPoint (visibleSamples[k].id);
                    if (point.x < 0.0f || point.y < 0.0f)
                        point = { plot.getX() + plot.getWidth() * fractions[k].x, plot.getY() + plot.getHeight() * fractions[k].y };
                    targets[k] = point + origin;
                }

                // The phase comes from the clock itself, not from the moment the step opened. At
                // now = 10 two cycles of 4.1 s have passed, leaving 1.8 s, which is inside the
                // drag.
                const double cycle = std::floor (now / tutorialDemoCycleSeconds);
                applyPose (tutorialGalaxyCursorPose (now - cycle * tutorialDemoCycleSeconds, targets[0], targets[1], targets[2]));
            }
            break;

        case 2:
            if (dockToggle != nullptr)
                focus.anchor = TutorialFocus::grown (*dockToggle, 8.0f, 6.0f);
            break;

        case 3:
            focus.unite ({ &sampleSearchEditor, &addFolderButton, &rescanButton, &loadToLaneButton, &favoriteSelectedButton,
                           &spaceFilterAllButton, &spaceFilterFavoritesButton, &spaceFilterHistoryButton, dockToggle },
                         6.0f, 4.0f);
            break;

        case 4:
            // The first and last pads are enough to span the row, since the anchor is the union of
            // their boxes.
            focus.unite ({ &core.pads[0], &core.pads[7], core.lockPills[0].get(), core.lockPills[7].get(), &core.muteToggles[0],
                           &core.soloToggles[0], &core.previousSampleButtons[0], &core.assignSampleButtons[0],
                           &core.nextSampleButtons[0] },
                         4.0f, 4.0f);
            focus.unite (rumbleRow, 4.0f, 4.0f);
            focus.unite ({ &core.kitPreviousButton, &core.kitNextButton }, 4.0f, 4.0f);
            break;

        case 5:
            // The CORE kit buttons place the card, the SHADOW ones just get holes. If no CORE
            // button is usable the anchor stays empty even though holes may exist.
            focus.separate ({ &core.kitPreviousButton, &core.kitNextButton }, 6.0f, 4.0f, true);
            focus.separate ({ &shadow.kitPreviousButton, &shadow.kitNextButton }, 6.0f, 4.0f, false);
            break;

        case 6: focus.unite (rumbleRow, 6.0f, 4.0f); break;
        case 7: focus.unite (&presetDisplay, 6.0f, 4.0f); break;
        case 8: focus.anchor = orbitTabButton.getBounds().toFloat(); break;

        case 9:
            // SHADOW is framed only while its layer is shown and being edited; otherwise CORE is.
            // The 8 px inset pulls the frame inside the component's bounds.
            if (shadowLayerShown && shadowCircularSequencer != nullptr && orbitEditBank == DrumBank::Shadow)
                focus.anchor = shadowCircularSequencer->getBounds().toFloat().reduced (8.0f);
            else if (coreCircularSequencer != nullptr)
                focus.anchor = coreCircularSequencer->getBounds().toFloat().reduced (8.0f);
            break;

        case 10:
        {
            // The count is clamped before 1 is subtracted, so a count of 0 gives index 0 instead
            // of wrapping the unsigned index; a count of 4 gives 3.
            const auto lastSlot = (size_t) juce::jlimit (1, tolvane::numPatternSlots, getVisiblePatternSlotCount()) - 1;
            focus.separate ({ &patternSlotButtons[0], &patternSlotButtons[lastSlot], &copyPatternSlotButton }, 6.0f, 4.0f, true);
            focus.separate ({ &songBarButtons[0], &songBarButtons[songBarButtons.size() - 1], &addSongBarButton }, 6.0f, 4.0f, false);
            break;
        }

        case 11:
            focus.unite ({ &tuneAllButton, &tuneAllTargetBox, &tuneAllOctaveBox, &laneGrooveCaption, &laneShiftCaption }, 4.0f, 4.0f);
            // Both banks are listed for each lane, and the visibility test drops the controls that
            // are hidden.
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
            {
                for (auto* bank : { &core, &shadow })
                    for (auto& knob : bank->soundKnobs[lane])
                        focus.unite (&knob, 4.0f, 4.0f);
                focus.unite ({ &core.grooveBoxes[lane], &core.shiftKnobs[lane], &shadow.grooveBoxes[lane], &shadow.shiftKnobs[lane] },
                             4.0f, 4.0f);
            }
            focus.unite ({ &bassStepReadoutLabel, &bassStepNoteLabel, &bassStepPreviousButton, &bassStepNextButton,
                           &bassOctaveDownButton, &bassOctaveUpButton },
                         4.0f, 4.0f);
            break;

        case 12:
            focus.unite ({ &sceneStoreButton, &sceneClearButton, &sceneButtons[0], &sceneButtons[3] }, 6.0f, 4.0f);
            break;

        case 13:
            focus.unite ({ &laneChanceCaption, &laneWhenCaption, &laneCutCaption }, 4.0f, 4.0f);
            for (size_t lane = 0; lane < (size_t) tolvane::numLanes; ++lane)
                for (auto* bank : { &core, &shadow })
                {
                    focus.unite (&bank->chanceKnobs[lane], 6.0f, 6.0f);
                    focus.unite ({ &bank->whenBoxes[lane], &bank->cutBoxes[lane] }, 6.0f, 4.0f);
                }
            break;

        case 14: focus.unite ({ &tuneAllButton, &tuneAllTargetBox, &tuneAllOctaveBox }, 6.0f, 4.0f); break;

        case 15:
            focus.unite ({ &generationModeBox, &generationStyleBox, &generationMorphStyleBox, &morphBlendSlider,
                           &generationFeelBox, &generationRhythmModeBox, &fullArrangementToggle, &generateGrooveButton,
                           &mutateButton },
                         6.0f, 4.0f);
            break;

        case 16:
            focus.unite ({ &kickDuckToggle, &duckAutoButton }, 6.0f, 4.0f);
            focus.unite (&duckAmountLabel, 4.0f, 4.0f);
            focus.unite (&duckAmountSlider, 6.0f, 4.0f);
            // Attack and release join the box only while ducking is on and its automatic mode is
            // off.
            if (kickDuckToggle.getToggleState() && ! duckAutoButton.getToggleState())
            {
                focus.unite ({ &duckAttackLabel, &duckReleaseLabel }, 4.0f, 4.0f);
                focus.unite ({ &duckAttackSlider, &duckReleaseSlider }, 6.0f, 4.0f);
            }
            break;

        case 17: focus.anchor = TutorialFocus::grown (shadowToggleButton, 6.0f, 4.0f); break;

        case 18:
            focus.unite (&shadowToggleButton, 6.0f, 4.0f);
            // The negative growth insets the sequencer by 8 px a side.
            focus.unite (shadowCircularSequencer.get(), -8.0f, -8.0f);
            break;

        case 19:
            focus.unite (&shadowBlendLabel, 6.0f, 4.0f);
            focus.unite (&shadowBlendSlider, 6.0f, 6.0f);
            break;

        case 20:
            if (tutorialDemoActive)
            {
                // SHADOW ASSIST keeps its hole beside the switch the cursor presses.
                focus.separate ({ &shadowAssistButton }, 6.0f, 4.0f, true);
                focus.separate ({ &shadowToggleButton }, 6.0f, 4.0f, false);
                applyPose (tutorialShadowCursorPose (demoElapsed, shadowToggleButton.getBounds().toFloat().getCentre()));
            }
            else
            {
                // Once the demo is over the switch loses its hole and SHADOW ASSIST alone is
                // framed.
                focus.unite (&shadowAssistButton, 6.0f, 4.0f);
            }
            break;

        case 21: focus.anchor = TutorialFocus::grown (labTabButton, 6.0f, 4.0f); break;

        case 22:
            // Slots 0 and 2 mark the two ends, so the union takes in what lies between them.
            focus.unite ({ &enableLabButton, &diceChainButton, &clearLabButton, &labSlotEffectBoxes[0], &labSlotEffectBoxes[2],
                           &labSlotTargetBoxes[0], &labSlotTargetBoxes[2], &labSlotEnableButtons[0], &labSlotEnableButtons[2],
                           labSlotLockButtons[0].get(), labSlotLockButtons[2].get() },
                         6.0f, 4.0f);
            focus.unite ({ &labSlotAmountKnobs[0], &labSlotMotionKnobs[0], &labSlotMixKnobs[0], &labSlotAmountKnobs[2],
                           &labSlotMotionKnobs[2], &labSlotMixKnobs[2] },
                         6.0f, 6.0f);
            break;

        case 23: focus.unite ({ &labSlotRoutingBoxes[0], &labSlotRoutingBoxes[2] }, 6.0f, 4.0f); break;

        case 24:
            focus.unite ({ &beatboxRecordButton, &beatboxCaptureButton, &beatboxBarsBox, &beatboxImportButton }, 6.0f, 4.0f);
            break;

        case 25: focus.unite ({ &stripMidiButton, &stripRenderButton, &topBarRenderButton }, 6.0f, 4.0f); break;

        case 26:
        // An id without a case of its own is laid out like step 26.
        default:
            focus.unite (&globalGrooveLabel, 4.0f, 2.0f);
            focus.unite ({ &globalGrooveBox, &panModeLabel, &panModeBox, &kickDuckToggle, &duckAmountSlider, &duckAttackSlider,
                           &duckReleaseSlider, &halfTempoButton },
                         4.0f, 4.0f);
            for (size_t i = 0; i < globalKnobs.size(); ++i)
            {
                focus.unite (&globalKnobTitleLabels[i], 4.0f, 2.0f);
                focus.unite (&globalKnobs[i], 6.0f, 6.0f);
            }
            break;
    }

    // Steps that used separate() keep their own holes. If no control was usable, the anchor is
    // empty too and no hole is cut.
    if (focus.highlights.empty() && ! focus.anchor.isEmpty())
        focus.highlights.push_back (focus.anchor);

    // The counter uses the index as stored, while the step's text was looked up with a clamped
    // one, so the index must stay in 0..25 for the two to agree.
    onboardingOverlay->setTutorialState (true, step.title, step.body,
                                         juce::String (tutorialStepIndex + 1) + " / " + juce::String (tutorialStepCount),
                                         focus.anchor, std::move (focus.highlights), tutorialStepIndex > 0, pointer);
    restoreOverlayStacking();
}
