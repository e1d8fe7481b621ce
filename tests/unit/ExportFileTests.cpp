/*
 * Exports a short arrangement as a WAV mix, stems or a MIDI file and reads the results back from
 * disk, checking format, length, content and names. The second half makes exports fail on purpose,
 * through a bad folder, a failing stream or a running capture, and checks the error text, what is
 * left on disk and whether a render was started. Most tests set up a processor, point it at a
 * fresh folder and export directly, without a dialog. Expected lengths follow from 120 BPM, where
 * a beat is half a second.
 */
#include "ArrangementTestSupport.h"
#include "BeatboxTestSupport.h"

using namespace arrangementtest;

namespace
{
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    // Compares a run of bytes at an offset. A run that would pass the end of the block gives false
    // instead of reading beyond it.
    bool bytesAt (const juce::MemoryBlock& block, size_t offset, std::initializer_list<int> expected)
    {
        if (offset + expected.size() > block.getSize())
            return false;

        auto i = offset;
        for (auto byte : expected)
            if (static_cast<int> (static_cast<uint8_t> (block[i++])) != byte)
                return false;
        return true;
    }

    juce::MidiFile readMidi (const juce::File& file)
    {
        juce::MidiFile midi;
        juce::FileInputStream in (file);
        EXPECT_TRUE (midi.readFrom (in));
        return midi;
    }

    // "Tolvane Meridune Arrangement " + eight date digits, "-", six time digits + the extension.
    bool isTimestamped (const juce::File& file, const juce::String& extension)
    {
        const auto name = file.getFileName();
        const juce::String prefix ("Tolvane Meridune Arrangement ");
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            return false;
        // Cuts out what lies between prefix and extension. A name with a collision suffix such as
        // " (2)" gives a longer stamp and is turned down by the length check.
        const auto stamp = name.substring (prefix.length(), name.length() - extension.length());
        // Length 15 is 8 + 1 + 6 with the dash at index 8. A second dash would be removed as well,
        // but the length check comes first, so stamp[8] is read within the text.
        return stamp.length() == 15 && stamp[8] == '-' && stamp.removeCharacters ("-").containsOnly ("0123456789");
    }

    // Measures the first channel only.
    float rms (const juce::AudioBuffer<float>& b, int start, int n) { return b.getRMSLevel (0, start, n); }
}

//============================================================================== files read back
TEST (ArrangementExportFiles, WavMixIsTheSongAt24Bits)
{
    Processor p;
    thumpOnEveryBeat (p);
    prepare (p, 48000.0, 512);
    const auto folder = useFreshExportFolder (p);

    juce::File file;
    juce::String error;
    ASSERT_TRUE (p.exportFullArrangementWav (file, error)) << error;
    EXPECT_EQ (file.getParentDirectory(), folder);
    EXPECT_TRUE (isTimestamped (file, ".wav")) << file.getFileName();
    EXPECT_EQ (filesIn (folder).size(), 1);

    const auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // Sixteen beats of 24000 samples, half a second each at 48000 Hz, make 384000.
    EXPECT_EQ (reader->lengthInSamples, 384000);

    const auto audio = readWav (file);
    for (int beat = 0; beat < 16; ++beat)
    {
        // The first 2400 samples of a beat (50 ms) must be loud, and samples 18000 to 23000 must
        // be below a tenth of that. The quiet window ends 1000 samples before the next beat, so
        // the next hit cannot leak into it.
        const auto hit = rms (audio, beat * 24000, 2400);
        EXPECT_GT (hit, 0.05f) << beat;
        EXPECT_LT (rms (audio, beat * 24000 + 18000, 5000), 0.1f * hit) << beat;
    }
}

