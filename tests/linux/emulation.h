// Running the end-to-end tests against a launcher built for another processor (the arm64 build
// on an x86-64 machine): a program file for another machine is started through the user-mode
// emulator named in $MARKLAUNCH_EMULATOR (qemu-aarch64-static), as the kernel's binfmt_misc would
// start it, but without registering anything with the kernel of a shared machine. The launcher is
// linked against the shared C library: the emulator finds its loader and libraries under
// $MARKLAUNCH_EMULATOR_ROOT (-L /usr/aarch64-linux-gnu, Debian's cross C library), and tries
// each path the program names there first, then as it is. The programs
// the launcher starts (the probe, sh) are this machine's own and run natively.
//
// What the emulator changes, and what the tests rely on instead:
// - The launcher's process is the emulator's, with its process id, group and session: the
//   program's parent, group, session and terminal's foreground group, which the probe reads,
//   are the launcher's as natively. Signals sent to it reach the emulated program through the
//   emulator, and its terminal calls are translated; both behave as natively.
// - "/proc/self/exe" read as a link or opened names the emulated program, but stat() on it
//   describes the emulator's own file: the launcher opens it to know which file it is.
// - argv[0] is handed over with the emulator's -0 option, so a link, a bare name found on PATH
//   or a forged name reaches the launcher as a shell would pass it.
// - Signals: the emulator hands those it gets to the emulated program with their si_code, and
//   a signal that the program raises with its default effect ends the emulator by the same
//   signal, so callers see the launcher end by it as natively. For a signal whose default
//   effect writes a core file (SIGQUIT), the emulator also writes "qemu: uncaught target signal
//   3 (Quit) - core dumped" on standard error, although it writes no core file (the launcher
//   sets its core file limit to 0 first); natively nothing is written.
// - The emulator keeps no descriptor of its own open across the program's start: the program
//   inherits what the launcher leaves open, as natively (the probe's descriptor check holds).
// - A program that cannot be started is not seen as such: the emulator runs posix_spawn's
//   clone(CLONE_VM | CLONE_VFORK) as a plain fork, so the errno of the child's failed execve
//   never reaches posix_spawn's result in the launcher's memory. posix_spawn returns 0, the child
//   ends with 127, and the launcher ends as after a program that ran with that exit status (no
//   message, 127 also where 126 is due).
//   On an arm64 machine the error arrives as it does here; the tests of a failed start skip.
// - The emulator answers the program's "/proc/self/exe" itself, from the file it runs, also where
//   /proc is not mounted: a launcher without /proc cannot be shown under emulation.
#pragma once

#include <string>
#include <vector>

namespace marklaunch::native_tests {

struct ProgramStart {
    std::string file;                    // what execve runs
    std::vector<std::string> arguments;  // its argument vector
};

// How to start `file` with `arguments` (argv[0] first) from `folder`: unchanged for a program of
// this machine, else through the emulator with the same argv[0].
ProgramStart StartOnThisMachine(const std::string& file, const std::vector<std::string>& arguments,
                                const std::string& folder);

// Whether the launcher under test is built for another processor and runs through the emulator.
bool LauncherRunsUnderEmulator();

// Whether the launcher under test runs through the emulator, which hides a failed start (above).
bool EmulatorHidesFailedStarts();
// The emulator started as these tests start it (not through binfmt_misc) also shows the launcher's
// process under its own name and command line in /proc (qemu-aarch64-st, "qemu-aarch64-static -0
// NAME FILE"), where marklaunch-status looks for a launcher that holds no lock: those cases skip.
inline constexpr char kEmulatorHidesLauncherNames[] =
    "the user-mode emulator shows the launcher's process under its own name (see emulation.h)";
inline constexpr char kEmulatorHidesFailedStarts[] =
    "under the user-mode emulator posix_spawn cannot report a failed start (see emulation.h)";

}  // namespace marklaunch::native_tests
