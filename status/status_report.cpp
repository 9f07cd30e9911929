/*
 * Builds the answer for each path and writes it out in machine-readable forms. MakeReport,
 * EmptyFolderReport and UnlistedFolderReport fill a StatusReport. JsonLine then writes one as a
 * single JSON object, and PrometheusText writes a whole list as one exposition text. Both pass
 * each path, marker, name and command through the caller's TextDecoder and escape the resulting
 * code points. CombinedExitCode reduces the same list to the single status of the call.
 */
#include "status/status_report.h"

#include <array>
#include <set>

#include "services/files/unicode_text.h"

namespace marklaunch {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// The order in which PrometheusText writes the marklaunch_markers lines, one for each state,
// including states with a count of zero.
constexpr std::array<MarkerState, 4> kStates = {MarkerState::Running, MarkerState::Stale,
                                                MarkerState::NotRunning, MarkerState::Unknown};

const char* StateName(MarkerState state) {
    switch (state) {
        case MarkerState::Running:
            return "running";
        case MarkerState::Stale:
            return "stale";
        case MarkerState::NotRunning:
            return "not-running";
        case MarkerState::Unknown:
            return "unknown";
    }
    // Reached only for a value outside the four enumerators; such a value is reported as unknown.
    return "unknown";
}

// An escaped byte is kept as a code point whose low two hex digits are the byte itself, from 0x80
// to 0xFF.
bool IsEscapedByte(char32_t codePoint) {
    return codePoint >= kEscapedByteBase + 0x80 && codePoint <= kEscapedByteBase + 0xFF;
}

void AppendHexUnit(std::string& text, char32_t unit) {
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += kHex[(unit >> shift) & 0xF];
    }
}

// Pads with zeros to at least `width` and never cuts a longer number: 7 at width 2 gives "07", and
// 12345 at width 4 stays "12345".
std::string Padded(long long value, int width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       '0') +
           text;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    // Counts years from March so that a leap day falls last in its year. For 1970-03-01 the year
    // stays 1970 and the era is 4, with yearOfEra 370, dayOfYear 0 and dayOfEra 135139, which
    // gives 584388 + 135139 - 719468 = 59 days.
    year -= month <= 2;
    // Rounds the era toward minus infinity for years before 0, so that yearOfEra always stays
    // within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

std::string JsonText(const std::optional<std::string>& text, const TextDecoder& decode) {
    return text ? JsonString(decode(*text)) : "null";
}

std::string JsonProcess(const std::optional<ProcessInfo>& process, const TextDecoder& decode) {
    if (!process) {
        return "null";
    }
    // A process whose name is empty gets a null name rather than "".
    return "{\"pid\":" + std::to_string(process->id) + ",\"name\":" +
           (process->name.empty() ? std::string("null") : JsonString(decode(process->name))) + "}";
}

void AppendMetricHeader(std::string& text, const char* name, const char* help) {
    text += "# HELP ";
    text += name;
    text += ' ';
    text += help;
    text += "\n# TYPE ";
    text += name;
    text += " gauge\n";
}

}  // namespace

StatusReport MakeReport(const StatusPaths& paths, const Verdict& verdict,
                        const StatusEvidence& evidence,
                        const std::optional<ProcessInfo>& application,
                        const OffsetOfLocalTime& offsetAt) {
    StatusReport report;
    report.path = paths.launcher;
    report.marker = paths.marker;
    report.state = verdict.state;
    report.launcher = verdict.launcher;
    report.application = application;
    // A reason is kept only for an unknown state, since JsonLine writes one only then.
    report.reason = verdict.state == MarkerState::Unknown ? verdict.reason : std::string{};
    // Only a marker that was read whole has a text; a link or an unreadable one has none.
    if (evidence.text.complete) {
        report.command = evidence.text.command;
        // A start appears in the report only when it both parses and has a known UTC offset.
        // Otherwise it stays empty, and JSON shows null.
        if (const std::optional<ClockFields> clock = ParseMarkerStart(evidence.text.start)) {
            if (const std::optional<int> offset = offsetAt(*clock)) {
                report.started = LocalStart{*clock, *offset};
            }
        }
    }
    return report;
}

StatusReport EmptyFolderReport(std::string_view folder) {
    StatusReport report;
    report.path = folder;
    report.state = MarkerState::NotRunning;
    return report;
}

StatusReport UnlistedFolderReport(std::string_view folder, std::string_view problem) {
    StatusReport report;
    report.path = folder;
    report.state = MarkerState::Unknown;
    report.reason = "the folder cannot be listed (" + std::string(problem) + ")";
    return report;
}

// Returns the code of the first report that is not running. An empty list gives the running code.
int CombinedExitCode(const std::vector<StatusReport>& reports) {
    for (const StatusReport& report : reports) {
        if (report.state != MarkerState::Running) {
            return ExitCodeOf(report.state);
        }
    }
    return ExitCodeOf(MarkerState::Running);
}

