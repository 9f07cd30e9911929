// Between the shared open-files table of file_output.cpp and each system's file calls. Every
// function returns 0 or the error number of the step that failed; none records anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include "platform/unique_handle.h"
#else
#include "platform/unique_fd.h"
#endif

namespace marklaunch::output_system {

#if defined(_WIN32)
using FileOwner = platform::UniqueFile;
#else
using FileOwner = platform::UniqueFd;
#endif
using FileValue = FileOwner::Value;

// The name the system is given for a caller's path; 64 when the path cannot name one file.
std::uint8_t MakeOpenName(std::string_view path, std::string& name);

// Opens the file for writing, creating it if needed, and empties a disk file in place. On
// failure a handle that was obtained stays in `file` for the caller's owner to close.
std::uint8_t Open(const std::string& name, FileOwner& file, bool& isDisk);

// One write of the bytes; a short write is 61 on a disk file and 57 on a device.
std::uint8_t Write(FileValue file, bool isDisk, const char* bytes, std::size_t length);

// Cuts a disk file at what was written and closes the file; the first failure counts.
std::uint8_t Close(FileOwner file, bool isDisk);

}  // namespace marklaunch::output_system
