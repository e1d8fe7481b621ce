#include "EditorTestSupport.h"

#include "editor/LabPagePainting.h"
#include "editor/WindowLayout.h"
#include "views/LabPortals.h"
#include "unit/RenderTestSupport.h"

#include <algorithm>
#include <vector>

using Access = EditorTestAccess;
using Editor = TolvaneAudioProcessorEditor;

namespace
{
juce::String slotId (int slot, const char* key) { return tolvane::makeLabSlotParameterId (slot, key); }

bool regionDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
{
    return ! rendertest::samePixels (a.getClippedImage (region).createCopy(), b.getClippedImage (region).createCopy());
}

// Two pictures of the LAB page look alike within region (the whole picture when empty) off the cards' portal
// discs (whose images move with the real clock): no colour channel differs by more than 4 levels, and fewer
// than 3000 pixels differ at all.
void expectAlikeOffPortals (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region = {})
{
    if (region.isEmpty())
        region = a.getBounds();
    std::vector<juce::Rectangle<float>> portals;
    for (const auto& card : labPaintedCardBounds (editorlayout::computeFrameAreas (a.getBounds(), 0.0f).content))
        portals.push_back (labcloud::geometryFor (labCloudAreaForCard (card)).portal.expanded (3.0f));
    int differing = 0, largest = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (std::any_of (portals.begin(), portals.end(), [x, y] (const auto& p) { return p.contains ((float) x, (float) y); }))
                continue;
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            const auto d = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                       std::abs (pa.getBlue() - pb.getBlue()));
            differing += d > 0 ? 1 : 0;
            largest = juce::jmax (largest, d);
        }
    EXPECT_LE (largest, 4) << differing << " pixels differ";
    EXPECT_LT (differing, 3000) << "by up to " << largest;
}
} // namespace

class LabPageSnapshots : public EditorFixture
{
protected:
    void showLab (int width, int height)
    {
        editor->setSize (width, height);
        editor->selectPage (Editor::LAB);
        tick (40); // the entry animation ends
    }

    void chooseThreeEffects()
    {
        setParameter ("lab_enable", 1.0f);
        for (auto [slot, effect] : { std::pair { 0, 5.0f }, { 1, 17.0f }, { 2, 9.0f } })
        {
            setParameter (slotId (slot, "enable"), 1.0f);
            setParameter (slotId (slot, "effect"), effect);
        }
        setParameter (slotId (0, "amount"), 0.8f);
        setParameter (slotId (2, "mix"), 0.2f);
        tick (2);
    }

    juce::Image picture() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

TEST_F (LabPageSnapshots, LabOffOnAndHoveredAtBothSizes)
{
    Access::setMouse (*editor, { 5, 5 });
    for (auto [width, height] : { std::pair { 1040, 680 }, std::pair { 1120, 740 } })
    {
        const auto size = juce::String (width) + "x" + juce::String (height);
        setParameter ("lab_enable", 0.0f);
        showLab (width, height);
        const auto off = picture();
        saveSnapshot (*editor, "lab_off_" + size);

        chooseThreeEffects();
        const auto on = picture();
        saveSnapshot (*editor, "lab_three_effects_" + size);

        const auto cards = labPaintedCardBounds (editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).content);
        for (const auto& card : cards)
            EXPECT_TRUE (regionDiffers (off, on, labCloudAreaForCard (card).toNearestInt())) << size;

        Access::setMouse (*editor, Access::labCard (*editor, 0).getCentre());
        tick();
        const auto hovered = picture();
        saveSnapshot (*editor, "lab_hover_summary_" + size);
        Access::setMouse (*editor, { 5, 5 });
        const auto unhovered = picture(); // the same moment without the summary

        // The summary fills the footer's text line and stops 8 px before the output meter.
        const auto footer = editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).footer;
        const auto meter = Access::outputMeter (*editor);
        ASSERT_FALSE (meter.isEmpty());
        const auto line = labSummaryArea (footer, meter);
        EXPECT_EQ (line.getRight(), meter.getX() - 8);
        EXPECT_TRUE (regionDiffers (unhovered, hovered, line)) << size;
        EXPECT_FALSE (regionDiffers (unhovered, hovered, { line.getRight(), line.getY(), footer.getRight() - line.getRight(), line.getHeight() }))
            << size;

