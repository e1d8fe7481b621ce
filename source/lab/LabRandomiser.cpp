// The Lab chain randomiser: recipe banks, effect families, role pools, scores and the recipe draw.
#include "lab/LabRandomiser.h"

namespace tolvane
{
namespace
{
    // Effects are matched by number throughout these sets, the banks and the affinity table.
    // Renumbering LabEffectType would therefore change their meaning without a compile error.
    bool among (LabEffectType e, std::initializer_list<int> set) noexcept
    {
        return std::find (set.begin(), set.end(), static_cast<int> (e)) != set.end();
    }

    // Both ends belong to the range.
    bool between (LabEffectType e, int lo, int hi) noexcept
    {
        const auto i = static_cast<int> (e);
        return i >= lo && i <= hi;
    }

    bool isSpeaker (LabEffectType e) noexcept { return between (e, 10, 15); }

    // Targets of the bank rows; the last two depend on whether the Shadow bank is on.
    enum RowTarget { FK, Sh, Top, Flex, Shd, ShdTop, ShdFlex };

    // One row of a bank, in raw form. The effect is a bare number that makeBank casts to
    // LabEffectType, and each start and end pair becomes a range from which a slot's value is
    // later drawn. The weight counts twice in the draw: as part of scoreRecipe's sum and as a
    // factor in drawRecipe.
    struct RecipeRow
    {
        int effect;
        RowTarget target;
        float amountStart, amountEnd, motionStart, motionEnd, mixStart, mixEnd, weight;
    };

