/*
 * Checks how a decided status becomes output. MakeReport joins the paths, the verdict, the marker
 * evidence, the application and an offset lookup into a StatusReport. JsonLine writes that report
 * as one JSON object, and PrometheusText writes a list of reports as metric text. Helpers turn
 * text decoded by a TextDecoder into JSON strings and Prometheus label values, turn clock fields
 * into ISO time and Unix seconds, and combine exit codes.
 */
#include <gtest/gtest.h>

#include "services/files/unicode_text.h"
#include "status/status_report.h"

namespace marklaunch {
namespace {

using Marker = StatusEvidence::Marker;

const TextDecoder kUtf8 = [](std::string_view bytes) { return DecodeUtf8(bytes); };

// Answers 60 minutes east of UTC for any clock time, so starts print with "+01:00".
std::optional<int> PlusOneHour(const ClockFields&) {
    return 60;
}

StatusEvidence MarkerWith(std::string command, std::string start = "03-14-2024 = 09:05:07") {
    StatusEvidence evidence;
    evidence.marker = Marker::Present;
    // The fields in order are command, start and complete.
    evidence.text = {std::move(command), std::move(start), true};
    return evidence;
}

Verdict VerdictOf(MarkerState state, std::optional<ProcessInfo> launcher = std::nullopt,
                  std::string reason = {}) {
    Verdict verdict;
    verdict.state = state;
    verdict.launcher = std::move(launcher);
    verdict.reason = std::move(reason);
    return verdict;
}

// The launcher's path, then its marker's path; they print as "path" and "marker".
const StatusPaths kPaths{"/srv/a", "/srv/a.startingapp"};

TEST(StatusJson, RunningNamesBothProcessesTheStartWithItsOffsetAndTheCommand) {
    const StatusReport report =
        MakeReport(kPaths, VerdictOf(MarkerState::Running, ProcessInfo{812, 1, 0, "marklaunch"}),
                   MarkerWith("sleep 60"), ProcessInfo{815, 812, 0, "sleep"}, PlusOneHour);
    // The keys come in a fixed order, code is the state's exit code, and the start "03-14-2024 =
    // 09:05:07" becomes ISO time with the lookup's offset.
    EXPECT_EQ(
        JsonLine(report, kUtf8),
        R"({"path":"/srv/a","marker":"/srv/a.startingapp","state":"running","code":0,)"
        R"("launcher":{"pid":812,"name":"marklaunch"},"application":{"pid":815,"name":"sleep"},)"
        R"("started":"2024-03-14T09:05:07+01:00","command":"sleep 60","reason":null})");
}

TEST(StatusJson, AnApplicationThatOutlivedItsLauncherHasNoLauncher) {
    const StatusReport report =
        MakeReport(kPaths, VerdictOf(MarkerState::Running), MarkerWith("app"),
                   ProcessInfo{815, 1, 0, ""}, PlusOneHour);
    const std::string line = JsonLine(report, kUtf8);
    // An empty process name is written as null, not as "".
    EXPECT_NE(line.find(R"("launcher":null,"application":{"pid":815,"name":null})"),
              std::string::npos)
        << line;
}

TEST(StatusJson, StaleNotRunningAndUnknownSayWhatIsKnown) {
    EXPECT_EQ(JsonLine(MakeReport(kPaths, VerdictOf(MarkerState::Stale), MarkerWith("x"),
                                  std::nullopt, PlusOneHour),
                       kUtf8),
              R"({"path":"/srv/a","marker":"/srv/a.startingapp","state":"stale","code":1,)"
              R"("launcher":null,"application":null,"started":"2024-03-14T09:05:07+01:00",)"
              R"("command":"x","reason":null})");
    // Default evidence has no text, so started and command are null.
    EXPECT_EQ(JsonLine(MakeReport(kPaths, VerdictOf(MarkerState::NotRunning), StatusEvidence{},
                                  std::nullopt, PlusOneHour),
                       kUtf8),
              R"({"path":"/srv/a","marker":"/srv/a.startingapp","state":"not-running","code":3,)"
              R"("launcher":null,"application":null,"started":null,"command":null,"reason":null})");
    StatusEvidence link;
    link.marker = Marker::Link;
    EXPECT_EQ(JsonLine(MakeReport(kPaths,
                                  VerdictOf(MarkerState::Unknown, std::nullopt, "a link \"here\""),
                                  link, std::nullopt, PlusOneHour),
                       kUtf8),
              R"({"path":"/srv/a","marker":"/srv/a.startingapp","state":"unknown","code":4,)"
              R"("launcher":null,"application":null,"started":null,"command":null,)"
              R"("reason":"a link \"here\""})");
    // The path is kept as given, trailing slash included, with no marker and the not-running code
    // 3.
    EXPECT_EQ(JsonLine(EmptyFolderReport("/srv/empty/"), kUtf8),
              R"({"path":"/srv/empty/","marker":null,"state":"not-running","code":3,)"
              R"("launcher":null,"application":null,"started":null,"command":null,"reason":null})");
}

// started is null when the text is not month-day-year with " = " (a month of 14, or no "="), or
// when the lookup gives no offset.
TEST(StatusJson, AStartNotInTheLaunchersFormOrNotPlacedInTimeIsNull) {
    const auto noOffset = [](const ClockFields&) { return std::optional<int>(); };
    for (const auto& [start, offsetAt] : std::vector<std::pair<std::string, OffsetOfLocalTime>>{
             {"14-03-2024 = 09:05:07", PlusOneHour},
             {"03-14-2024 09:05:07", PlusOneHour},
             {"03-14-2024 = 09:05:07", noOffset}}) {
        const std::string line =
            JsonLine(MakeReport(kPaths, VerdictOf(MarkerState::Stale), MarkerWith("x", start),
                                std::nullopt, offsetAt),
                     kUtf8);
        EXPECT_NE(line.find(R"("started":null)"), std::string::npos) << start << ": " << line;
    }
}

struct JsonStringCase {
    std::string bytes;
    std::string json;
};

void PrintTo(const JsonStringCase& json, std::ostream* out) {
    *out << json.json;
}

class JsonStrings : public testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStrings, EscapeWhatJsonRequiresAndTheBytesThatAreNotText) {
    EXPECT_EQ(JsonString(DecodeUtf8(GetParam().bytes)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonStrings,
                         testing::Values(JsonStringCase{"C:\\a b\\\"c\"", R"("C:\\a b\\\"c\"")"},
                                         JsonStringCase{"a\r\nb\tc\b\f", R"("a\r\nb\tc\b\f")"},
                                         JsonStringCase{std::string("\0\x01\x1f\x7f", 4),
                                                        R"("\u0000\u0001\u001f\u007f")"},
                                         JsonStringCase{"caf\xC3\xA9 \xE2\x82\xAC",
                                                        "\"caf\xC3\xA9 \xE2\x82\xAC\""},
                                         JsonStringCase{"caf\xE9", R"("caf\udce9")"},
                                         JsonStringCase{"\xED\xA0\x80", R"("\udced\udca0\udc80")"},
                                         JsonStringCase{"", R"("")"}));

// UnixSeconds subtracts the offset: +60 minutes gives 3600 less, and -270 minutes gives 16200
// more.
TEST(StatusTimes, IsoTextAndUnixSecondsAgreeOnEitherSideOfUtc) {
    const ClockFields clock{2024, 3, 14, 9, 5, 7};
    EXPECT_EQ(IsoLocalTime({clock, 60}), "2024-03-14T09:05:07+01:00");
    EXPECT_EQ(IsoLocalTime({clock, -270}), "2024-03-14T09:05:07-04:30");
    EXPECT_EQ(IsoLocalTime({clock, 0}), "2024-03-14T09:05:07+00:00");
    // 2024-03-14T09:05:07Z is 1710407107.
    EXPECT_EQ(UnixSeconds({clock, 0}), 1710407107);
    EXPECT_EQ(UnixSeconds({clock, 60}), 1710407107 - 3600);
    EXPECT_EQ(UnixSeconds({clock, -270}), 1710407107 + 270 * 60);
    EXPECT_EQ(UnixSeconds({{1970, 1, 1, 0, 0, 0}, 0}), 0);
    // Crosses a leap day, so February 29 must be counted.
    EXPECT_EQ(UnixSeconds({{2000, 2, 29, 23, 59, 59}, 0}), 951868799);
}

TEST(StatusExitCodes, AreZeroWhenAllRunElseTheFirstThatDoesNot) {
    const auto reports = [](std::vector<MarkerState> states) {
        std::vector<StatusReport> list;
        for (const MarkerState state : states) {
            list.push_back(StatusReport{});
            list.back().state = state;
        }
        return list;
    };
    using S = MarkerState;
    EXPECT_EQ(CombinedExitCode(reports({S::Running, S::Running})), 0);
    // The first state that is not running decides: Unknown comes before Stale here, so 4, and an
    // empty list gives 0.
    EXPECT_EQ(CombinedExitCode(reports({S::Running, S::Unknown, S::Stale})), 4);
    EXPECT_EQ(CombinedExitCode(reports({S::NotRunning, S::Stale})), 3);
    EXPECT_EQ(CombinedExitCode(reports({S::Running, S::Stale, S::NotRunning})), 1);
    EXPECT_EQ(CombinedExitCode(reports({})), 0);
}

TEST(PrometheusLabels, EscapeBackslashQuoteAndLineFeedAndShowBadBytes) {
    // Backslash, quote and LF are escaped while CR and valid UTF-8 are kept.
    EXPECT_EQ(PrometheusLabelValue(DecodeUtf8("C:\\a \"b\"\nc\r\xC3\xA9")),
              "C:\\\\a \\\"b\\\"\\nc\r\xC3\xA9");
    // The bad byte shows as \xe9, whose own backslash is escaped again, giving a\\xe9 in the
    // output.
    EXPECT_EQ(PrometheusLabelValue(DecodeUtf8("a\xE9")), "a\\\\xe9");
}

// The start 09:05:07 at +01:00 gives 1710407107 - 3600 = 1710403507. The empty folder has no start
// line, the repeated /srv/b gives no second series and is not counted twice, and the empty
// folder's report adds nothing to the not-running count.
TEST(PrometheusText, HasEachHeaderOnceASeriesAPathAndTheCountsByState) {
    std::vector<StatusReport> reports;
    reports.push_back(MakeReport(kPaths, VerdictOf(MarkerState::Running, ProcessInfo{8, 1, 0, ""}),
                                 MarkerWith("x"), std::nullopt, PlusOneHour));
    reports.push_back(MakeReport({"/srv/b", "/srv/b.startingapp"}, VerdictOf(MarkerState::Stale),
                                 MarkerWith("y"), std::nullopt, PlusOneHour));
    // The same path again gives no second series.
    reports.push_back(reports.back());
    reports.push_back(EmptyFolderReport("/srv/empty"));
    EXPECT_EQ(PrometheusText(reports, kUtf8),
              "# HELP marklaunch_status The state of a launcher's marker as marklaunch-status "
              "ends: 0 running, 1 stale, 3 not running, 4 unknown.\n"
              "# TYPE marklaunch_status gauge\n"
              "marklaunch_status{path=\"/srv/a\"} 0\n"
              "marklaunch_status{path=\"/srv/b\"} 1\n"
              "marklaunch_status{path=\"/srv/empty\"} 3\n"
              "# HELP marklaunch_started_seconds When the marker says its application was "
              "started, in seconds since 1970-01-01 UTC.\n"
              "# TYPE marklaunch_started_seconds gauge\n"
              "marklaunch_started_seconds{path=\"/srv/a\"} 1710403507\n"
              "marklaunch_started_seconds{path=\"/srv/b\"} 1710403507\n"
              "# HELP marklaunch_markers The number of markers in each state.\n"
              "# TYPE marklaunch_markers gauge\n"
              "marklaunch_markers{state=\"running\"} 1\n"
              "marklaunch_markers{state=\"stale\"} 1\n"
              "marklaunch_markers{state=\"not-running\"} 0\n"
              "marklaunch_markers{state=\"unknown\"} 0\n");
}

}  // namespace
}  // namespace marklaunch
