// The floating-point environment (rounding, exception masks and flags) saved, set to the default
// and put back around a system call. On x86-64 and arm64 Linux by the processor's own registers,
// so that the launcher needs no maths library for it: loading libm at start cost a few per cent
// of a launch. Elsewhere (Windows, where the runtime is linked in, and other processors) by
// <cfenv>.
#pragma once

#include <cfenv>
#include <cstdint>

namespace platform {

#if defined(__linux__) && defined(__x86_64__)

struct FloatEnvironment {
    std::uint8_t
        x87[28];  // control, status and tag words and the last instruction, as fnstenv stores them
    std::uint32_t sse;  // MXCSR
};

inline void SaveFloatEnvironment(FloatEnvironment& environment) {
    // fnstenv masks every x87 exception as it stores: fldenv puts the stored state back at once.
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment.x87));
    environment.sse = __builtin_ia32_stmxcsr();
}

// Round to nearest, every exception masked, no flag raised: the x87 unit as fninit leaves it
// (control word 037Fh) and MXCSR 1F80h.
inline void SetDefaultFloatEnvironment() {
    asm volatile("fninit");
    __builtin_ia32_ldmxcsr(0x1F80);
}

inline void RestoreFloatEnvironment(const FloatEnvironment& environment) {
    asm volatile("fldenv %0" : : "m"(environment.x87));
    __builtin_ia32_ldmxcsr(environment.sse);
}

#elif defined(__linux__) && defined(__aarch64__)

struct FloatEnvironment {
    unsigned int control;  // FPCR
    unsigned int status;   // FPSR
};

inline void SaveFloatEnvironment(FloatEnvironment& environment) {
    environment.control = __builtin_aarch64_get_fpcr();
    environment.status = __builtin_aarch64_get_fpsr();
}

// Round to nearest, no trap enabled, no flag raised.
inline void SetDefaultFloatEnvironment() {
    __builtin_aarch64_set_fpcr(0);
    __builtin_aarch64_set_fpsr(0);
}

inline void RestoreFloatEnvironment(const FloatEnvironment& environment) {
    __builtin_aarch64_set_fpcr(environment.control);
    __builtin_aarch64_set_fpsr(environment.status);
}

#else

using FloatEnvironment = std::fenv_t;

inline void SaveFloatEnvironment(FloatEnvironment& environment) {
    std::fegetenv(&environment);
}

inline void SetDefaultFloatEnvironment() {
    std::fesetenv(FE_DFL_ENV);
}

inline void RestoreFloatEnvironment(const FloatEnvironment& environment) {
    std::fesetenv(&environment);
}

#endif

}  // namespace platform
