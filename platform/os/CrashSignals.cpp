// Crash signals on an alternate stack, the terminate handler and the once-per-run rule.
#include "platform/os/CrashSignals.h"

#include "platform/os/CrashText.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kReportCapacity = 512 * 1024;
constexpr size_t kScratchCapacity = 512 * 1024;
constexpr int kSecondFaultWaitSeconds = 600;

CrashCallback g_pfnCallback = nullptr;
std::atomic<bool> g_bInstalled{false};  // threads started from now on get an alternate stack
std::atomic<long> g_nReportingThread{0};  // the thread that reports, 0 before any crash
char* g_pReport = nullptr;
char* g_pScratch = nullptr;
char g_szTerminateWhat[512];

long CurrentThreadId()
{
    return syscall(SYS_gettid);
}

void* MapPages(size_t size)
{
    void* pMemory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pMemory == MAP_FAILED ? nullptr : pMemory;
}

// Frees a thread's alternate stack when the thread ends.
struct CAltStackOwner {
    void* pStack = nullptr;
    ~CAltStackOwner()
    {
        if (!pStack)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(pStack, kAltStackSize);
    }
};
thread_local CAltStackOwner t_AltStack;

[[noreturn]] void DieWithSignal(int nSignal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(nSignal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, nSignal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(nSignal);
    _exit(128 + nSignal);
}

void FillRegisters(CrashContext& context, const ucontext_t* pContext)
{
    if (!pContext)
        return;
    const greg_t* regs = pContext->uc_mcontext.gregs;
    context.bHasRegisters = true;
    context.rax = static_cast<uint64_t>(regs[REG_RAX]);
    context.rbx = static_cast<uint64_t>(regs[REG_RBX]);
    context.rcx = static_cast<uint64_t>(regs[REG_RCX]);
    context.rdx = static_cast<uint64_t>(regs[REG_RDX]);
    context.rsi = static_cast<uint64_t>(regs[REG_RSI]);
    context.rdi = static_cast<uint64_t>(regs[REG_RDI]);
    context.rbp = static_cast<uint64_t>(regs[REG_RBP]);
    context.rsp = static_cast<uint64_t>(regs[REG_RSP]);
    context.r8 = static_cast<uint64_t>(regs[REG_R8]);
    context.r9 = static_cast<uint64_t>(regs[REG_R9]);
    context.r10 = static_cast<uint64_t>(regs[REG_R10]);
    context.r11 = static_cast<uint64_t>(regs[REG_R11]);
    context.r12 = static_cast<uint64_t>(regs[REG_R12]);
    context.r13 = static_cast<uint64_t>(regs[REG_R13]);
    context.r14 = static_cast<uint64_t>(regs[REG_R14]);
    context.r15 = static_cast<uint64_t>(regs[REG_R15]);
    context.rip = static_cast<uint64_t>(regs[REG_RIP]);
    context.eflags = static_cast<uint64_t>(regs[REG_EFL]);
    // CS, GS and FS share one word; SS sits in its top 16 bits on current kernels.
    const auto segments = static_cast<uint64_t>(regs[REG_CSGSFS]);
    context.cs = static_cast<uint16_t>(segments & 0xFFFF);
    context.gs = static_cast<uint16_t>((segments >> 16) & 0xFFFF);
    context.fs = static_cast<uint16_t>((segments >> 32) & 0xFFFF);
    context.ss = static_cast<uint16_t>((segments >> 48) & 0xFFFF);
}

// True when this call is the run's one report; otherwise it does not return
// (a fault while reporting ends the process; another thread waits for the first
// report to end the process, but not for ever, in case that report is stuck).
bool ClaimReport(int nSignal)
{
    const long self = CurrentThreadId();
    long expected = 0;
    if (g_nReportingThread.compare_exchange_strong(expected, self))
        return true;
    if (expected != self) {
        for (int second = 0; second < kSecondFaultWaitSeconds; ++second)
            sleep(1);
    }
    DieWithSignal(nSignal ? nSignal : SIGABRT);
}

void OnCrashSignal(int nSignal, siginfo_t* pInfo, void* pUserContext)
{
    ClaimReport(nSignal);
    CrashContext context{};
    context.nSignal = nSignal;
    if (pInfo) {
        context.nCode = pInfo->si_code;
        context.faultAddress = reinterpret_cast<uintptr_t>(pInfo->si_addr);
    }
    const auto* pContext = static_cast<const ucontext_t*>(pUserContext);
    FillRegisters(context, pContext);
    // Bit 1 of the page-fault error code marks a write.
    if (pContext && nSignal == SIGSEGV)
        context.bWriteAccess = (pContext->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    if (g_pfnCallback)
        g_pfnCallback(context);
    DieWithSignal(nSignal);
}

void OnTerminate()
{
    ClaimReport(0);
    g_szTerminateWhat[0] = 0;
    if (std::exception_ptr pException = std::current_exception()) {
        try {
            std::rethrow_exception(pException);
        } catch (const std::exception& exception) {
            std::strncpy(g_szTerminateWhat, exception.what(), sizeof(g_szTerminateWhat) - 1);
        } catch (...) {
            std::strncpy(g_szTerminateWhat, "an exception of unknown type", sizeof(g_szTerminateWhat) - 1);
        }
    }
    CrashContext context{};
    ucontext_t userContext;
    if (getcontext(&userContext) == 0)
        FillRegisters(context, &userContext);
    context.szTerminateWhat = g_szTerminateWhat[0] ? g_szTerminateWhat : nullptr;
    if (g_pfnCallback)
        g_pfnCallback(context);
    DieWithSignal(SIGABRT);
}

// What a new thread runs first: its alternate stack, then the thread's own code.
struct ThreadStart {
    void* (*pfnStart)(void*);
    void* pArgument;
};

void* StartThreadWithAltStack(void* pStart)
{
    const ThreadStart start = *static_cast<ThreadStart*>(pStart);
    std::free(pStart);
    (void)Crash_PrepareThread();  // without one the thread still runs; only a stack overflow goes unreported
    return start.pfnStart(start.pArgument);
}

using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreateFn RealPthreadCreate()
{
    static std::atomic<PthreadCreateFn> s_pfnReal{nullptr};
    PthreadCreateFn pfnReal = s_pfnReal.load();
    if (!pfnReal) {
        pfnReal = reinterpret_cast<PthreadCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
        s_pfnReal.store(pfnReal);
    }
    return pfnReal;
}

}  // namespace

// Every thread of the program is started here, those of the C++ library, SDL and
// the GL driver included (this definition comes before the C library's), so that
// each one gets its alternate signal stack before its own code runs.
extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttributes, void* (*pfnStart)(void*),
                              void* pArgument)
{
    const PthreadCreateFn pfnReal = RealPthreadCreate();
    if (!pfnReal)
        return EAGAIN;
    if (!g_bInstalled.load())
        return pfnReal(pThread, pAttributes, pfnStart, pArgument);
    auto* pStart = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (!pStart)
        return EAGAIN;
    pStart->pfnStart = pfnStart;
    pStart->pArgument = pArgument;
    const int result = pfnReal(pThread, pAttributes, StartThreadWithAltStack, pStart);
    if (result != 0)
        std::free(pStart);
    return result;
}

