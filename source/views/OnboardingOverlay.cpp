/*
 * Covers the editor with a screen asking for a drum library, with a tutorial step, or with both.
 * The state setters return early when nothing has changed, otherwise they store the new values and
 * ask for a repaint, preceded by a new layout where the buttons are affected. From the stored
 * values resized() shows, hides and places the four buttons, and paint() draws the rest. The
 * card's place is computed afresh from the anchor and highlights for both, so buttons and panel
 * line up. Clicks and file drops leave through callbacks, which may be unset.
 */
#include "views/OnboardingOverlay.h"

#include "editor/Tutorial.h"
#include "views/MeriduneImages.h"

using namespace tolvane::palette;

// The overlay's two faces: the empty-library screen and the tutorial's veil, cursor and card.

namespace
{
    constexpr int cardHeight = 200, cardMaxWidth = 384, safeInset = 32, cardButtonRowHeight = 64;
    const juce::Colour highlightEdgeColour { 0xffefe7dd };
    const juce::Colour dropGlowColour { 0xff4dbdff };

    // To the nearest multiple of 8, halves away from zero.
    int snapToEight (double v) { return (int) std::floor (v / 8.0 + 0.5) * 8; }

    // The tip lies at the origin, so moving the path to a position puts the tip exactly there.
    juce::Path demoCursorArrow()
    {
        juce::Path arrow;
        arrow.startNewSubPath (0.0f, 0.0f);
        arrow.lineTo (0.0f, 24.0f);
        arrow.lineTo (5.8f, 18.2f);
        arrow.lineTo (9.4f, 26.8f);
        arrow.lineTo (13.2f, 25.2f);
        arrow.lineTo (9.6f, 16.7f);
        arrow.lineTo (18.4f, 16.7f);
        arrow.closeSubPath();
        return arrow;
    }
}

