// The marker's text: written by the launcher, read back from its end by the programs that ask
// whether it runs. Pure: tested natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marker/date_time_text.h"

namespace marklaunch {

// What the launcher writes: the command, CR LF, the start's date and time joined by " = ", and no
// line end of its own (the file output ends the line).
//
//   "app -x", "03-14-2024", "09:05:07"  ->  "app -x\r\n03-14-2024 = 09:05:07"
std::string MarkerContent(std::string_view command, std::string_view date, std::string_view time);

// The marker's two parts. The last line ended by CR LF is the start's date and time; everything
// before the CR LF in front of it is the command, which may hold line breaks of its own.
struct MarkerText {
    std::string command;
    std::string start;
    // False when the bytes do not end in such a line after a command (a marker being written,
    // or a file that no launcher wrote): command and start are then empty.
    bool complete = false;
};

//   "app -x\r\n03-14-2024 = 09:05:07\r\n"        ->  "app -x", "03-14-2024 = 09:05:07"
//   "a\r\nb\r\n03-14-2024 = 09:05:07\r\n"        ->  "a\r\nb", "03-14-2024 = 09:05:07"
//   "\r\n03-14-2024 = 09:05:07\r\n"              ->  "", "03-14-2024 = 09:05:07"
//   "app -x\r\n03-14-2024 = 09:05:07"  (no end)  ->  incomplete
MarkerText ReadMarkerFromEnd(std::string_view bytes);

// The start's local clock reading from the last line ("03-14-2024 = 09:05:07"); nothing when the
// line is not in the form the launcher writes.
std::optional<ClockFields> ParseMarkerStart(std::string_view start);

// The text on one line for people: control bytes as C escapes (\r, \n, \t, \xNN); every other
// byte as it is, the backslashes of Windows paths included.
std::string OnOneLine(std::string_view text);

}  // namespace marklaunch
