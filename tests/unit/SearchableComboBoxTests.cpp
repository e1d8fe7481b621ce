/*
 * Tests the searchable popup of a combo box at two levels. Most tests build the popup content
 * directly on a combo, set a query and read rows, size, selection and tooltips, with no window
 * involved. One test opens the real call-out to check its lifetime, and the last drives a desktop
 * window with mouse and key input from xdotool. A choice reaches the combo's onChange
 * asynchronously, so tests run the message loop before they count changes. The tests that need a
 * display skip themselves when there is none.
 */
#include "ExportDialogTestSupport.h"
#include "XDisplaySupport.h"

#include "views/SearchableComboPopup.h"

using Combo = TolvaneAudioProcessorEditor::SearchableComboBox;
using Popup = Combo::PopupContent;

namespace
{
// Items 1..n in order.
void fill (Combo& combo, std::initializer_list<const char*> texts)
{
    // Ids start at 1 because a JUCE ComboBox uses 0 for "nothing selected". In an unfiltered list,
    // row r therefore has id r + 1, which the tests below rely on.
    int id = 1;
    for (const auto* text : texts)
        combo.addItem (text, id++);
}

void search (Popup& popup, const juce::String& query)
{
    // The text is set without a change notification, so the filter is refreshed by hand. The
    // result is there at once, with no message loop to run.
    popup.getSearchField().setText (query, false);
    popup.refreshFilter();
}

juce::StringArray rows (Popup& popup)
{
    // Collects the rows as displayed, so an empty result gives one "No matches" row even though
    // getNumMatches is 0.
    juce::StringArray texts;
    for (int row = 0; row < popup.getNumRows(); ++row)
        texts.add (popup.getRowText (row));
    return texts;
}
} // namespace

TEST (SearchableComboPopup, FiltersTrimmedLowerCaseSubstringsAndSkipsHeadingsAndBlankItems)
{
    // The heading, the separator and the blank item get no row, and the last item is shown
    // trimmed. The query " hOp " is reduced to "hop" and may match anywhere in an item, so it
    // finds "Hip Hop" and "Minimal HipHop" but not "Boom Bap".
    Combo combo;
    combo.addSectionHeading ("Styles");
    combo.addItem ("Boom Bap", 1);
    combo.addItem ("Hip Hop", 2);
    combo.addSeparator();
    combo.addItem ("   ", 3);
    combo.addItem ("  Minimal HipHop ", 4);
    Popup popup (combo);

    EXPECT_EQ (rows (popup), juce::StringArray ({ "Boom Bap", "Hip Hop", "Minimal HipHop" }));
    search (popup, " hOp ");
    EXPECT_EQ (rows (popup), juce::StringArray ({ "Hip Hop", "Minimal HipHop" }));
    search (popup, "zz");
    EXPECT_EQ (rows (popup), juce::StringArray ({ "No matches" }));
}

TEST (SearchableComboPopup, OnlyHeadingsGiveOneNoMatchesRowThatCannotBeChosen)
{
    Combo combo;
    combo.addSectionHeading ("Nothing here");
    combo.addItem (" ", 5);
    // Selects the blank item although it has no row, so that an unwanted choice would change the
    // id checked at the end.
    combo.setSelectedId (5, juce::dontSendNotification);
    int changes = 0, dismissals = 0;
    combo.onChange = [&] { ++changes; };
    Popup popup (combo);
    popup.onDismissed = [&] { ++dismissals; };

    EXPECT_EQ (popup.getNumMatches(), 0);
    EXPECT_EQ (rows (popup), juce::StringArray ({ "No matches" }));
    EXPECT_EQ (popup.getTooltipForRow (0), "No matches for the current search.");
    EXPECT_EQ (popup.getHeight(), 84);

    // Tries both ways to choose the placeholder row. The message loop runs before the counts are
    // checked, because a notification would arrive only then.
    popup.textEditorReturnKeyPressed (popup.getSearchField());
    popup.chooseRow (0);
    runMessageLoop();
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (dismissals, 0);
    EXPECT_EQ (combo.getSelectedId(), 5);
}

