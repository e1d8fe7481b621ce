/*
 * Sets Lab parameters on an editor and checks what its slot controls then show: dimming, colours,
 * captions, tooltips, summaries and the slot under the mouse. A change reaches the controls
 * through the refresh that tick() runs, so the tests call it between setting and reading.
 * EditorTestAccess reads the editor's state, with slots counted from 0. LabSummaryGlyphs is tested
 * first alone, as a queue of characters, then through the refresh that feeds and drains it.
 */
#include "EditorTestSupport.h"

#include "editor/LabSlotTexts.h"

#include <set>

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;
using namespace tolvane::palette;

namespace
{
juce::String slotId (int slot, const char* key) { return tolvane::makeLabSlotParameterId (slot, key); }

// Colour keeps alpha in 8 bits, so one step is 1/255, about 0.0039, and the tolerance allows one
// step. For example 0.95 * 0.56 = 0.532 is stored as 136/255 = 0.5333.
void expectAlpha (juce::Colour colour, float alpha, const juce::String& what)
{
    EXPECT_NEAR (colour.getFloatAlpha(), alpha, 0.004f) << what;
}
} // namespace

// Lab switch x ON button x effect x lock: the dimming, the colours and the tooltips of slot 1.
TEST_F (EditorFixture, LabSlotControlsFollowTheirEffectAndWhetherTheySound)
{
    // The four low bits of mask are the four switches, so 0 to 15 covers each combination. Mask 13
    // is binary 1101: Lab on, slot off, effect chosen, locked, which must look dimmed. Only 7 and
    // 15 are active.
    for (int mask = 0; mask < 16; ++mask)
    {
        const bool labOn = mask & 1, slotOn = mask & 2, withEffect = mask & 4, locked = mask & 8;
        setParameter ("lab_enable", labOn ? 1.0f : 0.0f);
        setParameter (slotId (0, "enable"), slotOn ? 1.0f : 0.0f);
        setParameter (slotId (0, "effect"), withEffect ? 5.0f : 0.0f);
        setParameter (slotId (0, "lock"), locked ? 1.0f : 0.0f);
        tick();

        const auto what = juce::String ("case ") + juce::String (mask);
        const bool active = labOn && slotOn && withEffect;
        const float k = active ? 1.0f : 0.56f;
        const auto palette = labEffectPaletteForType (static_cast<TolvaneAudioProcessor::LabEffectType> (withEffect ? 5 : 0));

        for (int knob = 0; knob < 3; ++knob)
        {
            EXPECT_NEAR (Access::labKnob (*editor, 0, knob).getAlpha(), k, 0.004f) << what;
            EXPECT_NEAR (Access::labCaption (*editor, 0, knob).getAlpha(), k, 0.004f) << what;
            // The thumb colour carries the dimming itself, on top of the knob's own alpha, so an
            // inactive thumb is expected at 0.95 * 0.56 = 0.532.
            expectAlpha (Access::labKnob (*editor, 0, knob).findColour (juce::Slider::thumbColourId), 0.95f * k, what);
        }
        auto& effectBox = Access::labBox (*editor, 0, 0);
        // The box colours have two fixed alphas instead of the common factor: 0.44 * 0.56 would
        // give 0.246, not 0.29.
        expectAlpha (effectBox.findColour (juce::ComboBox::outlineColourId), active ? 0.44f : 0.29f, what);
        expectAlpha (effectBox.findColour (juce::ComboBox::arrowColourId), active ? 0.92f : 0.56f, what);
        EXPECT_EQ (Access::labTitle (*editor, 0).findColour (juce::Label::textColourId),
                   active ? palette.highlight.withAlpha (0.96f) : textColour.withAlpha (0.78f))
            << what;

        // Captions and tooltips follow the chosen effect alone. With mask 4 the Lab and the slot
        // are off, yet the first caption still reads FEEDBACK.
        EXPECT_EQ (Access::labCaption (*editor, 0, 0).getText(), withEffect ? "FEEDBACK" : "AMOUNT") << what;
        EXPECT_EQ (Access::labCaption (*editor, 0, 2).getText(), withEffect ? "SEND" : "BLEND") << what;
        EXPECT_EQ (Access::labKnob (*editor, 0, 1).getTooltip(),
                   withEffect ? "Moves the echo division from tighter repeats to longer steps."
                              : "Secondary tone, timing, or shape control for this LAB effect.")
            << what;
        EXPECT_EQ (effectBox.getTooltip(), withEffect ? "Haze Delay. A filtered rhythmic delay for smoky echoes and dub-style tails."
                                                      : "Off. No Lab effect is active in this slot.")
            << what;

        auto& lock = Access::labLock (*editor, 0);
        EXPECT_EQ (lock.getToggleState(), locked) << what;
        EXPECT_EQ (lock.getTooltip(), locked ? "This LAB slot is locked. Dice Chain will keep its effect, target, and knob settings."
                                             : "Lock this LAB slot so Dice Chain will not replace its settings.")
            << what;
    }
}

