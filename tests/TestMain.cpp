// Runs every test with HOME pointed at a fresh temporary folder, so no test reads or writes the user's
// files; the folder is removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    std::string pattern = "/tmp/meridune-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern.data());
    if (home != nullptr)
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    if (home != nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    return result;
}