bool Crash_PrepareThread()
{
    if (t_AltStack.pStack)
        return true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;  // someone (a sanitizer runtime) gave this thread one already
    void* pStack = MapPages(kAltStackSize);
    if (!pStack)
        return false;
    stack_t stack{};
    stack.ss_sp = pStack;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(pStack, kAltStackSize);
        return false;
    }
    t_AltStack.pStack = pStack;
    return true;
}

bool Crash_Install(CrashCallback callback)
{
    if (!g_pReport)
        g_pReport = static_cast<char*>(MapPages(kReportCapacity));
    if (!g_pScratch)
        g_pScratch = static_cast<char*>(MapPages(kScratchCapacity));
    if (!g_pReport || !g_pScratch)
        return false;
    Crash_GatherSystemFacts();
    g_pfnCallback = callback;
    bool bOk = Crash_PrepareThread();
    for (int nSignal : kCrashSignals) {
        struct sigaction action {};
        action.sa_sigaction = OnCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // Block the other crash signals while reporting: an abort inside the
        // report must not interleave with it.
        for (int nOther : kCrashSignals)
            if (nOther != nSignal)
                sigaddset(&action.sa_mask, nOther);
        if (sigaction(nSignal, &action, nullptr) != 0)
            bOk = false;
    }
    std::set_terminate(OnTerminate);
    g_bInstalled = true;
    return bOk;
}

char* Crash_GetReportBuffer(size_t* pCapacity)
{
    if (pCapacity)
        *pCapacity = g_pReport ? kReportCapacity : 0;
    return g_pReport;
}

char* Crash_GetScratchBuffer(size_t* pCapacity)
{
    if (pCapacity)
        *pCapacity = g_pScratch ? kScratchCapacity : 0;
    return g_pScratch;
}
