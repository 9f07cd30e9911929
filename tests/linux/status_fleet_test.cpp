// marklaunch-status for many markers at once, read by programs: several paths and folders, JSON
// Lines read back by jq, and the textfile served by a real node exporter.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

// The markers' start times are read in this zone: US Eastern, daylight saving time from the
// second Sunday in March (UTC-4), standard time before (UTC-5). A POSIX rule, so no time zone
// database is needed.
constexpr char kZone[] = "TZ=EST5EDT,M3.2.0,M11.1.0";

// Result of one program run: the exit code, left at -1 when Wait gives nothing or the process
// ended by a signal, and every byte it wrote to standard output.
struct Ran {
    int code = -1;
    std::string output;
};

// Helpers over LauncherTest's folder_, launcher_ and Marker(): they run the status program or jq
// with fixed surroundings and capture the output, leave markers that no process holds, and start a
// launcher that keeps running.
class StatusFleetTest : public LauncherTest {
public:
    // PROGRAM ARGUMENTS..., without a terminal, from the test folder, its output kept.
    Ran Run(const std::vector<std::string>& arguments, const std::string& input = {},
            std::optional<uid_t> user = std::nullopt) {
        // Each run gets its own file from the shared counter, such as run-3.out for the third, so
        // reading one run's output never picks up an earlier run's bytes.
        const std::string output = folder_ / ("run-" + std::to_string(++runs_) + ".out");
        Fd stream = OutputFile(output);
        Fd source;
        // An empty input path leaves source unset; only Jq passes a file to be read as standard
        // input.
        if (!input.empty()) {
            source.Reset(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
        }
        StartSpec spec;
        spec.arguments = arguments;
        spec.folder = folder_.path();
        spec.output = stream.get();
        spec.input = source.get();
        // Every run gets the same zone and locale, so start times and escapes come out the same on
        // any machine; the default marker start of 03-14 09:05:07 then reads as UTC-4.
        spec.environment = {kZone, "LC_ALL=C.UTF-8"};
        spec.user = user;
        Process program = Process::Start(spec);
        const std::optional<int> ended = program.Wait();
        Ran ran;
        // WIFEXITED rules out a signal death, so a killed run keeps code -1 instead of a
        // meaningless WEXITSTATUS.
        if (ended && WIFEXITED(*ended)) {
            ran.code = WEXITSTATUS(*ended);
        }
        // The file is read only after Wait returned, so it holds the whole output.
        ran.output = ReadFileBytes(output);
        return ran;
    }

    // Taken by value so that putting the status binary in front, as argv[0], leaves the caller's
    // vector unchanged.
    Ran Status(std::vector<std::string> arguments, std::optional<uid_t> user = std::nullopt) {
        arguments.insert(arguments.begin(), StatusBinary());
        return Run(arguments, {}, user);
    }

    // jq FILTER over the text, as a script reads the JSON lines.
    Ran Jq(const std::string& text, const std::vector<std::string>& options) {
        // jq reads the text from a file written here, which Run opens as its standard input; the
        // name comes from the same counter as the output files.
        const std::string input = folder_ / ("jq-" + std::to_string(++runs_) + ".in");
        WriteFileBytes(input, text);
        std::vector<std::string> arguments = {"/usr/bin/jq"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Under -e, jq's exit code is 0 only when its last output is neither false nor null, which
        // the tests check.
        return Run(arguments, input);
    }

    // A marker that a launcher wrote and left when it was killed: no process keeps it.
    std::string LeftMarker(const std::string& name, const std::string& command,
                           const std::string& start = "03-14-2024 = 09:05:07") {
        // The name gets ".startingapp" in the test folder; a name with a slash, such as
        // "closed/app", puts the marker in a subfolder.
        const std::string marker = folder_ / (name + ".startingapp");
        // Command line, then start time, each ended by CRLF; no process holds this file, which is
        // why the tests expect it to be judged stale.
        WriteFileBytes(marker, command + "\r\n" + start + "\r\n");
        return marker;
    }

    // A launcher whose program runs until the test ends, and that program's process id.
    Process LaunchSleeper(std::string& application) {
        const std::string ready = folder_ / "ready";
        // The probe writes its process id to ready and then sleeps long enough to outlast the
        // test.
        Process launcher = Launch(Probe({"ready", ready, "sleep", "60000"}));
        // The second callback runs between checks and pumps the launcher's terminal while the test
        // waits.
        EXPECT_TRUE(WaitUntil([&] { return Exists(ready); }, [&] { terminal_->Pump(); }));
        // The application's process id as text, compared as text with the JSON fields.
        application = ReadFileBytes(ready);
        return launcher;
    }

    // Splits on '\n' only: "a\nb\n" gives {"a","b"}, a final line with no newline still counts,
    // and no empty line is added after the last newline.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    // Numbers every file that Run and Jq create in one test.
    int runs_ = 0;
};

// The expected lines come in the order a, the launcher's marker, then z; the link's target is not
// named .startingapp, so it is never a candidate itself.
TEST_F(StatusFleetTest, AFolderAnswersForEachMarkerByNameAndALinkIsReportedNotFollowed) {
    std::string application;
    Process launcher = LaunchSleeper(application);
    const std::string stale = LeftMarker("a", "old");
    // A link under a marker's name, to a marker-like file whose command must not show.
    const std::string target = folder_ / "elsewhere";
    // The target looks like a marker whose command is "secret", so any following of the link would
    // show that word in the output.
    WriteFileBytes(target, "secret\r\n03-14-2024 = 09:05:07\r\n");
    const std::string link = folder_ / "z.startingapp";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    const Ran folder = Status({folder_.path()});
    const std::vector<std::string> lines = Lines(folder.output);
    ASSERT_EQ(lines.size(), 3u) << folder.output;
    EXPECT_TRUE(lines[0].starts_with(stale + ": stale: started 03-14-2024 = 09:05:07, command old"))
        << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with(Marker() + ": running: launcher " + std::to_string(launcher.pid())))
        << lines[1];
    EXPECT_EQ(lines[2], link + ": unknown: a link stands in the marker's place, " + link);
    EXPECT_EQ(folder.output.find("secret"), std::string::npos);
    // The first that does not run gives the status: the stale one.
    EXPECT_EQ(folder.code, 1);
}

// Each path answers on its own line, in argument order, and the exit code belongs to the first
// path that does not run: {launcher_, none, stale} ends with 3 from none, not 1 from stale.
TEST_F(StatusFleetTest, SeveralPathsAnswerInTheirOrderWithTheStatusOfTheFirstThatDoesNotRun) {
    std::string application;
    Process launcher = LaunchSleeper(application);
    LeftMarker("stale", "x");
    // An empty subfolder answers "not running: no marker in the folder".
    MakeFolder(folder_ / "empty");
    const std::string none = folder_ / "none";
    const std::string stale = folder_ / "stale";
    struct Case {
        std::vector<std::string> paths;
        int code;
        std::vector<std::string> starts;
    };
    // A path may name the launcher, its marker, or a bare name to which .startingapp is added, so
    // none is reported as none.startingapp.
    const std::vector<Case> cases = {
        {{launcher_, Marker()}, 0, {Marker() + ": running", Marker() + ": running"}},
        {{launcher_, none, stale},
         3,
         {Marker() + ": running", none + ".startingapp: not running",
          stale + ".startingapp: stale"}},
        {{stale, none}, 1, {stale + ".startingapp: stale", none + ".startingapp: not running"}},
        {{launcher_, folder_ / "empty"},
         3,
         {Marker() + ": running", folder_ / "empty" + ": not running: no marker in the folder"}},
    };
    for (const Case& c : cases) {
        const Ran ran = Status(c.paths);
        const std::vector<std::string> lines = Lines(ran.output);
        EXPECT_EQ(ran.code, c.code) << ran.output;
        ASSERT_EQ(lines.size(), c.starts.size()) << ran.output;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.starts[i])) << lines[i];
        }
    }
}

