// The per-thread record in a thread-local storage slot.
#include "platform/windows_calls.h"
#include "services/files/error_state.h"
#include "services/files/thread_record.h"

namespace marklaunch {

namespace {

// The slot is process-wide; only its value is per thread.
DWORD g_slot = TLS_OUT_OF_INDEXES;

}  // namespace

ThreadRecord* CurrentRecord() {
    if (g_slot == TLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    return static_cast<ThreadRecord*>(win::TlsGetValue(g_slot));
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