TEST (SearchableComboPopup, SizeFollowsTheComboWidthAndTheNumberOfMatches)
{
    // The pairs fit the combo's width plus 36, held between 300 and 360: 200 + 36 = 236 is raised
    // to 300, 300 gives 336, and 400 + 36 = 436 is cut to 360.
    for (auto [comboWidth, popupWidth] : { std::pair { 200, 300 }, std::pair { 300, 336 }, std::pair { 400, 360 } })
    {
        Combo combo;
        fill (combo, { "One" });
        combo.setSize (comboWidth, 28);
        Popup popup (combo);
        EXPECT_EQ (popup.getWidth(), popupWidth) << comboWidth;
    }

    Combo combo;
    fill (combo, { "a1", "a2", "a3", "b1", "b2", "b3", "b4", "b5", "b6", "b7" });
    Popup popup (combo);
    // The height is 56 plus 28 for each row, with at least one row and at most seven. Three
    // matches give 56 + 3 * 28 = 140, seven give 252, and all ten items still give 252. No match
    // needs one row for the placeholder, hence 84.
    for (auto [query, height] : { std::pair { "zz", 84 }, std::pair { "a1", 84 }, std::pair { "a", 140 },
                                  std::pair { "b", 252 }, std::pair { "", 252 } })
    {
        search (popup, query);
        EXPECT_EQ (popup.getHeight(), height) << query;
        EXPECT_EQ (popup.getResultList().getHeight(), height - 56) << query;
    }
}

TEST (SearchableComboPopup, SelectsTheCurrentItemOrTheFirstRow)
{
    Combo combo;
    // Nine items are more than the seven rows that fit, so showing the last one, id 9 on row 8,
    // requires scrolling.
    fill (combo, { "Boom Bap", "Hip Hop", "Trap", "Minimal HipHop", "Dub", "House", "Techno", "Garage", "Drill" });
    combo.setSelectedId (9, juce::dontSendNotification);
    Popup popup (combo);

    EXPECT_EQ (popup.getSelectedRow(), 8);
    auto* viewport = popup.getResultList().getViewport();
    // The bottom edge of the view must reach the bottom of row 8, which is nine row heights down.
    EXPECT_GE (viewport->getViewPositionY() + viewport->getViewHeight(), 9 * Popup::rowHeight) << "scrolled to the row";
    // "hop" hides the current item, "Drill", so the first row is selected instead. "dr" leaves
    // "Drill" alone on row 0, and clearing the query puts the selection back on row 8: it follows
    // the combo's selected id, not the last highlighted row.
    search (popup, "hop");
    EXPECT_EQ (popup.getSelectedRow(), 0);
    search (popup, "dr");
    EXPECT_EQ (popup.getSelectedRow(), 0);
    search (popup, "");
    EXPECT_EQ (popup.getSelectedRow(), 8);

    // With nothing selected in the combo, the first match is highlighted.
    combo.setSelectedId (0, juce::dontSendNotification);
    search (popup, "o");
    EXPECT_EQ (popup.getSelectedRow(), 0);
}

TEST (SearchableComboPopup, ArrowKeysStopAtTheEnds)
{
    Combo combo;
    fill (combo, { "One", "Two", "Three" });
    combo.setSelectedId (1, juce::dontSendNotification);
    Popup popup (combo);
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);

    // A key at either end moves nothing but still counts as handled. From row 0, three presses of
    // down give rows 1, 2 and 2.
    EXPECT_TRUE (popup.keyPressed (up));
    EXPECT_EQ (popup.getSelectedRow(), 0);
    for (int expected : { 1, 2, 2 })
    {
        EXPECT_TRUE (popup.keyPressed (down));
        EXPECT_EQ (popup.getSelectedRow(), expected);
    }
    // Other keys are reported as not handled, which leaves them to whichever component comes next.
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress ('x')));
}

