// Runs every test with HOME pointed at a fresh temporary folder, so no test reads or writes the user's
// files; the folder is removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    // The library files a test leaves in the temporary home never reach the next test.
    struct RemoveLibraryFilesAfterEachTest : public ::testing::EmptyTestEventListener
    {
        explicit RemoveLibraryFilesAfterEachTest (std::string homeFolder) : home (std::move (homeFolder)) {}

        void OnTestEnd (const ::testing::TestInfo&) override
        {
            std::error_code ignored;
            std::filesystem::remove_all (std::filesystem::path (home) / "Library", ignored);
        }

        std::string home;
    };
}

int main (int argc, char** argv)
{
    std::string pattern = "/tmp/meridune-test-home-XXXXXX";
    const char* home = ::mkdtemp (pattern.data());
    if (home != nullptr)
        ::setenv ("HOME", home, 1);

    ::testing::InitGoogleTest (&argc, argv);
    if (home != nullptr)
        ::testing::UnitTest::GetInstance()->listeners().Append (new RemoveLibraryFilesAfterEachTest (home));
    const auto result = RUN_ALL_TESTS();

    if (home != nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    return result;
}