    // An effect may have several rows as long as their targets differ, because effect and target
    // together identify a recipe. Effect 1 has one row for the shells with weight 0.74 and another
    // for the full kit with weight 0.44. A bank doesn't fix the role its rows end up in:
    // buildLabRecipePools decides that from the effect's families.
    constexpr RecipeRow foundationBank[] {
        { 1, Sh, 0.22f, 0.50f, 0.08f, 0.18f, 0.10f, 0.18f, 0.74f },
        { 19, Sh, 0.20f, 0.44f, 0.18f, 0.60f, 0.08f, 0.16f, 0.82f },
        { 31, Sh, 0.18f, 0.36f, 0.18f, 0.52f, 0.08f, 0.16f, 0.76f },
        { 20, FK, 0.18f, 0.36f, 0.12f, 0.48f, 0.08f, 0.16f, 0.76f },
        { 33, Sh, 0.18f, 0.38f, 0.18f, 0.54f, 0.08f, 0.16f, 0.74f },
        { 44, Sh, 0.18f, 0.40f, 0.18f, 0.56f, 0.08f, 0.16f, 0.72f },
        { 45, FK, 0.16f, 0.34f, 0.20f, 0.60f, 0.08f, 0.16f, 0.64f },
        { 51, Sh, 0.18f, 0.34f, 0.14f, 0.42f, 0.08f, 0.16f, 0.68f },
        { 56, Sh, 0.16f, 0.32f, 0.16f, 0.56f, 0.08f, 0.16f, 0.62f },
        { 1, FK, 0.18f, 0.42f, 0.08f, 0.16f, 0.08f, 0.16f, 0.44f },
        { 32, FK, 0.18f, 0.34f, 0.16f, 0.48f, 0.08f, 0.16f, 0.62f },
        { 50, FK, 0.16f, 0.30f, 0.18f, 0.54f, 0.08f, 0.16f, 0.60f },
        { 16, FK, 0.18f, 0.34f, 0.24f, 0.74f, 0.10f, 0.20f, 0.82f },
        { 16, Sh, 0.18f, 0.36f, 0.20f, 0.74f, 0.08f, 0.18f, 0.68f },
        { 18, FK, 0.14f, 0.30f, 0.18f, 0.68f, 0.08f, 0.18f, 0.58f },
        { 18, Sh, 0.14f, 0.30f, 0.18f, 0.68f, 0.08f, 0.16f, 0.50f },
        { 17, Sh, 0.18f, 0.38f, 0.18f, 0.52f, 0.08f, 0.16f, 0.74f },
        { 22, Sh, 0.18f, 0.34f, 0.10f, 0.30f, 0.08f, 0.16f, 0.56f },
        { 12, Sh, 0.20f, 0.46f, 0.10f, 0.28f, 0.08f, 0.18f, 0.82f },
        { 14, FK, 0.18f, 0.36f, 0.08f, 0.22f, 0.08f, 0.16f, 0.62f },
        { 13, Sh, 0.18f, 0.38f, 0.06f, 0.18f, 0.08f, 0.16f, 0.54f },
        { 9, FK, 0.16f, 0.32f, 0.18f, 0.44f, 0.08f, 0.16f, 0.42f },
        { 8, Sh, 0.14f, 0.28f, 0.26f, 0.62f, 0.08f, 0.16f, 0.38f },
        { 40, Top, 0.16f, 0.32f, 0.18f, 0.56f, 0.08f, 0.16f, 0.42f },
        { 53, Sh, 0.16f, 0.34f, 0.18f, 0.56f, 0.08f, 0.16f, 0.58f },
    };
    constexpr RecipeRow movementBank[] {
        { 2, Top, 0.18f, 0.40f, 0.28f, 0.62f, 0.08f, 0.18f, 0.90f },
        { 3, Top, 0.16f, 0.34f, 0.22f, 0.56f, 0.08f, 0.16f, 0.74f },
        { 48, Top, 0.16f, 0.34f, 0.18f, 0.54f, 0.08f, 0.16f, 0.70f },
        { 49, Top, 0.16f, 0.32f, 0.20f, 0.56f, 0.08f, 0.18f, 0.66f },
        { 52, Flex, 0.18f, 0.34f, 0.22f, 0.68f, 0.08f, 0.18f, 0.64f },
        { 26, Top, 0.16f, 0.34f, 0.20f, 0.58f, 0.08f, 0.18f, 0.72f },
        { 27, Sh, 0.18f, 0.40f, 0.18f, 0.56f, 0.08f, 0.18f, 0.62f },
        { 28, Flex, 0.18f, 0.36f, 0.26f, 0.72f, 0.08f, 0.18f, 0.66f },
        { 29, Top, 0.18f, 0.38f, 0.16f, 0.54f, 0.08f, 0.18f, 0.64f },
        { 37, Flex, 0.16f, 0.34f, 0.20f, 0.56f, 0.08f, 0.16f, 0.56f },
        { 38, Top, 0.16f, 0.32f, 0.18f, 0.58f, 0.08f, 0.16f, 0.58f },
        { 39, Flex, 0.18f, 0.34f, 0.24f, 0.72f, 0.08f, 0.18f, 0.62f },
        { 43, Flex, 0.16f, 0.32f, 0.16f, 0.52f, 0.08f, 0.16f, 0.54f },
        { 46, Top, 0.16f, 0.30f, 0.16f, 0.52f, 0.08f, 0.16f, 0.50f },
        { 47, Flex, 0.16f, 0.34f, 0.18f, 0.54f, 0.08f, 0.18f, 0.52f },
        { 55, Top, 0.16f, 0.32f, 0.18f, 0.54f, 0.08f, 0.16f, 0.60f },
        { 21, Top, 0.18f, 0.40f, 0.18f, 0.54f, 0.08f, 0.16f, 0.66f },
        { 7, Top, 0.18f, 0.38f, 0.18f, 0.42f, 0.08f, 0.18f, 0.86f },
        { 16, Top, 0.16f, 0.32f, 0.22f, 0.78f, 0.08f, 0.18f, 0.56f },
        { 18, Top, 0.14f, 0.30f, 0.18f, 0.74f, 0.08f, 0.16f, 0.52f },
        { 17, Top, 0.18f, 0.36f, 0.20f, 0.58f, 0.08f, 0.16f, 0.72f },
        { 23, Flex, 0.18f, 0.38f, 0.16f, 0.40f, 0.08f, 0.18f, 0.60f },
        { 24, Flex, 0.18f, 0.40f, 0.20f, 0.48f, 0.08f, 0.18f, 0.58f },
        { 8, Flex, 0.16f, 0.34f, 0.24f, 0.60f, 0.08f, 0.18f, 0.62f },
        { 9, Top, 0.16f, 0.34f, 0.18f, 0.52f, 0.08f, 0.16f, 0.68f },
        { 10, Top, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.16f, 0.58f },
        { 11, Top, 0.16f, 0.32f, 0.10f, 0.26f, 0.08f, 0.16f, 0.56f },
        { 15, Flex, 0.18f, 0.34f, 0.12f, 0.28f, 0.08f, 0.16f, 0.48f },
    };
    constexpr RecipeRow spaceBank[] {
        { 5, Shd, 0.18f, 0.40f, 0.20f, 0.62f, 0.08f, 0.18f, 0.72f },
        { 6, Shd, 0.16f, 0.34f, 0.18f, 0.44f, 0.08f, 0.18f, 0.76f },
        { 30, Shd, 0.14f, 0.30f, 0.18f, 0.54f, 0.08f, 0.18f, 0.72f },
        { 34, Flex, 0.16f, 0.34f, 0.18f, 0.50f, 0.08f, 0.18f, 0.66f },
        { 35, Shd, 0.14f, 0.28f, 0.20f, 0.52f, 0.08f, 0.18f, 0.74f },
        { 36, Shd, 0.14f, 0.30f, 0.18f, 0.56f, 0.08f, 0.18f, 0.68f },
        { 41, Shd, 0.14f, 0.28f, 0.20f, 0.54f, 0.08f, 0.18f, 0.70f },
        { 42, Shd, 0.16f, 0.30f, 0.18f, 0.48f, 0.08f, 0.16f, 0.66f },
        { 16, Shd, 0.16f, 0.30f, 0.18f, 0.78f, 0.08f, 0.16f, 0.42f },
        { 18, Shd, 0.14f, 0.28f, 0.18f, 0.74f, 0.08f, 0.16f, 0.56f },
        { 17, Shd, 0.16f, 0.34f, 0.18f, 0.54f, 0.08f, 0.16f, 0.58f },
        { 22, Flex, 0.16f, 0.32f, 0.10f, 0.28f, 0.08f, 0.16f, 0.40f },
        { 54, Shd, 0.16f, 0.30f, 0.18f, 0.56f, 0.08f, 0.18f, 0.58f },
        { 57, Shd, 0.16f, 0.32f, 0.18f, 0.52f, 0.08f, 0.18f, 0.64f },
        { 5, Flex, 0.18f, 0.38f, 0.24f, 0.58f, 0.08f, 0.16f, 0.54f },
        { 6, Flex, 0.16f, 0.32f, 0.18f, 0.40f, 0.08f, 0.16f, 0.52f },
        { 18, Flex, 0.14f, 0.28f, 0.18f, 0.72f, 0.08f, 0.14f, 0.46f },
        { 25, Shd, 0.18f, 0.34f, 0.22f, 0.64f, 0.06f, 0.14f, 0.42f },
        { 8, Shd, 0.14f, 0.30f, 0.28f, 0.68f, 0.06f, 0.14f, 0.34f },
        { 9, Flex, 0.16f, 0.32f, 0.20f, 0.54f, 0.08f, 0.16f, 0.40f },
        { 10, Shd, 0.14f, 0.28f, 0.10f, 0.24f, 0.06f, 0.12f, 0.44f },
        { 15, Shd, 0.16f, 0.30f, 0.12f, 0.26f, 0.06f, 0.12f, 0.38f },
        { 11, Flex, 0.14f, 0.28f, 0.10f, 0.24f, 0.06f, 0.12f, 0.34f },
    };
    // A row here gives way to a base or style row with the same effect and target. Effect 2 on the
    // topline ends up with movementBank's weight of 0.90, not the 0.92 given here. Effect 4 has no
    // row in the base banks, so its row here stands unless the Trap or House banks replace it.
    constexpr RecipeRow extraMotionBank[] {
        { 2, Top, 0.20f, 0.42f, 0.30f, 0.72f, 0.10f, 0.20f, 0.92f },
        { 4, Top, 0.18f, 0.38f, 0.34f, 0.82f, 0.10f, 0.20f, 0.86f },
        { 3, Flex, 0.16f, 0.34f, 0.24f, 0.68f, 0.08f, 0.18f, 0.74f },
        { 49, Top, 0.16f, 0.32f, 0.22f, 0.60f, 0.08f, 0.18f, 0.72f },
        { 52, Flex, 0.18f, 0.34f, 0.26f, 0.74f, 0.08f, 0.18f, 0.74f },
        { 54, ShdTop, 0.16f, 0.30f, 0.18f, 0.62f, 0.08f, 0.18f, 0.54f },
        { 18, Top, 0.14f, 0.30f, 0.22f, 0.82f, 0.08f, 0.16f, 0.42f },
        { 8, ShdTop, 0.18f, 0.36f, 0.32f, 0.84f, 0.08f, 0.18f, 0.82f },
        { 9, Top, 0.18f, 0.36f, 0.22f, 0.62f, 0.08f, 0.18f, 0.72f },
    };
    // Several of these pairs also occur in the base banks and take their values from there. Effect
    // 25 on FlexFx doesn't, since spaceBank has that effect on Shadow, so this row is what brings
    // the pair in.
    constexpr RecipeRow extraColourBank[] {
        { 16, FK, 0.18f, 0.34f, 0.26f, 0.82f, 0.10f, 0.18f, 0.64f },
        { 18, FK, 0.14f, 0.28f, 0.20f, 0.76f, 0.08f, 0.16f, 0.44f },
        { 17, Sh, 0.18f, 0.36f, 0.18f, 0.48f, 0.08f, 0.16f, 0.70f },
        { 22, Sh, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.16f, 0.70f },
        { 10, Top, 0.18f, 0.34f, 0.10f, 0.26f, 0.08f, 0.18f, 0.72f },
        { 11, Top, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.18f, 0.68f },
        { 12, Sh, 0.20f, 0.40f, 0.10f, 0.26f, 0.08f, 0.18f, 0.78f },
        { 13, Sh, 0.18f, 0.34f, 0.08f, 0.22f, 0.08f, 0.18f, 0.58f },
        { 14, FK, 0.16f, 0.30f, 0.08f, 0.22f, 0.08f, 0.16f, 0.62f },
        { 15, Flex, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.16f, 0.54f },
        { 25, Flex, 0.18f, 0.34f, 0.18f, 0.56f, 0.06f, 0.14f, 0.56f },
    };
    // Whether a ShdFlex row adds anything can depend on Shadow. With Shadow on, effect 57 here is
    // the same pair as in spaceBank and takes that row's values; with Shadow off it becomes a
    // separate FlexFx recipe.
    constexpr RecipeRow extraSpaceBank[] {
        { 6, ShdFlex, 0.16f, 0.34f, 0.18f, 0.44f, 0.08f, 0.18f, 0.86f },
        { 5, ShdFlex, 0.18f, 0.40f, 0.24f, 0.64f, 0.08f, 0.18f, 0.82f },
        { 5, Top, 0.16f, 0.34f, 0.22f, 0.58f, 0.08f, 0.16f, 0.54f },
        { 6, Top, 0.14f, 0.28f, 0.18f, 0.38f, 0.08f, 0.16f, 0.48f },
        { 57, ShdFlex, 0.16f, 0.32f, 0.18f, 0.50f, 0.08f, 0.18f, 0.72f },
    };
    // This bank is merged last, so it wins over the other extra banks where no base or style row
    // settles the matter. With Shadow off, effect 8 on the topline takes the weight 0.72 from here
    // over the 0.82 of extraMotionBank, unless the style is House or Pop, whose own rows win.
    constexpr RecipeRow extraInsertBank[] {
        { 16, FK, 0.20f, 0.38f, 0.18f, 0.82f, 0.10f, 0.20f, 0.62f },
        { 19, Sh, 0.20f, 0.42f, 0.18f, 0.56f, 0.08f, 0.16f, 0.84f },
        { 20, FK, 0.18f, 0.34f, 0.12f, 0.42f, 0.08f, 0.16f, 0.82f },
        { 21, Sh, 0.18f, 0.38f, 0.16f, 0.46f, 0.08f, 0.16f, 0.76f },
        { 48, Sh, 0.16f, 0.34f, 0.18f, 0.54f, 0.08f, 0.16f, 0.72f },
        { 50, Top, 0.16f, 0.30f, 0.18f, 0.54f, 0.08f, 0.16f, 0.66f },
        { 51, Sh, 0.18f, 0.34f, 0.16f, 0.46f, 0.08f, 0.16f, 0.68f },
        { 55, Top, 0.16f, 0.32f, 0.18f, 0.54f, 0.08f, 0.16f, 0.64f },
        { 56, Sh, 0.16f, 0.32f, 0.18f, 0.56f, 0.08f, 0.16f, 0.60f },
        { 17, Sh, 0.18f, 0.34f, 0.16f, 0.46f, 0.08f, 0.16f, 0.68f },
        { 9, FK, 0.18f, 0.36f, 0.20f, 0.56f, 0.08f, 0.18f, 0.76f },
        { 8, Sh, 0.18f, 0.34f, 0.30f, 0.74f, 0.08f, 0.16f, 0.68f },
        { 8, ShdTop, 0.18f, 0.36f, 0.34f, 0.84f, 0.08f, 0.18f, 0.72f },
        { 10, Top, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.18f, 0.58f },
        { 12, FK, 0.18f, 0.34f, 0.10f, 0.22f, 0.08f, 0.16f, 0.56f },
        { 14, Sh, 0.18f, 0.34f, 0.08f, 0.22f, 0.08f, 0.16f, 0.52f },
        { 15, Flex, 0.18f, 0.34f, 0.10f, 0.24f, 0.08f, 0.16f, 0.50f },
    };
    // The style banks are laid over the base banks, which stay in the merge. A pair found in both
    // takes the style's row, so effect 1 on the shells goes from weight 0.74 to 0.78, while base
    // rows with no counterpart remain available.
    constexpr RecipeRow hipHopFoundation[] {
        { 1, Sh, 0.24f, 0.54f, 0.06f, 0.18f, 0.10f, 0.18f, 0.78f },
        { 16, FK, 0.18f, 0.34f, 0.18f, 0.72f, 0.08f, 0.16f, 0.62f },
        { 18, Sh, 0.14f, 0.28f, 0.16f, 0.64f, 0.08f, 0.14f, 0.42f },
        { 1, FK, 0.18f, 0.38f, 0.06f, 0.14f, 0.08f, 0.14f, 0.42f },
        { 12, Sh, 0.20f, 0.42f, 0.08f, 0.22f, 0.08f, 0.16f, 0.88f },
        { 13, Sh, 0.16f, 0.32f, 0.06f, 0.18f, 0.06f, 0.12f, 0.54f },
    };
    constexpr RecipeRow hipHopMovement[] {
        { 3, Top, 0.12f, 0.24f, 0.14f, 0.40f, 0.06f, 0.12f, 0.40f },
        { 7, Top, 0.14f, 0.30f, 0.14f, 0.28f, 0.06f, 0.14f, 0.30f },
        { 9, Flex, 0.12f, 0.24f, 0.18f, 0.40f, 0.05f, 0.10f, 0.34f },
        { 6, ShdFlex, 0.12f, 0.24f, 0.14f, 0.32f, 0.06f, 0.12f, 0.34f },
        { 10, ShdFlex, 0.12f, 0.24f, 0.08f, 0.18f, 0.05f, 0.10f, 0.28f },
    };
    constexpr RecipeRow hipHopSpace[] {
        { 5, ShdFlex, 0.10f, 0.22f, 0.18f, 0.38f, 0.05f, 0.10f, 0.22f },
        { 6, Flex, 0.10f, 0.22f, 0.14f, 0.28f, 0.05f, 0.10f, 0.20f },
        { 8, ShdFlex, 0.10f, 0.20f, 0.20f, 0.50f, 0.04f, 0.08f, 0.16f },
    };
    // With Shadow on, trapSpace's effect 5 replaces the Shadow row of spaceBank and raises its
    // weight from 0.72 to 0.84. With Shadow off it replaces the FlexFx row instead, which had
    // 0.54.
    constexpr RecipeRow trapFoundation[] {
        { 1, Sh, 0.22f, 0.48f, 0.08f, 0.18f, 0.10f, 0.16f, 0.54f },
        { 16, FK, 0.18f, 0.34f, 0.22f, 0.78f, 0.08f, 0.16f, 0.76f },
        { 18, Shd, 0.14f, 0.26f, 0.18f, 0.74f, 0.08f, 0.14f, 0.34f },
        { 7, Top, 0.14f, 0.30f, 0.16f, 0.32f, 0.08f, 0.16f, 0.44f },
        { 12, Sh, 0.18f, 0.36f, 0.10f, 0.24f, 0.08f, 0.14f, 0.30f },
    };
    constexpr RecipeRow trapMovement[] {
        { 4, Top, 0.14f, 0.34f, 0.28f, 0.68f, 0.08f, 0.18f, 0.76f },
        { 3, Top, 0.12f, 0.28f, 0.24f, 0.62f, 0.08f, 0.16f, 0.58f },
        { 2, Top, 0.16f, 0.32f, 0.24f, 0.56f, 0.08f, 0.16f, 0.48f },
        { 9, Top, 0.14f, 0.30f, 0.24f, 0.62f, 0.08f, 0.16f, 0.42f },
        { 10, Top, 0.14f, 0.28f, 0.08f, 0.20f, 0.06f, 0.12f, 0.46f },
        { 15, Flex, 0.16f, 0.30f, 0.10f, 0.22f, 0.06f, 0.12f, 0.34f },
    };
    constexpr RecipeRow trapSpace[] {
        { 5, ShdFlex, 0.16f, 0.38f, 0.22f, 0.72f, 0.08f, 0.18f, 0.84f },
        { 6, ShdFlex, 0.12f, 0.26f, 0.18f, 0.42f, 0.06f, 0.14f, 0.38f },
        { 8, ShdFlex, 0.16f, 0.34f, 0.30f, 0.78f, 0.06f, 0.14f, 0.52f },
    };
    constexpr RecipeRow houseFoundation[] {
        { 7, Top, 0.18f, 0.36f, 0.14f, 0.34f, 0.10f, 0.18f, 0.96f },
        { 16, FK, 0.18f, 0.32f, 0.34f, 0.90f, 0.10f, 0.20f, 0.86f },
        { 18, FK, 0.14f, 0.26f, 0.26f, 0.84f, 0.08f, 0.16f, 0.52f },
        { 1, FK, 0.16f, 0.32f, 0.08f, 0.16f, 0.08f, 0.14f, 0.24f },
        { 14, FK, 0.16f, 0.30f, 0.08f, 0.20f, 0.08f, 0.14f, 0.68f },
    };
    constexpr RecipeRow houseMovement[] {
        { 4, Top, 0.14f, 0.30f, 0.34f, 0.78f, 0.08f, 0.16f, 0.74f },
        { 2, Top, 0.12f, 0.28f, 0.30f, 0.70f, 0.08f, 0.16f, 0.62f },
        { 3, Flex, 0.12f, 0.26f, 0.20f, 0.52f, 0.06f, 0.12f, 0.34f },
        { 8, Top, 0.16f, 0.32f, 0.28f, 0.76f, 0.08f, 0.16f, 0.82f },
        { 9, Flex, 0.14f, 0.28f, 0.18f, 0.52f, 0.06f, 0.12f, 0.30f },
        { 11, Top, 0.14f, 0.28f, 0.08f, 0.18f, 0.06f, 0.12f, 0.42f },
    };
    constexpr RecipeRow houseSpace[] {
        { 6, ShdFlex, 0.12f, 0.28f, 0.18f, 0.44f, 0.08f, 0.16f, 0.86f },
        { 5, Flex, 0.14f, 0.30f, 0.22f, 0.56f, 0.08f, 0.14f, 0.50f },
        { 8, ShdFlex, 0.14f, 0.28f, 0.30f, 0.72f, 0.06f, 0.14f, 0.44f },
    };
    // All the rows here aim at the topline, and of their effects just 16 counts as a foundation
    // effect. In the Foundation pool roleTarget moves it to the full kit; the other rows can reach
    // the remaining pools through their own families.
    constexpr RecipeRow popFoundation[] {
        { 2, Top, 0.14f, 0.28f, 0.22f, 0.54f, 0.08f, 0.16f, 0.84f },
        { 16, Top, 0.16f, 0.30f, 0.30f, 0.88f, 0.08f, 0.16f, 0.72f },
        { 18, Top, 0.14f, 0.28f, 0.22f, 0.78f, 0.08f, 0.14f, 0.40f },
        { 7, Top, 0.14f, 0.28f, 0.16f, 0.40f, 0.08f, 0.16f, 0.62f },
        { 11, Top, 0.14f, 0.28f, 0.08f, 0.18f, 0.06f, 0.12f, 0.58f },
    };
    constexpr RecipeRow popMovement[] {
        { 5, Flex, 0.14f, 0.30f, 0.24f, 0.60f, 0.08f, 0.16f, 0.74f },
        { 6, ShdFlex, 0.12f, 0.24f, 0.18f, 0.38f, 0.06f, 0.14f, 0.62f },
        { 3, Top, 0.10f, 0.22f, 0.18f, 0.46f, 0.06f, 0.12f, 0.32f },
        { 8, Top, 0.12f, 0.24f, 0.24f, 0.62f, 0.06f, 0.12f, 0.40f },
        { 9, Top, 0.14f, 0.28f, 0.18f, 0.48f, 0.06f, 0.12f, 0.34f },
        { 10, Flex, 0.12f, 0.24f, 0.08f, 0.18f, 0.05f, 0.10f, 0.26f },
    };
    constexpr RecipeRow popSpace[] {
        { 6, ShdFlex, 0.12f, 0.24f, 0.16f, 0.34f, 0.06f, 0.12f, 0.52f },
        { 5, Shd, 0.12f, 0.28f, 0.18f, 0.46f, 0.06f, 0.14f, 0.24f },
        { 8, Flex, 0.12f, 0.24f, 0.24f, 0.58f, 0.06f, 0.12f, 0.26f },
    };

