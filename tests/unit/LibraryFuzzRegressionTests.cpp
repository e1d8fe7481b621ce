#include <gtest/gtest.h>

#include "fuzz/LibraryFilesFuzzInput.h"

// Replays the library-file fuzz inputs kept in tests/data/library-fuzz (seeds and inputs that once found
// faults): none may crash, trip a sanitizer or let a value that is not finite through.
TEST (LibraryFilesFuzzRegressions, EveryKeptInputIsHandled)
{
    const juce::File folder (juce::String (MERIDUNE_TEST_DATA_DIR) + "/library-fuzz");
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (input.loadFileAsData (data)) << input.getFileName();
        SCOPED_TRACE (input.getFileName());
        libraryfuzz::run (static_cast<const uint8_t*> (data.getData()), data.getSize());
    }
}
