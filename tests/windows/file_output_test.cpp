#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/files/error_state.h"
#include "services/files/file_deletion.h"
#include "services/files/file_output.h"
#include "test_support.h"

namespace marklaunch {
namespace {

using testing_support::FileAttributes;
using testing_support::FileExists;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

class FileOutput : public testing::Test {
protected:
    void SetUp() override { ClearError(); }
    void TearDown() override {
        CloseFile(1);
        CloseFile(2);
        ClearError();
    }

    // Opens, writes one line and closes; returns the first number recorded, if any.
    std::uint8_t WriteOneLine(const std::string& path, const std::string& text) {
        OpenForOutput(1, path);
        if (ErrorNumber() != 0) {
            return ErrorNumber();
        }
        WriteTextLine(1, text);
        CloseFile(1);
        return ErrorNumber();
    }

    // Whether someone else can open the file for reading right now, sharing as asked.
    static bool OthersCanOpen(const std::string& path, DWORD share) {
        platform::UniqueFile other(
            ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
        return static_cast<bool>(other);
    }

    // Read from the folder entry, which needs no open of the file: it is held without sharing.
    static std::uint64_t FileSize(const std::string& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
        return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }

    TempFolder folder_;
};

TEST_F(FileOutput, WritesTheTextAndCrLfByteForByte) {
    struct Case {
        std::string text;
        std::string file;
    };
    const Case cases[] = {{"abc", "abc\r\n"},
                          {"", "\r\n"},
                          {"x\r\ny\tz\x80\xFF", "x\r\ny\tz\x80\xFF\r\n"},
                          {std::string("a\0b", 3), std::string("a\0b\r\n", 5)}};
    for (const Case& c : cases) {
        EXPECT_EQ(WriteOneLine(folder_ / "out.txt", c.text), 0);
        EXPECT_EQ(ReadFileBytes(folder_ / "out.txt"), c.file);
    }
}

TEST_F(FileOutput, APathBehindTheLiteralPrefixIsWrittenAndDeleted) {
    // The launcher keeps "\\?\" before its path where only the prefix names its file (a folder
    // ending in a dot, a volume path, an exe named after a device). Wine hands a program its path
    // without the prefix however it was started, so the launcher cannot be shown such a path
    // here; its marker's open and deletion are shown the prefixed name directly.
    const std::string plain = folder_ / "run.exe.startingapp";
    const std::string literal = "\\\\?\\" + plain;
    EXPECT_EQ(WriteOneLine(literal, "cmd"), 0);
    EXPECT_EQ(ReadFileBytes(plain), "cmd\r\n");
    DeleteFiles(literal);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_FALSE(FileExists(plain));
}

TEST_F(FileOutput, EmptiesAnExistingLongerFileAndKeepsItsAttributes) {
    const std::string path = folder_ / "marker";
    WriteFileBytes(path, std::string(500, 'z'));
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    OpenForOutput(1, path);
    ASSERT_EQ(ErrorNumber(), 0) << "an existing file is no failure";
    // Emptied by the open itself, not only cut at the close: nothing old is left at any moment.
    EXPECT_EQ(FileSize(path), 0u);
    WriteTextLine(1, "new");
    EXPECT_EQ(FileSize(path), 5u);
    CloseFile(1);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_EQ(ReadFileBytes(path), "new\r\n");
    EXPECT_EQ(FileAttributes(path) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
}

TEST_F(FileOutput, HoldsTheFileWithoutSharingUntilItIsClosed) {
    const std::string path = folder_ / "marker";
    OpenForOutput(1, path);
    ASSERT_EQ(ErrorNumber(), 0);
    WriteTextLine(1, "abc");
    // Refused even to a reader that shares everything: the file is held without any sharing.
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        EXPECT_FALSE(OthersCanOpen(path, share)) << "sharing " << share;
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    }
    CloseFile(1);
    EXPECT_TRUE(OthersCanOpen(path, 0));
    EXPECT_EQ(ReadFileBytes(path), "abc\r\n");
}

TEST_F(FileOutput, ALineIsTwoWrites) {
    // A message-mode pipe keeps each write apart, so the writes of one line can be counted, and
    // each one arrives as soon as it is made: nothing is held back.
    const std::string pipeName =
        "\\\\.\\pipe\\marklaunch-test-" + std::to_string(::GetCurrentProcessId());
    platform::UniqueFile pipe(::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_INBOUND,
                                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0,
                                                 4096, 0, nullptr));
    ASSERT_TRUE(pipe);
    OpenForOutput(1, pipeName);
    ASSERT_EQ(ErrorNumber(), 0) << "a device is opened without emptying it";
    WriteTextLine(1, "abc");
    WriteTextLine(1, "");
    CloseFile(1);
    EXPECT_EQ(ErrorNumber(), 0);

    std::vector<std::string> messages;
    char buffer[64];
    DWORD got = 0;
    while (::ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr)) {
        messages.emplace_back(buffer, got);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"abc", "\r\n", "\r\n"}));
}