TEST_F(StatusFleetTest, AFolderThatMayNotBeListedIsUnknownAndAPathThatCannotBeReachedIsNoFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "reading as another user needs root";
    }
    constexpr uid_t kOtherUser = 65534;
    // 0755 lets the other user pass through the test folder to reach closed.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    const std::string closed = folder_ / "closed";
    // 0700 keeps the other user from listing or entering closed, while root can still leave a
    // marker in it.
    MakeFolder(closed, 0700);
    LeftMarker("closed/app", "x");
    // The status program reports the folder as unknown with code 4 and the system's reason text,
    // not as an empty folder.
    const Ran listed = Status({closed}, kOtherUser);
    EXPECT_EQ(listed.output,
              closed + ": unknown: the folder cannot be listed (Permission denied)\n");
    EXPECT_EQ(listed.code, 4);
    // Behind the closed folder, a marker's path is answered as a marker's.
    const Ran behind = Status({closed + "/app"}, kOtherUser);
    EXPECT_TRUE(behind.output.starts_with("unknown: the marker cannot be looked at"))
        << behind.output;
    EXPECT_EQ(behind.code, 4);
}

// Commands and names that a JSON writer could get wrong, each in a marker of its own.
struct Crafted {
    std::string name;
    std::string command;
};

// Each entry becomes a marker named name.startingapp that holds the entry's command.
const std::vector<Crafted> kCrafted = {
    {"quotes", R"(say "hi" 'there')"},
    {"backslashes", R"(C:\Tools\x86\app.exe \"q\" \\server\share)"},
    {"line-breaks", "first\r\nsecond\nthird\rfourth"},
    {"controls", std::string("nul\x01 bell\x07 esc\x1b[31m del\x7f tab\t", 27)},
    {"invalid-utf8", "caf\xE9 \xC3( \xED\xA0\x80 \xF4\x90\x80\x80 end\xC3"},
    {"valid-utf8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"name \"with\" \\ and\nbreak\xFF", "odd name"},
};