        setParameter ("lab_enable", 0.0f);
        tick();
    }
}

// Right after switching to LAB the cards are not there yet; they slide in one after the other.
TEST_F (LabPageSnapshots, CardsSlideInWithTheirSlots)
{
    chooseThreeEffects();
    editor->setSize (1040, 680);
    tick();
    editor->selectPage (Editor::LAB);
    const auto entering = picture();
    setParameter ("lab_enable", 0.0f);
    const auto enteringWithoutLab = picture();
    setParameter ("lab_enable", 1.0f);
    tick (40);
    const auto settled = picture();

    const auto cards = labPaintedCardBounds (editorlayout::computeFrameAreas (editor->getLocalBounds(), 0.0f).content);
    for (const auto& card : cards)
    {
        const auto cloud = labCloudAreaForCard (card).toNearestInt();
        EXPECT_FALSE (regionDiffers (entering, enteringWithoutLab, cloud)); // neither cards nor placeholders yet
        EXPECT_TRUE (regionDiffers (entering, settled, cloud));
    }
}

// While the cards slide in, each slot's controls sit as low as its card, by whole pixels.
TEST_F (LabPageSnapshots, SlotControlsSlideWithTheirCardByWholePixels)
{
    editor->setSize (1040, 680);
    chooseThreeEffects();
    editor->selectPage (Editor::LAB);
    bool sawSlide = false;
    for (int frame = 0; frame < 12; ++frame)
    {
        tick();
        picture();
        for (size_t slot = 0; slot < 3; ++slot)
        {
            const auto reveal = editor->getLabSlotPageEntryReveal ((int) slot);
            const auto offset = labCardSlideOffset (reveal, 1.0f);
            EXPECT_LE (std::abs (offset - (1.0f - reveal) * 18.0f), 0.5f);
            sawSlide = sawSlide || offset > 0.0f;
            for (juce::Component* control : { (juce::Component*) &Access::labTitle (*editor, slot), (juce::Component*) &Access::labOn (*editor, slot),
                                              (juce::Component*) &Access::labBox (*editor, slot, 0), (juce::Component*) &Access::labKnob (*editor, slot, 2),
                                              (juce::Component*) &Access::labCaption (*editor, slot, 1) })
            {
                const auto transform = control->getTransform();
                EXPECT_TRUE (transform.isOnlyTranslation());
                EXPECT_EQ (transform.getTranslationX(), 0.0f);
                EXPECT_EQ (transform.getTranslationY(), offset) << "slot " << slot << " frame " << frame;
            }
        }
    }
    EXPECT_TRUE (sawSlide);
    EXPECT_EQ (editor->getLabSlotPageEntryReveal (2), 1.0f);
}

// Each card and its cloud slide in from pictures made once for that slide, released once they are at rest; the
// next slide makes them afresh.
TEST_F (LabPageSnapshots, SlidingCardsAreMadeOncePerSlide)
{
    editor->setSize (1040, 680);
    chooseThreeEffects();
    const auto& cache = Access::paintCache (*editor);
    const auto& clouds = Access::labClouds (*editor);
    for (int opening = 1; opening <= 2; ++opening)
    {
        editor->selectPage (Editor::ORBIT);
        tick();
        picture();
        editor->selectPage (Editor::LAB);
        for (int frame = 0; frame < 14; ++frame)
        {
            tick();
            picture();
        }
        for (int slot = 0; slot < 3; ++slot)
        {
            EXPECT_EQ (cache.getLabSlide (slot).getBuilds(), opening) << slot;
            EXPECT_EQ (clouds.slideLayer (slot).getBuilds(), opening) << slot;
            EXPECT_FALSE (cache.getLabSlide (slot).isHeld()) << slot;
            EXPECT_FALSE (clouds.slideLayer (slot).isHeld()) << slot;
        }
    }
}

