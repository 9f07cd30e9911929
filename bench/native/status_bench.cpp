// Measures marklaunch-status with many other processes running: the status of a running
// launcher's marker (its lock answers), of a stale one (every process is looked at) and of no
// marker, each interleaved round by round with `pgrep -x marklaunch`, which reads every
// process's name once. Prints medians and ratios; then a folder of 1,000 markers in one call
// against 20 single calls of a stale marker, and the processor time of `--wait` while the
// application sleeps.
//   status_bench MARKLAUNCH MARKLAUNCH_STATUS [OTHERS] [ROUNDS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void SleepMilliseconds(long milliseconds) {
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
}

// Started without a terminal, standard streams on /dev/null, in a session of its own.
pid_t Start(std::vector<std::string> arguments) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    ::posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) {
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    return pid;
}

// Milliseconds from the start to the reaped end; the exit status must be the expected one.
double StartAndWait(const std::vector<std::string>& arguments, int expected) {
    const double start = NowMilliseconds();
    const pid_t pid = Start(arguments);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double took = NowMilliseconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
        std::fprintf(stderr, "%s %s did not end with %d\n", arguments[0].c_str(),
                     arguments.back().c_str(), expected);
        std::exit(1);
    }
    return took;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long ProcessorNanoseconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    long nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds;
}

void EndAll(const std::vector<pid_t>& processes) {
    for (const pid_t pid : processes) {
        ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : processes) {
        ::waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: status_bench MARKLAUNCH MARKLAUNCH_STATUS [OTHERS] [ROUNDS]\n");
        return 2;
    }
    const std::string status = std::filesystem::canonical(argv[2]);
    const int others = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 100;

    std::string folder = (std::filesystem::temp_directory_path() / "status-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // Launchers under the name pgrep looks for, as a deployment names its links.
    std::filesystem::create_directories(folder + "/live");
    std::filesystem::create_directories(folder + "/dead");
    std::filesystem::create_directories(folder + "/none");
    const std::string live = folder + "/live/marklaunch";
    const std::string dead = folder + "/dead/marklaunch";
    const std::string none = folder + "/none/marklaunch";
    for (const std::string& copy : {live, dead, none}) {
        std::filesystem::copy_file(argv[1], copy);
    }

    std::vector<pid_t> started;
    for (int i = 0; i < others; ++i) {
        started.push_back(Start({"sleep", "600"}));
    }
    started.push_back(Start({live, "sleep", "600"}));
    const pid_t killed = Start({dead, "sleep", "600"});
    SleepMilliseconds(500);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);

    const std::array<std::string, 4> names = {"status, running", "status, stale",
                                              "status, no marker", "pgrep -x marklaunch"};
    const std::array<std::vector<std::string>, 4> commands = {
        std::vector<std::string>{status, live},
        {status, dead},
        {status, none},
        {"pgrep", "-x", "marklaunch"}};
    const std::array<int, 4> expected = {0, 1, 3, 0};
    std::array<std::vector<double>, 4> times;
    for (int round = -3; round < rounds; ++round) {  // three rounds to warm the caches first
        for (std::size_t kind = 0; kind < commands.size(); ++kind) {
            const double took = StartAndWait(commands[kind], expected[kind]);
            if (round >= 0) {
                times[kind].push_back(took);
            }
        }
    }
    std::printf("status: %d other processes running, %d interleaved rounds, no terminal\n", others,
                rounds);
    for (std::size_t kind = 0; kind < names.size(); ++kind) {
        std::printf("median, %-19s: %6.3f ms\n", names[kind].c_str(), Median(times[kind]));
    }
    for (std::size_t kind = 0; kind < 3; ++kind) {
        std::printf("ratio %s / pgrep: %.2f\n", names[kind].c_str(),
                    Median(times[kind]) / Median(times[3]));
    }

    // A folder of 1,000 stale markers (and the running launcher's, beside them) in one call, with
    // one look at the processes, against single calls of one stale marker, interleaved.
    const std::string fleet = folder + "/fleet";
    std::filesystem::create_directories(fleet);
    constexpr int kFleetMarkers = 1000;
    constexpr int kSingleCalls = 20;
    for (int i = 0; i < kFleetMarkers; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/app%04d.startingapp", i);
        std::ofstream(fleet + name, std::ios::binary) << "app" << i << " --kiosk\r\n"
                                                      << "03-14-2024 = 09:05:07\r\n";
    }
    std::vector<double> fleetTimes;
    std::vector<double> singleTimes;
    const int fleetRounds = std::max(1, rounds / 5);
    for (int round = -1; round < fleetRounds; ++round) {
        const double many = StartAndWait({status, "--json", fleet}, 1);
        const double one = StartAndWait({status, dead}, 1);
        if (round >= 0) {
            fleetTimes.push_back(many);
            singleTimes.push_back(one);
        }
    }
    std::printf("median, %d markers in one call (--json): %6.3f ms; a single stale call: %6.3f ms\n",
                kFleetMarkers, Median(fleetTimes), Median(singleTimes));
    std::printf("ratio %d markers in one call / %d single calls: %.2f\n", kFleetMarkers,
                kSingleCalls, Median(fleetTimes) / (kSingleCalls * Median(singleTimes)));

    // --wait on a launcher whose application sleeps 2 s: the processor time it uses meanwhile.
    const std::string waitFolder = folder + "/wait";
    std::filesystem::create_directories(waitFolder);
    const std::string waited = waitFolder + "/marklaunch";
    std::filesystem::copy_file(argv[1], waited);
    const pid_t launcher = Start({waited, "sleep", "2"});
    SleepMilliseconds(200);
    const pid_t waiting = Start({status, "--wait", waited});
    SleepMilliseconds(300);
    const long before = ProcessorNanoseconds(waiting);
    SleepMilliseconds(1200);
    const long after = ProcessorNanoseconds(waiting);
    int waitStatus = 0;
    ::waitpid(waiting, &waitStatus, 0);
    ::waitpid(launcher, nullptr, 0);
    std::printf(
        "status --wait processor time while the application sleeps (1.2 s watched): "
        "%.3f ms; it ended with %d\n",
        static_cast<double>(after - before) / 1e6,
        WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1);

    EndAll(started);
    std::filesystem::remove_all(folder);
    return 0;
}
