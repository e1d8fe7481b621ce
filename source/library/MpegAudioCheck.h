#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tolvane
{

// True when the file starts (after an optional ID3v2 tag) with two consecutive valid MPEG audio frame
// headers of one stream. The framework's MP3 reader hunts for a frame sync anywhere, so without this check
// random bytes or another format's data named ".mp3" would decode as noise. A stream whose "Xing"/"Info"
// frame states more bytes than the file holds was cut short and is refused too (the reader would take the
// stated length and fill the missing part with silence).
bool looksLikeMpegAudioFile (const juce::File& file);

} // namespace tolvane
