#include <gtest/gtest.h>

#include <string>

#include "services/files/file_names.h"

namespace marklaunch {
namespace {

TEST(FileNames, OpenAndDeletionUseTheSameFirst255Bytes) {
    const std::string longName = "C:\\" + std::string(300, 'a');
    EXPECT_EQ(OpenName(longName), longName.substr(0, 255));
    EXPECT_EQ(DeletionPattern(longName), OpenName(longName));
    EXPECT_EQ(OpenName("C:\\a.txt"), "C:\\a.txt");
}

TEST(FileNames, OnlyANonEmptyNameWithoutWildcardsCanBeOpened) {
    EXPECT_TRUE(IsOpenableName("C:\\a.txt"));
    EXPECT_FALSE(IsOpenableName(""));
    EXPECT_FALSE(IsOpenableName("C:\\*.txt"));
    EXPECT_FALSE(IsOpenableName("C:\\a?.txt"));
    // A leading "\\?\" is the prefix of a path taken as it is; a '?' anywhere else is a wildcard.
    EXPECT_TRUE(IsOpenableName(R"(\\?\C:\Tools.\run.exe.startingapp)"));
    EXPECT_TRUE(IsOpenableName(R"(\\?\Volume{0b1c}\run.exe.startingapp)"));
    EXPECT_FALSE(IsOpenableName(R"(\\?\C:\a?.txt)"));
    EXPECT_FALSE(IsOpenableName(R"(\\?\C:\*.txt)"));
    EXPECT_FALSE(IsOpenableName(R"(C:\\?\a.txt)"));
    EXPECT_FALSE(IsOpenableName(R"(\\?\)"));
}

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* directory;
};

void PrintTo(const PatternCase& pattern, std::ostream* out) {
    *out << testing::PrintToString(std::string(pattern.name));
}

class DeletionPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(DeletionPatterns, NameTheFolderThatMatchesAreJoinedTo) {
    const std::string pattern = DeletionPattern(GetParam().name);
    EXPECT_EQ(pattern, GetParam().pattern);
    EXPECT_EQ(DirectoryPart(pattern), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeletionPatterns,
    testing::Values(PatternCase{"C:\\Tools\\run.exe.startingapp", "C:\\Tools\\run.exe.startingapp",
                                "C:\\Tools\\"},
                    PatternCase{"C:\\Tools\\", "C:\\Tools\\*.*", "C:\\Tools\\"},
                    PatternCase{"C:", "C:*.*", "C:"}, PatternCase{"C:a?.txt", "C:a?.txt", "C:"},
                    PatternCase{"a.txt", "a.txt", ""},
                    // '/' separates folders as on Windows itself.
                    PatternCase{"C:\\Tools/sub/a.txt", "C:\\Tools/sub/a.txt", "C:\\Tools/sub/"},
                    PatternCase{"C:/Tools/", "C:/Tools/*.*", "C:/Tools/"},
                    PatternCase{"sub\\x/*.log", "sub\\x/*.log", "sub\\x/"}));

TEST(FileNames, AFolderSeparatorWithinTheFirst255BytesGetsTheWholePattern) {
    // The name is cut before "*.*" is added, so the pattern may grow past 255 bytes; cut after,
    // a folder of 253 to 255 bytes would lose its wildcard, wholly or in part.
    for (std::size_t length : {252u, 253u, 254u, 255u}) {
        const std::string folder = std::string(length - 1, 'a') + "\\";
        EXPECT_EQ(DeletionPattern(folder), folder + "*.*") << length << " bytes";
    }
}

TEST(FileNames, AFolderSeparatorCutOffAt255BytesGetsNoPattern) {
    // The cut happens first; only a separator that survives it names a folder.
    const std::string name = std::string(255, 'a') + "\\";
    EXPECT_EQ(DeletionPattern(name), std::string(255, 'a'));
}

}  // namespace
}  // namespace marklaunch
