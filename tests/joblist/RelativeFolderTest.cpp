/*
 * Checks that JobOutputFolder() appends a tidied relative folder to the output folder, and gives
 * the output folder itself for absolute paths and those with a ".." part.
 */
#include "joblist/RelativeFolder.h"

#include <gtest/gtest.h>

TEST(RelativeFolder, OutputGoesToTheSamePlaceBelowTheOutputFolderOrStaysInIt) {
    const struct {
        const char* Relative;
        const char* Folder; // JobOutputFolder below "/out"
    } cases[] = {
        {"", "/out"},
        {"a", "/out/a"},
        {"a/b", "/out/a/b"},
        {"./a//b/", "/out/a/b"},
        {".", "/out"},
        {"..x/b..", "/out/..x/b.."}, // names that only start or end with two points
        {"a b/\u00e9t\u00e9", "/out/a b/\u00e9t\u00e9"},
        // Refused: each could leave the output folder.
        {"../x", "/out"},
        {"a/../../x", "/out"},
        {"a/..", "/out"},
        {"..", "/out"},
        {"/abs", "/out"},
        {"/", "/out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Relative);
        const QString relative = QString::fromUtf8(c.Relative);
        EXPECT_EQ(JobOutputFolder("/out", relative), QString::fromUtf8(c.Folder));
    }
    // An accepted path gets no double slash from the trailing one, while a refused path returns
    // the output folder exactly as given.
    EXPECT_EQ(JobOutputFolder("/out/", "a/b"), "/out/a/b");
    EXPECT_EQ(JobOutputFolder("/out/", "../x"), "/out/");
}
