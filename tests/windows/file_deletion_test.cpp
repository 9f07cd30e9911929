/*
 * Tests DeleteFiles, which takes a file name or a wildcard pattern, deletes the plain files that
 * match and records any failure in the shared error number. The fixture clears that number before
 * and after each test, since a success never clears it. Make writes a file that holds its own name
 * and gives it attributes. Listed gives the system's listing order, so a test can make one file in
 * that order refuse to be deleted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/system_errors.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::FileExists;
using testing_support::MakeFolder;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

class FileDeletion : public testing::Test {
protected:
    void SetUp() override { ClearError(); }
    void TearDown() override { ClearError(); }

    // Returns the full path. The file's content is its name, and the attributes are set after
    // writing because the file does not exist before.
    std::string Make(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        const std::string path = folder_ / name;
        WriteFileBytes(path, name);
        EXPECT_TRUE(::SetFileAttributesA(path.c_str(), attributes));
        return path;
    }

    // The names in the order the system lists them for a pattern.
    static std::vector<std::string> Listed(const std::string& pattern) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA match{};
        platform::UniqueFind search(::FindFirstFileA(pattern.c_str(), &match));
        // When the pattern matches nothing, no name is added and the list stays empty.
        if (search) {
            do {
                names.push_back(match.cFileName);
            } while (::FindNextFileA(search.get(), &match));
        }
        return names;
    }

    TempFolder folder_;
};

TEST_F(FileDeletion, DeletesAPlainFile) {
    const std::string marker = Make("run.exe.startingapp");
    DeleteFiles(marker);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_FALSE(FileExists(marker));
}

TEST_F(FileDeletion, RecordsWhyNothingCouldBeFound) {
    struct Case {
        std::string name;
        std::uint8_t recorded;
    };
    // A missing file and a pattern that matches nothing both record 53, while a missing folder
    // records 76, so the number tells these cases apart.
    const Case cases[] = {
        {folder_ / "missing.txt", 53}, {folder_ / "*.none", 53}, {folder_ / "missing\\a.txt", 76}};
    for (const Case& c : cases) {
        // Each case clears the number first, because a later success or an unchanged state would
        // otherwise show the previous case's number.
        ClearError();
        DeleteFiles(c.name);
        EXPECT_EQ(ErrorNumber(), c.recorded) << c.name;
    }
}

TEST_F(FileDeletion, AnEmptyNameDoesNothing) {
    // A number is raised first to show that an empty name leaves it untouched rather than clearing
    // it.
    RaiseError(7);
    DeleteFiles("");
    EXPECT_EQ(ErrorNumber(), 7);
}

TEST_F(FileDeletion, PassesOverHiddenAndSystemFilesAndFolders) {
    const std::string plain = Make("plain.txt");
    const std::string hidden = Make("hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    const std::string system = Make("system.txt", FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(folder_ / "sub.txt");

    // A name that ends in a backslash matches everything in the folder. The plain file goes, while
    // hidden and system files and the folder are passed over without recording a failure.
    DeleteFiles(folder_.path() + "\\");
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_FALSE(FileExists(plain));
    EXPECT_TRUE(FileExists(hidden));
    EXPECT_TRUE(FileExists(system));
    EXPECT_TRUE(FileExists(folder_ / "sub.txt"));

    DeleteFiles(hidden);
    EXPECT_EQ(ErrorNumber(), 0) << "a match passed over is no failure";
    EXPECT_TRUE(FileExists(hidden));
}

TEST_F(FileDeletion, StopsAtTheFirstFileThatCannotBeDeleted) {
    for (const char* name : {"a.log", "b.log", "c.log", "d.log", "e.log"}) {
        Make(name);
    }
    // The system's order is used rather than the alphabetical one, so the refusing file is the
    // third one DeleteFiles meets on any file system.
    const std::vector<std::string> order = Listed(folder_ / "*.log");
    ASSERT_EQ(order.size(), 5u);
    // The third in the system's order refuses, being read-only.
    ASSERT_TRUE(::SetFileAttributesA((folder_ / order[2]).c_str(), FILE_ATTRIBUTE_READONLY));

    // The deletion stops at the refusing file with 70. order[0] and order[1] are gone, and
    // order[2] to order[4] remain, which is what the i >= 2 check expects.
    DeleteFiles(folder_ / "*.log");
    EXPECT_EQ(ErrorNumber(), 70);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(FileExists(folder_ / order[i]), i >= 2) << order[i];
    }
}

TEST_F(FileDeletion, AFileHeldOpenWithoutDeleteSharingIsRefusedWith70) {
    const std::string marker = Make("marker");
    // The file is opened with FILE_SHARE_READ only and no FILE_SHARE_DELETE, so the deletion is
    // refused while this handle is open.
    platform::UniqueFile holder(::CreateFileA(marker.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    DeleteFiles(marker);
    EXPECT_EQ(ErrorNumber(), 70);
    holder.reset();
    EXPECT_TRUE(FileExists(marker));
}

TEST_F(FileDeletion, ForwardSlashesSeparateFoldersSoOnlyTheMatchIsDeleted) {
    // The same name one folder up must survive: joining the match to the wrong folder would
    // delete it instead.
    MakeFolder(folder_ / "sub");
    // The same name exists one folder up. If the match were joined to the wrong folder, the outer
    // a.txt would be deleted instead of the inner one.
    const std::string outer = Make("a.txt");
    const std::string inner = Make("sub\\a.txt");
    DeleteFiles(folder_.path() + "/sub/a.txt");
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_FALSE(FileExists(inner));
    EXPECT_TRUE(FileExists(outer));

    const std::string other = Make("sub\\b.txt");
    // A trailing forward slash names the folder's contents, just as a backslash does.
    DeleteFiles(folder_.path() + "/sub/");
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_FALSE(FileExists(other));
    EXPECT_TRUE(FileExists(outer));
}

TEST_F(FileDeletion, AJoinedPathBeyondTheSystemLimitFailsWithTheSystemError) {
    // A folder of about 200 bytes holding a file of 100: the pattern fits, the joined path does
    // not. The file is made relative to its folder, which the system accepts.
    std::string deep = folder_.path();
    // Each step adds 21 bytes until the path reaches at least 200. For example, a 40-byte folder_
    // gets 8 steps and becomes 208 bytes. The pattern then adds 3 bytes and fits, but the joined
    // 309-byte path goes beyond MAX_PATH.
    while (deep.size() < 200) {
        deep += "\\" + std::string(20, 'd');
        MakeFolder(deep);
    }
    const std::string name(100, 'f');
    {
        // Entering the deep folder lets the 100-byte name be written as a relative path. The scope
        // ends before DeleteFiles runs.
        testing_support::InFolder inside(deep);
        ASSERT_TRUE(inside.entered());
        WriteFileBytes(name, "x");
    }

    DeleteFiles(deep + "\\f*");
    const std::uint8_t recorded = ErrorNumber();
    const std::string joined = deep + "\\" + name;
    // The same deletion by the joined path gives the system's own error. DeleteFiles must have
    // recorded that error's mapped number.
    ASSERT_FALSE(::DeleteFileA(joined.c_str()));
    EXPECT_EQ(recorded, MapSystemError(::GetLastError()));
    EXPECT_NE(recorded, 53) << "the match was found; its deletion failed";
    // The file's existence is checked from inside the folder, because its full path is too long to
    // name.
    testing_support::InFolder inside(deep);
    ASSERT_TRUE(inside.entered());
    EXPECT_TRUE(FileExists(name));
}

}  // namespace
}  // namespace marklaunch
