/*
 * Helpers for Windows tests: scoped temporary folders and current-folder switches, named events,
 * child processes, console access, and file utilities that report problems through gtest
 * assertions. The holders clean up in their destructors. TempFolder removes its tree through
 * RemoveTree, which enters each folder with InFolder and deletes entries by relative name before
 * removing the folder. ChildProcess::Start retries a refused start once and records the retry with
 * NoteForTheLog. The NotesPrinter listener prints and clears those notes after each test, so they
 * only appear once that listener is appended to gtest's listeners.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

// A function-local static, so the list exists before its first use. NoteForTheLog and NotesPrinter
// share it without locking.
std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

// Prints every collected note when a test ends, then empties the list so each note shows up once,
// under the test that wrote it.
class NotesPrinter : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        for (const std::string& line : Notes()) {
            std::printf("%s\n", line.c_str());
        }
        Notes().clear();
    }
};

// Declared ahead because RemoveContent and RemoveTree call each other.
void RemoveTree(const std::string& path);

// Works by relative names, from inside the folder: a file name near the system's limit may make
// the full path too long to be accepted.
void RemoveContent(const std::string& path) {
    WIN32_FIND_DATAA match{};
    // Searches "*" in the current folder, so the caller must already be inside path. An empty or
    // unreadable folder gives no handle, and nothing is removed.
    platform::UniqueFind search(::FindFirstFileA("*", &match));
    if (!search) {
        return;
    }
    do {
        const std::string name = match.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        ::SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Attributes were reset to normal first so read-only entries can be deleted. Subfolders
        // recurse with the full path because RemoveTree enters them: path C:\t with entry a gives
        // C:\t\a.
        if (match.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveTree(path + "\\" + name);
        } else {
            ::DeleteFileA(name.c_str());
        }
    } while (::FindNextFileA(search.get(), &match));
}

void RemoveTree(const std::string& path) {
    {
        // The inner scope lets InFolder restore the previous current folder before
        // RemoveDirectoryA runs, since the folder cannot be removed while it is current.
        InFolder inside(path);
        // A missing or inaccessible folder is left as it is.
        if (!inside.entered()) {
            return;
        }
        RemoveContent(path);
    }
    ::RemoveDirectoryA(path.c_str());
}

}  // namespace

NamedEvent::NamedEvent() {
    // The name joins process id, tick count and a per-process counter, so two events made in the
    // same tick still differ, e.g. ...-1234-5000-0 and ...-1234-5000-1.
    static std::atomic<int> counter{0};
    name_ = "marklaunch-test-event-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount()) + "-" + std::to_string(counter++);
    // Manual-reset and initially unsignalled; if an event of that name already exists,
    // CreateEventA opens it instead.
    event_.reset(::CreateEventA(nullptr, TRUE, FALSE, name_.c_str()));
    EXPECT_TRUE(event_) << "error " << ::GetLastError();
}

// Builds a fresh name under the system temp folder, retrying with the next counter value while the
// name is taken.
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    std::array<char, MAX_PATH + 1> temp{};
    ::GetTempPathA(MAX_PATH, temp.data());
    // Wine reuses process ids from run to run: the tick count keeps names apart.
    do {
        // Any creation failure other than an existing name ends the loop with path_ set but no
        // folder made.
        path_ = std::string(temp.data()) + "ml" + std::to_string(::GetCurrentProcessId()) + "_" +
                std::to_string(::GetTickCount()) + "_" + std::to_string(counter++);
    } while (!::CreateDirectoryA(path_.c_str(), nullptr) &&
             ::GetLastError() == ERROR_ALREADY_EXISTS);
}

// Removes the folder and everything inside it; entries the system refuses to delete are left
// behind.
TempFolder::~TempFolder() {
    RemoveTree(path_);
}

// Remembers the current folder (up to MAX_PATH characters) and switches to path; entered_ lets the
// destructor restore only after a real switch.
InFolder::InFolder(const std::string& path) {
    std::array<char, MAX_PATH + 1> outside{};
    ::GetCurrentDirectoryA(MAX_PATH, outside.data());
    outside_ = outside.data();
    entered_ = ::SetCurrentDirectoryA(path.c_str());
}

InFolder::~InFolder() {
    if (entered_) {
        ::SetCurrentDirectoryA(outside_.c_str());
    }
}

// Shares read, write and delete, so a file still held open by another process can be read. On
// failure it adds a non-fatal failure and returns an empty string.
std::string ReadFileBytes(const std::string& path) {
    platform::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ", error " << ::GetLastError();
        return bytes;
    }
    std::array<char, 4096> chunk;
    DWORD got = 0;
    // Reads 4096-byte chunks until ReadFile fails or returns zero bytes at end of file.
    while (::ReadFile(file.get(), chunk.data(), chunk.size(), &got, nullptr) && got > 0) {
        bytes.append(chunk.data(), got);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS creates the file or truncates an existing one. While this handle is open the
    // file is not shared.
    platform::UniqueFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    // An ASSERT in a void helper returns from this helper only, not from the calling test.
    ASSERT_TRUE(file) << "cannot write " << path << ", error " << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), bytes.size(), &written, nullptr));
}

bool FileExists(const std::string& path) {
    // Any attribute value means something exists at the path, whether a file or a folder.
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD FileAttributes(const std::string& path) {
    // Returns INVALID_FILE_ATTRIBUTES when nothing exists at the path.
    return ::GetFileAttributesA(path.c_str());
}

void MakeFolder(const std::string& path) {
    ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr))
        << "cannot create " << path << ", error " << ::GetLastError();
}

// Lists only entries that are not folders, sorted so tests can compare them against fixed lists. A
// missing folder gives an empty vector, because found starts false.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA match{};
    platform::UniqueFind search(::FindFirstFileA((folder + "\\*").c_str(), &match));
    for (bool found = static_cast<bool>(search); found;
         found = ::FindNextFileA(search.get(), &match)) {
        if (!(match.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files.push_back(match.cFileName);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Nests folders of 'd' names, each at most 40 characters, until the whole path is exactly length
// characters long. For a base of 10 and a length of 60, the first step adds 1+40 (total 51) and
// the second adds 1+8 (total 60).
std::string MakeFolderOfLength(const std::string& base, std::size_t length) {
    constexpr std::size_t kLongest = 40;
    MakeFolder(base);
    std::string path = base;
    while (path.size() < length) {
        const std::size_t left = length - path.size() - 1;  // after the separator
        // No step may leave exactly one byte: a separator with an empty name.
        std::size_t part = std::min(left, kLongest);
        // For a base of 10 and a length of 52: left is 41, and a 40-character part would leave 1,
        // so the part becomes 39 (total 50). The next step adds 1+1 to reach 52.
        if (left - part == 1) {
            --part;
        }
        path += "\\" + std::string(part, 'd');
        MakeFolder(path);
    }
    // A base already longer than length adds no folders and fails here.
    EXPECT_EQ(path.size(), length) << "the base is too long: " << base;
    return path;
}

// gtest finds this printer by argument-dependent lookup when it shows FileState values in failure
// messages.
void PrintTo(const FileState& state, std::ostream* out) {
    *out << state.size << " bytes \"" << state.bytes << "\", last written at " << state.lastWrite;
}

// Writes the content, then reopens with write-attributes access only and sets the last-write time
// to a fixed past value. A later rewrite by the program under test therefore shows up as a
// different lastWrite.
FileState WriteOldFile(const std::string& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    platform::UniqueFile file(
        ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    const FILETIME longAgo{0xC89DC000, 0x01C07385};  // 1 January 2001, 00:00 UTC
    EXPECT_TRUE(file && ::SetFileTime(file.get(), nullptr, nullptr, &longAgo))
        << "error " << ::GetLastError() << " for " << path;
    // Returns the state read back from disk, not the values just written.
    return StateOf(path);
}

// A path that cannot be queried gives a default FileState. Otherwise bytes come from
// ReadFileBytes, so size and bytes.size() can be compared.
FileState StateOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    FileState state;
    state.bytes = ReadFileBytes(path);
    // The halves are joined as high << 32 | low; for example, high 1 and low 5 give 4294967301.
    // lastWrite is joined the same way, in FILETIME units.
    state.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    state.lastWrite = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                      data.ftLastWriteTime.dwLowDateTime;
    return state;
}

// Counts the file's hard links. It returns 0 when the file cannot be opened or queried, so 0 also
// stands for a missing file.
DWORD LinkCount(const std::string& path) {
    platform::UniqueFile file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file && ::GetFileInformationByHandle(file.get(), &info) ? info.nNumberOfLinks : 0;
}

// The folder of the running test executable, without a trailing backslash; the helpers below look
// for sibling files there.
std::string ProgramFolder() {
    std::array<char, MAX_PATH + 1> own{};
    ::GetModuleFileNameA(nullptr, own.data(), MAX_PATH);
    std::string path = own.data();
    return path.substr(0, path.find_last_of('\\'));
}

std::string MarklaunchExe() {
    return ProgramFolder() + "\\marklaunch.exe";
}

std::string ProbeExe() {
    return ProgramFolder() + "\\probe.exe";
}

std::string PlantedDll() {
    return ProgramFolder() + "\\planted.dll";
}

std::string StatusExe() {
    return ProgramFolder() + "\\marklaunch-status.exe";
}

// Converts from the ANSI code page, with a buffer of one wide unit per input byte, trimmed to the
// count returned. A failed conversion returns 0, which gives an empty string.
std::wstring Wide(const std::string& bytes) {
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      wide.data(), static_cast<int>(wide.size())));
    return wide;
}

// Gets the 8.3 short form of a wide path and converts it to ANSI. This lets ANSI-only command
// lines reach paths with characters the code page lacks.
std::string ShortPath(const std::wstring& path) {
    std::wstring shortPath(MAX_PATH + 1, L'\0');
    shortPath.resize(::GetShortPathNameW(path.c_str(), shortPath.data(), MAX_PATH + 1));
    std::string bytes(shortPath.size(), '\0');
    BOOL usedDefault = FALSE;
    bytes.resize(::WideCharToMultiByte(CP_ACP, 0, shortPath.data(),
                                       static_cast<int>(shortPath.size()), bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, &usedDefault));
    // usedDefault reports characters with no ANSI form. An empty result means one of the two
    // conversions failed.
    EXPECT_FALSE(usedDefault || bytes.empty()) << "no ANSI short path, error " << ::GetLastError();
    return bytes;
}

LiteralFolder::LiteralFolder(std::wstring path) : path_(L"\\\\?\\" + std::move(path)) {
    EXPECT_TRUE(::CreateDirectoryW(path_.c_str(), nullptr)) << "error " << ::GetLastError();
}

LiteralFolder::~LiteralFolder() {
    // Deletes each entry by its full prefixed path; entries that are not files are not deleted by
    // DeleteFileW.
    WIN32_FIND_DATAW match{};
    platform::UniqueFind search(::FindFirstFileW((path_ + L"\\*").c_str(), &match));
    for (bool found = static_cast<bool>(search); found;
         found = ::FindNextFileW(search.get(), &match)) {
        ::DeleteFileW((path_ + L"\\" + match.cFileName).c_str());
    }
    // Closes the search handle before removing the folder it enumerated.
    search.reset();
    ::RemoveDirectoryW(path_.c_str());
}

// Adds the quotes without escaping any quotes already inside text.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

namespace {

// Starts the program by its wide path, its arguments converted from the ANSI code page; 0, or the
// system's error.
DWORD StartByWidePath(const std::wstring& program, const std::string& arguments, DWORD flags,
                      const STARTUPINFOA& startupA, PROCESS_INFORMATION& process) {
    // The command line starts with the quoted program path, followed by the arguments after a
    // space.
    std::wstring line = L"\"" + program + L"\" ";
    // The first call only measures the wide length; the second fills the buffer.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, arguments.data(),
                                             static_cast<int>(arguments.size()), nullptr, 0);
    std::wstring wideArguments(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, arguments.data(), static_cast<int>(arguments.size()),
                          wideArguments.data(), length);
    line += wideArguments;
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    // Only the flags and standard handles are carried over from the ANSI startup info.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = startupA.dwFlags;
    startup.hStdInput = startupA.hStdInput;
    startup.hStdOutput = startupA.hStdOutput;
    startup.hStdError = startupA.hStdError;
    return ::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE, flags,
                            nullptr, nullptr, &startup, &process)
               ? 0
               : ::GetLastError();
}

}  // namespace

// Starts commandLine through CreateProcessA, or through the wide path in options.program when that
// is set. Standard input and output can be redirected to files.
ChildProcess ChildProcess::Start(const std::string& commandLine, const StartOptions& options) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Inheritable handles, together with bInheritHandles TRUE, pass the redirect files to the
    // child.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    platform::UniqueFile input;
    platform::UniqueFile output;
    // When either redirect is asked for, all three handles start as the test's own, so only the
    // redirected ones change.
    if (options.stdinFile || options.stdoutFile) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    if (options.stdinFile) {
        input.reset(::CreateFileA(options.stdinFile->c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));
        startup.hStdInput = input.get();
    }
    if (options.stdoutFile) {
        // Creates or truncates the output file; others may read it while the child writes.
        output.reset(::CreateFileA(options.stdoutFile->c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        startup.hStdOutput = output.get();
    }
    PROCESS_INFORMATION process{};
    // DETACHED_PROCESS starts the child without a console.
    const DWORD flags = options.detached ? DETACHED_PROCESS : 0;
    // An empty currentFolder passes null, so the child starts in the test's current folder.
    const char* folder = options.currentFolder.empty() ? nullptr : options.currentFolder.c_str();
    // Captures by reference, so the retry reuses the same startup info and process structure.
    auto attempt = [&]() -> DWORD {
        if (!options.program.empty()) {
            return StartByWidePath(options.program, commandLine, flags, startup, process);
        }
        // The system may write into the line: each attempt gets it afresh.
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                folder, &startup, &process)
                   ? 0
                   : ::GetLastError();
    };
    ChildProcess child;
    // A refused start is the test's own failure, whatever it was going to start: on a busy
    // machine Wine has refused one start in hundreds with its internal error (1359). It is said
    // so in the log and tried once more.
    DWORD error = attempt();
    if (error != 0) {
        NoteForTheLog("the test's own start of a process failed (error " + std::to_string(error) +
                      "), tried once more: " + commandLine);
        ::Sleep(100);
        error = attempt();
    }
    if (error != 0) {
        ADD_FAILURE() << "the test could not start " << commandLine << " (error " << error
                      << ", twice): the test's own start failed, not the program it starts";
        // The returned child has no handle: Running reports false and Wait returns nullopt.
        return child;
    }
    ::CloseHandle(process.hThread);
    child.process_.reset(process.hProcess);
    child.id_ = process.dwProcessId;
    child.mainThreadId_ = process.dwThreadId;
    return child;
}

ChildProcess::~ChildProcess() {
    // A child still running at destruction is killed with exit code 99, and the destructor waits
    // up to kTimeoutMs for it to end.
    if (process_ && Running()) {
        ::TerminateProcess(process_.get(), 99);
        ::WaitForSingleObject(process_.get(), kTimeoutMs);
    }
}

void ChildProcess::Terminate() {
    // Kills with exit code 1 and waits up to kTimeoutMs.
    if (process_) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), kTimeoutMs);
    }
}

std::optional<DWORD> ChildProcess::Wait(DWORD timeoutMs) {
    // nullopt covers both a missing handle and a process still running after timeoutMs; otherwise
    // the exit code is returned.
    if (!process_ || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

bool ChildProcess::Running() const {
    // A zero-timeout wait: WAIT_TIMEOUT means the handle is not yet signalled, so the process is
    // still running.
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// Opens CONOUT$ and CONIN$ directly, so tests reach the console even when the standard handles are
// redirected.
Console::Console()
    : output_(::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)),
      input_(::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr)) {
    EXPECT_TRUE(output_ && input_) << "the tests need a console (run them on a terminal)";
}

COORD Console::Size() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(output_.get(), &info);
    // The screen buffer size, not the visible window.
    return info.dwSize;
}

COORD Console::Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(output_.get(), &info);
    return info.dwCursorPosition;
}

std::string Console::Row(SHORT row) const {
    // Reads one row of cells from column 0, trimmed to the count read. Blank cells come back as
    // spaces.
    std::string text(Size().X, '\0');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterA(output_.get(), text.data(), text.size(), COORD{0, row}, &read);
    text.resize(read);
    return text;
}

std::wstring Console::WideRow(SHORT row) const {
    std::wstring text(Size().X, L'\0');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(output_.get(), text.data(), text.size(), COORD{0, row}, &read);
    text.resize(read);
    return text;
}

std::vector<WORD> Console::RowAttributes(SHORT row) const {
    // Reads one attribute word per cell across the row.
    std::vector<WORD> attributes(Size().X);
    DWORD read = 0;
    ::ReadConsoleOutputAttribute(output_.get(), attributes.data(), attributes.size(), COORD{0, row},
                                 &read);
    attributes.resize(read);
    return attributes;
}

void Console::Clear(WORD attribute) const {
    const COORD size = Size();
    // The product is computed in DWORD, because width times height exceeds SHORT; for example, 120
    // × 9001 gives 1080120 cells.
    const DWORD cells = static_cast<DWORD>(size.X) * size.Y;
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(output_.get(), ' ', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(output_.get(), attribute, cells, COORD{0, 0}, &done);
    SetCursor(0, 0);
}

void Console::SetCursor(SHORT column, SHORT row) const {
    ::SetConsoleCursorPosition(output_.get(), COORD{column, row});
}

// Returns the first row containing text, or -1 if none does. The buffer size is re-read on each
// loop.
SHORT Console::FindRow(const std::string& text) const {
    for (SHORT row = 0; row < Size().Y; ++row) {
        if (Row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return -1;
}

DWORD Console::OutputMode() const {
    DWORD mode = 0;
    ::GetConsoleMode(output_.get(), &mode);
    return mode;
}

DWORD Console::InputMode() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_.get(), &mode);
    return mode;
}

void Console::Type(const std::vector<INPUT_RECORD>& records) const {
    DWORD written = 0;
    // Writes synthetic records into the input queue as if they had been typed. The ASSERT fails if
    // fewer records were accepted.
    ASSERT_TRUE(::WriteConsoleInputA(input_.get(), records.data(), records.size(), &written));
    ASSERT_EQ(written, records.size());
}

// Peeks without removing, so the events stay queued for the program under test.
std::vector<INPUT_RECORD> Console::PendingInput() const {
    DWORD count = 0;
    ::GetNumberOfConsoleInputEvents(input_.get(), &count);
    std::vector<INPUT_RECORD> records(count);
    DWORD read = 0;
    // With no events, the peek is skipped and read stays 0, giving an empty vector.
    if (count > 0) {
        ::PeekConsoleInputA(input_.get(), records.data(), count, &read);
    }
    records.resize(read);
    return records;
}

void Console::FlushInput() const {
    ::FlushConsoleInputBuffer(input_.get());
}

// Saves the current output code page, switches to codePage, and restores the saved one in the
// destructor.
OutputCodePage::OutputCodePage(UINT codePage) : before_(::GetConsoleOutputCP()) {
    EXPECT_TRUE(::SetConsoleOutputCP(codePage)) << "code page " << codePage;
}

OutputCodePage::~OutputCodePage() {
    ::SetConsoleOutputCP(before_);
}

// The line is printed and dropped when the current test ends.
void NoteForTheLog(std::string line) {
    Notes().push_back(std::move(line));
}

testing::TestEventListener* NotesAtEachTestsEnd() {
    // Ownership passes to the caller; gtest's listener list deletes the listeners appended to it.
    return std::make_unique<NotesPrinter>().release();
}

// Builds one key record with a repeat count of 1 and only the ASCII character set; the virtual key
// code stays zero.
INPUT_RECORD KeyEvent(bool down, char character, WORD scanCode, DWORD controlKeys) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualScanCode = scanCode;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = controlKeys;
    return record;
}

std::vector<INPUT_RECORD> KeyStroke(char character, WORD scanCode) {
    // A key-down record followed by the matching key-up record.
    return {KeyEvent(true, character, scanCode), KeyEvent(false, character, scanCode)};
}

}  // namespace testing_support
