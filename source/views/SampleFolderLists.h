#pragma once

#include "editor/PluginEditor.h"

// The GALAXY page's two small lists. Message thread only.

// Library samples, one row each; reports a clicked row. The owner assigns the members and repaints.
class TolvaneAudioProcessorEditor::SampleListPanel : public juce::Component
{
public:
    std::function<void (juce::int64 id, bool doubleClick)> onSampleChosen;
    juce::String title;
    juce::String emptyMessage;
    std::vector<SamplePoint> samples;
    juce::int64 selectedSampleId = -1;

    // The id of the sample whose row holds the position; -1 for none.
    juce::int64 sampleIdForPosition (juce::Point<float> position) const;
    // "* " before a favourite's name.
    static juce::String rowNameText (const SamplePoint& point);
    // The row's second line: the sample's kind, two spaces and its folder.
    static juce::String rowDetailText (const SamplePoint& point);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
};

// The library folders, as chips with a remove mark in a strip (34 px high or less) or as a tall list.
class TolvaneAudioProcessorEditor::FolderListPanel : public juce::Component
{
public:
    // A folder's full path, when its remove mark is clicked.
    std::function<void (const juce::String& path)> onRemoveFolder;

    void setFolders (juce::StringArray newFolders);
    const juce::StringArray& getFolders() const noexcept { return folders; }

    // A chip's label: the folder's last path component, or the whole path when that is empty.
    static juce::String folderLabel (const juce::String& path);
    // A strip chip's width for a label: its text width plus 28, within 82..220 px.
    static int chipWidthForLabel (const juce::String& label);

    struct StripChip
    {
        juce::Rectangle<int> chip, label, mark;
        juce::String path;
    };

    // The chips that fit a strip of the given bounds, in folder order, and how many folders did not fit.
    struct StripLayout
    {
        std::vector<StripChip> chips;
        int hiddenCount = 0;
        juce::Rectangle<int> summaryArea; // what is left of the row for "+N more"
    };
    static StripLayout layoutStrip (juce::Rectangle<int> bounds, const juce::StringArray& folders);
    static juce::String overflowSummary (int hiddenCount) { return "+" + juce::String (hiddenCount) + " more"; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    friend struct GalaxyTestAccess;

    // A drawn chip's remove mark and the folder that chip showed, so a click after the list has changed
    // still removes the folder the user saw.
    struct RemoveTarget
    {
        juce::Rectangle<int> area;
        juce::String path;
    };

    void paintStrip (juce::Graphics& g);
    void paintList (juce::Graphics& g) const;

    juce::StringArray folders;
    std::vector<RemoveTarget> removeTargets; // strip form only, as last painted
};
