// marklaunch-status.exe for many markers at once: several paths and folders, JSON Lines in UTF-8
// from the code page's bytes, and the textfile of a monitor. (jq reads the same output in
// check-status-json.sh, outside Wine.)
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "status_fixture.h"

namespace marklaunch {
namespace {

using testing_support::MakeFolder;

// Markers are written straight into the test folder here, with no launcher behind them, and each
// answer is split into its lines.
class EndToEndStatusFleet : public StatusTest {
protected:
    // A marker left by a launcher that was ended from outside.
    std::string LeftMarker(const std::string& name, const std::string& command) {
        // For the name "a.exe" this is the marker of a launcher at folder_\a.exe, which does not
        // exist, so the status program judges the marker stale.
        const std::string marker = folder_ / (name + ".startingapp");
        // The first line is the command and the last the start time; the answers echo both, e.g.
        // "started 03-14-2024 = 09:05:07, command old".
        WriteFileBytes(marker, command + "\r\n03-14-2024 = 09:05:07\r\n");
        return marker;
    }

    // getline splits on '\n' only, so a '\r' before it stays at the end of its line, and a last
    // line without '\n' still counts; an empty text gives no lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

// The answer's code is that of the first path, in the order answered, whose marker does not run.
TEST_F(EndToEndStatusFleet, AFolderAndSeveralPathsAnswerInOrderWithTheFirstThatDoesNotRun) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    const std::string stale = LeftMarker("a.exe", "old");
    MakeFolder(folder_ / "empty");

    const StatusAnswer folder = Status(Quoted(folder_.path()));
    const std::vector<std::string> lines = Lines(folder.output);
    // One line per marker in the folder, a.exe's stale marker before the running launcher's, so
    // code 1 comes from a.exe.
    ASSERT_EQ(lines.size(), 2u) << folder.output;
    EXPECT_EQ(lines[0].rfind(stale + ": stale: started 03-14-2024 = 09:05:07, command old", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(Marker() + ": running: launcher " + std::to_string(launcher.id()), 0),
              0u)
        << lines[1];
    EXPECT_EQ(folder.code, 1u);

    const StatusAnswer several =
        Status(Quoted(exe_) + " " + Quoted(folder_ / "empty") + " " + Quoted(folder_ / "none.exe"));
    // exe_ runs (0), then the empty folder is not running (3): its code stands although none.exe,
    // naming no launcher, follows it.
    EXPECT_EQ(several.code, 3u) << several.output;
    EXPECT_EQ(Lines(several.output).size(), 3u) << several.output;
    // Both paths name the same running launcher, so nothing is not running and the code is 0.
    EXPECT_EQ(Status(Quoted(exe_) + " " + Quoted(Marker())).code, 0u);
}

TEST_F(EndToEndStatusFleet, JsonIsUtf8FromTheCodePageWithWhatJsonMustEscape) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    const std::string application = ProcessIdIn(state);
    // Code page 1252: E9 is e with an acute accent, 80 the euro sign.
    LeftMarker("b.exe", "caf\xE9 \x80 \"q\" C:\\x86\\a\r\nnext\x01");
    const StatusAnswer json = Status("--json " + Quoted(folder_.path()));
    const std::vector<std::string> lines = Lines(json.output);
    ASSERT_EQ(lines.size(), 2u) << json.output;
    // Doubles each backslash, as JSON escapes it: "C:\t" becomes "C:\\t".
    const std::string folder = std::regex_replace(folder_.path(), std::regex(R"(\\)"), R"(\\)");
    // The 25 characters of "started" are copied from the answer, since the offset after
    // 2024-03-14T09:05:07 depends on the machine's time zone; the regex below checks their form.
    // The command keeps its own CR LF, which come out as \r\n.
    EXPECT_EQ(lines[0],
              "{\"path\":\"" + folder + "\\\\b.exe\",\"marker\":\"" + folder +
                  "\\\\b.exe.startingapp\",\"state\":\"stale\",\"code\":1,\"launcher\":null,"
                  "\"application\":null,\"started\":\"" +
                  lines[0].substr(lines[0].find("\"started\":\"") + 11, 25) +
                  "\",\"command\":\"caf\xC3\xA9 \xE2\x82\xAC \\\"q\\\" C:\\\\x86\\\\a\\r\\nnext"
                  "\\u0001\",\"reason\":null}");
    EXPECT_TRUE(std::regex_search(
        lines[0], std::regex(R"("started":"2024-03-14T09:05:07[-+][0-9]{2}:[0-9]{2}")")))
        << lines[0];
    EXPECT_NE(lines[1].find("\"state\":\"running\",\"code\":0,\"launcher\":{\"pid\":" +
                            std::to_string(launcher.id()) +
                            ",\"name\":\"marklaunch.exe\"},\"application\":{\"pid\":" +
                            application + ",\"name\":\"probe.exe\"}"),
              std::string::npos)
        << lines[1];
    // Code 1: the stale b.exe marker comes before the running one.
    EXPECT_EQ(json.code, 1u);
}

TEST_F(EndToEndStatusFleet, PrometheusHasEachHeaderOnceAndASeriesAPath) {
    const std::string state = folder_ / "state";
    ChildProcess launcher = LaunchSleeper(state);
    LeftMarker("c.exe", "x");
    // A launcher without a marker: not running (a path to no launcher at all is unknown).
    const std::string none = folder_ / "none.exe";
    ASSERT_TRUE(::CopyFileA(exe_.c_str(), none.c_str(), FALSE)) << "error " << ::GetLastError();
    const StatusAnswer text = Status("--prometheus " + Quoted(folder_.path()) + " " + Quoted(none));
    // c.exe is stale and comes first, before the running marker and none.exe (3).
    EXPECT_EQ(text.code, 1u) << text.output;
    const std::string folder = std::regex_replace(folder_.path(), std::regex(R"(\\)"), R"(\\)");
    for (const std::string& line : {
             "marklaunch_status{path=\"" + folder + "\\\\c.exe\"} 1",
             "marklaunch_status{path=\"" + folder + "\\\\marklaunch.exe\"} 0",
             "marklaunch_status{path=\"" + folder + "\\\\none.exe\"} 3",
             std::string("marklaunch_markers{state=\"running\"} 1"),
             std::string("marklaunch_markers{state=\"stale\"} 1"),
             std::string("# TYPE marklaunch_started_seconds gauge"),
         }) {
        // Each series must stand as a whole line.
        EXPECT_NE(text.output.find(line + "\n"), std::string::npos) << line << "\n" << text.output;
    }
    // find equal to rfind: the HELP header appears once although three paths have series.
    EXPECT_EQ(text.output.find("# HELP marklaunch_status "),
              text.output.rfind("# HELP marklaunch_status "));
    // 2024-03-14 09:05:07 is 1710407107 seconds in UTC; only the leading digits are compared,
    // since the time zone moves the rest.
    EXPECT_NE(
        text.output.find("marklaunch_started_seconds{path=\"" + folder + "\\\\c.exe\"} 17104"),
        std::string::npos)
        << text.output;
}

}  // namespace
}  // namespace marklaunch
