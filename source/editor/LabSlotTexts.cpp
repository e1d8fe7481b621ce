/*
 * Holds the knob captions and tooltips of the Lab effects in one table and turns choice ids and
 * enum values into effects and labels. A selector's id passes through labEffectFromChoiceId to an
 * effect, and labControlSpecForEffect uses that effect's number as the table index, so the row
 * order must match both the enum and the selector's items. The remaining functions look a number
 * up in a short list of labels. The table is constant, made at compile time, and numbers outside a
 * table or list get a fallback instead of reading past its end.
 */
#include "editor/LabSlotTexts.h"

#include <array>

// What every Lab effect calls its three knobs and how their tooltips explain them.

namespace
{
// The text a row gets when it is built by knobs(); updateLabSlotControls sets it on the shape
// source box. Being a pointer to a literal, it lasts as long as the program and the rows can share
// it.
constexpr const char* filterSourceIdle = "Filter Source is available when Spectral Filter is selected.";
// Used by the one row written out in full, TRANSFER at index 17, which is choice id 18 in the
// effect selector.
constexpr const char* filterSourceSpectral =
    "Filter Source: choose which LAB bus supplies the spectral color. Auto picks the best active companion bus.";

// Builds a table row whose filter source text is the idle one. The arguments run in another order
// than the struct's fields: the mix tip comes fourth, before the primary and secondary tips. All
// are plain character pointers, so a swapped pair compiles and shows up as wrong text on screen. A
// row that needs its own filter source text cannot use this helper and lists its seven texts in
// struct order.
constexpr LabControlSpec knobs (const char* primary, const char* secondary, const char* mix, const char* mixTip,
                                const char* primaryTip, const char* secondaryTip)
{
    // Moves the mix tip from fourth place to sixth. The DRIVE and TONE row becomes DRIVE, TONE,
    // BLEND, then the tape stage tip, the voicing tip, the saturated blend tip and the idle filter
    // source text.
    return { primary, secondary, mix, primaryTip, secondaryTip, mixTip, filterSourceIdle };
}

// Index = LabEffectType (0 Off, the generic texts).
constexpr std::array<LabControlSpec, 58> controlSpecs { {
    knobs ("AMOUNT", "MOTION", "BLEND", "Blend the processed signal with the dry target.",
           "Primary intensity control for this LAB effect.",
           "Secondary tone, timing, or shape control for this LAB effect."),
    knobs ("DRIVE", "TONE", "BLEND", "Blend the saturated signal with the dry target.",
           "Pushes the tape stage harder for thicker saturation and stronger soft clipping.",
           "Tilts the tape voicing darker or brighter."),
    knobs ("WIDTH", "DRIFT", "BLEND", "Blend the chorused signal with the dry target.",
           "Sets how wide and thick the chorus spread feels.", "Sets the speed and drift of the chorus movement."),
    knobs ("NOTCH", "SWEEP", "BLEND", "Blend the phased signal with the dry target.",
           "Deepens the notches the phaser carves through the sound.",
           "Sets how fast the notches sweep through the spectrum."),
    knobs ("JET", "SWEEP", "BLEND", "Blend the flanged signal with the dry target.",
           "Pushes the comb resonance toward a stronger metallic jet.", "Sets the speed of the flanger's lift and sweep."),
    knobs ("FEEDBACK", "TIME", "SEND", "Sets the delay return level against the dry target.",
           "Sets how much of the echo feeds back into itself.",
           "Moves the echo division from tighter repeats to longer steps."),
    knobs ("SIZE", "TONE", "SEND", "Sets the reverb return level against the dry target.",
           "Controls room size and bloom density.", "Darkens or opens the reverb tail."),
    knobs ("WIDTH", "BITE", "BLEND", "Blend the widened signal with the dry target.",
           "Spreads the side signal wider across the stereo field.",
           "Drives the side signal harder for brighter impact."),
    knobs ("CHOP", "RATE", "BLEND", "Blend the gated signal with the dry target.",
           "Controls how deep the rhythmic chopping is.", "Controls the pulse rate and gate shape speed."),
    knobs ("RANGE", "RATE", "BLEND", "Blend the filtered signal with the dry target.",
           "Sets how far the tone shaper swings between low and high bands.",
           "Sets how fast energy rotates between the bands."),
    knobs ("BOX", "TONE", "BLEND", "Blend the speaker-voiced signal with the dry target.",
           "Pushes the small-speaker body and narrow-band device character.",
           "Darkens or brightens the simulated speaker tone."),
    knobs ("THIN", "EDGE", "BLEND", "Blend the speaker-voiced signal with the dry target.",
           "Thins the low end like lightweight consumer speakers.", "Adds upper-mid edge to the laptop voicing."),
    knobs ("WEAR", "TONE", "BLEND", "Blend the cassette-voiced signal with the dry target.",
           "Adds more worn, lo-fi midrange texture.", "Softens or opens the top of the cassette speaker."),
    knobs ("HORN", "AGE", "BLEND", "Blend the horn-voiced signal with the dry target.",
           "Narrows the horn for more nasal, boxed mids.", "Ages the tone toward a duller antique record."),
    knobs ("FOCUS", "EDGE", "BLEND", "Blend the monitor-cone signal with the dry target.",
           "Tightens the monitor voicing around the target's core.", "Brings the cone's revealing upper-mid edge forward."),
    knobs ("CRUNCH", "TONE", "BLEND", "Blend the tiny-speaker signal with the dry target.",
           "Pushes the tiny speaker into brittle crunch.", "Darkens or brightens the pocket-radio tone."),
    knobs ("SLOPE", "PIVOT", "BLEND", "Blend the tilted signal with the dry target.",
           "Sets how steeply the balance tilts brighter or darker.", "Moves the pivot the tilt turns around."),
    { "TRANSFER", "SHAPE", "BLEND",
      "How strongly the source is flattened and remapped through the shape spectrum.",
      "Moves between coarser, steadier transfer and sharper, more animated shaping.",
      "Blend the spectral result back with the dry target.", filterSourceSpectral },
    knobs ("NOISE", "COLOR", "BLEND", "Blend the noise-treated signal with the dry target.",
           "Sets how much animated noise rides on the target's dynamics.",
           "Moves the noise color from dark rumble to bright hiss."),
    knobs ("THUMP", "SNAP", "BLEND", "Blend the sculpted signal with the dry target.",
           "Hammers more attack and body weight into each hit.", "Sharpens the snap while tightening the sustain."),
    knobs ("GLUE", "RELEASE", "BLEND", "Blend the compressed signal with the dry target.",
           "Controls how hard the bus clamp glues the hits together.", "Sets how quickly the glue compressor lets go."),
    knobs ("SMACK", "CLAMP", "BLEND", "Blend the pressed signal with the dry target.",
           "Sets how hard the fast compressor grabs the hits.", "Sets how tightly the press clamps down after the attack."),
    knobs ("DRIVE", "BIAS", "BLEND", "Blend the saturated signal with the dry target.",
           "Drives the valve stage harder for thicker, warmer saturation.",
           "Shifts the valve bias toward more asymmetric, hungry mids."),
    knobs ("CLIP", "BIAS", "BLEND", "Blend the clipped signal with the dry target.",
           "Clips the diodes harder for buzzier grit.", "Shifts the diode bias toward more uneven, aggressive edges."),
    knobs ("FOLD", "THRESH", "BLEND", "Blend the folded signal with the dry target.",
           "Folds the peaks more often for brighter mirrored harmonics.", "Sets the level where the wavefolding begins."),
    knobs ("BITS", "RATE", "BLEND", "Blend the crushed signal with the dry target.",
           "Lowers the bit depth for harder digital grit.", "Lowers the sample-hold rate for more alias blur."),
    knobs ("DROP", "FORMANT", "BLEND", "Blend the shifted veil with the dry target.",
           "Sets how far the ghosted double drops in pitch.", "Moves the formant shaping of the veiled double."),
    knobs ("TUNE", "DECAY", "BLEND", "Blend the resonant signal with the dry target.",
           "Tunes the pitch the comb resonator rings at.", "Sets how long the resonance rings after each hit."),
    knobs ("SIZE", "SCATTER", "BLEND", "Blend the granular spill with the dry target.",
           "Sets the size of the grains spilled from recent audio.",
           "Scatters the grains further apart for smeared micro-repeats."),
    knobs ("SHIFT", "SIDEBANDS", "BLEND", "Blend the shifted signal with the dry target.",
           "Sets how far the source is shifted into metallic heat.", "Adds more sidebands around the shifted signal."),
    knobs ("SWELL", "LENGTH", "SEND", "Sets the backwash return level against the dry target.",
           "Sets how strongly the reverse swell blooms into the hits.", "Sets how long the backward wash trails away."),
    knobs ("SUB", "TRACK", "BLEND", "Blend the anchored low-end with the dry target.",
           "Sets how much octave-down sub weight is added.", "Sets how closely the sub follows the source."),
    knobs ("PRESS", "AIR", "BLEND", "Blend the crossed signal with the dry target.",
           "Presses the low crossover band harder to glue the body.", "Sprays more bright air over the top band."),
    knobs ("SNAP", "BODY", "BLEND", "Blend the split signal with the dry target.",
           "Pushes or tucks the transient edge.", "Pushes or tucks the sustaining body."),
    knobs ("BOING", "DAMP", "SEND", "Sets the spring return level against the dry target.",
           "Adds more boingy spring resonance and metallic bounce.", "Damps the spring trails from unstable to controlled."),
    knobs ("DUCK", "TAIL", "SEND", "Sets the halo return level against the dry target.",
           "Sets how deeply the halo ducks under each hit.", "Sets how long the halo hangs between the hits."),
    knobs ("HOLD", "SMEAR", "BLEND", "Blend the frozen layer with the dry target.",
           "Extends the frozen hold from a short catch to a longer suspended loop.",
           "Adds drift, blur, and motion inside the frozen capture."),
    knobs ("DROP", "RECOVER", "BLEND", "Blend the brake-dived signal with the dry target.",
           "Sets how far the tape brake drags the source down.", "Sets how quickly the source returns to speed."),
    knobs ("VOWEL", "NASAL", "BLEND", "Blend the voiced wire with the dry target.",
           "Moves the formants through the vowel mouths.", "Adds nasal focus to the talking formants."),
    knobs ("WINDOW", "REPEAT", "BLEND", "Blend the sliced vault against the dry target.",
           "Sets the length of the slice trapped from recent audio.", "Sets how often the trapped slice repeats and rolls."),
    knobs ("SENSE", "PEAK", "BLEND", "Blend the quacked signal with the dry target.",
           "Sets how easily hits spring the envelope filter open.", "Sets the resonant peak of the quacking filter."),
    knobs ("RISE", "GLASS", "SEND", "Sets the lifted halo return level against the dry target.",
           "Lifts the reverb halo higher into octave-like shimmer.", "Adds glassy brightness to the lifted halo."),
    knobs ("BURST", "GATE", "SEND", "Sets the gated plate return level against the dry target.",
           "Sets how big the plate blooms before the gate shuts.", "Sets how soon the gate cuts the plate tail."),
    knobs ("BLUR", "TILT", "BLEND", "Blend the melted signal with the dry target.",
           "Smears the spectral edges further into the melt.", "Tilts the melted spectrum darker or brighter."),
    knobs ("SIZE", "RING", "BLEND", "Blend the added body with the dry target.",
           "Sets the size of the added drum wood and chest.", "Sets how long the tuned shell keeps ringing."),
    knobs ("PUMP", "CURVE", "BLEND", "Blend the pumped contour with the dry target.",
           "Controls how deeply the sidechain-style contour breathes the target.",
           "Shapes the pump from round breathing to harder modern sucking."),
    knobs ("SLAP", "FEED", "BLEND", "Blend the attack cast return with the dry target.",
           "Sets how hard the attack edge is thrown into the slap echo.", "Feeds the slap echo back into more repeats."),
    knobs ("INTERVAL", "SPREAD", "BLEND", "Blend the chord ash with the dry target.",
           "Chooses the interval the chord resonators are tuned to.", "Spreads the chord voices wider apart."),
    knobs ("DROP", "SNAP", "BLEND", "Blend the pitch-dropped signal with the dry target.",
           "Sets how far each hit's pitch drops.", "Sets how quickly the drop snaps back into tune."),
    knobs ("SPEED", "HORN", "BLEND", "Blend the spinning signal with the dry target.",
           "Sets the rotor speed from slow chorale to fast tremolo.", "Brings out the horn's pan and Doppler swirl."),
    knobs ("AIR", "LIFT", "BLEND", "Blend the lifted air with the dry target.",
           "Adds more airy top-end detail.", "Lifts tails and presence above the body."),
    knobs ("SOFTEN", "HOLD", "BLEND", "Blend the softened signal with the dry target.",
           "Sets how much the sharp attacks are rounded off.", "Sets how long the softening holds after each attack."),
    knobs ("STEPS", "SWEEP", "BLEND", "Blend the stepped sweep with the dry target.",
           "Sets how many tonal positions the sweep steps through.", "Sets how far the filter travels between steps."),
    knobs ("RATTLE", "TIGHT", "BLEND", "Blend the rattle layer with the dry target.",
           "Adds more snare-wire buzz and hardware rattle.", "Tightens the rattle from loose shake to short chatter."),
    knobs ("FADE", "CURVE", "BLEND", "Blend the swelled signal with the dry target.",
           "Sets how long each attack takes to fade in from silence.",
           "Shapes the swell from a soft ramp to a late, reverse-like rise."),
    knobs ("BITE", "FOCUS", "BLEND", "Blend the bright bite with the dry target.",
           "Adds more bright transient bite and crack.", "Focuses the bite on a narrower, sharper top band."),
    knobs ("TRACK", "TUNE", "BLEND", "Blend the sine layer with the dry target.",
           "Sets how closely the sine layer follows the source.", "Tunes the sine layer against the hit."),
    knobs ("ROOM", "SPREAD", "SEND", "Sets the room bounce return level against the dry target.",
           "Adds more early-wall bounce and room density.",
           "Widens and staggers the bounce pattern across the stereo field."),
} };

// Looks up a label by number. A number outside the list gives an empty string, so a bad enum value
// leaves a gap in the text. The list is a temporary that ends with the calling expression; the
// label is copied into a juce::String before that, so the result may be kept.
juce::String labelFrom (std::initializer_list<const char*> labels, int index)
{
    // Both bounds are tested before the subscript, and the size is cast to int so that a negative
    // index compares as negative: with five labels, -1 and 5 give an empty string and 4 the last
    // label.
    return index >= 0 && index < (int) labels.size() ? juce::String (labels.begin()[index]) : juce::String();
}
} // namespace

