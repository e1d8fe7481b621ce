/*
 * Connects a combo box to a popup that works on its own copy of the items. Each edit of the search
 * text rebuilds a list of indices into that copy, and a row number is turned into an item id
 * through those indices before the combo is told. The two objects can outlive each other, so the
 * popup's pointer to the combo is cleared when the combo closes it, and the combo is told once
 * when the popup goes.
 */
#include "views/SearchableComboPopup.h"

// The searchable combo box: opening it launches a call-out box whose search field filters the items as the
// user types. Return, a click or a double click chooses a row; Escape or a click outside closes the popup.

using Combo = TolvaneAudioProcessorEditor::SearchableComboBox;
using Popup = Combo::PopupContent;

namespace
{
const juce::Colour rowTextColour { 0xffeef3ffu };
} // namespace

Combo::SearchableComboBox() : juce::ComboBox (juce::String()) {}

Combo::~SearchableComboBox()
{
    // The popup's content holds a plain pointer to this combo, which would dangle if the popup
    // stayed open.
    hideSearchPopup();
}

void Combo::showPopup()
{
    if (searchPopup != nullptr)
    {
        if (searchPopup->isVisible())
            return;
        // A box that is already hidden but not yet deleted is forgotten here, so a new one can
        // open at once.
        searchPopup = nullptr;
    }

    auto content = std::make_unique<PopupContent> (*this);
    content->setWantsKeyboardFocus (true);

    // The dismissal may come after the combo has been destroyed; the callback then does nothing.
    juce::Component::SafePointer<SearchableComboBox> safeThis (this);
    content->onDismissed = [safeThis]
    {
        if (auto* combo = safeThis.getComponent())
        {
            // Calls the base class directly, so that it resets its own record of an open menu and
            // a later click can open the popup again.
            combo->juce::ComboBox::hidePopup();
            combo->searchPopup = nullptr;
        }
    };

    // The box takes ownership of the content, so content must not be used after this. With no
    // parent given, the box sits on the desktop, which is why the bounds are in screen
    // coordinates.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), getScreenBounds(), nullptr);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    searchPopup = &box;
}

void Combo::hideSearchPopup()
{
    if (auto* box = searchPopup.getComponent())
    {
        // The box goes away on a later pass of the message loop; until then its content must not reach
        // back into this combo, which may be on its way out.
        if (auto* content = dynamic_cast<PopupContent*> (box->getChildComponent (0)))
            content->detachFromOwner();
        box->dismiss();
    }
    juce::ComboBox::hidePopup();
    searchPopup = nullptr;
}

//==============================================================================
Popup::PopupContent (SearchableComboBox& ownerCombo) : owner (&ownerCombo)
{
    addAndMakeVisible (searchField);
    addAndMakeVisible (resultList);

    searchField.setTextToShowWhenEmpty ("Search...", juce::Colour (0x66ffffffu));
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xb0000000u));
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x33ffffffu));
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x66ffffffu));
    searchField.setColour (juce::TextEditor::textColourId, rowTextColour);
    searchField.setColour (juce::CaretComponent::caretColourId, rowTextColour);
    searchField.setIndents (10, 6);
    searchField.setFont (TolvaneLookAndFeel::makeDisplayFont (12.0f, 0, 0.0f));
    searchField.addListener (this);

    resultList.setModel (this);
    resultList.setRowHeight (rowHeight);
    resultList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xd9000000u));
    resultList.setColour (juce::ListBox::outlineColourId, juce::Colour (0x22ffffffu));
    resultList.setOutlineThickness (1);
    auto& scrollBar = resultList.getVerticalScrollBar();
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x66ffffffu));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x12000000u));

    // Must come before the filter, which stores indices into entries.
    rebuildEntries();
    refreshFilter();

    // The popup is not in a window yet and can't take the focus, so this waits for the message
    // loop. The popup may be gone by then, hence the safe pointer.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PopupContent> (this)]
    {
        if (auto* popup = safeThis.getComponent())
        {
            popup->searchField.grabKeyboardFocus();
            popup->searchField.selectAll();
        }
    });
}

Popup::~PopupContent()
{
    notifyDismissed();
    searchField.removeListener (this);
    // entries and filteredEntryIndices are destroyed before the list, which must not ask this
    // model for rows after that.
    resultList.setModel (nullptr);
}

void Popup::detachFromOwner()
{
    // Filtering goes on with the copied entries, but choosing a row then just closes the popup.
    owner = nullptr;
}

void Popup::rebuildEntries()
{
    entries.clear();
    if (owner == nullptr)
        return;

    for (int index = 0; index < owner->getNumItems(); ++index)
    {
        const auto id = owner->getItemId (index);
        auto text = owner->getItemText (index).trim();
        // Id 0 means "nothing selected" in a combo box, so such items can't be chosen and are left
        // out, as are blank ones.
        if (id > 0 && text.isNotEmpty())
            entries.push_back ({ std::move (text), id });
    }
}