std::string IsoLocalTime(const LocalStart& start) {
    const ClockFields& c = start.clock;
    // Writes the sign separately and splits the absolute value, so an offset of -90 gives
    // "-01:30".
    const int offset = start.offsetMinutes < 0 ? -start.offsetMinutes : start.offsetMinutes;
    return Padded(c.year, 4) + "-" + Padded(c.month, 2) + "-" + Padded(c.day, 2) + "T" +
           Padded(c.hour, 2) + ":" + Padded(c.minute, 2) + ":" + Padded(c.second, 2) +
           (start.offsetMinutes < 0 ? "-" : "+") + Padded(offset / 60, 2) + ":" +
           Padded(offset % 60, 2);
}

long long UnixSeconds(const LocalStart& start) {
    const ClockFields& c = start.clock;
    const long long days =
        DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    // Subtracts the offset to reach UTC: 2024-03-14T09:05:07+01:00 takes off 3600 seconds, which
    // counts it as 08:05:07 UTC.
    return days * 86400 + c.hour * 3600LL + c.minute * 60LL + c.second - start.offsetMinutes * 60LL;
}

std::string JsonString(std::u32string_view text) {
    std::string json = "\"";
    for (const char32_t c : text) {
        switch (c) {
            case U'"':
                json += "\\\"";
                break;
            case U'\\':
                json += "\\\\";
                break;
            case U'\b':
                json += "\\b";
                break;
            case U'\f':
                json += "\\f";
                break;
            case U'\n':
                json += "\\n";
                break;
            case U'\r':
                json += "\\r";
                break;
            case U'\t':
                json += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
                    AppendHexUnit(json, c);
                } else {
                    AppendUtf8(json, c);
                }
        }
    }
    return json + "\"";
}

std::string JsonLine(const StatusReport& report, const TextDecoder& decode) {
    std::string line = "{\"path\":" + JsonString(decode(report.path));
    line += ",\"marker\":" + JsonText(report.marker, decode);
    line += ",\"state\":\"" + std::string(StateName(report.state)) + "\"";
    line += ",\"code\":" + std::to_string(ExitCodeOf(report.state));
    line += ",\"launcher\":" + JsonProcess(report.launcher, decode);
    line += ",\"application\":" + JsonProcess(report.application, decode);
    line += ",\"started\":" +
            (report.started ? "\"" + IsoLocalTime(*report.started) + "\"" : std::string("null"));
    line += ",\"command\":" + JsonText(report.command, decode);
    line +=
        ",\"reason\":" + (report.state == MarkerState::Unknown ? JsonString(decode(report.reason))
                                                               : std::string("null"));
    return line + "}";
}

std::string PrometheusLabelValue(std::u32string_view text) {
    std::string value;
    for (const char32_t c : text) {
        if (c == U'\\') {
            value += "\\\\";
        } else if (c == U'"') {
            value += "\\\"";
        } else if (c == U'\n') {
            value += "\\n";
        } else if (IsEscapedByte(c)) {
            // The literal adds two backslashes before x, so an escaped byte 0xE9 is written \\xe9,
            // which the format reads back as \xe9.
            value += "\\\\x";
            value += kHex[(c >> 4) & 0xF];
            value += kHex[c & 0xF];
        } else {
            AppendUtf8(value, c);
        }
    }
    return value;
}

// Each entry in `series` points into `reports`, so the result is built before the function returns
// while the vector still holds them.
std::string PrometheusText(const std::vector<StatusReport>& reports, const TextDecoder& decode) {
    std::vector<std::pair<std::string, const StatusReport*>> series;
    std::set<std::string> seen;
    for (const StatusReport& report : reports) {
        std::string label = PrometheusLabelValue(decode(report.path));
        // A later report whose decoded path gives the same label is dropped, and the first one is
        // kept for every metric below.
        if (seen.insert(label).second) {
            series.emplace_back(std::move(label), &report);
        }
    }
    std::string text;
    AppendMetricHeader(text, "marklaunch_status",
                       "The state of a launcher's marker as marklaunch-status ends: 0 running, "
                       "1 stale, 3 not running, 4 unknown.");
    for (const auto& [label, report] : series) {
        text += "marklaunch_status{path=\"" + label + "\"} " +
                std::to_string(ExitCodeOf(report->state)) + "\n";
    }
    AppendMetricHeader(text, "marklaunch_started_seconds",
                       "When the marker says its application was started, in seconds since "
                       "1970-01-01 UTC.");
    for (const auto& [label, report] : series) {
        // A path with no known start has no started_seconds sample at all, so none is written with
        // a made-up value.
        if (report->started) {
            text += "marklaunch_started_seconds{path=\"" + label + "\"} " +
                    std::to_string(UnixSeconds(*report->started)) + "\n";
        }
    }
    AppendMetricHeader(text, "marklaunch_markers", "The number of markers in each state.");
    for (const MarkerState state : kStates) {
        int count = 0;
        for (const auto& [label, report] : series) {
            // Folder reports that found no marker, whether empty or unlisted, have no marker and
            // are not counted in any state.
            count += report->marker && report->state == state ? 1 : 0;
        }
        text += "marklaunch_markers{state=\"" + std::string(StateName(state)) + "\"} " +
                std::to_string(count) + "\n";
    }
    return text;
}

}  // namespace marklaunch
