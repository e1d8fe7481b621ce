/*
 * Shows a bank's steps on screen and turns mouse input into edits. Geometry, hit testing and
 * painting share one chain of values: a Layout describes the whole grid, a RowLabelLayout refines
 * it for one row, and a HitTarget names what lies under a point. Targets and the column queries
 * count columns from the start of the song, not from the left edge of the view. Changes from
 * outside arrive by two routes, the timer and the parameter listener, whose asynchronous half runs
 * on the message thread.
 */
#pragma once

#include "core/PluginProcessor.h"
#include "views/FrameDue.h"
#include "views/ShowingAtTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>

// The step grid of one bank: the bank's eight lanes (and, in the Core grid, the RUMBLE row) against the
// song's columns, bar after bar. A column edits the pattern slot that its song bar plays. The grid holds
// no pattern data: it reads and writes the processor on the message thread and repaints whole.
class StepGridSequencerComponent : public juce::Component,
                                   public juce::SettableTooltipClient,
                                   public juce::Timer,
                                   public juce::AudioProcessorValueTreeState::Listener,
                                   public juce::AsyncUpdater
{
public:
    using DrumBank = TolvaneAudioProcessor::DrumBank;

    // Columns per bar: 2, 4, 8 or 16.
    enum class StepRate : int { Half = 0, Quarter = 1, Eighth = 2, Sixteenth = 3 };

    struct HitTarget
    {
        enum class Type : int { None = 0, Cell, BassNoteUp, BassNoteDown, RowLabel, Mute, Solo, Reroll };

        Type type = Type::None;
        // -1 matches no row: isLaneRow (-1) and isBassRow (-1) are both false.
        int row = -1;
        int column = -1; // absolute song column

        bool isValid() const noexcept;
        // The column takes part, so moving to the neighbouring cell of the same row counts as a
        // new target, while two default targets count as equal.
        bool sameAs (const HitTarget& other) const noexcept
        {
            return type == other.type && row == other.row && column == other.column;
        }
    };

    // Returned by value and not kept in a member, which is why resized() has nothing to refresh.
    struct Layout
    {
        juce::Rectangle<float> bounds, titleBar, bassUpStrip, columnHeader, bassDownStrip, labelColumn, cellArea;
        int rowCount = 0, columnsPerBar = 0;
        // Both sizes are zero until computed, so a default Layout must not be used to divide a
        // position into rows or columns.
        float rowHeight = 0.0f, columnWidth = 0.0f, labelInsetX = 0.0f, labelInsetY = 0.0f;
    };

    struct RowLabelLayout
    {
        juce::Rectangle<float> rowArea, textArea, buttonStrip, muteButton, soloButton, rerollButton;
        // While false, the button rectangles must not be relied on; left at their defaults they
        // are empty and contain no point.
        bool hasButtons = false;
    };

    // Follows directly after lanes 0 to 7. It must not fall below tolvane::numLanes: with nine
    // lanes, row 8 would pass both isLaneRow and isBassRow in the Core grid.
    static constexpr int bassRow = 8;

    // The processor is held by reference, so it must outlive this component.
    StepGridSequencerComponent (TolvaneAudioProcessor& owner, DrumBank bankToShow);
    ~StepGridSequencerComponent() override;

    // Called with the grid's bank at the start of every mouse press.
    std::function<void (DrumBank)> onBankFocused;
    // Whether a clock-driven repaint may happen now (see FrameDue).
    FrameDue isFrameDue;

    //============================================================================== rates and counts
    static int getColumnsPerBarForRate (StepRate rate) noexcept;
    static juce::String getRateLabel (StepRate rate);
    static int getMinimumVisibleStepCountForRate (StepRate rate) noexcept;
    static int getVisibleStepIncrementForRate (StepRate rate) noexcept;
    static int getMaxVisibleStepCountForRate (StepRate rate) noexcept;
    static int clampVisibleStepCountForRate (StepRate rate, int count) noexcept;

    // Uses the current rate, so a count clamped under one rate has to be clamped again after the
    // rate changes.
    int clampVisibleStepCount (int count) const noexcept { return clampVisibleStepCountForRate (stepRate, count); }
    void setVisibleStepCount (int count);
    void setStepRate (StepRate rate);
    int getVisibleStepCount() const noexcept { return visibleStepCount; }
    StepRate getStepRate() const noexcept { return stepRate; }

    //============================================================================== editing and selection
    // Switching editing off ends a running paint drag and closes its undo transaction.
    void setEditingEnabled (bool enabled);
    bool isEditingEnabled() const noexcept { return editingEnabled; }
    bool isBassRowSelected() const noexcept { return bassRowSelected; }
    int getSelectedBassPatternSlot() const;
    int getSelectedBassStep() const;

    //============================================================================== columns (absolute song columns)
    int getTotalSongColumnCount() const;
    int getMaxSongColumnCount() const noexcept;
    int getSongBarForColumn (int column) const noexcept;
    int getPatternSlotForColumn (int column) const;
    int getStorageStepForColumn (int column) const noexcept;
    bool columnUsesTripletStep (int column) const;
    bool columnMapsToExistingArrangement (int column) const;
    void ensureArrangementBarVisible (int bar);
    int getPlayheadAbsoluteColumn() const;
    int getVisibleColumnStart() const;

    //============================================================================== rows
    bool showsBassRow() const noexcept { return bank == DrumBank::Core; }
    // Row 8 is the bass row in the Core grid alone; for another bank this returns false even when
    // row is 8.
    bool isBassRow (int row) const noexcept { return showsBassRow() && row == bassRow; }
    static bool isLaneRow (int row) noexcept { return row >= 0 && row < tolvane::numLanes; }
    juce::Colour getRowColour (int row) const;
    juce::String getRowLabel (int row) const;
    static juce::Colour getBassNoteColour (int midiNote);
    bool canTriggerLaneReroll (int row) const;

    //============================================================================== geometry
    Layout computeLayout() const;
    RowLabelLayout computeRowLabelLayout (const Layout& layout, int row) const;

    //============================================================================== hit testing and hover
    HitTarget locateHitTarget (juce::Point<float> position) const;
    juce::String getTooltipForTarget (const HitTarget& target) const;
    // Refers to the live member, so copy it if the old target is needed after the hover changes.
    const HitTarget& getHoveredTarget() const noexcept { return hoveredTarget; }

    //============================================================================== component
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    // Needed beside visibilityChanged(), which does not report that the component was added to or
    // removed from a parent.
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;
    // JUCE may call this on the audio thread, so it must not touch the component; AsyncUpdater
    // carries work over to handleAsyncUpdate(), and several triggers can merge into one call.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

private:
    // Declared only, since the paint methods take pointers to it; its fields can change without
    // touching this header.
    struct ColumnInfo;

    juce::StringArray listenedParameterIds() const;
    void updateAnimationTimerState();
    void setHoveredTarget (const HitTarget& target);
    void clearHoveredTarget();
    void applyCellToggle (int row, int column, bool turnOn);
    void adjustBassColumnNote (int column, int semitoneDelta);
    void pressRowControl (const HitTarget& target);
    void pressCell (const HitTarget& target);

    void paintRowLabels (juce::Graphics& g, const Layout& layout, int selectedLane) const;
    // The columns pointer carries no length, so the array must cover each column the layout draws.
    void paintColumns (juce::Graphics& g, const Layout& layout, const ColumnInfo* columns, int playheadIndex) const;
    void paintSteps (juce::Graphics& g, const Layout& layout, const ColumnInfo* columns) const;

    TolvaneAudioProcessor& processor;
    DrumBank bank;
    StepRate stepRate = StepRate::Sixteenth;
    // At the default rate of 16 columns per bar, 8 steps span half a bar.
    int visibleStepCount = 8;
    bool editingEnabled = true;
    bool dragActive = false;
    bool dragTurnsOn = false;
    int selectedBassColumn = -1;
    bool bassRowSelected = false;
    // Here x is the row and y the column, the reverse of screen order; (-1, -1) equals no real
    // cell.
    juce::Point<int> lastDragCell { -1, -1 }; // (row, column)
    HitTarget hoveredTarget;
    bool timerRunning = false;
    ShowingAtTick showingAtTick;
    // The lowest int serves as "nothing seen yet", so a first comparison with a real column, or
    // even with -1, finds a difference.
    int lastPlayheadColumn = std::numeric_limits<int>::min();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGridSequencerComponent)
};