    // One row per effect number and one column per target, in the order full kit, shells, topline,
    // FlexFx, Shadow. Positive values favour a pairing. scoreRecipe multiplies them by 1.18 and
    // scoreChain adds them as they are, so a change here moves both scores. The size comes from
    // numLabEffectTypes: a new effect without a row gets zeros, and an effect inserted in the
    // middle shifts the rows after it.
    constexpr float affinityTable[numLabEffectTypes][numLabTargets] {
        { 0.00f, 0.00f, 0.00f, 0.00f, 0.00f },
        { 0.14f, 0.22f, 0.02f, 0.02f, 0.06f },
        { -0.12f, 0.08f, 0.26f, 0.22f, 0.18f },
        { -0.14f, 0.06f, 0.24f, 0.26f, 0.18f },
        { -0.16f, 0.10f, 0.28f, 0.24f, 0.20f },
        { -0.14f, 0.12f, 0.24f, 0.30f, 0.28f },
        { -0.16f, 0.10f, 0.22f, 0.26f, 0.30f },
        { 0.12f, 0.06f, 0.24f, 0.18f, 0.12f },
        { 0.04f, 0.16f, 0.28f, 0.24f, 0.22f },
        { 0.18f, 0.12f, 0.26f, 0.22f, 0.18f },
        { -0.24f, 0.08f, 0.24f, 0.20f, 0.24f },
        { 0.14f, 0.04f, 0.18f, 0.14f, 0.10f },
        { 0.16f, 0.24f, 0.04f, 0.10f, 0.08f },
        { -0.26f, 0.20f, 0.14f, 0.02f, 0.14f },
        { 0.20f, 0.18f, 0.04f, 0.10f, 0.04f },
        { -0.28f, 0.04f, 0.20f, 0.24f, 0.22f },
        { 0.24f, 0.22f, 0.18f, 0.12f, 0.12f },
        { 0.10f, 0.28f, 0.24f, 0.22f, 0.20f },
        { 0.18f, 0.16f, 0.20f, 0.22f, 0.24f },
        { 0.18f, 0.30f, 0.08f, 0.04f, -0.10f },
        { 0.30f, 0.22f, 0.12f, 0.08f, -0.04f },
        { 0.08f, 0.26f, 0.24f, 0.20f, 0.10f },
        { 0.10f, 0.26f, 0.24f, 0.18f, 0.12f },
        { -0.06f, 0.16f, 0.28f, 0.26f, 0.20f },
        { -0.14f, 0.12f, 0.26f, 0.30f, 0.22f },
        { -0.22f, 0.10f, 0.22f, 0.28f, 0.24f },
        { -0.28f, 0.14f, 0.30f, 0.24f, 0.22f },
        { -0.16f, 0.28f, 0.22f, 0.20f, 0.18f },
        { -0.20f, 0.08f, 0.22f, 0.30f, 0.24f },
        { -0.22f, 0.10f, 0.28f, 0.28f, 0.22f },
        { -0.18f, 0.08f, 0.20f, 0.28f, 0.30f },
        { 0.26f, 0.30f, 0.04f, 0.04f, -0.14f },
        { 0.26f, 0.22f, 0.18f, 0.10f, -0.06f },
        { 0.22f, 0.28f, 0.16f, 0.08f, -0.08f },
        { -0.20f, 0.06f, 0.20f, 0.30f, 0.28f },
        { -0.18f, 0.08f, 0.24f, 0.28f, 0.30f },
        { -0.24f, 0.06f, 0.20f, 0.28f, 0.32f },
        { -0.18f, 0.10f, 0.24f, 0.30f, 0.18f },
        { -0.20f, 0.10f, 0.30f, 0.24f, 0.18f },
        { -0.20f, 0.10f, 0.28f, 0.30f, 0.22f },
        { 0.08f, 0.22f, 0.28f, 0.18f, 0.04f },
        { -0.18f, 0.08f, 0.24f, 0.28f, 0.32f },
        { -0.08f, 0.24f, 0.18f, 0.22f, 0.24f },
        { -0.10f, 0.10f, 0.24f, 0.28f, 0.20f },
        { 0.22f, 0.32f, 0.04f, 0.04f, -0.12f },
        { 0.28f, 0.22f, 0.18f, 0.14f, -0.04f },
        { -0.08f, 0.20f, 0.28f, 0.20f, 0.14f },
        { -0.16f, 0.14f, 0.24f, 0.30f, 0.22f },
        { -0.16f, 0.30f, 0.28f, 0.18f, 0.10f },
        { -0.14f, 0.08f, 0.30f, 0.28f, 0.20f },
        { 0.18f, 0.10f, 0.28f, 0.14f, 0.18f },
        { 0.20f, 0.30f, 0.22f, 0.08f, -0.02f },
        { -0.12f, 0.12f, 0.28f, 0.30f, 0.18f },
        { 0.10f, 0.32f, 0.20f, 0.16f, -0.06f },
        { -0.18f, 0.08f, 0.24f, 0.22f, 0.28f },
        { 0.14f, 0.24f, 0.30f, 0.20f, 0.04f },
        { 0.18f, 0.30f, 0.22f, 0.14f, -0.02f },
        { -0.18f, 0.10f, 0.22f, 0.28f, 0.30f },
    };

