// Crash capture: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
// alternate signal stack, and std::terminate, hand the machine state to one
// callback, which builds the report into memory reserved at start-up. Only the
// first crash of a run is reported; a fault while reporting ends the process, and
// a second thread that faults meanwhile waits for the first report to finish.
#pragma once

#include <cstddef>
#include <cstdint>

struct CrashContext {
    int nSignal;            // 0 for std::terminate
    int nCode;              // si_code
    uintptr_t faultAddress; // si_addr
    bool bWriteAccess;      // SIGSEGV from a write (page-fault error bit 1)
    bool bHasRegisters;
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, ss, fs, gs;
    const char* szTerminateWhat;  // what() of the exception behind std::terminate, or null
};

// The report writer: runs once, on the thread that crashed, inside the signal
// handler. It may only use async-signal-safe calls and memory it reserved before.
using CrashCallback = void (*)(const CrashContext& context);

// Installs the handlers and the terminate handler, and gives the calling thread
// an alternate stack. False when a handler could not be installed.
[[nodiscard]] bool Crash_Install(CrashCallback callback);
// Gives the calling thread an alternate signal stack, so a stack overflow can be
// reported. Idempotent per thread. Once the handlers are installed, every thread
// started afterwards (std::thread, SDL and driver threads alike) gets one before
// its own code runs; the stack is freed when the thread ends.
bool Crash_PrepareThread();

// Memory reserved at install time for the report text and for reading
// /proc/self/maps inside the handler.
char* Crash_GetReportBuffer(size_t* pCapacity);
char* Crash_GetScratchBuffer(size_t* pCapacity);
