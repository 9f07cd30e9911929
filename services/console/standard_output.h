// Answers on standard output, as command-line tools give them.
#pragma once

namespace marklaunch {

// Writes the text on standard output and closes it: 0, or 1 with "PROGRAM: write error: REASON"
// on standard error when the text did not arrive whole (standard output closed or full), as the
// usual tools end.
int AnswerOnStandardOutput(const char* program, const char* text);

}  // namespace marklaunch
