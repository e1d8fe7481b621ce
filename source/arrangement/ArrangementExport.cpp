#include "core/PluginProcessor.h"
#include "arrangement/ArrangementPass.h"
#include "arrangement/StagedExportFile.h"
#include "core/UserFiles.h"

using namespace tolvane;

namespace
{
    const juce::String folderError ("Could not create export folder.");
    const juce::String captureError ("Cannot export audio while a beatbox capture is armed or recording.");

    juce::String exportTimestamp()
    {
        return juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    }

    // The first of "base", "base (2)" ... that names nothing yet, taken at once (an empty file, or the folder
    // made), so that two exports at the same moment, in any process, never share a name. False when nothing
    // could be made; name is then the name that was tried.
    bool claimExportName (const juce::File& folder, const juce::String& base, const juce::String& extension,
                          bool asFolder, juce::File& name)
    {
        for (int n = 1; n < 10000; ++n)
        {
            name = folder.getChildFile ((n == 1 ? base : base + " (" + juce::String (n) + ")") + extension);
            if (name.exists())
                continue;
            if (asFolder ? claimNewFolder (name) : claimNewFile (name))
                return true;
            if (! name.exists())
                return false; // the folder takes no new name at all
        }
        return false;
    }

    // A claimed file name is given up again when no export filled it; a claimed folder when it stayed empty.
    struct ClaimedExportName
    {
        ~ClaimedExportName()
        {
            if (file.isDirectory() || (file.existsAsFile() && file.getSize() == 0))
                file.deleteFile(); // a folder goes only when empty
        }

        const juce::File file;
    };

    // Suspends the processor's processing while alive and then restores the earlier state.
    struct SuspendedProcessing
    {
        explicit SuspendedProcessing (juce::AudioProcessor& p) : processor (p), wasSuspended (p.isSuspended())
        {
            processor.suspendProcessing (true);
        }

        ~SuspendedProcessing() { processor.suspendProcessing (wasSuspended); }

        juce::AudioProcessor& processor;
        const bool wasSuspended;
    };

    // A WAV writer into the staged file, or null with the error set.
    std::unique_ptr<juce::AudioFormatWriter> createWavWriter (StagedExportFile& file, double sampleRate, int channels,
                                                              juce::String& error)
    {
        auto stream = file.createWriteStream();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate,
                                                                                 static_cast<unsigned int> (channels),
                                                                                 24, {}, 0));
        if (writer == nullptr)
            error = "Could not create WAV writer.";
        else
            stream.release(); // the writer owns it now

        return writer;
    }

    const juce::String wavWriteError ("Could not write WAV file.");

    // The tempo the song plays at, which the exports render and write their MIDI tempo at: the working tempo
    // (at least 1), or at least 40 on the stand-alone application's own clock, which never runs slower.
    double playbackClockTempo (const TolvaneAudioProcessor& processor)
    {
        const auto working = processor.getDisplayTempo();
        const bool internalClock = juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
        return internalClock ? std::max (40.0, working) : working;
    }

    // The longest song an audio export renders: the render holds the whole song in memory.
    constexpr double longestAudioExportSeconds = 600.0;

    // False, with the reason, when the song at the tempo it plays at lasts too long to render.
    bool songFitsAudioExport (const TolvaneAudioProcessor& processor, juce::String& error)
    {
        const auto sampleRate = processor.getCurrentSampleRate();
        const ArrangementPass song (sampleRate, playbackClockTempo (processor), processor.getArrangementBarCount());
        if (sampleRate <= 0.0 || song.totalSamples <= sampleRate * longestAudioExportSeconds)
            return true;
        error = "Cannot export audio: at this tempo the song lasts over 10 minutes.";
        return false;
    }

    // Completes the header and puts the file in place once everything reached it.
    bool finishWav (StagedExportFile& file, std::unique_ptr<juce::AudioFormatWriter> writer, bool written, juce::String& error)
    {
        writer.reset();
        if (! written)
            file.createWriteStream()->setPosition (-1); // marks the file failed: the commit says why and puts nothing in place
        return file.commit (wavWriteError, error);
    }

    bool writeWav (StagedExportFile& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
    {
        auto writer = createWavWriter (file, sampleRate, buffer.getNumChannels(), error);
        if (writer == nullptr)
            return false;

        const auto written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return finishWav (file, std::move (writer), written, error);
    }

    bool writeMidi (StagedExportFile& file, const juce::MidiFile& midiFile, juce::String& error)
    {
        const juce::String writeError ("Could not write MIDI file.");
        if (! midiFile.writeTo (*file.createWriteStream(), 1))
        {
            error = writeError;
            return false;
        }

        return file.commit (writeError, error);
    }
}