TEST (ArrangementExportFiles, StemsPerLaneAndBass)
{
    Processor p;
    thumpOnEveryBeat (p);
    StateTestAccess::setBarCount (p, 1);
    p.setStepVelocity (DrumBank::Core, 0, 4, 2, 0.9f);
    p.setBassStepVelocity (0, 0, 0.9f);
    // Lane 4 has a hit and is muted, so its stem tells muting apart from an empty pattern.
    p.setLaneMuteEnabled (DrumBank::Core, 4, true);
    const auto folder = useFreshExportFolder (p);

    // Both rounds export into the same folder, first with the shadow bank off and then with it on.
    for (const bool shadowOn : { false, true })
    {
        setParameter (p, "shadow_enable", shadowOn ? 1.0f : 0.0f);
        juce::StringArray paths;
        juce::String error;
        ASSERT_TRUE (p.exportArrangementStemWavs (paths, error)) << error;

        // Builds the names in the order the paths must come back: the core lanes, the shadow lanes
        // if enabled, and the bass last. That gives 8 + 1 = 9 or 8 + 8 + 1 = 17.
        juce::StringArray expected;
        for (auto bank : { DrumBank::Core, DrumBank::Shadow })
            if (! tolvane::isShadowBank (bank) || shadowOn)
                for (int lane = 0; lane < 8; ++lane)
                    expected.add ((tolvane::isShadowBank (bank) ? "Shadow-" : "Core-")
                                  + juce::String (Processor::getLaneDescriptors()[static_cast<size_t> (lane)].name) + ".wav");
        expected.add ("Rumble.wav");

        ASSERT_EQ (paths.size(), shadowOn ? 17 : 9);
        const auto stemFolder = juce::File (paths[0]).getParentDirectory();
        EXPECT_TRUE (stemFolder.getFileName().startsWith ("Tolvane Meridune Stems "));
        EXPECT_EQ (stemFolder.getParentDirectory(), folder);
        // The folder holds exactly this round's files, so the second round did not write into the
        // first round's folder.
        EXPECT_EQ (filesIn (stemFolder).size(), paths.size());
        for (int i = 0; i < paths.size(); ++i)
            EXPECT_EQ (juce::File (paths[i]).getFileName(), expected[i]);

        EXPECT_GT (readWav (paths[0]).getMagnitude (0, 88200), 0.1f);     // THUMP
        // A muted lane and a lane without hits still get a file, and every sample checked in it is
        // exactly zero. The 88200 samples are one bar at 44100 Hz.
        EXPECT_EQ (readWav (paths[4]).getMagnitude (0, 88200), 0.0f);     // TICK, muted
        EXPECT_EQ (readWav (paths[1]).getMagnitude (0, 88200), 0.0f);     // KNOCK, no hits
        EXPECT_GT (readWav (paths[paths.size() - 1]).getMagnitude (0, 88200), 0.05f);
    }

    // Index 9 is past the eight lanes and still gives a valid label. In the next check the last
    // argument is true and yields the bass label whatever the bank and lane.
    EXPECT_EQ (Processor::stemFileLabelForEvent (DrumBank::Shadow, 9, false), "Shadow-TEXTURE");
    EXPECT_EQ (Processor::stemFileLabelForEvent (DrumBank::Core, 3, true), "Rumble");
}

TEST (ArrangementExportFiles, MidiFileBytesNotesAndMutes)
{
    Processor p;
    thumpOnEveryBeat (p);
    p.setStepVelocity (DrumBank::Core, 0, 4, 2, 0.9f);
    p.setLaneMuteEnabled (DrumBank::Core, 4, true);
    const auto folder = useFreshExportFolder (p);

    juce::File file;
    juce::String error;
    ASSERT_TRUE (p.exportArrangementMidiFile (file, error)) << error;
    EXPECT_TRUE (isTimestamped (file, ".mid")) << file.getFileName();

    const auto bytes = fileBytes (file);
    // The last two bytes, 0x03C0, are 960: the ticks per quarter note in which the note times
    // below are counted.
    EXPECT_TRUE (bytesAt (bytes, 0, { 0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xC0 }));
    // Offset 22 skips the 14-byte file header and the 8 bytes that open the track, whose length
    // field is not compared. 0x07A120 is 500000, the microseconds per beat at 120 BPM, and 0x24 is
    // the note number 36 expected below.
    EXPECT_TRUE (bytesAt (bytes, 22, { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x99, 0x24 }));

    const auto midi = readMidi (file);
    ASSERT_EQ (midi.getNumTracks(), 1);
    std::vector<double> ons, offs;
    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        // Every note must be number 36, so a note from the muted lane 4 would fail here.
        EXPECT_FALSE ((m.isNoteOn() || m.isNoteOff()) && m.getNoteNumber() != 36) << m.getDescription();
        if (m.isNoteOn())
            ons.push_back (m.getTimeStamp());
        else if (m.isNoteOff())
            offs.push_back (m.getTimeStamp());
    }

    ASSERT_EQ (ons.size(), 16u);
    ASSERT_EQ (offs.size(), 16u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i], 960.0 * static_cast<double> (i));
        // Each note lasts 60 ticks and ends long before the next starts 960 ticks on, so the two
        // lists pair up by index.
        EXPECT_EQ (offs[i], ons[i] + 60.0);
    }
}

