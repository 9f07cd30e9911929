// Measures, without a terminal and interleaved round by round, how long it takes to start a
// program that ends at once and wait for its end: directly, through marklaunch, through the floor
// (the marker's work in plain C, linked as marklaunch is), through `flock FILE` (which also holds
// a file around a command) and through `sh -c`. Prints medians and ratios, all from the one
// interleaved run, then the processor time marklaunch uses while its program sleeps 2 s.
//   launch_bench MARKLAUNCH FLOOR PROGRAM [ROUNDS]
#include <fcntl.h>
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
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A process of its own session, without a terminal, its standard streams on /dev/null.
class Spawner {
public:
    Spawner() {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID);
        ::posix_spawn_file_actions_init(&actions_);
        for (int fd = 0; fd < 3; ++fd) {
            ::posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", O_RDWR, 0);
        }
    }
    ~Spawner() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    pid_t Start(std::vector<std::string> arguments) const {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
            std::exit(1);
        }
        return pid;
    }

    // Milliseconds from the start to the reaped end.
    double StartAndWait(const std::vector<std::string>& arguments) const {
        const double start = NowMilliseconds();
        const pid_t pid = Start(arguments);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const double took = NowMilliseconds() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s did not end with 0\n", arguments[0].c_str());
            std::exit(1);
        }
        return took;
    }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Processor time of a process so far, user and system: in clock ticks from /proc/PID/stat, and
// in nanoseconds from /proc/PID/schedstat.
struct ProcessorTime {
    long ticks = 0;
    long long nanoseconds = 0;
};

ProcessorTime ReadProcessorTime(pid_t pid) {
    ProcessorTime time;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the fields are counted after its closing one.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int number = 3; fields >> field && number <= 15; ++number) {
        user = number == 14 ? std::atol(field.c_str()) : user;
        system = number == 15 ? std::atol(field.c_str()) : system;
    }
    time.ticks = user + system;
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    schedstat >> time.nanoseconds;
    return time;
}

void SleepMilliseconds(long milliseconds) {
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    ::nanosleep(&pause, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: launch_bench MARKLAUNCH FLOOR PROGRAM [ROUNDS]\n");
        return 2;
    }
    const std::string program = std::filesystem::canonical(argv[3]);
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 300;

    // The launcher writes its marker beside itself: a copy in a temporary folder keeps the build
    // folder clean.
    std::string folder = (std::filesystem::temp_directory_path() / "launch-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string launcher = folder + "/marklaunch";
    std::filesystem::copy_file(argv[1], launcher);
    const std::string floor = folder + "/floor";
    std::filesystem::copy_file(argv[2], floor);
    const std::string lockFile = folder + "/lock";

    const std::array<std::string, 5> names = {"direct", "marklaunch", "floor", "flock FILE",
                                              "sh -c"};
    const std::array<std::vector<std::string>, 5> commands = {
        std::vector<std::string>{program}, {launcher, program},         {floor, program},
        {"flock", lockFile, program},      {"sh", "-c", program}};
    const Spawner spawner;
    std::array<std::vector<double>, 5> times;
    for (int round = -5; round < rounds; ++round) {  // five rounds to warm the caches first
        for (std::size_t kind = 0; kind < commands.size(); ++kind) {
            const double took = spawner.StartAndWait(commands[kind]);
            if (round >= 0) {
                times[kind].push_back(took);
            }
        }
    }

    std::printf("native: %d interleaved rounds, no terminal, the program: %s\n", rounds,
                program.c_str());
    for (std::size_t kind = 0; kind < names.size(); ++kind) {
        std::printf("median start and wait, %-10s: %6.3f ms\n", names[kind].c_str(),
                    Median(times[kind]));
    }
    std::printf("ratio marklaunch / direct: %.3f\n", Median(times[1]) / Median(times[0]));
    std::printf("ratio marklaunch / floor:  %.3f\n", Median(times[1]) / Median(times[2]));
    std::printf("ratio marklaunch / flock:  %.3f\n", Median(times[1]) / Median(times[3]));
    std::printf("ratio marklaunch / sh -c:  %.3f\n", Median(times[1]) / Median(times[4]));
    std::printf("ratio floor / flock:       %.3f\n", Median(times[2]) / Median(times[3]));

    // The waiting launcher: its own processor time while the program sleeps, read once the
    // program runs and again just before it ends, and over its whole life (read while it is
    // ended but not yet reaped).
    const pid_t waiting = spawner.Start({launcher, "sleep", "2"});
    SleepMilliseconds(300);
    const ProcessorTime before = ReadProcessorTime(waiting);
    SleepMilliseconds(1500);
    const ProcessorTime after = ReadProcessorTime(waiting);
    siginfo_t ended{};
    ::waitid(P_PID, static_cast<id_t>(waiting), &ended, WEXITED | WNOWAIT);
    const ProcessorTime whole = ReadProcessorTime(waiting);
    ::waitpid(waiting, nullptr, 0);
    const long tick = 1000 / ::sysconf(_SC_CLK_TCK);
    std::printf(
        "marklaunch processor time while its program sleeps (1.5 s watched): %ld ms "
        "(%.3f ms by the scheduler; resolution %ld ms)\n",
        (after.ticks - before.ticks) * tick,
        static_cast<double>(after.nanoseconds - before.nanoseconds) / 1e6, tick);
    std::printf("marklaunch processor time over its whole run of 2 s: %.3f ms\n",
                static_cast<double>(whole.nanoseconds) / 1e6);

    std::filesystem::remove_all(folder);
    return 0;
}