void TolvaneAudioProcessor::setExportStreamFactory (ExportStreamFactory factory)
{
    exportStreamFactory = std::move (factory);
}

bool TolvaneAudioProcessor::writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                                          juce::String& error) const
{
    StagedExportFile staged (file, exportStreamFactory);
    return staged.open ("Could not create WAV file: " + file.getFullPathName(), error)
        && writeWav (staged, buffer, sampleRate, error);
}

bool TolvaneAudioProcessor::writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile, juce::String& error) const
{
    StagedExportFile staged (file, exportStreamFactory);
    return staged.open ("Could not create MIDI file: " + file.getFullPathName(), error)
        && writeMidi (staged, midiFile, error);
}

// The mix: the folder and the file are opened before the render, so a folder that cannot take the file fails at
// once; the file appears under its name only when it is whole.
bool TolvaneAudioProcessor::exportFullArrangementWav (juce::File& outFile, juce::String& error)
{
    if (shouldMuteGroovePlaybackForBeatboxCapture())
    {
        error = captureError;
        return false;
    }
    if (! songFitsAudioExport (*this, error))
        return false;

    const auto folder = getExportFolder();
    if (! makeFolder (folder))
    {
        error = folderError;
        return false;
    }

    if (! claimExportName (folder, "Tolvane Meridune Arrangement " + exportTimestamp(), ".wav", false, outFile))
    {
        error = "Could not create WAV file: " + outFile.getFullPathName();
        return false;
    }
    const ClaimedExportName claim { outFile };
    StagedExportFile file (outFile, exportStreamFactory);
    if (! file.open ("Could not create WAV file: " + outFile.getFullPathName(), error))
        return false;

    juce::AudioBuffer<float> buffer;
    const SuspendedProcessing suspension (*this);
    return renderWavFile (file, buffer, [] (const ArrangementEvent&) { return true; }, error);
}

// The song rendered straight into a staged WAV file: each finished stretch is written while the rest renders.
bool TolvaneAudioProcessor::renderWavFile (StagedExportFile& file, juce::AudioBuffer<float>& buffer,
                                           const ArrangementEventFilter& filter, juce::String& error)
{
    const auto sampleRate = getCurrentSampleRate();
    auto writer = createWavWriter (file, sampleRate, 2, error); // the render is stereo
    if (writer == nullptr)
        return false;

    bool written = true;
    renderArrangementAudioBuffer (buffer, sampleRate, playbackClockTempo (*this), filter,
                                  [&] (const juce::AudioBuffer<float>& song, int start, int count)
                                  {
                                      written = written && writer->writeFromAudioSampleBuffer (song, start, count);
                                  });

    return finishWav (file, std::move (writer), written, error);
}