TEST (ArrangementExportFiles, MidiVelocityAndTempoEdges)
{
    // The value is 60000000 / bpm, so 40 BPM gives 1500000. At 0.5 BPM it would be 120000000,
    // which does not fit the file's three tempo bytes and is held at 0xFFFFFF. At 1e12 it would
    // round to 0 and is raised to 1, and a tempo that is not a number falls back to the 120 BPM
    // value.
    const std::pair<double, int> tempos[] {
        { 120.0, 500000 }, { 30.0, 2000000 }, { 40.0, 1500000 }, { 0.5, 0xFFFFFF }, { 1.0e12, 1 }, { std::nan (""), 500000 },
    };
    for (const auto& [bpm, micros] : tempos)
        EXPECT_EQ (Processor::midiFileTempoMicroseconds (bpm), micros) << bpm;

    Processor p;
    clearToGrid (p);
    // 0.002 * 127 is about 0.25 and would round to velocity 0, which MIDI reads as a note-off. The
    // test expects the hit to survive with velocity 1.
    p.setStepVelocity (DrumBank::Core, 0, 0, 0, 0.002f);
    prepare (p, 48000.0, 512);
    TestPlayHead head;
    head.setStopped (30.0, 0.0);
    p.setPlayHead (&head);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midiBlock;
    // One block has to run so that the processor picks up the play head's 30 BPM. The play head is
    // then detached, as it is a local object.
    p.processBlock (block, midiBlock);
    p.setPlayHead (nullptr);
    ASSERT_DOUBLE_EQ (p.getDisplayTempo(), 30.0);
    useFreshExportFolder (p);

    juce::File file;
    juce::String error;
    ASSERT_TRUE (p.exportArrangementMidiFile (file, error)) << error;
    const auto midi = readMidi (file);
    int noteOns = 0;
    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isTempoMetaEvent())
        {
            EXPECT_DOUBLE_EQ (m.getTempoSecondsPerQuarterNote(), 2.0); // 30 BPM, as playback runs
        }
        if (m.isNoteOn())
        {
            ++noteOns;
            EXPECT_EQ (m.getVelocity(), 1);
        }
    }
    // One hit in the bar's pattern, played over four bars.
    EXPECT_EQ (noteOns, 4);
}

//============================================================================== failures
TEST (ArrangementExportFailures, FolderUnderARegularFile)
{
    Processor p;
    thumpOnEveryBeat (p);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto plain = home.getChildFile ("plain-file");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    // No directory can be created below a regular file, so each export has to stop at its first
    // step.
    StateTestAccess::setExportFolder (p, plain.getChildFile ("exports"));

    juce::File file;
    juce::String error;
    EXPECT_FALSE (p.exportFullArrangementWav (file, error));
    EXPECT_EQ (error, "Could not create export folder.");
    // Cleared so that the same text from the previous export cannot satisfy the next check.
    error.clear();
    EXPECT_FALSE (p.exportArrangementMidiFile (file, error));
    EXPECT_EQ (error, "Could not create export folder.");
    juce::StringArray paths;
    EXPECT_FALSE (p.exportArrangementStemWavs (paths, error));
    EXPECT_EQ (error, "Could not create export folder.");
    // The folder is checked before any audio is rendered, so a bad folder costs no render.
    EXPECT_EQ (p.getArrangementRenderCount(), 0);
    EXPECT_TRUE (paths.isEmpty());
    EXPECT_EQ (plain.loadFileAsString(), "not a folder");
}