    // Turns raw rows into recipes and settles the two targets that depend on Shadow. A plain Shd
    // row stays on Shadow even when Shadow is off; adaptRecipeToRole moves it later. The array
    // size is a template parameter so that banks of different lengths share this code and reserve
    // the exact space.
    template <size_t size>
    std::vector<SlotRecipe> makeBank (const RecipeRow (&rows)[size], bool shadowOn)
    {
        std::vector<SlotRecipe> bank;
        bank.reserve (size);
        for (const auto& row : rows)
        {
            LabTarget target = LabTarget::FullKit;
            switch (row.target)
            {
                case FK:      target = LabTarget::FullKit; break;
                case Sh:      target = LabTarget::Shells; break;
                case Top:     target = LabTarget::Topline; break;
                case Flex:    target = LabTarget::FlexFx; break;
                case Shd:     target = LabTarget::Shadow; break;
                case ShdTop:  target = shadowOn ? LabTarget::Shadow : LabTarget::Topline; break;
                case ShdFlex: target = shadowOn ? LabTarget::Shadow : LabTarget::FlexFx; break;
            }
            bank.push_back ({ static_cast<LabEffectType> (row.effect), target, { row.amountStart, row.amountEnd },
                              { row.motionStart, row.motionEnd }, { row.mixStart, row.mixEnd }, row.weight });
        }
        return bank;
    }

    // These three styles share one set of banks and the same hip-hop adjustments in the scores,
    // roles, slot count and values.
    bool isHipHopStyle (GenerationStyle style) noexcept
    {
        return style == GenerationStyle::HipHop || style == GenerationStyle::BoomBap || style == GenerationStyle::MinimalHipHop;
    }

    float clampf (float x, float lo, float hi) noexcept { return juce::jlimit (lo, hi, x); }

    juce::Range<float> rangeOf (float start, float end) noexcept { return { start, end }; }

    LabTarget shadowOrFlex (bool shadowOn) noexcept { return shadowOn ? LabTarget::Shadow : LabTarget::FlexFx; }

    // Moves a recipe off the full kit for a moving part and leaves other targets alone, so the
    // result is never the full kit. Effect 5 on the full kit goes to Shadow, or to FlexFx when
    // Shadow is off; an effect in none of the sets goes to the topline.
    LabTarget movementTargetFor (LabEffectType e, LabTarget t, bool shadowOn) noexcept
    {
        if (t != LabTarget::FullKit)
            return t;
        if (among (e, { 5, 6, 30, 35, 36, 41, 42, 54, 57 }))
            return shadowOrFlex (shadowOn);
        if (e == LabEffectType::PulseGate)
            return shadowOn ? LabTarget::Shadow : LabTarget::Topline;
        if (among (e, { 19, 21, 27, 44, 48, 53 }))
            return LabTarget::Shells;
        if (among (e, { 23, 24, 25, 28, 29, 37, 39, 43, 46, 47 }))
            return LabTarget::FlexFx;
        return LabTarget::Topline;
    }

    // Where a recipe plays once it has a role. The result depends on the effect as well as the
    // target, so two recipes for one effect can end up on the same target; the pools then keep the
    // later one.
    LabTarget roleTarget (LabEffectType e, LabTarget t, ChainRole role, bool shadowOn) noexcept
    {
        switch (role)
        {
            case ChainRole::Foundation:
                // A foundation plays on the full kit or the shells and nowhere else. Any other
                // target is replaced according to the effect: 16 on the topline becomes the full
                // kit, 17 on the topline becomes the shells.
                if (t == LabTarget::FullKit || t == LabTarget::Shells)
                    return t;
                return among (e, { 1, 14, 16, 18, 20, 45, 50 }) ? LabTarget::FullKit : LabTarget::Shells;
            case ChainRole::Movement:
                return movementTargetFor (e, t, shadowOn);
            case ChainRole::Texture:
                // A space effect used as texture loses its own target, whatever it was. Effect 5
                // on the topline moves to Shadow, or to FlexFx when Shadow is off.
                if (isSpaceEffect (e))
                    return shadowOrFlex (shadowOn);
                if (e == LabEffectType::WireRattle)
                    return LabTarget::Shells;
                // These also give up their own target. The texture effects left over follow the
                // movement rule, which keeps any target but the full kit.
                if (among (e, { 10, 11, 15, 18, 23, 24, 25, 28, 29, 39, 43, 46, 47 }))
                    return LabTarget::FlexFx;
                return movementTargetFor (e, t, shadowOn);
        }
        return t;
    }

    // The factor that widens a recipe's mix range. Narrower targets get more than the full kit,
    // and the else-if chain adds at most one bonus for the effect. Effect 5 gets 1.26 + 0.12 =
    // 1.38 on FlexFx and 1.10 + 0.12 = 1.22 on the full kit.
    float mixScaleFor (LabEffectType e, LabTarget t) noexcept
    {
        const bool fullKit = t == LabTarget::FullKit;
        auto scale = fullKit ? 1.10f : (t == LabTarget::Shells ? 1.16f : 1.26f);
        if (e == LabEffectType::Off)
            return scale;
        if (among (e, { 1, 16, 17, 18, 22, 23, 24, 25, 26, 27, 31, 32, 33 }))  scale += fullKit ? 0.04f : 0.08f;
        else if (among (e, { 2, 3, 4, 7, 8, 9, 28, 29, 49, 52, 54 }))          scale += 0.10f;
        else if (isSpaceEffect (e))                                            scale += 0.12f;
        else if (isSpeaker (e) || among (e, { 19, 20, 21 }))                   scale += 0.06f;
        else if (among (e, { 37, 38, 39, 40, 43, 44, 46, 47, 48, 50, 51, 53, 55, 56 })) scale += fullKit ? 0.04f : 0.10f;
        else if (e == LabEffectType::PumpFiction)                              scale += fullKit ? 0.02f : 0.06f;
        return scale;
    }

    // The counterpart of mixScaleFor: it pulls the mix down on the full kit and the shells, where
    // an effect covers more of the sound. adaptRecipeToRole multiplies the two factors together.
    float mixTrimFor (LabEffectType e, LabTarget t) noexcept
    {
        if (t != LabTarget::FullKit && t != LabTarget::Shells)
            return e == LabEffectType::SpectralFilter ? 0.96f : 1.0f;

        const bool fk = t == LabTarget::FullKit;
        auto trim = fk ? 0.86f : 0.93f;
        // Unlike the bonuses in mixScaleFor, these factors pile up when several conditions hold.
        // On the full kit, effect 10 takes 0.88 as a speaker and 0.90 from the last set, so 0.79
        // of the trim it had before them.
        auto apply = [&] (bool condition, float onFullKit, float onShells)
        {
            if (condition)
                trim *= fk ? onFullKit : onShells;
        };
        apply (isSpaceEffect (e), 0.84f, 0.90f);
        apply (isMotionEffect (e), 0.86f, 0.92f);
        apply (e == LabEffectType::WidthDrive, 0.94f, 1.0f);
        apply (among (e, { 20, 21 }), 0.94f, 0.98f);
        apply (among (e, { 31, 32, 33, 44, 45, 50, 51, 56 }), 0.94f, 0.98f);
        apply (among (e, { 22, 23, 24, 25, 29, 39, 55 }), 0.86f, 0.92f);
        apply (e == LabEffectType::ThumpForge, 0.94f, 1.0f);
        apply (among (e, { 26, 27, 38, 47, 48 }), 0.86f, 0.94f);
        apply (among (e, { 37, 40, 43, 53 }), 0.90f, 0.96f);
        apply (e == LabEffectType::SpectralFilter, 0.84f, 0.90f);
        apply (e == LabEffectType::TapeHeat, 0.98f, 1.0f);
        apply (isSpeaker (e), 0.88f, 0.94f);
        apply (among (e, { 10, 13, 15 }), 0.90f, 1.0f);
        return trim;
    }

    // Tells whether a locked slot already supplies an effect of the family, so that scoreCandidate
    // needn't ask the rolled slots for one. Counting starts at 1 to leave out effect 0, which
    // stands for an empty slot.
    bool lockedFamily (const LabRollContext& context, bool (*family) (LabEffectType) noexcept) noexcept
    {
        for (int e = 1; e < numLabEffectTypes; ++e)
            if (context.lockedEffectCounts[static_cast<size_t> (e)] > 0 && family (static_cast<LabEffectType> (e)))
                return true;
        return false;
    }