// The folder holds the seven crafted markers plus winter and garbled, nine markers in all, and
// none of them is held, so every line must say stale and the code is 1.
TEST_F(StatusFleetTest, JsonLinesParseInJqForAnyMarkerContent) {
    for (const Crafted& crafted : kCrafted) {
        LeftMarker(crafted.name, crafted.command);
    }
    // One marker in daylight saving time, one in standard time, one in no form that is a time.
    LeftMarker("winter", "w", "01-15-2024 = 23:30:00");
    // Day and month are swapped here, so the start is no time and its started field is expected to
    // be null.
    LeftMarker("garbled", "g", "15-01-2024 = 23:30:00");
    const Ran json = Status({"--json", folder_.path()});
    EXPECT_EQ(json.code, 1) << json.output;
    const std::vector<std::string> lines = Lines(json.output);
    ASSERT_EQ(lines.size(), kCrafted.size() + 2) << json.output;

    // jq reads every line as one object, with the documented fields.
    const Ran parsed =
        Jq(json.output, {"-e", "-c",
                         "[.path, .marker, .state, .code, .launcher, .application, .started, "
                         ".command, .reason] | length == 9 and .[2] == \"stale\""});
    EXPECT_EQ(parsed.code, 0) << parsed.output << json.output;
    // One "true" for each input line.
    EXPECT_EQ(Lines(parsed.output), std::vector<std::string>(lines.size(), "true")) << json.output;

    // What a script gets back: the command itself, where it is text.
    for (const Crafted& crafted : kCrafted) {
        const std::string marker = folder_ / (crafted.name + ".startingapp");
        // --arg passes the marker's path without quoting it into the filter; -j prints the raw
        // string with no newline added, so it compares byte for byte with the command, line breaks
        // included.
        const Ran command =
            Jq(json.output, {"-j", "--arg", "m", marker, "select(.marker == $m) | .command"});
        EXPECT_EQ(command.code, 0) << crafted.name;
        if (crafted.name != "invalid-utf8") {
            EXPECT_EQ(command.output, crafted.command) << crafted.name;
        }
    }
    // Bytes that are not UTF-8 are each written as \udcXX, which jq reads as U+FFFD.
    EXPECT_NE(json.output.find(R"("command":"caf\udce9 \udcc3( \udced\udca0\udc80 )"
                               R"(\udcf4\udc90\udc80\udc80 end\udcc3")"),
              std::string::npos)
        << json.output;
    // The byte in the crafted name is escaped the same way inside the marker path.
    EXPECT_NE(json.output.find(R"(break\udcff.startingapp")"), std::string::npos) << json.output;

    // With -r the started strings print bare, and a null prints as "null".
    const Ran started = Jq(json.output, {"-r", ".started"});
    const std::vector<std::string> starts = Lines(started.output);
    // The seven crafted markers share the default start, 03-14-2024 09:05:07, which lies in
    // daylight saving time and so reads as UTC-4.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "2024-03-14T09:05:07-04:00"),
              static_cast<long>(kCrafted.size()))
        << started.output;
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "2024-01-15T23:30:00-05:00"), 1)
        << started.output;
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "null"), 1) << started.output;
}

