// What marklaunch-status answers for many paths, in the forms that other programs read: JSON
// Lines and the exposition format of a monitor's textfile collector, and the one exit status of
// the whole call. Pure: tested natively.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marker/date_time_text.h"
#include "marker/marker_path.h"
#include "services/process/process_info.h"
#include "status/status_decision.h"

namespace marklaunch {

// The start as the marker gives it, a local clock reading, with the offset from UTC that this
// machine's time zone has at that reading.
struct LocalStart {
    ClockFields clock{};
    int offsetMinutes = 0;
};

// The answer for one path.
struct StatusReport {
    // The launcher's path.
    std::string path;
    // The marker's path; nothing for a folder that holds no marker or cannot be listed.
    std::optional<std::string> marker;
    MarkerState state = MarkerState::Unknown;
    // Each nothing when not known: the launcher may have ended while its application runs on.
    std::optional<ProcessInfo> launcher;
    std::optional<ProcessInfo> application;
    // From the marker, when it was read whole; the start only when it is in the launcher's form
    // and this machine can place it in time.
    std::optional<std::string> command;
    std::optional<LocalStart> started;
    // Why it is unknown.
    std::string reason;
};

// The UTC offset in minutes that the local clock reading has here; nothing when it cannot be told.
using OffsetOfLocalTime = std::function<std::optional<int>(const ClockFields&)>;

StatusReport MakeReport(const StatusPaths& paths, const Verdict& verdict,
                        const StatusEvidence& evidence,
                        const std::optional<ProcessInfo>& application,
                        const OffsetOfLocalTime& offsetAt);

// A folder: nothing in it answers (not running), or it cannot be listed (unknown).
StatusReport EmptyFolderReport(std::string_view folder);
StatusReport UnlistedFolderReport(std::string_view folder, std::string_view problem);

// The exit status of a call that answered for all of them: 0 when every one runs (or none was
// found to answer), else the status of the first, in the order answered, that does not run.
int CombinedExitCode(const std::vector<StatusReport>& reports);

// The system's bytes as code points (see services/files/system_text.h).
using TextDecoder = std::function<std::u32string(std::string_view)>;

// "2024-03-14T09:05:07+01:00": ISO 8601 with the offset, "+00:00" for UTC.
std::string IsoLocalTime(const LocalStart& start);

// Seconds since 1970-01-01 UTC.
long long UnixSeconds(const LocalStart& start);

// A JSON string: '"' and '\' escaped, control characters as \b \f \n \r \t or \u00XX (DEL too),
// an escaped byte (U+DC80 to U+DCFF) as \udcXX, every other character in UTF-8.
std::string JsonString(std::u32string_view text);

// One JSON object on one line, without its line end:
//
//   {"path":"/srv/a","marker":"/srv/a.startingapp","state":"running","code":0,
//    "launcher":{"pid":812,"name":"marklaunch"},"application":{"pid":815,"name":"sleep"},
//    "started":"2024-03-14T09:05:07+01:00","command":"sleep 60","reason":null}
//
// state is running, stale, not-running or unknown; what is not known is null.
std::string JsonLine(const StatusReport& report, const TextDecoder& decode);

// A label value of the exposition format: '\', '"' and line feed escaped, UTF-8; an escaped byte
// as the four characters \xHH (written \\xHH).
std::string PrometheusLabelValue(std::u32string_view text);

// The whole text file: each metric's HELP and TYPE once, one series a path (a path that
// answered before is left out: one series may not appear twice), and the number of markers in
// each state.
std::string PrometheusText(const std::vector<StatusReport>& reports, const TextDecoder& decode);

}  // namespace marklaunch