    // Clamped so that a value outside the enum can't index past the count arrays; it is counted
    // under the nearest valid entry.
    int effectIndex (LabEffectType e) noexcept { return juce::jlimit (0, numLabEffectTypes - 1, static_cast<int> (e)); }
    int targetIndex (LabTarget t) noexcept { return juce::jlimit (0, numLabTargets - 1, static_cast<int> (t)); }
}

bool LabRollContext::hipHop() const noexcept { return isHipHopStyle (style); }

// The families overlap on purpose of use: one effect can collect several bonuses in a score and
// enter several pools. Space effects also get their own target rule for texture and their own mix
// factors.
bool isSpaceEffect (LabEffectType e) noexcept { return among (e, { 5, 6, 30, 34, 35, 36, 41, 42, 57 }); }

// Every motion effect is a texture effect too, so effect 2, for example, goes into both the
// Movement and the Texture pool.
bool isMotionEffect (LabEffectType e) noexcept
{
    return among (e, { 2, 3, 4, 7, 8, 9, 28, 29, 37, 38, 39, 40, 45, 46, 48, 49, 52, 54 });
}

bool isAggressiveEffect (LabEffectType e) noexcept
{
    return among (e, { 3, 4, 8, 9, 21, 23, 24, 25, 28, 29, 32, 39, 46, 48, 52, 55 });
}

// The range 10 to 27 takes in the speakers, so a speaker also earns the colour bonuses in
// scoreChain.
bool isColourEffect (LabEffectType e) noexcept
{
    return e == LabEffectType::TapeHeat || between (e, 10, 27)
        || among (e, { 31, 32, 33, 37, 38, 40, 43, 44, 45, 47, 48, 50, 51, 53, 55, 56 });
}

bool isFoundationEffect (LabEffectType e) noexcept
{
    return among (e, { 1, 12, 13, 14, 16, 17, 19, 20, 31, 33, 44, 45, 50, 51, 56 });
}

// Aggressive effects count as movement. That test brings in 21 and 32, which lie outside the
// ranges listed before it.
bool isMovementEffect (LabEffectType e) noexcept
{
    return between (e, 2, 9) || between (e, 22, 30) || between (e, 34, 43) || between (e, 46, 49) || between (e, 52, 55)
        || e == LabEffectType::RoomBounce || isAggressiveEffect (e);
}

bool isTextureEffect (LabEffectType e) noexcept
{
    return isSpaceEffect (e) || isMotionEffect (e) || isSpeaker (e) || among (e, { 18, 50, 53, 54, 55 });
}

// Effects not listed are Parallel, and that includes all the space effects. A newly added effect
// is therefore Parallel until its number is put in here.
LabRoutingMode routingForEffect (LabEffectType e) noexcept
{
    return between (e, 8, 17) || among (e, { 19, 20, 21, 31, 32, 33, 37, 38, 40, 44, 45, 48, 50, 51, 52, 54, 55, 56 })
               ? LabRoutingMode::Insert
               : LabRoutingMode::Parallel;
}

// An unknown effect scores a neutral 0, while an unknown target is clamped to the nearest column.
float effectTargetAffinity (LabEffectType effect, LabTarget target) noexcept
{
    const auto e = static_cast<int> (effect);
    if (e < 0 || e >= numLabEffectTypes)
        return 0.0f;
    return affinityTable[e][targetIndex (target)];
}

// Keeps effect and target unique within a list. A match is overwritten in full, weight included,
// but keeps its place, so the last writer decides the values and the first one the position. The
// order in which banks are passed in is therefore what ranks them.
void upsertRecipe (std::vector<SlotRecipe>& list, const SlotRecipe& recipe)
{
    for (auto& entry : list)
    {
        if (entry.effect == recipe.effect && entry.target == recipe.target)
        {
            entry = recipe;
            return;
        }
    }
    list.push_back (recipe);
}

// Works in a fixed order: shift the ranges by feel, settle the target, adjust for the role, then
// scale the mix. The target has to come before the last two because both depend on it. The weight
// passes through unchanged and is left to the caller.
SlotRecipe adaptRecipeToRole (SlotRecipe recipe, ChainRole role, const LabRollContext& context)
{
    // The feel shifts every range.
    float da = 0.0f, dm = 0.0f, dx = 0.0f;
    // The shift moves a range without changing its width until a clamp is reached. Under Broken, a
    // motion range of 0.28 to 0.62 becomes 0.40 to 0.74.
    switch (context.feel)
    {
        case GenerationFeel::Tight:    da = -0.04f; dm = -0.10f; dx = -0.04f; break;
        case GenerationFeel::Laidback: da = 0.02f;  dm = -0.02f; dx = 0.03f; break;
        case GenerationFeel::Swing:    da = 0.02f;  dm = 0.06f;  dx = 0.02f; break;
        case GenerationFeel::Broken:   da = 0.04f;  dm = 0.12f;  dx = 0.02f; break;
        case GenerationFeel::Rolling:  da = 0.03f;  dm = 0.10f;  dx = 0.03f; break;
        case GenerationFeel::HalfTime: da = 0.01f;  dm = -0.04f; dx = 0.04f; break;
        case GenerationFeel::Random:   break;
    }
    // The end has higher limits than the start on both sides, so clamping can't turn a range
    // around. The same holds for motion and mix.
    auto amountStart = clampf (recipe.amount.getStart() + da, 0.06f, 0.86f);
    auto amountEnd = clampf (recipe.amount.getEnd() + da, 0.10f, 0.92f);
    auto motionStart = clampf (recipe.motion.getStart() + dm, 0.02f, 0.86f);
    auto motionEnd = clampf (recipe.motion.getEnd() + dm, 0.08f, 0.94f);
    auto ms = clampf (recipe.mix.getStart() + dx, 0.04f, 0.52f);
    auto me = clampf (recipe.mix.getEnd() + dx, 0.08f, 0.62f);

    auto t = recipe.target;
    // This has to happen before roleTarget, which passes a Shadow target straight through for most
    // movement effects and would leave it on a target that is off.
    if (t == LabTarget::Shadow && ! context.shadowOn)
        t = LabTarget::FlexFx;
    t = roleTarget (recipe.effect, t, role, context.shadowOn);

    const bool onShells = t == LabTarget::Shells, onFullKit = t == LabTarget::FullKit;
    switch (role)
    {
        // Foundation keeps its mix low: 0.10 to 0.18 becomes about 0.084 to 0.186. The added 0.02
        // stops a small upper end from shrinking along with the start.
        case ChainRole::Foundation:
            ms *= 0.84f;
            me = me * 0.92f + 0.02f;
            break;
        // Movement gets the largest lift. It is smallest on the full kit and greatest on the
        // topline, FlexFx and Shadow, in line with the thresholds by which scoreRecipe and
        // scoreCandidate judge the upper end of the mix.
        case ChainRole::Movement:
            ms += onShells ? 0.08f : (onFullKit ? 0.04f : 0.12f);
            me += onShells ? 0.12f : (onFullKit ? 0.08f : 0.16f);
            amountStart = clampf (amountStart + 0.02f, 0.10f, 0.90f);
            amountEnd = clampf (amountEnd + 0.06f, 0.14f, 0.94f);
            motionStart = clampf (motionStart + 0.04f, 0.08f, 0.90f);
            motionEnd = clampf (motionEnd + 0.08f, 0.14f, 0.96f);
            break;
        case ChainRole::Texture:
            ms += onShells ? 0.04f : (onFullKit ? 0.02f : 0.08f);
            me += onShells ? 0.08f : (onFullKit ? 0.06f : 0.12f);
            motionStart = clampf (motionStart + 0.02f, 0.06f, 0.90f);
            motionEnd = clampf (motionEnd + 0.06f, 0.12f, 0.96f);
            break;
    }

    // For effect 2 on the topline in the Movement role, with no shift from the feel, the mix of
    // 0.08 to 0.18 has become 0.20 to 0.34. With s at 1.36 and k at 1 it ends as 0.31 to 0.56,
    // above the 0.30 that scoreCandidate asks of a movement slot.
    const auto s = mixScaleFor (recipe.effect, t);
    const auto k = mixTrimFor (recipe.effect, t);
    const bool movement = role == ChainRole::Movement;
    recipe.target = t;
    recipe.amount = rangeOf (amountStart, amountEnd);
    recipe.motion = rangeOf (motionStart, motionEnd);
    recipe.mix = rangeOf (clampf (ms * k * s + (movement ? 0.04f : 0.02f), 0.06f, 0.72f),
                          clampf (me * k * s + (movement ? 0.10f : 0.06f), 0.12f, 0.82f));
    return recipe;
}

// Builds one merged list of recipes and sorts it into a pool for each role. The banks overlap
// heavily and upsertRecipe lets later ones win, so the order of the two merge lists decides which
// values survive. The pools depend on style, feel and Shadow and have to be rebuilt when one of
// these changes.
LabRecipePools buildLabRecipePools (const LabRollContext& context)
{
    const auto shadowOn = context.shadowOn;
    auto foundation = makeBank (foundationBank, shadowOn);
    auto movement = makeBank (movementBank, shadowOn);
    auto space = makeBank (spaceBank, shadowOn);
    auto extraMotion = makeBank (extraMotionBank, shadowOn);
    auto extraColour = makeBank (extraColourBank, shadowOn);
    auto extraSpace = makeBank (extraSpaceBank, shadowOn);
    auto extraInsert = makeBank (extraInsertBank, shadowOn);
    // Copies are taken here because useStyleBanks overwrites the three banks. For a style without
    // its own banks the copies equal the originals, and merging both changes nothing.
    const auto baseFoundation = foundation, baseMovement = movement, baseSpace = space;

    // A style with banks of its own replaces the three base banks with them.
    const auto useStyleBanks = [&] (const auto& styleFoundation, const auto& styleMovement, const auto& styleSpace)
    {
        foundation = makeBank (styleFoundation, shadowOn);
        movement = makeBank (styleMovement, shadowOn);
        space = makeBank (styleSpace, shadowOn);
    };

    if (context.hipHop())
        useStyleBanks (hipHopFoundation, hipHopMovement, hipHopSpace);
    else if (context.style == GenerationStyle::Trap)
        useStyleBanks (trapFoundation, trapMovement, trapSpace);
    else if (context.style == GenerationStyle::House)
        useStyleBanks (houseFoundation, houseMovement, houseSpace);
    else if (context.style == GenerationStyle::Pop)
        useStyleBanks (popFoundation, popMovement, popSpace);

    // Base banks come first and style banks last, so that a style's row beats a base row for the
    // same effect and target.
    const std::vector<SlotRecipe>* sources[] { &baseFoundation, &baseMovement, &baseSpace, &foundation, &movement, &space };
    for (const auto* bank : sources)
    {
        for (const auto& r : *bank)
        {
            // The tests are independent, so one recipe can go into several extra banks. This pass
            // also overwrites their own rows with the base or style values, which keeps the extra
            // banks from undoing a style when they are merged further down.
            if (isSpaceEffect (r.effect))
                upsertRecipe (extraSpace, r);
            if (isMotionEffect (r.effect))
                upsertRecipe (extraMotion, r);
            if (isColourEffect (r.effect) || isSpeaker (r.effect))
                upsertRecipe (extraColour, r);
            if (routingForEffect (r.effect) == LabRoutingMode::Insert)
                upsertRecipe (extraInsert, r);
        }
    }

    LabRecipePools result;
    // The extra banks can safely come last in the order because the pass above has brought their
    // shared rows into line. What they contribute is the pairs that the base and style banks don't
    // have.
    const std::vector<SlotRecipe>* mergeOrder[] { &baseFoundation, &baseMovement, &baseSpace, &foundation, &movement, &space,
                                                  &extraMotion, &extraColour, &extraSpace, &extraInsert };
    for (const auto* bank : mergeOrder)
        for (const auto& r : *bank)
            upsertRecipe (result.allRecipes, r);

    for (const auto& r : result.allRecipes)
    {
        // The recipe adapted to a role, its weight scaled, into that role's pool.
        const auto addToPool = [&] (ChainRole role, float weightScale)
        {
            auto a = adaptRecipeToRole (r, role, context);
            a.weight = r.weight * weightScale;
            // Adapting can give two recipes the same target, so the pool needs the duplicate check
            // again. With Shadow off, effect 57 comes once from Shadow and once from FlexFx; both
            // end on FlexFx as texture, and the later one, with weight 0.72 * 1.18 = 0.85,
            // replaces the earlier.
            upsertRecipe (result.pools[(size_t) role], a);
        };

        // This looks at the target before adapting. A full-kit recipe gets the smaller movement
        // factor of 1.10 even though it is about to be moved off the full kit.
        const bool fullKit = r.target == LabTarget::FullKit;
        if (isFoundationEffect (r.effect))
            addToPool (ChainRole::Foundation, fullKit ? 1.18f : 1.0f);
        if (isMovementEffect (r.effect))
            addToPool (ChainRole::Movement, fullKit ? 1.10f : 1.22f);
        if (isTextureEffect (r.effect))
            addToPool (ChainRole::Texture, isSpaceEffect (r.effect) ? 1.18f : 1.0f);
    }
    return result;
}

// Rates one recipe for one role, given what the chain and the locked slots already hold. Effect 1
// on the shells as a foundation with weight 0.74 and nothing else in use scores 0.407 + 0.260 +
// 0.74 + 0.36 = 1.77. drawRecipe drops anything at or below -0.55, so the constants here have to
// be read against that limit.
float scoreRecipe (const SlotRecipe& recipe, ChainRole role, const LabCandidateCounts& counts, const LabRollContext& context) noexcept
{
    const auto e = static_cast<LabEffectType> (effectIndex (recipe.effect));
    const auto t = static_cast<LabTarget> (targetIndex (recipe.target));
    const auto ei = static_cast<size_t> (effectIndex (e));
    const auto ti = static_cast<size_t> (targetIndex (t));
    const bool fullKit = t == LabTarget::FullKit;
    const bool hipHop = context.hipHop();

    auto s = recipe.weight * 0.55f + effectTargetAffinity (e, t) * 1.18f;
    // searchLabChain starts these counts from the locked slots, so an effect in a locked slot
    // loses both this 1.25 and the 0.52 below, 1.77 in all. A repeat is made unlikely by this, not
    // impossible.
    if (counts.effects[ei] > 0)
        s -= 1.25f;
    if (counts.targets[ti] > 0)
        s -= fullKit ? 0.58f : (t == LabTarget::Shells ? 0.24f : 0.12f);
    if (context.lockedEffectCounts[ei] > 0)
        s -= 0.52f;
    // A foundation may share its target with a locked slot at no extra cost, as it has just the
    // full kit and the shells to choose from.
    if (context.lockedTargetCounts[ti] > 0 && role != ChainRole::Foundation)
        s -= fullKit ? 0.18f : 0.08f;

    switch (role)
    {
        case ChainRole::Foundation:
            s += isFoundationEffect (e) ? 0.74f : -0.90f;
            s += (fullKit || t == LabTarget::Shells) ? 0.36f : -0.34f;
            if (isSpaceEffect (e))                    s -= 0.90f;
            if (isMotionEffect (e) && fullKit)        s -= 0.44f;
            if (hipHop && isSpeaker (e))              s += 0.16f;
            break;
        case ChainRole::Movement:
        {
            s += isMovementEffect (e) ? 0.82f : -0.92f;
            s += fullKit ? -1.10f : 0.40f;
            // This reads the mix range after adapting. An upper end between 0.26 and 0.34 earns
            // neither the bonus nor the penalty.
            const auto mixEnd = recipe.mix.getEnd();
            if (mixEnd >= 0.34f)                      s += 0.18f;
            else if (mixEnd < 0.26f)                  s -= 0.32f;
            if (t == LabTarget::Shadow && context.shadowOn) s += 0.10f;
            if (hipHop && isSpaceEffect (e))          s -= 0.18f;
            if (context.style == GenerationStyle::Trap && (isAggressiveEffect (e) || e == LabEffectType::PitchDrop))
                s += 0.18f;
            if ((context.style == GenerationStyle::House || context.style == GenerationStyle::Pop)
                && (isMotionEffect (e) || isSpaceEffect (e)))
                s += 0.12f;
            if (context.feel == GenerationFeel::Tight && isSpaceEffect (e))
                s -= 0.10f;
            break;
        }
        case ChainRole::Texture:
            s += isTextureEffect (e) ? 0.68f : -0.90f;
            s += fullKit ? -0.72f : 0.18f;
            // The movement target is known just when a Movement slot was drawn earlier in the same
            // chain, so this relies on Movement coming before Texture in the roles.
            if (counts.movementTargetKnown && t == counts.movementTarget) s -= 0.16f;
            if (isSpaceEffect (e))                    s += 0.22f;
            if (isSpeaker (e))                        s += 0.10f;
            if (hipHop && isAggressiveEffect (e))     s -= 0.12f;
            break;
    }
    return s;
}

// A weighted random choice among the recipes that score well enough. An empty pool, or one where
// every recipe is rejected, gives a default recipe, which searchLabChain takes as a failed draw
// when its effect is Off.
SlotRecipe drawRecipe (const std::vector<SlotRecipe>& pool, ChainRole role, const LabCandidateCounts& counts,
                       const LabRollContext& context, juce::Random& random)
{
    if (pool.empty())
        return {};

    std::vector<float> weights (pool.size(), 0.0f);
    const auto size = pool.size();
    float total = 0.0f;
    int lastKept = -1;
    for (size_t i = 0; i < size; ++i)
    {
        const auto s = scoreRecipe (pool[i], role, counts, context);
        // A rejected recipe keeps weight 0, which is how the second loop recognises it.
        if (s <= -0.55f)
            continue;
        // The score is shifted so that the limit sits at 0, then capped at 1.8, so very high
        // scores don't crowd out the rest. For weight 0.74, a score of 1.77 gives 0.74 * 2.1 =
        // 1.55 and a score of 0.52 gives about 1.01. The minimum keeps an accepted recipe distinct
        // from a rejected one.
        weights[i] = std::max (0.001f, pool[i].weight * (clampf (s + 0.55f, 0.0f, 1.8f) + 0.3f));
        total += weights[i];
        lastKept = static_cast<int> (i);
    }

    if (lastKept < 0)
        return {};

    // Walks through the weights until the random amount is used up. Rejected entries have to be
    // skipped explicitly, because a draw of exactly 0 would otherwise return the first entry even
    // if it was rejected.
    auto x = random.nextFloat() * total;
    for (size_t i = 0; i < size; ++i)
    {
        if (weights[i] <= 0.0f)
            continue;
        x -= weights[i];
        if (x <= 0.0f)
            return pool[i];
    }
    // Rounding in the subtractions can leave a tiny remainder after the last weight; the last
    // accepted recipe then takes it.
    return pool[static_cast<size_t> (lastKept)];
}

// Rates the chain as a whole, where scoreRecipe looks at one slot at a time: balance between
// families, repeats, fit with the style and feel, and difference from the previous roll. Just the
// first count entries are read, and count is held to the array's size of 3.
float scoreChain (const std::array<SlotRecipe, 3>& chain, int count, const LabRollContext& context) noexcept
{
    count = juce::jlimit (0, 3, count);
    const bool hipHop = context.hipHop();
    const auto style = context.style;
    float score = count == 3 ? 0.32f : (count == 2 ? 0.26f : 0.10f);

    std::array<int, numLabEffectTypes> effects {};
    std::array<int, numLabTargets> targets {};
    int colour = 0, motion = 0, space = 0, speaker = 0, aggressive = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = chain[static_cast<size_t> (i)];
        const auto e = r.effect;
        const auto t = r.target;
        ++effects[static_cast<size_t> (effectIndex (e))];
        ++targets[static_cast<size_t> (targetIndex (t))];
        colour += isColourEffect (e) ? 1 : 0;
        motion += isMotionEffect (e) ? 1 : 0;
        space += isSpaceEffect (e) ? 1 : 0;
        speaker += isSpeaker (e) ? 1 : 0;
        aggressive += isAggressiveEffect (e) ? 1 : 0;

        score += effectTargetAffinity (e, t);
        const bool fullKit = t == LabTarget::FullKit;
        if (t == LabTarget::Shadow && ! context.shadowOn)  score -= 1.40f;
        if (fullKit && isMotionEffect (e))                 score -= 0.20f;
        if (fullKit && isSpaceEffect (e))                  score -= 0.12f;
        if (r.mix.getEnd() > 0.42f && fullKit)             score -= 0.14f;
        // Compared slot by slot, so an effect from the last roll that moves to another slot costs
        // nothing. In the same slot it costs 0.20 with the same target and 0.08 with a new one.
        if (e == context.previousEffects[static_cast<size_t> (i)])
            score -= t == context.previousTargets[static_cast<size_t> (i)] ? 0.20f : 0.08f;
    }