void Popup::refreshFilter()
{
    filteredEntryIndices.clear();
    // Case and outer spaces are ignored, and a match may start anywhere. With Kick, Snare and
    // Rimshot, "S" keeps indices 1 and 2, so row 0 is Snare.
    const auto query = searchField.getText().trim().toLowerCase();
    for (size_t i = 0; i < entries.size(); ++i)
        if (query.isEmpty() || entries[i].text.toLowerCase().contains (query))
            filteredEntryIndices.push_back ((int) i);

    resultList.updateContent();

    const int selectedId = owner != nullptr ? owner->getSelectedId() : 0;
    // The first match is selected when the combo's current item has been filtered out.
    int targetRow = 0;
    for (size_t row = 0; row < filteredEntryIndices.size(); ++row)
        if (entries[(size_t) filteredEntryIndices[row]].itemId == selectedId)
        {
            targetRow = (int) row;
            break;
        }

    // Sized first, so that the scroll below knows the list's height; the call-out box follows the size.
    const int visibleRows = juce::jlimit (1, maxVisibleRows, getNumMatches());
    const int ownerWidth = owner != nullptr ? owner->getWidth() : 0;
    // The 56 px are the two 8 px margins, the 32 px field and the 8 px gap in resized(). Three
    // matches give 140 px, seven or more 252.
    setSize (juce::jlimit (300, 360, ownerWidth + 36), visibleRows * rowHeight + 56);
    // setSize() lays out the children only when the size changes, so this covers the case where it
    // stays the same.
    resized();

    if (! filteredEntryIndices.empty())
    {
        resultList.selectRow (targetRow, true, true);
        resultList.scrollToEnsureRowIsOnscreen (targetRow);
    }
}

void Popup::resized()
{
    auto area = getLocalBounds().reduced (8);
    searchField.setBounds (area.removeFromTop (32));
    area.removeFromTop (8);
    resultList.setBounds (area);
}

int Popup::getNumRows()
{
    // At least one row, for the "No matches" line. Code that turns a row into an entry must
    // therefore check against getNumMatches() instead.
    return juce::jmax (1, getNumMatches());
}

juce::String Popup::getTooltipForRow (int row)
{
    if (filteredEntryIndices.empty())
        return "No matches for the current search.";
    if (row >= 0 && row < getNumMatches() && owner != nullptr)
    {
        const auto& entry = entries[(size_t) filteredEntryIndices[(size_t) row]];
        return owner->getItemTooltipForEntry (entry.itemId, entry.text);
    }
    return {};
}

void Popup::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    if (selected)
    {
        g.setColour (juce::Colour (0x26ffffffu));
        g.fillRoundedRectangle (area.toFloat().reduced (2.0f, 1.0f), 6.0f);
    }

    const bool anyMatch = ! filteredEntryIndices.empty();
    const auto text = getRowText (row);
    g.setColour (rowTextColour.withAlpha (anyMatch ? 0.92f : 0.54f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (12.0f, 0, 0.0f));
    g.drawText (text, area.reduced (10, 0), juce::Justification::centredLeft, true);
}

juce::String Popup::getRowText (int row) const
{
    if (filteredEntryIndices.empty())
        return row == 0 ? juce::String ("No matches") : juce::String();
    if (row < 0 || row >= getNumMatches())
        return {};
    return entries[(size_t) filteredEntryIndices[(size_t) row]].text;
}

void Popup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    chooseRow (row);
}

void Popup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    chooseRow (row);
}

bool Popup::keyPressed (const juce::KeyPress& key)
{
    const bool down = key.isKeyCode (juce::KeyPress::downKey);
    if (down || key.isKeyCode (juce::KeyPress::upKey))
    {
        // With nothing selected the row is -1, and either arrow key then leads to row 0.
        const int row = juce::jlimit (0, getNumRows() - 1, resultList.getSelectedRow() + (down ? 1 : -1));
        resultList.selectRow (row, true, true);
        return true;
    }
    return juce::Component::keyPressed (key);
}

void Popup::textEditorTextChanged (juce::TextEditor&)
{
    refreshFilter();
}

void Popup::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // With no selected row, Return takes the first match.
    chooseRow (juce::jmax (0, resultList.getSelectedRow()));
}

void Popup::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    dismissPopup();
}

void Popup::chooseRow (int row)
{
    // The placeholder row ends here, so the popup stays open for another search.
    if (filteredEntryIndices.empty() || row < 0 || row >= getNumMatches())
        return;

    // The notification is asynchronous, so the combo's listeners run after this call and not in
    // the middle of it.
    if (owner != nullptr)
        owner->setSelectedId (entries[(size_t) filteredEntryIndices[(size_t) row]].itemId, juce::sendNotificationAsync);
    dismissPopup();
}

void Popup::dismissPopup()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void Popup::notifyDismissed()
{
    if (dismissalNotified)
        return;
    // Set before the callback, so a nested call can't report twice. Both losing the parent and the
    // destructor lead here.
    dismissalNotified = true;
    if (onDismissed != nullptr)
        onDismissed();
}

void Popup::parentHierarchyChanged()
{
    // Being added to the box also triggers this call, but with a parent present; a null parent
    // means the content was taken out.
    if (getParentComponent() == nullptr)
        notifyDismissed();
}