// One stem per Core lane, per Shadow lane while Shadow is on, and the bass; each a render of its own. Stops at the
// first stem that fails; the stems written before it stay.
bool TolvaneAudioProcessor::exportArrangementStemWavs (juce::StringArray& outPaths, juce::String& error)
{
    outPaths.clear();
    if (shouldMuteGroovePlaybackForBeatboxCapture())
    {
        error = captureError;
        return false;
    }
    if (! songFitsAudioExport (*this, error))
        return false;

    const auto folder = getExportFolder();
    juce::File stemFolder;
    if (! makeFolder (folder) || ! claimExportName (folder, "Tolvane Meridune Stems " + exportTimestamp(), {}, true, stemFolder))
    {
        error = folderError;
        return false;
    }
    const ClaimedExportName claim { stemFolder }; // a failure before the first stem leaves no empty folder

    const SuspendedProcessing suspension (*this);
    juce::AudioBuffer<float> buffer;

    auto exportStem = [&] (DrumBank bank, int lane, bool isBass)
    {
        const auto target = stemFolder.getChildFile (stemFileLabelForEvent (bank, lane, isBass) + ".wav");
        StagedExportFile file (target, exportStreamFactory);
        if (! file.open ("Could not create WAV file: " + target.getFullPathName(), error))
            return false;

        const auto isStemEvent = [=] (const ArrangementEvent& e)
        {
            return isBass ? e.isBass : (! e.isBass && e.bank == bank && e.lane == lane);
        };

        if (! renderWavFile (file, buffer, isStemEvent, error))
            return false;

        outPaths.add (target.getFullPathName());
        return true;
    };

    for (auto bank : { DrumBank::Core, DrumBank::Shadow })
    {
        if (isShadowBank (bank) && ! isShadowEnabled())
            continue;

        for (int lane = 0; lane < numLanes; ++lane)
            if (! exportStem (bank, lane, false))
                return false;
    }

    return exportStem (DrumBank::Core, -1, true);
}

// The MIDI tempo is the one the audio render plays at (at least 1), so a song's MIDI and WAV files line up.
int TolvaneAudioProcessor::midiFileTempoMicroseconds (double bpm) noexcept
{
    const auto tempo = std::isfinite (bpm) ? std::max (1.0, bpm) : 120.0;
    return juce::jlimit (1, 0xFFFFFF, juce::roundToInt (60000000.0 / tempo));
}

bool TolvaneAudioProcessor::exportArrangementMidiFile (juce::File& outFile, juce::String& error)
{
    const auto tempo = playbackClockTempo (*this);
    if (std::isfinite (tempo) && 60000000.0 / std::max (1.0, tempo) > 0xFFFFFF) // a MIDI tempo holds 24 bits
    {
        error = "Cannot export MIDI: a MIDI file's slowest tempo is 3.6 BPM.";
        return false;
    }

    const auto folder = getExportFolder();
    if (! makeFolder (folder))
    {
        error = folderError;
        return false;
    }

    if (! claimExportName (folder, "Tolvane Meridune Arrangement " + exportTimestamp(), ".mid", false, outFile))
    {
        error = "Could not create MIDI file: " + outFile.getFullPathName();
        return false;
    }
    const ClaimedExportName claim { outFile };

    constexpr double ticksPerQuarter = 960.0;
    const auto events = collectArrangementEvents (getCurrentSampleRate(), tempo);
    const auto channel = getMidiOutputChannel();
    const auto map = getMidiOutputMap();

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (midiFileTempoMicroseconds (tempo)), 0.0);

    for (const auto& e : events)
    {
        if (e.isBass ? ! bassIsAudible() : ! laneIsAudible (e.bank, e.lane))
            continue;

        const auto note = midiNoteForLane (map, e.lane, e.isBass);
        // A note-on of velocity 0 is a note-off: the quietest hit still sounds.
        const auto velocity = juce::jlimit (1, 127, juce::roundToInt (clampVelocity (e.velocity) * 127.0f));
        track.addEvent (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)), e.ppqPosition * ticksPerQuarter);
        track.addEvent (juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (0)),
                        (e.ppqPosition + 0.0625) * ticksPerQuarter);
    }

    track.updateMatchedPairs();
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (static_cast<int> (ticksPerQuarter));
    midiFile.addTrack (track);
    return writeMidiFile (outFile, midiFile, error);
}