    // The first use is free and each further one costs 0.34, so the same effect in three slots
    // costs 0.68.
    for (auto n : effects)
        if (n > 1)
            score += static_cast<float> (n - 1) * -0.34f;
    // Indices 0, 1 and 4 are the full kit, the shells and Shadow. Sharing the topline or FlexFx
    // isn't penalised.
    if (targets[0] > 1) score -= 0.44f;
    if (targets[1] > 1) score -= 0.20f;
    if (targets[4] > 1) score -= 0.12f;

    // These reward having a family at all, not how many slots have it. As families overlap, one
    // slot can earn several: effect 37 is both colour and motion and brings 0.10 + 0.24 + 0.22 =
    // 0.56 by itself.
    if (colour > 0)                             score += 0.10f;
    if (motion > 0)                             score += 0.24f;
    if (space > 0)                              score += 0.18f;
    if (speaker > 0)                            score += 0.12f;
    if (aggressive > 0)                         score += 0.10f;
    if (colour > 0 && motion > 0)               score += 0.22f;
    if (motion > 0 && space > 0)                score += 0.18f;
    if (speaker > 0 && motion > 0)              score += 0.16f;
    if (speaker > 0 && space > 0)               score += 0.12f;
    if (colour > 0 && motion > 0 && space > 0)  score += 0.20f;

