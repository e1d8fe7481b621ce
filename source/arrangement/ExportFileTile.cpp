/*
 * Shows an export result as a tile and turns mouse gestures on it into an external drag or a
 * reveal in the file manager. The file list leads: while it holds files they decide the texts, the
 * drag and the click, and the reveal target counts only when the list is empty. A press runs
 * through mouseDown, mouseDrag and mouseUp, which share dragStarted so that a press that tried to
 * drag does not also reveal. Desktop access goes through replaceable functions, and outcomes reach
 * the owner as status sentences.
 */
#include "arrangement/ExportFileTile.h"

#include "editor/EditorDrawing.h"
#include "views/EditorPalette.h"

using namespace tolvane::palette;

namespace
{
    constexpr int dragThresholdPixels = 6;

    juce::Rectangle<int> pixels (juce::Rectangle<float> area) { return area.toNearestInt(); }
}

ExportDesktopServices ExportDesktopServices::system()
{
    ExportDesktopServices services;
    services.reveal = [] (const juce::File& target) { target.revealToUser(); };
    services.dragFilesOut = [] (const juce::StringArray& files, juce::Component& source)
    {
        // The false forbids moving the files, so the receiving application can only copy them and
        // the exports stay in place.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &source, nullptr);
    };
    services.chooseFolder = [] (juce::FileChooser& chooser, int flags, FolderAnswer answer)
    {
        // launchAsync returns before the user has chosen, so the answer moves into the callback.
        // The chooser itself is only borrowed here: its owner must keep it alive until the
        // callback has run.
        chooser.launchAsync (flags, [answer = std::move (answer)] (const juce::FileChooser& finished)
                             { answer (finished.getResult()); });
    };
    return services;
}

//==============================================================================
ExportFileTile::ExportFileTile() : accent (warmGlowColour) {}

ExportFileTile::~ExportFileTile() = default;

void ExportFileTile::setContent (juce::String newTitle, juce::String newSubtitle, juce::StringArray newFiles,
                                 juce::File newRevealTarget)
{
    title = std::move (newTitle);
    subtitle = std::move (newSubtitle);
    files = std::move (newFiles);
    revealTarget = std::move (newRevealTarget);
    dragStarted = false;
    repaint();
}

void ExportFileTile::setAccent (juce::Colour newAccent)
{
    accent = newAccent;
    repaint();
}

juce::String ExportFileTile::getFooterText() const
{
    if (! files.isEmpty())
        return "Drag from this tile";
    return revealTarget != juce::File() ? "Click to reveal" : "Render first";
}

juce::String ExportFileTile::getNameLine() const
{
    if (files.isEmpty())
        return revealTarget != juce::File() ? revealTarget.getFileName() : juce::String();
    if (files.size() == 1)
        return juce::File (files[0]).getFileName();
    return juce::String (files.size()) + " files";
}

juce::String ExportFileTile::getPlaceLine() const
{
    if (files.isEmpty())
        return revealTarget != juce::File() ? revealTarget.getParentDirectory().getFileName() : juce::String();
    const auto folder = juce::File (files[0]).getParentDirectory();
    // For several files the first one's folder stands for all, given as a full path; the other
    // paths are not looked at.
    return files.size() == 1 ? folder.getFileName() : folder.getFullPathName();
}

ExportFileTile::Areas ExportFileTile::layoutFor (juce::Rectangle<float> bounds)
{
    // The fixed strips come off first and the well takes what is left. A tile 160 high leaves a
    // well of 64 and an inside of 44: 18 for the name line and 26 for the place line.
    Areas areas;
    auto content = bounds.reduced (14.0f, 12.0f);
    areas.title = content.removeFromTop (18.0f);
    areas.subtitle = content.removeFromTop (28.0f);
    areas.footer = content.removeFromBottom (18.0f);
    areas.well = content.reduced (0.0f, 4.0f);
    auto inner = areas.well.reduced (12.0f, 10.0f);
    areas.nameLine = inner.removeFromTop (18.0f);
    areas.placeLine = inner;
    return areas;
}