// Once the picture holds still, the clouds come from their kept layers; a paint that draws everything afresh
// (the first after a resize) shows the same: no more than the faint grain beneath the clouds' backdrops and a
// level of their sheen differ. The portal discs are left out: their images move with the real clock.
TEST_F (LabPageSnapshots, KeptCloudsLookAsCloudsDrawnAfresh)
{
    editor->setSize (1040, 680);
    chooseThreeEffects();
    editor->selectPage (Editor::LAB);
    tick (40);

    picture();
    const auto kept = picture();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_GT (Access::labClouds (*editor).getLayerBuilds (slot), 0) << "the kept picture's clouds come from the cache";
    editor->setSize (1041, 680);
    picture();
    editor->setSize (1040, 680);
    const auto afresh = picture();

    expectAlikeOffPortals (kept, afresh);
}

// Once the page has come to rest, the refresh after the first paint, which is drawn directly, keeps that
// picture and the clouds' layers over it; the next paint only copies them and shows what a second paint that
// keeps them itself shows. While the cards slide in nothing is kept.
TEST_F (LabPageSnapshots, TheRefreshKeepsTheRestingPictureAheadOfThePaint)
{
    editor->setSize (1040, 680);
    chooseThreeEffects();
    editor->selectPage (Editor::LAB);
    const auto& cache = Access::paintCache (*editor);
    const auto& clouds = Access::labClouds (*editor);
    tick();
    picture();
    tick();
    EXPECT_EQ (cache.getPaintedStill(), nullptr) << "sliding in";

    // Kept by the second of two paints with no refresh between them.
    tick (40);
    const auto moment = clockSeconds;
    picture();
    const auto keptInPaint = picture();

    // The second slot switched off, kept; then on again, with a refresh between the paints.
    setParameter (slotId (1, "enable"), 0.0f);
    tick (40);
    picture();
    picture();
    setParameter (slotId (1, "enable"), 1.0f);
    tick (40);
    picture();
    EXPECT_EQ (cache.getPaintedStill(), nullptr) << "the first paint at rest is direct";
    const auto bases = std::array<int, 3> { clouds.getBaseBuilds (0), clouds.getBaseBuilds (1), clouds.getBaseBuilds (2) };

    tick();
    ASSERT_NE (cache.getPaintedStill(), nullptr);
    const auto generation = cache.getStillGeneration();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (clouds.getBaseBuilds (slot), bases[(size_t) slot] + 1) << slot;

    // The paint takes the still and the clouds' bases made ahead (a portal image that aged meanwhile makes its
    // layer again over the same base).
    clockSeconds = moment;
    const auto kept = picture();
    EXPECT_EQ (cache.getStillGeneration(), generation);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (clouds.getBaseBuilds (slot), bases[(size_t) slot] + 1) << slot;
    saveSnapshot (*editor, "lab_kept_ahead_1040x680");
    // The content panel with the cards and their clouds (the planet in the top bar moves with the refresh).
    expectAlikeOffPortals (kept, keptInPaint, editorlayout::computeFrameAreas (kept.getBounds(), 0.0f).content);
}

// The refresh makes each sounding card's portal image on LAB, so the paint after it finds the image made; off
// LAB, or with the Lab off, it makes none.
TEST_F (LabPageSnapshots, TheRefreshMakesThePortalsAheadOfThePaint)
{
    editor->setSize (1040, 680);
    chooseThreeEffects();
    const auto builds = []
    {
        return std::array<juce::uint32, 3> { tolvane::portal::cachedLabPortalBuildTime (0), tolvane::portal::cachedLabPortalBuildTime (1),
                                             tolvane::portal::cachedLabPortalBuildTime (2) };
    };

    juce::Thread::sleep (80); // every image an earlier test left has aged
    tick();
    const auto elsewhere = builds();
    juce::Thread::sleep (80);
    tick();
    EXPECT_EQ (builds(), elsewhere) << "not on LAB";

    showLab (1040, 680);
    setParameter ("lab_enable", 0.0f);
    tick();
    const auto labOff = builds();
    juce::Thread::sleep (80);
    tick();
    EXPECT_EQ (builds(), labOff) << "the Lab off";

    setParameter ("lab_enable", 1.0f);
    for (int slot = 0; slot < 3; ++slot) // another effect in every slot: made at once, not in turn
        setParameter (slotId (slot, "effect"), 20.0f + (float) slot);
    const auto before = juce::Time::getMillisecondCounter();
    tick();
    const auto after = juce::Time::getMillisecondCounter();
    for (const auto built : builds())
    {
        EXPECT_GE (built, before);
        EXPECT_LE (built, after);
    }
}
