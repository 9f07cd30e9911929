// The per-thread record under a thread-specific key.
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "services/files/errno_codes.h"
#include "services/files/error_state.h"
#include "services/files/thread_record.h"

namespace marklaunch {

namespace {

// The key is process-wide; only its value is per thread.
pthread_key_t g_key;
bool g_hasKey = false;

}  // namespace

ThreadRecord* CurrentRecord() {
    if (!g_hasKey) {
        return nullptr;
    }
    return static_cast<ThreadRecord*>(::pthread_getspecific(g_key));
}

ServiceState::ServiceState() {
    if (::pthread_key_create(&key_, nullptr) != 0) {
        return;
    }
    hasKey_ = true;
    // Zero-filled: the record starts with ErrorNumber 0.
    void* record = std::calloc(1, sizeof(ThreadRecord));
    if (record == nullptr || ::pthread_setspecific(key_, record) != 0) {
        std::free(record);
        return;
    }
    record_ = record;
    g_key = key_;
    g_hasKey = true;
}

ServiceState::~ServiceState() {
    if (record_ != nullptr) {
        ::pthread_setspecific(key_, nullptr);
        g_hasKey = false;
        std::free(record_);
    }
    if (hasKey_) {
        ::pthread_key_delete(key_);
    }
}

const char* FailureReason() {
    const ThreadRecord* record = CurrentRecord();
    const int lastErrno = record != nullptr ? record->systemError : 0;
    return std::strerror(ReasonErrno(ErrorNumber(), lastErrno));
}

}  // namespace marklaunch