    if (motion > 1 && ! hipHop)                             score += 0.06f;
    if (space > 1)                                          score -= 0.20f;
    if (speaker > 1 && ! hipHop)                            score -= 0.08f;
    if (aggressive > 1 && style == GenerationStyle::BoomBap) score -= 0.18f;

    const bool onShells = targets[1] > 0, onFullKit = targets[0] > 0, onTopline = targets[2] > 0,
               onFlex = targets[3] > 0, onShadow = targets[4] > 0;
    // At most one of these style branches applies, and a style in none of them has no wishes of
    // its own here. Hip-hop loses points for a third slot, in keeping with chooseActiveSlotCount,
    // which gives it one or two unless the feel asks for three.
    if (hipHop)
    {
        if (count > 2)                      score -= 0.24f;
        if (colour == 0)                    score -= 0.18f;
        if (! onShells && ! onFullKit)      score -= 0.24f;
        if (speaker == 0)                   score -= 0.10f;
    }
    else if (style == GenerationStyle::House || style == GenerationStyle::Pop)
    {
        if (motion == 0)                    score -= 0.34f;
        if (space == 0)                     score -= 0.16f;
        if (! onTopline && ! onFlex)        score -= 0.22f;
        if (aggressive == 0 && style == GenerationStyle::House) score -= 0.10f;
    }
    else if (style == GenerationStyle::Trap)
    {
        if (! onTopline)                    score -= 0.18f;
        if (! onShadow && context.shadowOn) score -= 0.08f;
        if (motion == 0)                    score -= 0.26f;
        if (aggressive == 0)                score -= 0.18f;
    }

    // Tight allows one motion and one space slot freely and charges for those beyond: three motion
    // slots cost 0.36. Rolling and Broken want the opposite, at least one motion slot and, at
    // higher density, a full chain.
    if (context.feel == GenerationFeel::Tight)
    {
        score += static_cast<float> (std::max (0, motion - 1)) * -0.18f;
        score += static_cast<float> (std::max (0, space - 1)) * -0.12f;
    }
    else if (context.feel == GenerationFeel::Rolling || context.feel == GenerationFeel::Broken)
    {
        if (motion == 0)                                score -= 0.18f;
        if (count < 3 && context.density > 0.58f)       score -= 0.12f;
    }

    if (context.density > 0.70f && count < 2)                                        score -= 0.10f;
    if (context.density < 0.36f && space >= 1 && style != GenerationStyle::House)    score += 0.08f;
    if (context.humanize > 0.62f && space >= 1)                                      score += 0.06f;
    if (context.accent > 0.64f && colour >= 1)                                       score += 0.08f;
    return score;
}

// Combines the scores collected during the draws with scoreChain and adds rules that need the
// roles. recipeScoreSum has to be taken with the counts as they stood before each draw, as
// searchLabChain does.
float scoreCandidate (const std::array<SlotRecipe, 3>& chain, const std::array<ChainRole, 3>& roles, int count,
                      float recipeScoreSum, const LabRollContext& context) noexcept
{
    count = juce::jlimit (0, 3, count);
    auto total = 0.42f * recipeScoreSum + scoreChain (chain, count, context);

    // These record whether a slot with the role can be mixed high enough to be heard. Space
    // effects need a little more, 0.24 against 0.20, to count as texture.
    bool movementWide = false, textureWide = false;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = chain[static_cast<size_t> (i)];
        const auto role = roles[static_cast<size_t> (i)];
        if (role == ChainRole::Movement && r.target != LabTarget::FullKit && r.mix.getEnd() >= 0.30f)
            movementWide = true;
        if (role == ChainRole::Texture && r.mix.getEnd() >= (isSpaceEffect (r.effect) ? 0.24f : 0.20f))
            textureWide = true;
    }

    // A missing movement part is among the dearest faults a chain can have, unless a locked slot
    // already has a movement effect. Texture is asked for just in a chain of three and costs less.
    if (count > 0 && ! movementWide && ! lockedFamily (context, isMovementEffect))
        total -= 0.90f;
    if (count >= 3 && ! textureWide && ! lockedFamily (context, isTextureEffect))
        total -= 0.26f;
    // The first two slots are compared by position, so the role checks match the order Foundation,
    // Movement that chooseLabChainRoles gives when neither is locked. The bonus for different
    // targets applies whatever the roles.
    if (count >= 2)
    {
        const auto t0 = chain[0].target, t1 = chain[1].target;
        if (roles[0] == ChainRole::Foundation && t0 != LabTarget::FullKit && t0 != LabTarget::Shells)  total -= 0.48f;
        if (roles[1] == ChainRole::Movement && t1 == LabTarget::FullKit)                               total -= 0.94f;
        if (t0 != t1)                                                                                   total += 0.18f;
    }
    if (count >= 3 && chain[2].target != chain[1].target)
        total += 0.14f;
    return total;
}

// The order of the rules matters, since later ones override earlier ones. Hip-hop starts with one
// or two slots, but a Broken feel sets it to three, and a density of 0.2 then brings it down to
// two. A random number is used up for hip-hop styles and for no others, which affects what the
// following draws get from the same generator.
int chooseActiveSlotCount (const LabRollContext& context, juce::Random& random)
{
    int count = 3;
    if (context.hipHop())
        count = random.nextFloat() < 0.26f ? 1 : 2;
    if (context.feel == GenerationFeel::Tight)
        count = std::min (count, 2);
    if (context.feel == GenerationFeel::Rolling || context.feel == GenerationFeel::Broken)
        count = 3;
    if (context.density < 0.32f && context.style != GenerationStyle::House)
        count = std::min (count, 2);
    return juce::jlimit (1, 3, count);
}

// Mixes 58 % chance with 42 % bias, so a value leans towards the bias without being fixed by it.
// With bias 0.5 the position lies between 0.21 and 0.79; for a range of 0.18 to 0.40 that is about
// 0.23 to 0.35. The bias is clamped first, so callers may add up terms freely.
float drawInRange (juce::Range<float> range, float bias, juce::Random& random)
{
    const auto r = random.nextFloat();
    const auto t = clampf (r * 0.58f + clampf (bias, 0.0f, 1.0f) * 0.42f, 0.0f, 1.0f);
    return range.getStart() + t * (range.getEnd() - range.getStart());
}

// Gives the unlocked slots the roles that the locked ones leave open. Entries from activeCount on
// stay Texture as filler. activeCount must not exceed 3, the size of the array.
std::array<ChainRole, 3> chooseLabChainRoles (int activeCount, bool lockedFoundation, bool lockedMovement, bool lockedTexture,
                                              bool hipHop) noexcept
{
    std::array<ChainRole, 3> roles { ChainRole::Texture, ChainRole::Texture, ChainRole::Texture };
    int n = 0;
    auto push = [&] (ChainRole role)
    {
        if (n < activeCount)
            roles[static_cast<size_t> (n++)] = role;
    };
    // Looks at the roles handed out here and ignores the locked ones, which matters for the
    // filling loop below.
    auto hasRoleBefore = [&] (ChainRole role)
    {
        for (int i = 0; i < n; ++i)
            if (roles[static_cast<size_t> (i)] == role)
                return true;
        return false;
    };

    if (activeCount == 1)
    {
        // A lone slot normally becomes Movement. Hip-hop takes a Foundation first if none is
        // locked. When Movement is locked the slot becomes Foundation, or Texture if that is
        // locked as well.
        if (! lockedMovement && ! (hipHop && ! lockedFoundation))
            push (ChainRole::Movement);
        else
            push (lockedFoundation ? ChainRole::Texture : ChainRole::Foundation);
    }
    else if (activeCount >= 2)
    {
        if (! lockedFoundation)
            push (ChainRole::Foundation);
        if (! lockedMovement)
            push (ChainRole::Movement);
        if (activeCount == 3 && ! lockedTexture)
            push (ChainRole::Texture);
        // Fills what the locks left open, and may repeat a locked role to do so. Two slots with
        // Movement locked still become Foundation and Movement; with Foundation locked they become
        // Movement and Texture. Three slots with just Foundation locked get Movement, Texture and
        // then Texture again, or Foundation for hip-hop.
        while (n < activeCount)
        {
            if (! hasRoleBefore (ChainRole::Movement))
                push (ChainRole::Movement);
            else if (! hasRoleBefore (ChainRole::Texture))
                push (ChainRole::Texture);
            else
                push (hipHop ? ChainRole::Foundation : ChainRole::Texture);
        }
    }
    return roles;
}

