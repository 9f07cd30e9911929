#include "services/files/error_state.h"

#include "platform/windows_calls.h"

namespace marklaunch {

namespace {

struct ThreadRecord {
    std::uint8_t errorNumber;
};

// The slot is process-wide; only its value is per thread.
DWORD g_slot = TLS_OUT_OF_INDEXES;

ThreadRecord* CurrentRecord() {
    if (g_slot == TLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    return static_cast<ThreadRecord*>(win::TlsGetValue(g_slot));
}

constexpr std::uint8_t kZeroRecordedAs = 51;

}  // namespace

std::uint8_t ErrorNumber() {
    const ThreadRecord* record = CurrentRecord();
    return record != nullptr ? record->errorNumber : 0;
}

void ClearError() {
    if (ThreadRecord* record = CurrentRecord()) {
        record->errorNumber = 0;
    }
}

void RaiseError(std::uint8_t number) {
    if (ThreadRecord* record = CurrentRecord()) {
        record->errorNumber = number != 0 ? number : kZeroRecordedAs;
    }
}

ServiceState::ServiceState() : slot_(win::TlsAlloc()) {
    if (slot_ == TLS_OUT_OF_INDEXES) {
        return;
    }
    // GMEM_FIXED | GMEM_ZEROINIT: the record starts with ErrorNumber 0.
    void* record = win::GlobalAlloc(GPTR, sizeof(ThreadRecord));
    if (record == nullptr || !win::TlsSetValue(slot_, record)) {
        if (record != nullptr) {
            win::GlobalFree(record);
        }
        return;
    }
    record_ = record;
    g_slot = slot_;
}

ServiceState::~ServiceState() {
    if (record_ != nullptr) {
        win::TlsSetValue(slot_, nullptr);
        g_slot = TLS_OUT_OF_INDEXES;
        win::GlobalFree(record_);
    }
    if (slot_ != TLS_OUT_OF_INDEXES) {
        win::TlsFree(slot_);
    }
}

}  // namespace marklaunch
