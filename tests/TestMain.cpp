// Runs every test with HOME pointed at a fresh temporary folder, so no test reads or writes the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    std::string pattern = "/tmp/meridune-test-home-XXXXXX";
    if (char* dir = ::mkdtemp (pattern.data()))
        ::setenv ("HOME", dir, 1);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