TEST_F(FileOutput, RefusesBadNamesAndNumbersWithoutTouchingAnyFile) {
    const std::string path = folder_ / "a.txt";
    struct Case {
        FileNumber number;
        std::string name;
        std::uint8_t recorded;
    };
    const Case cases[] = {{1, "", 64},
                          {1, folder_ / "*.txt", 64},
                          {1, folder_ / "a?.txt", 64},
                          {-1, path, 52},
                          {-32768, path, 52}};
    for (const Case& c : cases) {
        ClearError();
        OpenForOutput(c.number, c.name);
        EXPECT_EQ(ErrorNumber(), c.recorded) << c.number << " " << c.name;
        EXPECT_FALSE(FileExists(path));
    }
    ClearError();
    OpenForOutput(1, path);
    EXPECT_EQ(ErrorNumber(), 0) << "number 1 stayed free";
    OpenForOutput(32767, folder_ / "b.txt");
    EXPECT_EQ(ErrorNumber(), 0) << "the highest number";
    CloseFile(32767);
}

TEST_F(FileOutput, ABusyNumberIsRefusedAndItsFileLeftAlone) {
    OpenForOutput(1, folder_ / "first");
    WriteTextLine(1, "one");
    OpenForOutput(1, folder_ / "second");
    EXPECT_EQ(ErrorNumber(), 55);
    EXPECT_FALSE(FileExists(folder_ / "second"));
    ClearError();
    WriteTextLine(1, "two");
    CloseFile(1);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_EQ(ReadFileBytes(folder_ / "first"), "one\r\ntwo\r\n");
}

TEST_F(FileOutput, WritingToAFreeNumberRecords52AndClosingItNothing) {
    WriteTextLine(2, "lost");
    EXPECT_EQ(ErrorNumber(), 52);
    ClearError();
    CloseFile(2);
    EXPECT_EQ(ErrorNumber(), 0);
}

TEST_F(FileOutput, AFailedOpenRecordsTheSystemErrorAndLeavesTheNumberFree) {
    struct Case {
        std::string path;
        std::uint8_t recorded;
    };
    testing_support::MakeFolder(folder_ / "folder");
    const Case cases[] = {{folder_ / "missing\\marker", 76},  // path not found
                          {folder_ / "folder", 70}};          // a folder of that name
    for (const Case& c : cases) {
        ClearError();
        OpenForOutput(1, c.path);
        EXPECT_EQ(ErrorNumber(), c.recorded) << c.path;
        ClearError();
        OpenForOutput(1, folder_ / "free");
        EXPECT_EQ(ErrorNumber(), 0) << "the number is free again";
        CloseFile(1);
    }
}

TEST_F(FileOutput, AFileHeldOpenByAnotherOpenerIsRefusedWith70) {
    const std::string path = folder_ / "marker";
    WriteFileBytes(path, "held");
    platform::UniqueFile holder(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    OpenForOutput(1, path);
    EXPECT_EQ(ErrorNumber(), 70);
    holder.reset();
    EXPECT_EQ(ReadFileBytes(path), "held");
}

TEST_F(FileOutput, AFileWithASecondNameIsRefusedWith70AndLeftAlone) {
    // A hard link in the file's place would have the write go to someone else's file.
    const std::string target = folder_ / "target";
    const std::string link = folder_ / "marker";
    const testing_support::FileState before = testing_support::WriteOldFile(target, "kept");
    ASSERT_TRUE(::CreateHardLinkA(link.c_str(), target.c_str(), nullptr));
    OpenForOutput(1, link);
    EXPECT_EQ(ErrorNumber(), 70);
    EXPECT_EQ(testing_support::StateOf(target), before);
    EXPECT_EQ(testing_support::LinkCount(link), DWORD{2});

    // Once it is the file's only name, the same file is written like any other.
    ASSERT_TRUE(::DeleteFileA(target.c_str()));
    ClearError();
    EXPECT_EQ(WriteOneLine(link, "mine"), 0);
    EXPECT_EQ(ReadFileBytes(link), "mine\r\n");
}

TEST_F(FileOutput, UsesOnlyTheFirst255BytesOfAPath) {
    // Relative to the folder, so the long name stays within what the system accepts.
    const std::string name(300, 'n');
    testing_support::InFolder inside(folder_.path());
    ASSERT_TRUE(inside.entered());
    EXPECT_EQ(WriteOneLine(name, "cut"), 0);
    EXPECT_EQ(ReadFileBytes(name.substr(0, 255)), "cut\r\n");
}

TEST_F(FileOutput, AReadOnlyFileIsRefusedWith70) {
    const std::string path = folder_ / "marker";
    WriteFileBytes(path, "kept");
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    if (platform::UniqueFile probe(
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        probe) {
        GTEST_SKIP() << "Wine runs as root here and writes read-only files; the unprivileged "
                        "run covers this";
    }
    OpenForOutput(1, path);
    EXPECT_EQ(ErrorNumber(), 70);
    EXPECT_EQ(ReadFileBytes(path), "kept");
}

}  // namespace
}  // namespace marklaunch