// Turns a selector id into an effect. JUCE keeps id 0 for no selection, so ids start at 1 and the
// effect number is the id minus one: 1 is Off, 18 is number 17, 58 is 57. Id 0 becomes -1 and is
// raised to 0, so an unselected box reads as Off, which isLabSlotActive and the hover summary
// build on.
TolvaneAudioProcessor::LabEffectType labEffectFromChoiceId (int choiceId) noexcept
{
    // The table size sets the top of the range, so an id past the last row is clamped to the last
    // effect, not to Off: 59 and above give 57. The array length is written out as 58, so adding a
    // row means raising that number too; raising it without a row leaves an entry at the end that
    // no text was written for.
    return static_cast<TolvaneAudioProcessor::LabEffectType> (juce::jlimit (0, (int) controlSpecs.size() - 1, choiceId - 1));
}

// Returns a copy of the row. Its fields point to literals, so callers may keep the pointers after
// the copy is gone; updateLabSlotControls passes the names on as captions and the tips as
// tooltips.
LabControlSpec labControlSpecForEffect (TolvaneAudioProcessor::LabEffectType type) noexcept
{
    // Where labEffectFromChoiceId clamps to the nearest end, a number outside the table here falls
    // to row 0, the generic one: 57 gives ROOM, while 58 and -1 give AMOUNT. Off is number 0 and
    // gets that row as well. The test runs on the signed value before the cast to size_t, which
    // would turn -1 into a huge index.
    const auto index = (int) type;
    return controlSpecs[index >= 1 && index < (int) controlSpecs.size() ? (size_t) index : 0];
}