TEST_F(StatusFleetTest, JsonOfARunningLauncherNamesItAndItsApplication) {
    std::string application;
    Process launcher = LaunchSleeper(application);
    // Code 3 comes from the missing path, since the launcher runs.
    const Ran json = Status({"--json", launcher_, folder_ / "none"});
    EXPECT_EQ(json.code, 3) << json.output;
    // @tsv prints null fields as empty ones; `// ""` turns a missing start into an empty string so
    // that test() gives false instead of failing.
    const Ran fields = Jq(json.output, {"-r",
                                        "[.state, .code, .launcher.pid, .application.pid, "
                                        "((.started // \"\") | test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T"
                                        "[0-9:]{8}[-+][0-9]{2}:[0-9]{2}$\")), .command, "
                                        ".path] | @tsv"});
    EXPECT_EQ(Lines(fields.output),
              (std::vector<std::string>{"running\t0\t" + std::to_string(launcher.pid()) + "\t" +
                                            application + "\ttrue\t" + ProbeBinary() + " ready " +
                                            (folder_ / "ready") + " sleep 60000\t" + launcher_,
                                        "not-running\t3\t\t\tfalse\t\t" + (folder_ / "none")}))
        << json.output;
}

// A real node exporter with only its textfile collector, on a free port of the loopback.
class NodeExporter {
public:
    // Up to five tries, each on a fresh port: if another process takes the port between FreePort
    // and the exporter's bind, the exporter exits, Running() ends the wait early, and ready_ stays
    // false.
    explicit NodeExporter(const std::string& folder) {
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
            port_ = FreePort();
            StartSpec spec;
            spec.arguments = {"/usr/bin/prometheus-node-exporter",
                              "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                              "--collector.disable-defaults", "--collector.textfile",
                              "--collector.textfile.directory=" + folder};
            spec.folder = folder;
            process_.emplace(Process::Start(spec));
            // Ready only if /metrics answered and the exporter still runs once the wait ends.
            ready_ = WaitUntil([&] { return !Get("/metrics").empty() || !process_->Running(); }) &&
                     process_->Running();
        }
    }

    bool ready() const { return ready_; }

    // The body of an HTTP GET; empty when nothing answered.
    std::string Get(const std::string& path) const {
        // A new connection for each request; as an HTTP/1.0 request it lets the server close when
        // the response is done, and that close ends the read loop.
        const Fd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
            0) {
            return {};
        }
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(connection.get(), request.data(), request.size()) !=
            static_cast<ssize_t>(request.size())) {
            return {};
        }
        std::string response;
        char chunk[4096];
        // Reads until end of file (0) or an error (-1).
        for (ssize_t got; (got = ::read(connection.get(), chunk, sizeof chunk)) > 0;) {
            response.append(chunk, static_cast<std::size_t>(got));
        }
        // The body starts after the blank line that ends the headers; the HTTP status is not
        // checked.
        const std::size_t body = response.find("\r\n\r\n");
        return body == std::string::npos ? std::string{} : response.substr(body + 4);
    }