//==============================================================================
void ExportFileTile::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ExportFileTile::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || files.isEmpty() || event.getDistanceFromDragStart() < dragThresholdPixels)
        return;

    // Set before the call, so mouse events that arrive while the drag runs cannot begin a second
    // one.
    dragStarted = true; // one attempt per press
    // The drag may handle other messages before it returns, and one of them may delete this tile
    // or replace its files. Hence the safe pointer and the count taken beforehand; no member may
    // be touched until the pointer has been checked.
    const juce::Component::SafePointer<ExportFileTile> self (this);
    const auto count = files.size();
    const bool started = desktop.dragFilesOut != nullptr && desktop.dragFilesOut (files, *this);
    if (self == nullptr)
        return;

    report (started ? "Dragging " + juce::String (count) + " export file" + (count == 1 ? "." : "s.")
                    : juce::String ("Drag could not start. Try dragging again or reveal the folder."));
}

void ExportFileTile::mouseUp (const juce::MouseEvent& event)
{
    if (files.isEmpty())
    {
        if (revealTarget != juce::File())
            revealAndReport (revealTarget);
        return;
    }

    // A press that moved is no click, even if it stayed under the drag threshold or its drag
    // failed to start.
    if (dragStarted || event.mouseWasDraggedSinceMouseDown())
        return;

    const juce::File first (files[0]);
    revealAndReport (files.size() == 1 ? first : first.getParentDirectory());
}

void ExportFileTile::revealAndReport (const juce::File& target)
{
    if (desktop.reveal != nullptr)
        desktop.reveal (target);
    report ("Revealed " + target.getFileName());
}

void ExportFileTile::report (const juce::String& text)
{
    if (onStatusMessage != nullptr)
        onStatusMessage (text);
}

//==============================================================================
void ExportFileTile::paint (juce::Graphics& g)
{
    const bool hasFiles = ! files.isEmpty();
    const auto bounds = getLocalBounds().toFloat();
    const auto outline = hasFiles ? accent.withAlpha (0.42f) : dockStrokeColour.withAlpha (0.22f);
    const auto fill = panelColour.brighter (hasFiles ? 0.05f : 0.02f);
    drawRoundedPanel (g, bounds, 16.0f, fill, outline, true, static_cast<int> (accent.getARGB()), 0.7f);

    const auto areas = layoutFor (bounds);

    g.setColour (textColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, areas.title, juce::Justification::centredLeft, true);

    g.setColour (dimTextColour);
    g.setFont (juce::Font (10.5f));
    g.drawFittedText (subtitle, pixels (areas.subtitle), juce::Justification::topLeft, 2, 0.9f);

    g.setColour (hasFiles ? accent.brighter (0.25f) : dimTextColour.withAlpha (0.65f));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (getFooterText(), areas.footer, juce::Justification::centredLeft, true);

    if (! hasFiles && revealTarget == juce::File())
        return;

    // Padding and strips use up 96 pixels of height, so a tile that low has no well to fill.
    if (! areas.well.isEmpty())
    {
        g.setColour (accent.withAlpha (0.12f));
        g.fillRoundedRectangle (areas.well, 12.0f);
        g.setColour (accent.withAlpha (0.2f));
        g.drawRoundedRectangle (areas.well, 12.0f, 1.0f);
    }

    g.setColour (textColour);
    g.setFont (juce::Font (11.6f, juce::Font::bold));
    g.drawFittedText (getNameLine(), pixels (areas.nameLine), juce::Justification::centredLeft, 1);

    g.setColour (dimTextColour);
    g.setFont (juce::Font (10.0f));
    g.drawFittedText (getPlaceLine(), pixels (areas.placeLine), juce::Justification::centredLeft, 2, 0.88f);
}