TEST (SearchableComboPopup, RowTooltipsFallBackToItemTextAndComboTooltip)
{
    struct Case
    {
        const char* name;
        Combo::ItemTooltipProvider provider;
        const char* comboTooltip;
        const char* itemText;
        const char* expected;
    };
    // The provider's text wins unless it is empty. Otherwise the trimmed item text and the combo's
    // trimmed tooltip are joined as "Dub. Tip", or the one that is not blank stands alone, and
    // with neither the result is empty.
    const Case cases[] {
        { "provider", [] (int id, const juce::String& text) { return text + " #" + juce::String (id); }, "Tip", "Dub", "Dub #1" },
        { "empty provider", [] (int, const juce::String&) { return juce::String(); }, "Tip", "Dub", "Dub. Tip" },
        { "no provider", nullptr, "  Tip  ", " Dub ", "Dub. Tip" },
        { "no tooltip", nullptr, "", "Dub", "Dub" },
        { "no item text", nullptr, "Tip", " ", "Tip" },
        { "neither", nullptr, "", "", "" },
    };

    for (const auto& c : cases)
    {
        Combo combo;
        combo.setTooltip (c.comboTooltip);
        // Cases without a provider leave the combo as constructed, so they test its default and
        // not an explicitly set null.
        if (c.provider != nullptr)
            combo.setItemTooltipProvider (c.provider);
        EXPECT_EQ (combo.getItemTooltipForEntry (1, c.itemText), juce::String (c.expected)) << c.name;
    }

    Combo combo;
    combo.setTooltip ("Feel of the groove.");
    fill (combo, { "Straight", "Swing" });
    Popup popup (combo);
    EXPECT_EQ (popup.getTooltipForRow (1), "Swing. Feel of the groove.");
    // Row 2 is past the end of a two-item list and gives an empty tooltip.
    EXPECT_EQ (popup.getTooltipForRow (2), "");
}

TEST (SearchableComboPopup, ChoosingARowNotifiesOnceUnlessItIsAlreadySelected)
{
    Combo combo;
    fill (combo, { "One", "Two", "Three" });
    combo.setSelectedId (2, juce::dontSendNotification);
    int changes = 0;
    combo.onChange = [&] { ++changes; };

    {
        // The popup starts on the combo's current item, so Return chooses what is already selected
        // and nothing is announced.
        Popup popup (combo);
        popup.textEditorReturnKeyPressed (popup.getSearchField());
        runMessageLoop();
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (combo.getSelectedId(), 2);
    }
    {
        Popup popup (combo);
        // The filter puts "Three" on row 0 while its id is 3, so the choice must go through the
        // matching item and not the row number.
        search (popup, "thr");
        popup.textEditorReturnKeyPressed (popup.getSearchField());
        EXPECT_EQ (changes, 0) << "the notification is asynchronous";
        runMessageLoop();
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (combo.getSelectedId(), 3);
    }
}

TEST (SearchableComboPopup, OpensOnceClosesOnEscapeAndSurvivesItsComboBeingDestroyed)
{
    if (! ignoreXErrors())
        GTEST_SKIP() << "no X display";

    auto combo = std::make_unique<Combo>();
    fill (*combo, { "One", "Two" });
    combo->setSize (200, 28);

    combo->showPopup();
    // A SafePointer turns null when its component is deleted, so the test can ask whether the
    // call-out is gone without touching freed memory.
    juce::Component::SafePointer<juce::CallOutBox> box (combo->getSearchPopup());
    ASSERT_NE (box.getComponent(), nullptr);
    combo->showPopup();
    EXPECT_EQ (combo->getSearchPopup(), box.getComponent()) << "a second popup is never opened";

    auto* popup = dynamic_cast<Popup*> (box->getChildComponent (0));
    ASSERT_NE (popup, nullptr);
    saveSnapshot (*box, "searchable-combo-popup");
    popup->textEditorEscapeKeyPressed (popup->getSearchField());
    runMessageLoop();
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_EQ (combo->getSearchPopup(), nullptr);

    // Opening again after Escape shows that the combo has let go of the closed call-out.
    combo->showPopup();
    box = combo->getSearchPopup();
    ASSERT_NE (box.getComponent(), nullptr);
    // Destroys the combo while its call-out is still open. The call-out must then go as well, and
    // not outlive the combo it belongs to.
    combo.reset();
    runMessageLoop();
    EXPECT_EQ (box.getComponent(), nullptr);
}

namespace
{
// Delivers messages and X events for a while.
void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        runMessageLoop();
        juce::Thread::sleep (5);
    }
}

// Sends real X input through xdotool, then lets the window take it in.
bool xdotool (const juce::String& arguments)
{
    // Messages are pumped while the tool runs and for 350 ms afterwards, because the window shares
    // this thread and could not react if it merely waited. True means only that xdotool started
    // and exited with 0, so callers check the window's state themselves.
    juce::ChildProcess process;
    if (! process.start ("xdotool " + arguments))
        return false;
    while (process.isRunning())
        pumpFor (10);
    pumpFor (350);
    return process.getExitCode() == 0;
}