TEST_F (EditorFixture, LabLockButtonColoursFollowTheLock)
{
    setParameter ("lab_enable", 1.0f);
    setParameter (slotId (1, "effect"), 1.0f);
    tick();
    const auto palette = labEffectPaletteForType (TolvaneAudioProcessor::LabEffectType::TapeHeat);

    // An open lock is drawn in the dark deep and button mix; a closed one in the bright primary mix. The
    // button paints its shape in the fill it was given, so render it and read the middle of the glyph.
    auto& lock = Access::labLock (*editor, 1);
    // The button must fill the 18 by 18 image below, or pixel (9, 13) could miss its glyph.
    lock.setBounds (0, 0, 18, 18);
    const auto glyphColour = [&lock]
    {
        // The image starts transparent, so the pixel's alpha is only what the button painted.
        juce::Image image (juce::Image::ARGB, 18, 18, true);
        juce::Graphics g (image);
        lock.paintEntireComponent (g, false);
        return image.getPixelAt (9, 13);
    };
    // The lambda renders the button as it is at the call, so the open colour has to be read before
    // the lock is set, and the closed one after a tick.
    const auto open = glyphColour();
    setParameter (slotId (1, "lock"), 1.0f);
    tick();
    const auto closed = glyphColour();

    EXPECT_GT (closed.getFloatAlpha(), open.getFloatAlpha() + 0.3f);
    const auto expectedClosed = palette.primary.interpolatedWith (palette.highlight, 0.26f);
    EXPECT_NEAR (closed.getBrightness(), expectedClosed.getBrightness(), 0.12f);
}

TEST_F (EditorFixture, LabSlotSummariesSayWhatTheSlotDoes)
{
    setParameter ("lab_enable", 1.0f);
    setParameter (slotId (0, "enable"), 1.0f);
    setParameter (slotId (0, "effect"), 5.0f);
    setParameter (slotId (0, "target"), 1.0f);
    setParameter (slotId (0, "routing"), 0.0f);
    setParameter (slotId (1, "effect"), 0.0f);
    // The third slot gets no routing here, so the Parallel in its summary comes from the state the
    // fixture starts with.
    setParameter (slotId (2, "enable"), 1.0f);
    setParameter (slotId (2, "effect"), 17.0f);
    setParameter (slotId (2, "shape_source"), 3.0f);
    setParameter (slotId (2, "target"), 0.0f);
    tick();

    EXPECT_EQ (Access::labSummary (*editor, 0),
               "Haze Delay on Shells (Parallel): A filtered rhythmic delay for smoky echoes and dub-style tails.");
    EXPECT_EQ (Access::labSummary (*editor, 1), "Slot 2 is empty.");
    EXPECT_EQ (Access::labSummary (*editor, 2),
               "Spectral Filter on Full Kit (Parallel): Imprints the tone of another texture onto the source while keeping "
               "its rhythm. Shape source: Topline.");
    // An index outside 0 to 2 gives an empty string, unlike a slot without an effect, which has a
    // sentence of its own.
    EXPECT_EQ (Access::labSummary (*editor, 3), "");
    EXPECT_EQ (Access::labSummary (*editor, -1), "");

    // The filter-source tooltip tells what the combo does only on the spectral slot.
    EXPECT_TRUE (Access::labBox (*editor, 2, 3).getTooltip().startsWith ("Filter Source: choose"));
    EXPECT_EQ (Access::labBox (*editor, 0, 3).getTooltip(), "Filter Source is available when Spectral Filter is selected.");

    // With the Lab off every slot with an effect is bypassed, and says so.
    setParameter ("lab_enable", 0.0f);
    tick();
    EXPECT_TRUE (Access::labSummary (*editor, 0).endsWith ("dub-style tails. This slot is currently bypassed."));
    EXPECT_EQ (Access::labSummary (*editor, 1), "Slot 2 is empty.");
}

