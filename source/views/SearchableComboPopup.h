#pragma once

#include "editor/PluginEditor.h"

// The popup of a searchable combo box: a search field over the owner's items, filtered as the user types.
// Rows are positions among the matching items; with no match the list shows one "No matches" row.
class TolvaneAudioProcessorEditor::SearchableComboBox::PopupContent : public juce::Component,
                                                                     public juce::ListBoxModel,
                                                                     public juce::TextEditor::Listener
{
public:
    static constexpr int rowHeight = 28;
    static constexpr int maxVisibleRows = 7;

    struct Entry
    {
        juce::String text;
        int itemId = 0;
    };

    explicit PopupContent (SearchableComboBox& ownerCombo);
    ~PopupContent() override;

    std::function<void()> onDismissed;

    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    int getNumRows() override;
    juce::String getTooltipForRow (int row) override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int) override {}

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    void rebuildEntries();
    void refreshFilter();
    void chooseRow (int row);
    void dismissPopup();
    void notifyDismissed();
    // Cuts the link to a combo that is being destroyed while its popup is still on screen.
    void detachFromOwner();

    // The text of a row: the matching entry's, or "No matches" in the placeholder row.
    juce::String getRowText (int row) const;
    int getNumMatches() const noexcept { return (int) filteredEntryIndices.size(); }
    int getSelectedRow() const { return resultList.getSelectedRow(); }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::ListBox& getResultList() noexcept { return resultList; }

private:
    SearchableComboBox* owner; // null once the combo has gone
    juce::TextEditor searchField;
    juce::ListBox resultList;
    std::vector<Entry> entries;
    std::vector<int> filteredEntryIndices;
    bool dismissalNotified = false;
    // The popup is a window of its own, out of reach of the editor's tooltip window.
    juce::TooltipWindow rowTooltipWindow { nullptr, 900 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupContent)
};