// Lets the window take in input until the condition holds (at most three seconds). The framework's X11 window
// may leave an event in Xlib's own queue until more X traffic arrives: the pointer moves a pixel and back
// between tries, as a user's hand would.
bool settles (const std::function<bool()>& condition)
{
    // A condition that already holds returns without moving the pointer. The check after the loop
    // catches a change that arrived during the last wait.
    for (int tries = 0; tries < 30 && ! condition(); ++tries)
    {
        juce::ChildProcess nudge;
        if (nudge.start ("xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0"))
            nudge.waitForProcessToFinish (2000);
        pumpFor (100);
    }
    return condition();
}

// A desktop window with a combo and a separate button, which counts the combo's changes and the
// button's clicks. The first selection is made without a notification, so both counts start at 0.
struct ComboWindow : juce::Component
{
    ComboWindow()
    {
        fill (combo, { "One", "Two", "Three" });
        combo.setSelectedId (1, juce::dontSendNotification);
        combo.onChange = [this] { ++changes; };
        button.onClick = [this] { ++buttonClicks; };
        addAndMakeVisible (combo);
        addAndMakeVisible (button);
        combo.setBounds (20, 20, 200, 28);
        // Kept 200 pixels to the right of the combo, so that a click outside the combo has a
        // target that would notice it.
        button.setBounds (420, 20, 150, 28);
        setBounds (100, 100, 600, 300);
        // Gives the component a native window of its own, without which input from the X server
        // could not reach it.
        addToDesktop (0);
        setVisible (true);
    }

    // Gives the pointer move as text, so a caller can append " click 1" and have the move and the
    // click run as one xdotool command.
    juce::String at (juce::Component& target) const
    {
        const auto centre = target.getScreenBounds().getCentre();
        return "mousemove " + juce::String (centre.x) + " " + juce::String (centre.y);
    }

    // Null when the call-out is merely hidden as well as when it is gone, so waiting for it to
    // close does not depend on when it is deleted.
    Popup* popup() const
    {
        auto* box = combo.getSearchPopup();
        return box != nullptr && box->isVisible() ? dynamic_cast<Popup*> (box->getChildComponent (0)) : nullptr;
    }

    Combo combo;
    juce::TextButton button { "BELOW" };
    int changes = 0, buttonClicks = 0;
};
} // namespace

TEST (SearchableComboWindow, RealClicksAndKeysOpenFilterChooseAndClose)
{
    if (! ignoreXErrors() || ! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs an X display and xdotool";

    ComboWindow window;
    // Gives the new window time to appear before the pointer is sent to it.
    pumpFor (300);

    ASSERT_TRUE (xdotool (window.at (window.combo) + " click 1"));
    settles ([&] { return window.popup() != nullptr; });
    auto* popup = window.popup();
    ASSERT_NE (popup, nullptr) << "a click opens the call-out";
    EXPECT_TRUE (popup->getSearchField().hasKeyboardFocus (false));

    // One key at a time: each narrows the list and resizes the call-out, which a busy display may still be
    // carrying out when the next key arrives.
    for (auto* key : { "t", "h", "r" })
        ASSERT_TRUE (xdotool (juce::String ("key ") + key));
    // The exact text shows that no key was lost or doubled while the list was shrinking.
    EXPECT_EQ (popup->getSearchField().getText(), "thr");
    EXPECT_EQ (rows (*popup), juce::StringArray { "Three" });

    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (settles ([&] { return window.popup() == nullptr; }));
    EXPECT_EQ (window.combo.getSelectedId(), 3);
    EXPECT_EQ (window.changes, 1);

    ASSERT_TRUE (xdotool (window.at (window.combo) + " click 1"));
    ASSERT_TRUE (settles ([&] { return window.popup() != nullptr; })) << "the combo opens again";
    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (settles ([&] { return window.popup() == nullptr; })) << "Escape closes";

    ASSERT_TRUE (xdotool (window.at (window.combo) + " click 1"));
    ASSERT_TRUE (settles ([&] { return window.popup() != nullptr; }));
    ASSERT_TRUE (xdotool (window.at (window.button) + " click 1"));
    EXPECT_TRUE (settles ([&] { return window.popup() == nullptr; })) << "a click outside closes";
    EXPECT_EQ (window.buttonClicks, 0) << "and reaches nothing else";
    // Still the single change from choosing "Three": neither Escape nor the outside click picks
    // the highlighted row.
    EXPECT_EQ (window.changes, 1);
}