TEST (ArrangementExportFailures, WriteFailingPartWayLeavesNoPartialFile)
{
    Processor p;
    thumpOnEveryBeat (p);
    StateTestAccess::setBarCount (p, 1);
    const auto folder = useFreshExportFolder (p);
    const auto older = folder.getChildFile ("older.wav");
    ASSERT_TRUE (older.replaceWithText ("an older export"));

    p.setExportStreamFactory (failingAfter (4096));
    juce::AudioBuffer<float> buffer (2, 48000);
    buffer.clear();
    juce::String error;
    // The target already exists here. A write that breaks off must leave its old content whole, so
    // the new data cannot go straight over it.
    EXPECT_FALSE (p.writeWavFile (older, buffer, 48000.0, error));
    EXPECT_EQ (error, "Could not write WAV file.");
    EXPECT_EQ (older.loadFileAsString(), "an older export");

    juce::File file;
    EXPECT_FALSE (p.exportFullArrangementWav (file, error));
    EXPECT_EQ (error, "Could not write WAV file.");
    // The path may be filled in even though the export failed; what counts is that nothing exists
    // there.
    EXPECT_FALSE (file.exists());

    // The limit is lowered because a MIDI file is small: 10 is less than even its 14-byte header,
    // so the write is sure to fail.
    p.setExportStreamFactory (failingAfter (10));
    EXPECT_FALSE (p.exportArrangementMidiFile (file, error));
    EXPECT_EQ (error, "Could not write MIDI file.");

    juce::StringArray paths;
    p.setExportStreamFactory (failingAfter (4096));
    EXPECT_FALSE (p.exportArrangementStemWavs (paths, error));
    EXPECT_EQ (error, "Could not write WAV file.");
    EXPECT_TRUE (paths.isEmpty());

    // Only the older file: no partial file, and no stems folder that the failed stem export left empty.
    EXPECT_EQ (filesIn (folder), juce::Array<juce::File> { older });

    // Without the seam the same folder takes a whole file.
    p.setExportStreamFactory ({});
    EXPECT_TRUE (p.exportFullArrangementWav (file, error)) << error;
    EXPECT_EQ (openWav (file)->lengthInSamples, 88200); // one bar at 44100 Hz
}

TEST (ArrangementExportFailures, SuspensionRestoredAndNamesNeverCollide)
{
    Processor p;
    thumpOnEveryBeat (p);
    StateTestAccess::setBarCount (p, 1);
    const auto folder = useFreshExportFolder (p);

    juce::Array<juce::File> written;
    // Exports once while running and once while suspended. The export must put back the state it
    // found rather than always resuming.
    for (const bool suspended : { false, true })
    {
        p.suspendProcessing (suspended);
        juce::File file;
        juce::String error;
        ASSERT_TRUE (p.exportFullArrangementWav (file, error)) << error;
        EXPECT_EQ (p.isSuspended(), suspended);
        // Adds the file only if its path is new. The two exports may fall within the same second
        // and get the same time stamp, so a count of 2 proves the names are kept apart.
        written.addIfNotAlreadyThere (file);
    }
    p.suspendProcessing (false);

    EXPECT_EQ (written.size(), 2);
    EXPECT_EQ (filesIn (folder).size(), 2);

    const auto taken = folder.getChildFile ("Song.wav");
    taken.create();
    // Numbering starts at 2, as the taken plain name counts as the first, and goes on to the next
    // free number.
    EXPECT_EQ (tolvane::freeExportSibling (folder, "Song", ".wav").getFileName(), "Song (2).wav");
    folder.getChildFile ("Song (2).wav").create();
    EXPECT_EQ (tolvane::freeExportSibling (folder, "Song", ".wav").getFileName(), "Song (3).wav");
    folder.getChildFile ("Stems").createDirectory();
    // An empty extension serves for folders: a directory blocks the name just as a file does.
    EXPECT_EQ (tolvane::freeExportSibling (folder, "Stems", {}).getFileName(), "Stems (2)");
}

TEST (ArrangementExportFailures, ExportBeforeAnyPrepareRendersAt44100)
{
    Processor p;
    thumpOnEveryBeat (p);
    // An effect slot is configured although prepare was never called, so the export has to set up
    // the effect for its own render. The checks for finite and audible samples would show an
    // effect run unprepared.
    setParameter (p, "lab_enable", 1.0f);
    labtest::configureSlot (p, 0, tolvane::LabEffectType::MotionChorus, tolvane::LabTarget::FullKit,
                            tolvane::LabRoutingMode::Parallel, 0.8f, 0.7f, 0.6f);
    useFreshExportFolder (p);

    juce::File file;
    juce::String error;
    ASSERT_TRUE (p.exportFullArrangementWav (file, error)) << error;
    const auto reader = openWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // Sixteen beats of 22050 samples at the fallback rate of 44100 Hz.
    EXPECT_EQ (reader->lengthInSamples, 352800);
    const auto audio = readWav (file);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.1f);
}

