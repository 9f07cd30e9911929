/*
 * Decides how the tests start a program file by comparing that file's ELF machine field with the
 * test process's own. When they differ, the start goes through the emulator in
 * $MARKLAUNCH_EMULATOR, with argv[0] passed by -0. The same comparison on the launcher binary
 * tells whether the launcher is emulated.
 */
#include "emulation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_support.h"

namespace marklaunch::native_tests {

namespace {

constexpr char kEmulatorVariable[] = "MARKLAUNCH_EMULATOR";
// The root of the other processor's shared libraries, for the emulator's -L.
constexpr char kLibraryRootVariable[] = "MARKLAUNCH_EMULATOR_ROOT";

// The processor an ELF file is built for (its e_machine), or 0 for any other file.
std::uint16_t ElfMachine(const std::string& path) {
    // e_machine is the two bytes at offset 18, so 20 bytes reach it.
    unsigned char header[20] = {};
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A failed open, a short read or a missing ELF magic all give 0, so a script such as #!/bin/sh
    // starts unchanged.
    if (!file || ::read(file.get(), header, sizeof header) != sizeof header ||
        std::memcmp(header, "\177ELF", 4) != 0) {
        return 0;
    }
    // Little-endian on both machines the tests run on.
    return static_cast<std::uint16_t>(header[18] | header[19] << 8);
}

std::uint16_t ThisMachine() {
    // Read once per process, since the running binary does not change.
    static const std::uint16_t machine = ElfMachine("/proc/self/exe");
    return machine;
}

}  // namespace

bool LauncherRunsUnderEmulator() {
    const std::uint16_t machine = ElfMachine(MarklaunchBinary());
    return machine != 0 && machine != ThisMachine();
}

bool EmulatorHidesFailedStarts() {
    return LauncherRunsUnderEmulator();
}

ProgramStart StartOnThisMachine(const std::string& file, const std::vector<std::string>& arguments,
                                const std::string& folder) {
    // A bare name such as "sleep" is also joined to folder; with no such file there, the machine
    // is 0 and the start stays as it was.
    const bool relative = !file.empty() && file.front() != '/' && !folder.empty();
    const std::string path = relative ? folder + "/" + file : file;
    const std::uint16_t machine = ElfMachine(path);
    if (machine == 0 || machine == ThisMachine()) {
        return {file, arguments};
    }
    const char* emulator = std::getenv(kEmulatorVariable);
    // An empty value counts as unset.
    if (emulator == nullptr || *emulator == '\0') {
        throw std::runtime_error(path + " is built for another processor and $" +
                                 kEmulatorVariable + " names no emulator");
    }
    ProgramStart start{emulator, {emulator}};
    if (const char* root = std::getenv(kLibraryRootVariable); root != nullptr && *root != '\0') {
        start.arguments.insert(start.arguments.end(), {"-L", root});
    }
    // File "./prog" with arguments {"prog", "x"} gives emulator, the optional -L root, "-0",
    // "prog", "./prog", "x"; at(0) throws on an empty argument list.
    start.arguments.insert(start.arguments.end(), {"-0", arguments.at(0), file});
    start.arguments.insert(start.arguments.end(), arguments.begin() + 1, arguments.end());
    return start;
}

}  // namespace marklaunch::native_tests