private:
    // Binding to port 0 on the loopback lets the kernel pick a free port, which getsockname reads
    // back; the socket closes on return, so the exporter can bind that port.
    static int FreePort() {
        const Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    int port_ = 0;
    bool ready_ = false;
    // Empty before the first try; each try's emplace replaces the process of the try before.
    std::optional<Process> process_;
};

TEST_F(StatusFleetTest, ThePrometheusTextfileIsServedByANodeExporter) {
    ASSERT_EQ(::access("/usr/bin/prometheus-node-exporter", X_OK), 0)
        << "prometheus-node-exporter is not installed (./dev setup installs it)";
    std::string application;
    Process launcher = LaunchSleeper(application);
    LeftMarker("stale", "x");
    // A name with quotes, a backslash, a line break and a byte that is not UTF-8, and a January
    // start, in standard time.
    LeftMarker("odd \"name\" \\ with\nbreak\xFF", "y", "01-15-2024 = 23:30:00");
    const std::string link = folder_ / "link.startingapp";
    // A relative link to a file that does not exist, in a marker's place: it is expected to be
    // unknown, code 4.
    ASSERT_EQ(::symlink("elsewhere", link.c_str()), 0);
    const std::string none = folder_ / "none";

    const Ran text = Status({"--prometheus", folder_.path(), none});
    EXPECT_EQ(text.code, 4) << text.output;
    // Written whole, as the collector asks: a temporary name, then the final one.
    const std::string textfiles = folder_ / "textfiles";
    MakeFolder(textfiles);
    // Written under a temporary name and renamed in the same folder, so the collector never reads
    // a partial file.
    WriteFileBytes(textfiles + "/marklaunch.prom.tmp", text.output);
    ASSERT_EQ(::rename((textfiles + "/marklaunch.prom.tmp").c_str(),
                       (textfiles + "/marklaunch.prom").c_str()),
              0);

    const NodeExporter exporter(textfiles);
    ASSERT_TRUE(exporter.ready());
    const std::vector<std::string> metrics = Lines(exporter.Get("/metrics"));
    const auto has = [&](const std::string& line) {
        return std::find(metrics.begin(), metrics.end(), line) != metrics.end();
    };
    // 0 means the collector parsed the whole textfile.
    EXPECT_TRUE(has("node_textfile_scrape_error 0")) << text.output;
    // A byte that is not UTF-8 as the four characters \xff.
    const std::string odd = folder_ / "odd \\\"name\\\" \\\\ with\\nbreak\\\\xff";
    // The counts: running 1 (the launcher), stale 2 (stale and the odd name), unknown 1 (the
    // link), not-running 1 (none).
    for (const std::string& series : {
             "marklaunch_status{path=\"" + launcher_ + "\"} 0",
             "marklaunch_status{path=\"" + (folder_ / "stale") + "\"} 1",
             "marklaunch_status{path=\"" + odd + "\"} 1",
             "marklaunch_status{path=\"" + (folder_ / "link") + "\"} 4",
             "marklaunch_status{path=\"" + none + "\"} 3",
             // 03-14-2024 09:05:07 at UTC-4, and 01-15-2024 23:30:00 at UTC-5.
             "marklaunch_started_seconds{path=\"" + (folder_ / "stale") + "\"} 1.710421507e+09",
             "marklaunch_started_seconds{path=\"" + odd + "\"} 1.7053794e+09",
             std::string("marklaunch_markers{state=\"running\"} 1"),
             std::string("marklaunch_markers{state=\"stale\"} 2"),
             std::string("marklaunch_markers{state=\"unknown\"} 1"),
             std::string("marklaunch_markers{state=\"not-running\"} 1"),
         }) {
        EXPECT_TRUE(has(series)) << series << "\n" << text.output;
    }
    // Two series appear under marklaunch_status, yet its HELP line must appear only once.
    const auto help = std::count_if(metrics.begin(), metrics.end(), [](const std::string& line) {
        return line.starts_with("# HELP marklaunch_status ");
    });
    EXPECT_EQ(help, 1);
}

}  // namespace
}  // namespace marklaunch::native_tests
