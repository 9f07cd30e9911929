/*
 * Finds a local reading's UTC offset by converting it to UTC with the zone's rule for that date,
 * then subtracting the two readings as FILETIME counts of 100-nanosecond steps and dividing down
 * to minutes.
 */
#include <cstdint>

#include "platform/windows_calls.h"
#include "services/process/time_zone.h"

namespace marklaunch {

namespace {

// Both readings pass through this; ok stays false once any conversion fails, so the caller checks
// it once after both.
std::int64_t Steps(const SYSTEMTIME& time, bool& ok) {
    FILETIME file{};
    ok = ok && win::SystemTimeToFileTime(&time, &file);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
                                     file.dwLowDateTime);
}

}  // namespace

std::optional<int> UtcOffsetMinutesAt(int year, int month, int day, int hour, int minute,
                                      int second) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    local.wHour = static_cast<WORD>(hour);
    local.wMinute = static_cast<WORD>(minute);
    local.wSecond = static_cast<WORD>(second);
    SYSTEMTIME universal{};
    // The zone's rule for that date, not today's offset (which LocalFileTimeToFileTime would use).
    if (year < 1601 || !win::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal)) {
        return std::nullopt;
    }
    bool ok = true;
    const std::int64_t difference = Steps(local, ok) - Steps(universal, ok);
    if (!ok) {
        return std::nullopt;
    }
    // For example, local 12:00 against UTC 10:00 differs by 72,000,000,000 steps, which divided by
    // 600,000,000 gives 120 minutes east.
    return static_cast<int>(difference / (60LL * 10'000'000));
}

}  // namespace marklaunch
