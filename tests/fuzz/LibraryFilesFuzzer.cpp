// libFuzzer target for the analysis-cache and library-state readers (built with -DMERIDUNE_FUZZ=ON).
#include "LibraryFilesFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    libraryfuzz::run (data, size);
    return 0;
}
