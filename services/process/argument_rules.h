// The Windows command-line rules, both ways: an argument vector quoted into one command line, and
// a command line split back into its arguments. On Linux the launcher's command tail is its
// arguments quoted, and the child is started with that tail split again, so the child gets the
// very arguments the launcher got. Pure: tested natively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marklaunch {

// An argument as it is typed on Windows. One that is empty or holds a blank, a tab or a double
// quote is put in double quotes, with the backslashes in front of a quote or of the closing quote
// doubled and each quote escaped by one more backslash; any other is copied unchanged, bytes and
// backslashes alike.
//
//   a.txt         ->  a.txt                 C:\Data\      ->  C:\Data\        (no quotes needed)
//   (empty)       ->  ""                    C:\My Data\   ->  "C:\My Data\\"
//   a b           ->  "a b"                 say "hi"      ->  "say \"hi\""
//   a\"b          ->  "a\\\"b"
std::string QuoteArgument(std::string_view argument);

// The arguments quoted and joined by one blank.
std::string QuoteArguments(const std::vector<std::string>& arguments);

// The arguments of a command line. Blanks and tabs outside quotes separate them. A run of 2n
// backslashes before a double quote gives n backslashes and the quote opens or closes quoting; a
// run of 2n+1 gives n backslashes and a literal quote; backslashes before anything else are
// literal. Every argument, the first included, follows these rules. A pair of quotes makes an
// argument even when nothing is between them.
std::vector<std::string> SplitArguments(std::string_view commandLine);

}  // namespace marklaunch