// Names a slot's target for the sentence in getHoveredLabSlotSummary, which clamps its choice to 4
// before the cast. That limit matches the five labels here, so adding a target means changing
// both.
juce::String labTargetLabel (TolvaneAudioProcessor::LabTarget target)
{
    // A label's position is the enum value and, plus one, the id the summary expects from the box:
    // Topline is 2, from id 3.
    return labelFrom ({ "Full Kit", "Shells", "Topline", "Flex FX", "Shadow" }, (int) target);
}

// Routing id 1 reads Parallel and id 2 Insert. The summary clamps an unselected box to 0, so it
// reads Parallel as well.
juce::String labRoutingModeLabel (TolvaneAudioProcessor::LabRoutingMode routing)
{
    return labelFrom ({ "Parallel", "Insert" }, (int) routing);
}

// Needs its own list, since Auto in front moves the names shared with the targets up by one:
// Shells is 1 as a target and 2 as a shape source. A value cast from one enum to the other would
// therefore name the wrong bus. Internal, at 6, has no counterpart among the targets and is the
// upper limit the summary clamps to.
juce::String labSpectralShapeSourceLabel (TolvaneAudioProcessor::LabSpectralShapeSource source)
{
    return labelFrom ({ "Auto", "Full Kit", "Shells", "Topline", "Flex FX", "Shadow", "Internal" }, (int) source);
}
