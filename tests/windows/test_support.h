// What the Windows-side tests share: fresh folders, files, child processes and the console.
// The tests talk to the system directly, as any other program would, to set up and observe.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/windows_calls.h"

namespace testing_support {

// Every wait of a test ends; a hung launcher fails the test instead of the whole run. Only a hang
// may reach it: in the emulated 32-bit machine, on a host loaded with twice as many processor-bound
// workers as processors, one start of the status program took over a minute.
inline constexpr DWORD kTimeoutMs = 300000;

// A named event that a probe waits for (its wait-event), set by the test: the probe goes on when
// the test has seen what it needs, not after a time that a busy machine may overrun.
class NamedEvent {
public:
    NamedEvent();
    const std::string& name() const { return name_; }
    void Set() const { ::SetEvent(event_.get()); }

private:
    std::string name_;
    platform::UniqueKernelHandle event_;
};

// A fresh, empty folder in the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// The current folder for the life of the object; the one before is put back at its end. Names
// near the system's limit are reached relative to their folder.
class InFolder {
public:
    explicit InFolder(const std::string& path);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

    bool entered() const { return entered_; }

private:
    std::string outside_;
    bool entered_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
DWORD FileAttributes(const std::string& path);
void MakeFolder(const std::string& path);
// The names of the files in a folder, sorted; folders left out.
std::vector<std::string> FilesIn(const std::string& folder);
// Makes the folder `base` and nested folders in it, the last one named so that its path is
// `length` bytes long; returns that path.
std::string MakeFolderOfLength(const std::string& base, std::size_t length);

// What a file that must be left alone keeps: its bytes, size and last write time.
struct FileState {
    std::string bytes;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;

    bool operator==(const FileState&) const = default;
};
void PrintTo(const FileState& state, std::ostream* out);
// A file with these bytes, last written long ago, so that any write would show in its time.
FileState WriteOldFile(const std::string& path, const std::string& bytes);
FileState StateOf(const std::string& path);
// How many names the file has (hard links); 0 when it cannot be opened.
DWORD LinkCount(const std::string& path);

// The folder of the running test program, where marklaunch.exe, probe.exe and planted.dll sit
// beside it.
std::string ProgramFolder();
std::string MarklaunchExe();
std::string ProbeExe();
std::string PlantedDll();
std::string StatusExe();

// The bytes of the ANSI code page as wide text.
std::wstring Wide(const std::string& bytes);
// The path as an ANSI program must name it: short names where the long ones have no bytes in the
// ANSI code page.
std::string ShortPath(const std::wstring& path);

// A folder that the test program's ANSI listing would not find again (its name has no bytes in
// the code page, or ends in a dot), emptied and removed by its wide "\\?\" path.
class LiteralFolder {
public:
    explicit LiteralFolder(std::wstring path);
    ~LiteralFolder();
    LiteralFolder(const LiteralFolder&) = delete;
    LiteralFolder& operator=(const LiteralFolder&) = delete;

    // The path with its prefix.
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// A command line token in double quotes.
std::string Quoted(const std::string& text);

// How a child process is started.
struct StartOptions {
    bool detached = false;                  // no console at all
    std::optional<std::string> stdinFile;   // standard input read from this file
    std::optional<std::string> stdoutFile;  // standard output redirected to this file
    std::string currentFolder;              // empty: the test's own
    // When given, the program is started by this wide path (CreateProcessW), which may hold
    // characters that the ANSI code page has no bytes for; the command line is then its
    // arguments.
    std::wstring program;
};

// A started process; ended by force if a test leaves it running.
class ChildProcess {
public:
    // A start that the system refuses is reported and tried once more; when the second attempt
    // is refused too, the calling test fails and the object is empty.
    static ChildProcess Start(const std::string& commandLine, const StartOptions& options = {});

    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    ~ChildProcess();

    bool started() const { return static_cast<bool>(process_); }
    // The exit code, or nothing when the process did not end within the time.
    std::optional<DWORD> Wait(DWORD timeoutMs = kTimeoutMs);
    bool Running() const;
    // Ends it outright, as a task manager does, and waits until it has ended.
    void Terminate();
    DWORD id() const { return id_; }
    // The identifier of its first thread, the one that runs main.
    DWORD mainThreadId() const { return mainThreadId_; }

private:
    platform::UniqueKernelHandle process_;
    DWORD id_ = 0;
    DWORD mainThreadId_ = 0;
};

// Polls until the condition holds or the time runs out; returns whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs = kTimeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 10) {
        if (condition()) {
            return true;
        }
        ::Sleep(10);
    }
    return condition();
}

// The test's console, opened by device name to read cells back and to type keys.
class Console {
public:
    Console();

    COORD Size() const;
    COORD Cursor() const;
    // The characters of a row, as many as the buffer is wide, in the console's output code page.
    std::string Row(SHORT row) const;
    // The same as the console holds them, whatever its output code page.
    std::wstring WideRow(SHORT row) const;
    std::vector<WORD> RowAttributes(SHORT row) const;
    // Blank cells with the given attribute, cursor at (0, 0).
    void Clear(WORD attribute = 0x07) const;
    void SetCursor(SHORT column, SHORT row) const;
    // The row that holds the text, searched from the top, or -1.
    SHORT FindRow(const std::string& text) const;

    DWORD OutputMode() const;
    DWORD InputMode() const;

    void Type(const std::vector<INPUT_RECORD>& records) const;
    std::vector<INPUT_RECORD> PendingInput() const;
    void FlushInput() const;

    HANDLE output() const { return output_.get(); }

private:
    platform::UniqueFile output_;
    platform::UniqueFile input_;
};

// The console's output code page for the life of the object; the one before is put back at its
// end. The console is shared: the programs a test starts on it see the same code page.
class OutputCodePage {
public:
    explicit OutputCodePage(UINT codePage);
    ~OutputCodePage();
    OutputCodePage(const OutputCodePage&) = delete;
    OutputCodePage& operator=(const OutputCodePage&) = delete;

private:
    UINT before_;
};

// A line for the test's log, printed when the running test has ended: the tests read the console
// that the log is written on, and a line printed during a test would stand in their way.
void NoteForTheLog(std::string line);

// Prints the notes of each test at its end; main() appends it to the test's listeners.
testing::TestEventListener* NotesAtEachTestsEnd();

INPUT_RECORD KeyEvent(bool down, char character, WORD scanCode, DWORD controlKeys = 0);
// A press and its release.
std::vector<INPUT_RECORD> KeyStroke(char character, WORD scanCode);

}  // namespace testing_support