TEST (ArrangementExportFailures, RestoredFoldersThatDoNotWorkHere)
{
    Processor p;
    thumpOnEveryBeat (p);
    const auto mine = useFreshExportFolder (p);

    // A project saved on another machine names a folder that does not exist here: ours stays.
    juce::MemoryBlock state;
    // The test edits a real saved state instead of writing one by hand, so the folder is the one
    // thing that differs from what the processor stored.
    p.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* settings = xml->getChildByName ("SAMPLE_LIBRARY")->getChildByName ("EXPORT_SETTINGS");
    ASSERT_NE (settings, nullptr);
    settings->setAttribute ("folder", "/Users/someone/Music/Elsewhere");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*xml, foreign);
    p.setStateInformation (foreign.getData(), static_cast<int> (foreign.getSize()));
    EXPECT_EQ (p.getExportFolder(), mine);

    // A folder that exists but takes no files (a read-only file system): the export fails before rendering.
    p.setExportFolder (juce::File ("/proc"));
    juce::File file;
    juce::String error;
    EXPECT_FALSE (p.exportFullArrangementWav (file, error));
    // The path is filled in on failure too, and the message names that same path.
    EXPECT_EQ (error, "Could not create WAV file: " + file.getFullPathName());
    EXPECT_EQ (file.getParentDirectory(), juce::File ("/proc"));
    EXPECT_FALSE (p.exportArrangementMidiFile (file, error));
    EXPECT_EQ (error, "Could not create MIDI file: " + file.getFullPathName());
    // The output file is opened before rendering starts, so an unwritable folder costs no render.
    EXPECT_EQ (p.getArrangementRenderCount(), 0);
}

TEST (ArrangementExportFailures, AudioExportRefusedWhileACaptureRunsAndTheTakeCompletes)
{
    Processor p;
    thumpOnEveryBeat (p);
    StateTestAccess::setBarCount (p, 1);
    setParameter (p, "tempo", 120.0f);
    prepare (p, 48000.0, 2400);
    const auto folder = useFreshExportFolder (p);

    // A free-running take at 120 bpm: one bar of count-in (96000 samples), then one bar recorded.
    auto inputAt = [] (int i) { return 0.3f * static_cast<float> (std::sin (0.0131 * i)); };
    int fed = 0;
    // Feeds whole blocks of 2400 and moves fed along, so calls continue one signal. The end is
    // fixed before the loop starts, and the amounts passed are multiples of 2400, so it never
    // overshoots.
    auto feed = [&] (int samples)
    {
        juce::AudioBuffer<float> block (2, 2400);
        juce::MidiBuffer midi;
        for (const auto end = fed + samples; fed < end; fed += block.getNumSamples())
        {
            // Cleared every time because processing leaves its output in the same buffer, which
            // would otherwise be fed back in on the second channel.
            block.clear();
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (0, i, inputAt (fed + i));
            p.processBlock (block, midi);
        }
    };

    p.startBeatboxCapture (1, 1);
    // The first 48000 samples stop halfway through the count-in, state 1. Another 96000 reach
    // 144000, halfway through the recorded bar that spans 96000 to 192000, state 2.
    for (const auto& [samples, state] : { std::pair { 48000, 1 }, std::pair { 96000, 2 } })
    {
        feed (samples);
        ASSERT_EQ (p.getBeatboxCaptureState(), state);
        juce::File file;
        juce::String error;
        EXPECT_FALSE (p.exportFullArrangementWav (file, error));
        EXPECT_EQ (error, "Cannot export audio while a beatbox capture is armed or recording.");
        juce::StringArray paths;
        EXPECT_FALSE (p.exportArrangementStemWavs (paths, error));
        EXPECT_EQ (error, "Cannot export audio while a beatbox capture is armed or recording.");
        EXPECT_TRUE (filesIn (folder).isEmpty());
    }
    EXPECT_EQ (p.getArrangementRenderCount(), 0);

    // The take runs to its end, whole: the recorded bar is the input from the count-in's end on.
    feed (240000 - fed);
    EXPECT_EQ (p.getBeatboxCaptureState(), 3);
    EXPECT_TRUE (p.hasBeatboxCapture());
    ASSERT_EQ (p.getBeatboxCaptureLength(), 96000);
    // Checks both ends and the middle for exact equality, so the refused exports neither dropped
    // nor shifted a sample. Captured sample 0 is input sample 96000, the first after the count-in.
    for (const int i : { 0, 1, 47999, 95999 })
        EXPECT_EQ (BeatboxTestAccess::captureSample (p, i), inputAt (96000 + i)) << i;

    // The MIDI file renders nothing and is written even during a take; audio exports work again after it.
    juce::File file;
    juce::String error;
    EXPECT_TRUE (p.exportArrangementMidiFile (file, error)) << error;
    EXPECT_EQ (p.getArrangementRenderCount(), 0);
    EXPECT_TRUE (p.exportFullArrangementWav (file, error)) << error;
}