//============================================================================== empty-library button
TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::EmptyStateButton()
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::setButtonText (const juce::String& text)
{
    // The comparison is made on the upper-case form, the one that is stored, so a text differing
    // only in case causes no repaint.
    const auto upper = text.toUpperCase();
    if (upper == buttonText)
        return;
    buttonText = upper;
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::mouseExit (const juce::MouseEvent&)
{
    // Leaving also drops the press, so a release that arrives after the exit does not fire.
    isHovered = isPressed = false;
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::mouseDown (const juce::MouseEvent&)
{
    isPressed = true;
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::mouseUp (const juce::MouseEvent& event)
{
    // Read before the press is cleared. A click needs both the press and the release on the
    // button; releasing outside its bounds cancels it.
    const bool fire = isPressed && getLocalBounds().contains (event.getPosition());
    isPressed = false;
    repaint();
    // The callback comes last, when the button's own state is already settled, because it may
    // change or hide the overlay.
    if (fire && onClick != nullptr)
        onClick();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::EmptyStateButton::paint (juce::Graphics& g)
{
    // Half a pixel inwards, so that the outline is not cut in half by the component's edge.
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    // Pressed is tested before hovered, since both are normally true during a click.
    const auto accent = juce::Colour (isPressed ? 0xff82deffu : isHovered ? 0xff63ccffu : 0xff49b5f7u);
    const float fillAlpha = isPressed ? 0.16f : isHovered ? 0.08f : 0.03f;
    const float textAlpha = isPressed ? 0.96f : isHovered ? 0.90f : 0.82f;

    g.setColour (juce::Colours::black.withAlpha (fillAlpha));
    g.fillRoundedRectangle (r, 2.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (r, 2.0f, 1.1f);
    g.setColour (juce::Colour (0xff8a8d93).withAlpha (textAlpha));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (12.0f, juce::Font::bold, 0.08f));
    g.drawFittedText (buttonText, getLocalBounds().reduced (12, 0), juce::Justification::centred, 1);
}

//============================================================================== overlay
TolvaneAudioProcessorEditor::OnboardingOverlay::OnboardingOverlay()
{
    // The overlay and its children both take the mouse. The holes in the veil are only painted;
    // this setting makes no exception for them.
    setInterceptsMouseClicks (true, true);
    // The casts give the list one element type, without which the loop would not compile. All four
    // children start visible; resized() then shows those the current mode needs.
    for (juce::Component* child : { (juce::Component*) &emptyStateButton, (juce::Component*) &backButton,
                                    (juce::Component*) &nextButton, (juce::Component*) &skipButton })
        addAndMakeVisible (child);

    emptyStateButton.setButtonText ("ADD DRUM LIBRARY");

    for (auto* button : { &backButton, &skipButton })
    {
        button->setColour (juce::TextButton::buttonColourId, coolGhostButtonColour);
        button->setColour (juce::TextButton::buttonOnColourId, coolGhostButtonColour);
        button->setColour (juce::TextButton::textColourOffId, dimTextColour);
        button->setColour (juce::TextButton::textColourOnId, dimTextColour);
    }
    nextButton.setColour (juce::TextButton::buttonColourId, coolButtonColour);
    nextButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xfff1ece4));
    nextButton.setColour (juce::TextButton::textColourOffId, textColour);
    nextButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0b1220));

    // Each lambda looks at its callback when clicked, so the owner can set or replace it after
    // construction, and an unset one does nothing.
    emptyStateButton.onClick = [this] { if (onPrimaryAction != nullptr) onPrimaryAction(); };
    backButton.onClick = [this] { if (onBack != nullptr) onBack(); };
    nextButton.onClick = [this] { if (onNext != nullptr) onNext(); };
    skipButton.onClick = [this] { if (onSkip != nullptr) onSkip(); };
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::setTutorialState (bool active, const juce::String& title,
                                                                       const juce::String& body, const juce::String& progress,
                                                                       juce::Rectangle<float> anchor,
                                                                       std::vector<juce::Rectangle<float>> highlights,
                                                                       bool backEnabled, const DemoCursorState& pointer)
{
    // Merged before the comparison below because highlightRects stores the merged list. With no
    // highlight, the anchor itself becomes the one hole.
    auto holes = mergeTutorialHighlightRects (highlights, 3.0f);
    if (holes.empty() && ! anchor.isEmpty())
        holes.push_back (anchor);

    // The editor hands the state over at every tick; a still step costs no layout and no repaint here (the
    // window's own refresh keeps the card's grain moving).
    const auto sameCursor = [] (const DemoCursorState& a, const DemoCursorState& b)
    {
        return a.visible == b.visible && a.pressed == b.pressed && a.showTrail == b.showTrail
               && a.clickPulse == b.clickPulse && a.position == b.position && a.trailStart == b.trailStart;
    };
    // A value added to the state must be compared here as well, or a change in it alone would be
    // dropped.
    if (active == tutorialActive && title == titleText && body == bodyText && progress == progressText
        && anchor == anchorBounds && holes == highlightRects && backEnabled == canGoBack && sameCursor (pointer, demoCursor))
        return;

    tutorialActive = active;
    titleText = title;
    bodyText = body;
    progressText = progress;
    anchorBounds = anchor;
    highlightRects = std::move (holes);
    canGoBack = backEnabled;
    demoCursor = pointer;
    // Called directly because the overlay's own bounds have not changed, while the card and its
    // buttons move with the anchor and highlights.
    resized();
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::setEmptyStateActive (bool active)
{
    if (active == emptyStateActive)
        return;
    emptyStateActive = active;
    resized();
    repaint();
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::setFileDropActive (bool active)
{
    // A drag reports every move, so this test keeps it from repainting each time. The glow moves
    // no button, hence no layout here.
    if (active == fileDropActive)
        return;
    fileDropActive = active;
    repaint();
}

namespace
{
    // Declared ahead of its definition further down; both unnamed namespace blocks are the same
    // namespace within this source file.
    juce::Rectangle<int> placeCard (juce::Rectangle<int> overlayBounds, juce::Rectangle<float> anchor,
                                    const std::vector<juce::Rectangle<float>>& highlights);
}

juce::Rectangle<int> TolvaneAudioProcessorEditor::OnboardingOverlay::getTutorialCardBounds() const
{
    return placeCard (getLocalBounds(), anchorBounds, highlightRects);
}

juce::Rectangle<int> TolvaneAudioProcessorEditor::OnboardingOverlay::placeTutorialCard (juce::Rectangle<int> overlayBounds,
                                                                                        juce::Rectangle<float> anchor)
{
    // Without highlights only the anchor counts, and equal places are settled by their order in
    // the list.
    return placeCard (overlayBounds, anchor, {});
}

namespace
{
// The card goes where it covers least of the anchor grown by 16: beside, above or below it depending on its
// width and height in the window, else in a corner; the first clear place wins. Highlights the card does not
// steer by (cut out beside the anchor) break ties, so a place clear of the anchor that would hide one of them
// gives way to one that hides nothing.
juce::Rectangle<int> placeCard (juce::Rectangle<int> overlayBounds, juce::Rectangle<float> anchor,
                                const std::vector<juce::Rectangle<float>>& highlights)
{
    // An overlay 800 wide leaves 736 inside the inset and a card of the full 384; one 400 wide
    // leaves 336 and a card of 312.
    const auto safe = overlayBounds.reduced (safeInset);
    const int w = juce::jmin (cardMaxWidth, safe.getWidth() - 24), h = cardHeight;

    // With nothing to point at, the card sits low in the middle. In an overlay 800 high the safe
    // area ends at 768, so the card's centre is at 656 and it spans 556 to 756.
    if (anchor.isEmpty())
        return juce::Rectangle<int> (w, h).withCentre ({ snapToEight (safe.getCentreX()),
                                                         snapToEight (juce::roundToInt (safe.getBottom() - 112.0)) });

    auto place = [&] (int x, int y)
    {
        // Snapped first and limited after, so staying inside the safe area wins over the grid of
        // 8. The inner jmax keeps the upper limit from falling below the lower one when the window
        // is smaller than the card.
        return juce::Rectangle<int> (juce::jlimit (safe.getX(), juce::jmax (safe.getX(), safe.getRight() - w), snapToEight (x)),
                                     juce::jlimit (safe.getY(), juce::jmax (safe.getY(), safe.getBottom() - h), snapToEight (y)),
                                     w, h);
    };

    const juce::Rectangle<int> a (juce::roundToInt (anchor.getX()), juce::roundToInt (anchor.getY()),
                                  juce::roundToInt (anchor.getWidth()), juce::roundToInt (anchor.getHeight()));
    const auto focus = a.expanded (16);
    const int centreX = a.getX() + a.getWidth() / 2, centreY = a.getY() + a.getHeight() / 2;

    // These offsets contain the card's height of 200: 224 is the height plus a gap of 24, 100 is
    // half of it, and 216 in the corners below is the height plus 16. They must change together
    // with cardHeight.
    const int cx = centreX - w / 2, lx = a.getX(), rx = a.getRight() - w;
    const int leftOf = a.getX() - w - 24, rightOf = a.getRight() + 24;
    const int above = a.getY() - 224, below = a.getBottom() + 24, midY = centreY - 100;
    // In a safe area 736 wide the limit is 405, so an anchor 406 wide already counts as wide and
    // leaves little room beside it.
    const bool wide = a.getWidth() > juce::roundToInt (0.55 * safe.getWidth());
    const bool low = centreY > safe.getCentreY();

    // add() does not check the size. The longer list has six places plus the four corners, ten in
    // all, so two more fit before the array must grow.
    std::array<juce::Point<int>, 12> candidates;
    size_t count = 0;
    auto add = [&] (int x, int y) { candidates[count++] = { x, y }; };

    if (wide)
    {
        // A wide anchor in the lower half gets the card above it, otherwise below. The sides come
        // after these three places.
        const int y = low ? above : below;
        add (rx, y);
        add (lx, y);
        add (cx, y);
        add (rightOf, midY);
        add (leftOf, midY);
    }
    else
    {
        // A narrower anchor has its sides tried first, the right before the left.
        add (rightOf, midY);
        add (leftOf, midY);
        add (cx, above);
        add (cx, below);
        add (rx, above);
        add (lx, above);
    }
    // The corners come last, as places for when those around the anchor are covered or pushed back
    // by the window's edge.
    add (safe.getRight() - w - 16, safe.getY() + 16);
    add (safe.getX() + 16, safe.getY() + 16);
    add (safe.getRight() - w - 16, safe.getBottom() - 216);
    add (safe.getX() + 16, safe.getBottom() - 216);

    auto area = [] (juce::Rectangle<int> r, juce::Rectangle<int> hole)
    {
        // Rectangles that do not meet have an empty intersection, so their area is 0.
        const auto common = r.getIntersection (hole);
        return (juce::int64) common.getWidth() * common.getHeight();
    };
    // What a place covers: of the anchor first, then of the holes of highlights outside it (grown by 16, as cut out).
    auto overlap = [&] (juce::Rectangle<int> r)
    {
        // Highlights lying wholly inside the anchor are skipped, as the first number already
        // counts them. The pair compares by its first number and then its second: (0, 900) beats
        // (100, 0).
        juce::int64 hidden = 0;
        for (const auto& highlight : highlights)
            if (! highlight.isEmpty() && ! anchor.contains (highlight))
                hidden += area (r, highlight.getSmallestIntegerContainer().expanded (16));
        return std::make_pair (area (r, focus), hidden);
    };

    // The place above the anchor is the starting value, so there is a result even when every
    // candidate covers something.
    auto best = place (cx, above);
    auto bestOverlap = overlap (best);
    for (size_t i = 0; i < count; ++i)
    {
        // Measured after place(), because limiting can push a card back over the anchor. With the
        // anchor's right edge at 700 in an overlay 800 wide, the wish for 724 becomes 384.
        const auto candidate = place (candidates[i].x, candidates[i].y);
        const auto covered = overlap (candidate);
        if (covered.first == 0 && covered.second == 0)
            return candidate;
        // Strictly less, so of two equal places the earlier one in the list stays.
        if (covered < bestOverlap)
        {
            best = candidate;
            bestOverlap = covered;
        }
    }
    return best;
}
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::resized()
{
    emptyStateButton.setVisible (emptyStateActive);
    for (auto* button : { &backButton, &nextButton, &skipButton })
        button->setVisible (tutorialActive);

    if (emptyStateActive)
    {
        // 28 percent of the width within limits: 280 at a width of 1000, but 250 at 800, where the
        // share would be 224.
        const int w = juce::jlimit (250, 340, juce::roundToInt (0.28 * getWidth()));
        emptyStateButton.setBounds (juce::Rectangle<int> (w, 54).withCentre ({ getWidth() / 2, juce::roundToInt (0.48 * getHeight()) }));
    }
    else
    {
        emptyStateButton.setBounds ({});
    }

    if (tutorialActive)
    {
        // The strip of 64 less 16 on each side leaves buttons 32 high. Each removal shortens the
        // row, so the order fixes the places: in a card 384 wide, back takes 16 to 96, next 280 to
        // 368 and skip 192 to 264.
        auto row = getTutorialCardBounds().removeFromBottom (cardButtonRowHeight).reduced (16);
        backButton.setBounds (row.removeFromLeft (80));
        row.removeFromLeft (16);
        nextButton.setBounds (row.removeFromRight (88));
        row.removeFromRight (16);
        skipButton.setBounds (row.removeFromRight (72));
        backButton.setEnabled (canGoBack);
    }
    else
    {
        for (auto* button : { &backButton, &nextButton, &skipButton })
            button->setBounds ({});
    }
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::paint (juce::Graphics& g)
{
    if (! emptyStateActive && ! tutorialActive)
        return;

    const auto bounds = getLocalBounds().toFloat();

    if (emptyStateActive)
        g.fillAll (juce::Colour (0xf2000000));

    if (tutorialActive)
    {
        // The window and the holes form one path filled by the even-odd rule. A point in the
        // window alone is covered once and darkened; inside one hole it is covered twice and left
        // clear. Where two holes overlap it is covered three times and darkened again.
        juce::Path veil;
        veil.addRectangle (bounds);
        if (! highlightRects.empty())
        {
            for (const auto& h : highlightRects)
                if (! h.isEmpty())
                    veil.addRoundedRectangle (h.expanded (16.0f), 24.0f);
        }
        else if (! anchorBounds.isEmpty())
        {
            veil.addRoundedRectangle (anchorBounds.expanded (16.0f), 24.0f);
        }
        veil.setUsingNonZeroWinding (false);
        g.setColour (juce::Colours::black.withAlpha (0.76f));
        g.fillPath (veil);

        for (const auto& h : highlightRects)
        {
            if (h.isEmpty())
                continue;
            // The faint rings go first, 4 pixels out at alpha 0.07 and 2 pixels out at 0.035, and
            // the sharp edge is drawn over them.
            for (int k = 2; k >= 1; --k)
            {
                g.setColour (highlightEdgeColour.withAlpha (0.035f * (float) k));
                g.drawRoundedRectangle (h.expanded (2.0f * (float) k), 18.0f + (float) k, 1.2f);
            }
            g.setColour (highlightEdgeColour.withAlpha (0.70f));
            g.drawRoundedRectangle (h.expanded (1.5f), 18.0f, 1.0f);
        }

        // Drawn after the veil so that it is not darkened, and before the card, which covers it
        // where they meet.
        if (demoCursor.visible)
            drawDemoCursor (g, demoCursor);
    }

    if (emptyStateActive)
        paintEmptyLibraryContent (g, bounds);

    // The card comes last so that it lies over the empty-library screen when both are active. The
    // buttons, being child components, are painted above it afterwards.
    if (tutorialActive)
        paintTutorialCard (g);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::paintEmptyLibraryContent (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // Wordmark, hint and glow are all placed from the button's bounds, so resized() must have run
    // for the current mode.
    const auto b = emptyStateButton.getBounds().toFloat();
    const auto wordmarkBox = juce::Rectangle<float> (juce::jlimit (320.0f, 560.0f, 0.52f * bounds.getWidth()), 46.0f)
                                 .withCentre ({ bounds.getCentreX(), b.getY() - 70.0f });
    const auto hintBox = juce::Rectangle<float> (juce::jlimit (280.0f, 520.0f, 0.46f * bounds.getWidth()), 24.0f)
                             .withCentre ({ bounds.getCentreX(), b.getBottom() + 30.0f });

    const juce::Colour wordmarkColour (0xfff8f8f8);
    // Colour and font are set before the wordmark is drawn: the font decides the size of its box,
    // and both serve the plain text drawn when the image is unavailable.
    g.setColour (wordmarkColour);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (34.0f, juce::Font::bold, 0.1f));
    if (! drawMeriduneWordmark (g, wordmarkBox, juce::Justification::centred, wordmarkColour, juce::RectanglePlacement::centred))
        g.drawFittedText ("TOLVANE MERIDUNE", wordmarkBox.toNearestInt(), juce::Justification::centred, 1);

    if (fileDropActive)
    {
        const auto ring = b.expanded (18.0f, 14.0f);
        // From the outside in: k = 3 is 12 pixels beyond the ring at alpha 0.15, k = 1 is 4 pixels
        // beyond it at 0.05. The corner radius grows with the distance.
        for (int k = 3; k >= 1; --k)
        {
            g.setColour (dropGlowColour.withAlpha (0.05f * (float) k));
            g.drawRoundedRectangle (ring.expanded (4.0f * (float) k), 8.0f + 3.0f * (float) k, 1.2f);
        }
    }

    g.setColour (juce::Colour (fileDropActive ? 0xff9fdcffu : 0xff7f8289u));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (14.0f, juce::Font::plain, 0.01f));
    g.drawFittedText (fileDropActive ? "Drop drum folder to add it to Meridune." : "Or drag and drop drum folder on this screen.",
                      hintBox.toNearestInt(), juce::Justification::centred, 1);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::paintTutorialCard (juce::Graphics& g)
{
    const auto card = getTutorialCardBounds().toFloat();
    drawRoundedPanel (g, card, 18.0f, juce::Colour (0xf00b1221), juce::Colour (0x3feff1ff), true, 1101, 0.92f);

    auto content = card.reduced (24.0f, 16.0f);
    const auto header = content.removeFromTop (24.0f);

    g.setColour (dimTextColour);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (12.0f, juce::Font::bold, 0.0f));
    // Measured from the card and not from the padded content, so the progress text sits 12 below
    // the card's top edge, slightly higher than the title.
    auto progressArea = card.withTrimmedTop (12.0f).withTrimmedRight (24.0f).removeFromTop (16.0f);
    g.drawText (progressText, progressArea, juce::Justification::centredRight, true);

    g.setColour (textColour);
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (16.0f, juce::Font::bold, 0.0f));
    g.drawFittedText (titleText, header.toNearestInt(), juce::Justification::centredLeft, 1);

    content.removeFromTop (16.0f);
    g.setColour (dimTextColour.withAlpha (0.92f));
    g.setFont (TolvaneLookAndFeel::makeDisplayFont (16.0f, juce::Font::plain, 0.0f));
    // Padding 16, title 24 and gap 16 put the text at 56 below the card's top, and its 96 end at
    // 152, exactly where the button row begins. Changing one of these heights moves the text into
    // the buttons or away from them.
    g.drawFittedText (bodyText, content.removeFromTop (96.0f).toNearestInt(), juce::Justification::topLeft, 5);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::drawDemoCursor (juce::Graphics& g, const DemoCursorState& s)
{
    if (! s.visible)
        return;

    if (s.showTrail)
    {
        g.setColour (highlightEdgeColour.withAlpha (0.22f));
        juce::Path trail;
        trail.startNewSubPath (s.trailStart);
        trail.lineTo (s.position);
        g.strokePath (trail, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The ring grows and fades as the pulse runs from 0 to 1: radius 9 to 27, alpha 0.18 to 0. At
    // 0.5 it has radius 18 and alpha 0.09. A pulse at rest draws none.
    if (s.clickPulse > 0.001f)
    {
        const float r = 9.0f + 18.0f * s.clickPulse;
        g.setColour (warmGlowColour.withAlpha (0.18f * (1.0f - s.clickPulse)));
        g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (s.position), 1.5f);
    }

    // Built at the first draw and reused, since the transforms below do the placing and the path
    // itself never changes.
    static const auto arrow = demoCursorArrow();
    const float scale = s.pressed ? 0.96f : 1.0f, drop = s.pressed ? 1.2f : 0.0f;
    auto placed = [scale] (juce::Point<float> tip)
    {
        // Scaling comes before moving: the tip is at the origin and stays there, so it lands on
        // the given point at both scales. The other way round, the position would be scaled too.
        return juce::AffineTransform::scale (scale).translated (tip);
    };

    // The shadow is filled first, 2 pixels right and down of the body. A press moves both down by
    // 1.2.
    g.setColour (juce::Colour (0xcc06101d));
    g.fillPath (arrow, placed (s.position + juce::Point<float> (2.0f, 2.0f + drop)));
    const auto body = placed (s.position + juce::Point<float> (0.0f, drop));
    g.setColour (juce::Colour (0xfff8fbff));
    g.fillPath (arrow, body);
    g.setColour (juce::Colour (0xff10192b));
    g.strokePath (arrow, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), body);
}

//============================================================================== folder drops
bool TolvaneAudioProcessorEditor::OnboardingOverlay::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Files are of interest only while the empty-library screen is up and a callback accepts them;
    // an unset callback refuses them all.
    return emptyStateActive && isInterestedInFiles != nullptr && isInterestedInFiles (files);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::fileDragEnter (const juce::StringArray& files, int, int)
{
    setFileDropActive (isInterestedInFileDrag (files));
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::fileDragMove (const juce::StringArray& files, int, int)
{
    // Asked again at each move, so the glow goes out if the screen is closed or the answer changes
    // during a drag.
    setFileDropActive (isInterestedInFileDrag (files));
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::fileDragExit (const juce::StringArray&)
{
    setFileDropActive (false);
}

void TolvaneAudioProcessorEditor::OnboardingOverlay::filesDropped (const juce::StringArray& files, int, int)
{
    const bool taken = emptyStateActive && onFilesDropped != nullptr && onFilesDropped (files);
    // A drop ends the drag without a fileDragExit, so the glow has to be switched off here,
    // whether or not the files were taken.
    setFileDropActive (false);
    if (! taken)
        repaint();
}