TEST_F (EditorFixture, HoveredLabSlotOnlyOnTheLabCards)
{
    editor->setSize (1040, 680);
    tick();
    Access::setMouse (*editor, { 100, 300 });
    EXPECT_EQ (Access::hoveredLabSlot (*editor), -1); // not on LAB

    editor->selectPage (Editor::LAB);
    tick();
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto card = Access::labCard (*editor, (size_t) slot);
        // An empty rectangle still has a centre, so check first that the layout gave the card an
        // area.
        ASSERT_FALSE (card.isEmpty());
        Access::setMouse (*editor, card.getCentre());
        EXPECT_EQ (Access::hoveredLabSlot (*editor), slot);
    }

    const auto first = Access::labCard (*editor, 0), second = Access::labCard (*editor, 1);
    for (auto outside : { juce::Point<int> (first.getRight() + 1, first.getCentreY()), juce::Point<int> (second.getX(), 20),
                          juce::Point<int> (-5, first.getCentreY()), juce::Point<int> (2000, 2000) })
    {
        Access::setMouse (*editor, outside);
        EXPECT_EQ (Access::hoveredLabSlot (*editor), -1) << outside.toString();
    }
}

// Each character is queued once, whatever summary brings it, and loaded once.
TEST (LabSummaryGlyphs, QueuesEachCharacterOnceAndLoadsAsManyAsAsked)
{
    LabSummaryGlyphs glyphs;
    // loadSome returns how many characters are still waiting, not how many it loaded; with an
    // empty queue that is 0.
    EXPECT_EQ (glyphs.loadSome (4), 0u);
    glyphs.want ("Abba");
    // A, b and a: case counts, and the second b is already queued.
    EXPECT_EQ (glyphs.pending(), 3u);
    glyphs.want (juce::String::fromUTF8 ("bAd \xc3\xa9"));
    // Adds d, the space and the accented e, whose two UTF-8 bytes are one character: 3 + 3 = 6.
    EXPECT_EQ (glyphs.pending(), 6u);
    // 6 waiting less 2 loaded leaves 4; the next call asks for more than are left and stops at 0.
    EXPECT_EQ (glyphs.loadSome (2), 4u);
    EXPECT_EQ (glyphs.loadSome (10), 0u);
    glyphs.want ("dab");
    EXPECT_EQ (glyphs.pending(), 0u) << "loaded before";
    glyphs.want ("dabs");
    EXPECT_EQ (glyphs.pending(), 1u);
}

// The refresh queues the letters of every card's summary, hovered or not, and loads four a tick; a card whose
// summary changes queues only the letters no summary had.
TEST_F (EditorFixture, LabSummaryLettersAreLoadedAFewPerRefresh)
{
    const auto distinctLetters = [] (const juce::StringArray& texts)
    {
        std::set<juce::juce_wchar> letters;
        for (const auto& text : texts)
            for (const auto c : text)
                letters.insert (c);
        return letters;
    };
    const auto summaries = [this]
    {
        return juce::StringArray { Access::labSummary (*editor, 0), Access::labSummary (*editor, 1), Access::labSummary (*editor, 2) };
    };

    auto shown = summaries(); // as the editor was built
    setParameter ("lab_enable", 1.0f);
    setParameter (slotId (0, "enable"), 1.0f);
    setParameter (slotId (0, "effect"), 5.0f);
    setParameter (slotId (1, "effect"), 0.0f);
    // Forty ticks at four letters each can load 160, enough to drain the queue before the change
    // that is measured.
    tick (40);
    EXPECT_EQ (Access::labSummaryLettersPending (*editor), 0u);
    shown.addArray (summaries());
    const auto before = distinctLetters (shown);
    ASSERT_GT (before.size(), 12u);

    setParameter (slotId (1, "enable"), 1.0f);
    setParameter (slotId (1, "effect"), 17.0f);
    setParameter (slotId (1, "shape_source"), 3.0f);
    tick();
    auto added = distinctLetters (summaries());
    for (const auto c : before)
        added.erase (c);
    // More than four are needed: the tick above has already loaded four, and the unsigned
    // subtraction below must not wrap.
    ASSERT_GT (added.size(), 4u) << "the spectral filter's summary brings letters of its own";
    EXPECT_EQ (Access::labSummaryLettersPending (*editor), added.size() - 4);
    // One tick has taken four, so size / 4 more suffice even with a remainder: of 10 letters 6 are
    // left, and 2 ticks can load 8.
    tick ((int) added.size() / 4);
    EXPECT_EQ (Access::labSummaryLettersPending (*editor), 0u);
}
