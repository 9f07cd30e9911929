/*
 * Reads, clears and sets the error number in the calling thread's record from CurrentRecord.
 * Without a record, reads give 0 and writes do nothing.
 */
#include "services/files/error_state.h"

#include "services/files/thread_record.h"

namespace marklaunch {

namespace {

constexpr std::uint8_t kZeroRecordedAs = 51;

}  // namespace

std::uint8_t ErrorNumber() {
    const ThreadRecord* record = CurrentRecord();
    return record != nullptr ? record->errorNumber : 0;
}

void ClearError() {
    if (ThreadRecord* record = CurrentRecord()) {
        record->errorNumber = 0;
        record->systemError = 0;
    }
}

void RaiseError(std::uint8_t number) {
    if (ThreadRecord* record = CurrentRecord()) {
        // A raised failure never reads as success.
        record->errorNumber = number != 0 ? number : kZeroRecordedAs;
    }
}

}  // namespace marklaunch
