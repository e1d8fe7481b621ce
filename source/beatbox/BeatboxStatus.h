#pragma once

#include <juce_core/juce_core.h>

// Status lines the audio thread posts as codes (no lock, no string), turned into text when the editor asks.
namespace tolvane::BeatboxStatus
{
enum Code : int
{
    none = 0,
    idle,
    countIn,
    recording,
    ready,
    failed,
    cancelledNoTransport
};

inline const char* text (int code) noexcept
{
    switch (code)
    {
        case idle:                 return "Beatbox capture idle.";
        case countIn:              return "Beatbox count-in...";
        case recording:            return "Beatbox recording...";
        case ready:                return "Beatbox capture ready.";
        case failed:               return "Beatbox capture failed.";
        case cancelledNoTransport: return "Beatbox cancelled: start the DAW transport.";
        default:                   return "";
    }
}

// How an import that did not take its file whole begins its status text: refused (the reason follows) or cut to
// the capture's bars. The tray's status line shows such a text in full.
constexpr const char* importRefused = "Beatbox import refused: ";
constexpr const char* importCut = "Imported the first ";

inline bool isImportNotice (const juce::String& text)
{
    return text.startsWith (importRefused) || text.startsWith (importCut);
}
} // namespace tolvane::BeatboxStatus
