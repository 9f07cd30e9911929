// Measures, under the same conditions and interleaved, how long it takes to start a trivial
// program and wait for its end: directly, through marklaunch.exe, through the floor (the marker's
// work in plain C, launch_floor.exe) and through cmd.exe /c. Prints medians, ratios (all from the
// one interleaved run) and the launcher's peak working set. Run it with marklaunch.exe,
// launch_floor.exe and probe.exe beside it.
//   launch_bench.exe [ROUNDS]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows_calls.h"
// After <windows.h>: the process memory counters.
#include <psapi.h>

namespace {

struct Run {
    double milliseconds = 0;
    SIZE_T peakWorkingSet = 0;
    DWORD exitCode = 0;
};

double Now() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Run StartAndWait(std::string commandLine) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Run run;
    const double start = Now();
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", commandLine.c_str(),
                     ::GetLastError());
        std::exit(1);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    run.milliseconds = Now() - start;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
        run.peakWorkingSet = memory.PeakWorkingSetSize;
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Folder() {
    std::array<char, MAX_PATH + 1> own{};
    ::GetModuleFileNameA(nullptr, own.data(), MAX_PATH);
    std::string path = own.data();
    return path.substr(0, path.find_last_of('\\'));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::string folder = Folder();
    const std::string probe = "\"" + folder + "\\probe.exe\" exit 0";

    // The launcher writes its marker beside itself: a copy in the temporary folder keeps the
    // build folder clean.
    std::array<char, MAX_PATH + 1> temp{};
    ::GetTempPathA(MAX_PATH, temp.data());
    const std::string launcher = std::string(temp.data()) + "marklaunch-bench.exe";
    const std::string floor = std::string(temp.data()) + "marklaunch-floor.exe";
    if (!::CopyFileA((folder + "\\marklaunch.exe").c_str(), launcher.c_str(), FALSE) ||
        !::CopyFileA((folder + "\\launch_floor.exe").c_str(), floor.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy the programs (error %lu)\n", ::GetLastError());
        return 1;
    }

    const std::array<std::string, 4> names = {"direct", "marklaunch", "floor", "cmd /c"};
    const std::array<std::string, 4> commands = {probe, "\"" + launcher + "\" " + probe,
                                                 "\"" + floor + "\" " + probe,
                                                 "cmd.exe /c " + probe};
    std::array<std::vector<double>, 4> times;
    SIZE_T launcherPeak = 0;
    StartAndWait(commands[1]);  // the first start of each program warms the system's caches
    for (int round = 0; round < rounds; ++round) {
        // Each round in another order, so that each program follows each of the others equally
        // often: what a program leaves behind as it ends (Wine's clean-up of its process, the
        // console's host answering it) then weighs on all alike.
        for (std::size_t step = 0; step < commands.size(); ++step) {
            const std::size_t kind = (step + static_cast<std::size_t>(round)) % commands.size();
            const Run run = StartAndWait(commands[kind]);
            times[kind].push_back(run.milliseconds);
            if (kind == 1) {
                launcherPeak = std::max(launcherPeak, run.peakWorkingSet);
            }
        }
    }
    ::DeleteFileA(launcher.c_str());
    ::DeleteFileA(floor.c_str());

    std::printf("rounds: %d, interleaved, each in another order\n", rounds);
    for (std::size_t kind = 0; kind < names.size(); ++kind) {
        std::printf("median start and wait, %-10s: %7.1f ms\n", names[kind].c_str(),
                    Median(times[kind]));
    }
    std::printf("ratio marklaunch / direct: %.3f\n", Median(times[1]) / Median(times[0]));
    std::printf("ratio marklaunch / floor:  %.3f\n", Median(times[1]) / Median(times[2]));
    std::printf("ratio marklaunch / cmd /c: %.3f\n", Median(times[1]) / Median(times[3]));
    std::printf("marklaunch peak working set: %.0f KB\n", launcherPeak / 1024.0);
    return 0;
}