// Draws up to 160 complete chains at random and keeps the one scoreCandidate rates highest; on a
// tie the earlier one stays. Slots are drawn in order, each seeing what came before it. If no
// attempt succeeds, the result is a default chain whose count was not set here.
LabRolledChain searchLabChain (const LabRecipePools& pools, const std::array<ChainRole, 3>& roles, int activeCount,
                               const LabRollContext& context, juce::Random& random)
{
    LabRolledChain best;
    auto bestScore = std::numeric_limits<float>::lowest();

    for (int attempt = 0; attempt < 160; ++attempt)
    {
        LabRolledChain candidate;
        LabCandidateCounts counts;
        // Starting from the locked slots makes the draws avoid repeating what is already fixed.
        counts.effects = context.lockedEffectCounts;
        counts.targets = context.lockedTargetCounts;
        // With no slots to fill, an empty chain is a valid result and the draws are skipped.
        bool valid = activeCount == 0;
        float sum = 0.0f;

        for (int i = 0; i < activeCount; ++i)
        {
            const auto role = roles[static_cast<size_t> (i)];
            const auto d = drawRecipe (pools.pools[static_cast<size_t> (role)], role, counts, context, random);
            // One failed draw discards the whole attempt, since a shorter chain wouldn't match the
            // requested count.
            if (d.effect == LabEffectType::Off)
            {
                valid = false;
                break;
            }
            candidate.entries[static_cast<size_t> (i)] = d;
            candidate.roles[static_cast<size_t> (i)] = role;
            // This has to come before the counts are raised, otherwise the recipe would be
            // penalised as a repeat of itself.
            sum += scoreRecipe (d, role, counts, context);
            ++counts.effects[static_cast<size_t> (effectIndex (d.effect))];
            ++counts.targets[static_cast<size_t> (targetIndex (d.target))];
            if (role == ChainRole::Movement)
            {
                counts.movementTarget = d.target;
                counts.movementTargetKnown = true;
            }
            valid = true;
        }

        if (! valid)
            continue;

        const auto total = scoreCandidate (candidate.entries, candidate.roles, activeCount, sum, context);
        if (total > bestScore)
        {
            bestScore = total;
            best = candidate;
            best.count = activeCount;
        }
    }
    return best;
}

// Picks the final settings of one slot. Three biases are built up from the macros, role, style,
// feel and effect, then used to draw within the recipe's ranges, and minimums per role come last.
// Those minimums and the mix scaling can carry a value outside the recipe's range.
LabSlotValues drawLabSlotValues (const SlotRecipe& recipe, ChainRole role, const LabRollContext& context, juce::Random& random)
{
    const auto e = recipe.effect;
    // The three shares add up to 1, so macros between 0 and 1 give an energy in the same range,
    // and the amount bias starts between 0.44 and 0.62.
    const auto macroEnergy = clampf (context.density * 0.42f + context.accent * 0.36f + context.humanize * 0.22f, 0.0f, 1.0f);
    auto amountBias = macroEnergy * 0.18f + 0.44f;
    auto motionBias = context.density * 0.20f + 0.42f;
    auto mixBias = context.humanize * 0.18f + 0.38f;
    auto add = [&] (float amount, float motion, float mix)
    {
        amountBias += amount;
        motionBias += motion;
        mixBias += mix;
    };

    switch (role)
    {
        case ChainRole::Foundation: add (-0.04f, -0.08f, -0.02f); break;
        case ChainRole::Movement:   add (0.10f, 0.12f, 0.14f); break;
        case ChainRole::Texture:    add (0.02f, 0.08f, 0.08f); break;
    }
    if (context.style == GenerationStyle::House || context.style == GenerationStyle::Trap)
        add (0.0f, 0.10f, 0.0f);
    if (context.hipHop())
        add (0.0f, 0.0f, -0.03f);
    if (context.feel == GenerationFeel::Tight)
        add (0.0f, -0.10f, -0.05f);
    else if (context.feel == GenerationFeel::Rolling || context.feel == GenerationFeel::Broken)
        add (0.0f, 0.12f, 0.04f);
    // Applied whatever the role or style. With all macros at 0.5 and a Movement slot, the biases
    // go from 0.53, 0.52 and 0.47 to 0.63, 0.64 and 0.61 through the role, and to 0.51, 0.64 and
    // 0.57 here, before any style, feel or effect term.
    add (-0.12f, 0.0f, -0.04f);

    struct EffectTerm { std::initializer_list<int> effects; float amount, motion, mix; };
    // Each effect appears in one row at most, and the search stops at the first match, so a number
    // added twice would use just the earlier row. The table is static and is built once.
    static const EffectTerm terms[] {
        { { 1 }, 0.06f, 0.18f, 0.02f },          { { 26 }, -0.06f, 0.04f, -0.08f },       { { 27 }, 0.02f, 0.02f, -0.08f },
        { { 28, 29 }, -0.02f, 0.10f, -0.08f },   { { 36, 41, 42 }, -0.04f, 0.08f, 0.0f }, { { 37, 39, 46 }, -0.02f, 0.10f, -0.06f },
        { { 38, 40 }, 0.02f, 0.06f, -0.04f },    { { 43 }, 0.0f, 0.04f, -0.04f },         { { 19 }, 0.02f, 0.10f, -0.02f },
        { { 31 }, 0.04f, -0.02f, -0.04f },       { { 44 }, 0.04f, 0.02f, -0.04f },        { { 20 }, -0.02f, -0.02f, -0.02f },
        { { 45 }, 0.02f, 0.08f, -0.02f },        { { 32 }, 0.04f, 0.04f, -0.04f },        { { 33 }, 0.02f, 0.06f, -0.03f },
        { { 21 }, 0.04f, 0.02f, -0.04f },        { { 18 }, 0.02f, 0.08f, 0.02f },         { { 22, 23, 24 }, -0.04f, 0.02f, -0.07f },
        { { 25 }, -0.04f, 0.10f, -0.07f },       { { 17 }, 0.0f, 0.04f, -0.04f },         { { 47 }, 0.02f, 0.04f, -0.06f },
        { { 48 }, 0.02f, 0.08f, -0.06f },        { { 49, 52, 54 }, -0.02f, 0.12f, -0.04f }, { { 50, 55 }, 0.02f, 0.04f, -0.03f },
        { { 51 }, 0.02f, -0.02f, -0.02f },       { { 53 }, 0.04f, 0.06f, -0.04f },        { { 56 }, 0.04f, 0.02f, -0.04f },
        { { 57 }, 0.0f, 0.06f, 0.0f },
    };

    bool matched = false;
    for (const auto& term : terms)
    {
        if (among (e, term.effects))
        {
            add (term.amount, term.motion, term.mix);
            matched = true;
            break;
        }
    }
    // Fallback for effects without a row. Effect 16, for one, is in neither the table nor these
    // groups and keeps its biases as they are.
    if (! matched)
    {
        if (isSpeaker (e))
        {
            amountBias += 0.02f;
            // Speakers get much less motion: a bias of 0.50 becomes 0.37, and 0.64 would give 0.45
            // but is capped at 0.42.
            motionBias = clampf (motionBias * 0.58f + 0.08f, 0.06f, 0.42f);
            mixBias -= 0.02f;
        }
        else if (among (e, { 5, 6, 30, 34, 35 }))
        {
            add (-0.02f, 0.0f, -0.02f);
        }
        else if (among (e, { 2, 3, 4, 7, 8, 9 }))
        {
            add (0.0f, 0.08f, 0.04f);
        }
    }

    LabSlotValues v;
    // The three draws use the generator in this order; swapping them would change the result for a
    // given seed.
    v.amount = drawInRange (recipe.amount, amountBias, random);
    v.motion = drawInRange (recipe.motion, motionBias, random);
    // The drawn mix is stretched and raised before the cap: 0.30 becomes 0.43 and 0.50 becomes
    // 0.67.
    v.mix = clampf (drawInRange (recipe.mix, mixBias, random) * 1.22f + 0.06f, 0.0f, 0.92f);

    const bool space = isSpaceEffect (e), motion = isMotionEffect (e), aggressive = isAggressiveEffect (e);
    // Keeps a low draw from making a movement or texture slot seem still. Effects from the motion
    // and space families get the higher minimum, and Foundation has none for amount or motion.
    if (role == ChainRole::Movement)
    {
        v.amount = std::max (v.amount, 0.22f);
        v.motion = std::max (v.motion, motion || space ? 0.30f : 0.18f);
    }
    else if (role == ChainRole::Texture)
    {
        v.motion = std::max (v.motion, space || motion ? 0.24f : 0.14f);
    }

    const bool movementRole = role == ChainRole::Movement;
    // The lowest mix at which the slot still counts, built up from its role and families. Effect 8
    // as movement is aggressive and needs 0.20 + 0.04 = 0.24; a speaker as texture gets 0.18 +
    // 0.02 = 0.20.
    auto floor = role == ChainRole::Foundation ? 0.16f : (movementRole ? 0.20f : 0.18f);
    if (space)
        floor += movementRole ? 0.04f : 0.02f;
    if (aggressive)
        floor += movementRole ? 0.04f : 0.02f;
    if (isSpeaker (e) && role != ChainRole::Foundation)
        floor += 0.02f;
    v.mix = clampf (std::max (v.mix, floor), 0.0f, 0.92f);
    return v;
}

} // namespace tolvane
