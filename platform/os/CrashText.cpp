// Report text for crashes, built without allocating: the exception section from the
// signal context and /proc/self/maps, and the system lines from uname and /proc.
// Everything called from the handler is async-signal-safe; local time needs the
// time-zone database, which is not, so file times and the date are in UTC.
#include "platform/os/CrashText.h"

#include "platform/os/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Turns a captured crash into report text, appended through a CCrashText that wraps a fixed
// buffer. Crash_GatherSystemFacts has to run beforehand: it fills the static program and processor
// strings with calls such as snprintf that do not belong in a signal handler.
// Crash_WriteExceptionSection then loads /proc/self/maps into the scratch buffer and shares that
// one text between the module lookup, the stack dump and the module list. Crash_WriteSystemLines
// combines the saved facts with the current time, uname and memory figures. Code and stack bytes
// go through Crash_ReadMemory, so a bad pointer gives a failed read instead of a second fault.
constexpr size_t kStackDumpLimit = 8192;
constexpr size_t kLineBufferSize = 1000;

// These statics are written by Crash_GatherSystemFacts and just read while a report is built.
// There is no lock, so gathering must be finished before a crash can be reported; until then the
// initial values are what gets printed.
char g_szProgramPath[4096] = "Unknown";
char g_szProgramName[256] = "Unknown";
char g_szCpuModel[256] = "";
char g_szCpuIdentifier[256] = "";
int g_nCpuMhz = 0;
int g_nCpuCount = 0;

struct CivilTime {
    int year, month, day, hour, minute, second;
};

// Unix seconds to the UTC calendar (days-from-civil inverted; no library call).
CivilTime ToCivil(int64_t seconds)
{
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder. The
    // correction borrows a day: -1 gives days 0 and rest -1, which become day -1 and 86399, or
    // 23:59:59 on 31 December 1969.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day falls at the end
    // of a year, so the month lengths before it follow one fixed pattern. An era is 400 years,
    // 146097 days, after which the calendar repeats.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The terms take out the leap days so that a plain division by 365 gives the year. For second
    // 0, dayOfEra is 135080, yearOfEra 369, dayOfYear 306 and monthIndex 10, which ends as 1
    // January 1970.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime civil{};
    civil.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    civil.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February are the last two months of a March-based year, so they belong to the
    // next calendar year: 369 + 4 * 400 + 1 = 1970.
    civil.year = static_cast<int>(yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0));
    civil.hour = static_cast<int>(rest / 3600);
    civil.minute = static_cast<int>((rest / 60) % 60);
    civil.second = static_cast<int>(rest % 60);
    return civil;
}

// "hh:mm:ss" of the time of day.
void AppendClock(CCrashText& text, const CivilTime& civil)
{
    text.Append02(civil.hour);
    text.AppendChar(':');
    text.Append02(civil.minute);
    text.AppendChar(':');
    text.Append02(civil.second);
}

// Reads a whole small file into out (terminated); the number of bytes read.
size_t ReadWholeFile(const char* szPath, char* out, size_t capacity)
{
    // Without room for the terminator nothing may be written, so out stays untouched here. In the
    // other cases out ends up terminated, and a file that cannot be opened reads as empty text.
    if (capacity == 0)
        return 0;
    const int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    if (fd >= 0) {
        // Files under /proc report no useful size and may hand out their text in pieces, so
        // reading goes on until end of file or a full buffer. One byte is kept back for the
        // terminator, and a longer file is cut there.
        while (total + 1 < capacity) {
            const ssize_t n = read(fd, out + total, capacity - 1 - total);
            // A signal that interrupts the read is no error; the same read is tried again. Other
            // errors end the loop and keep what has been read so far.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            total += static_cast<size_t>(n);
        }
        close(fd);
    }
    out[total] = 0;
    return total;
}

// Moves the caller's pointer past the digits, so ForEachMapping can read one field after another.
// It takes lower-case digits, as /proc/self/maps prints them, and stops at the first other
// character; with no digits it returns 0 and the pointer stays.
uint64_t ParseHex(const char*& p)
{
    uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        else
            return value;
    }
}

// Skips the separators that /proc puts before a value and stops at the first non-digit, so "
// 16384 kB" gives 16384 and "2400.123" gives 2400. Text without digits gives 0.
uint64_t ParseDec(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == ':')
        ++p;
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    return value;
}

// One line of the maps text. The range is half open: end is the first address after the mapping.
// pPath is valid as long as the scratch text is not overwritten.
struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    const char* pPath;  // into the scratch text, not terminated; null for anonymous memory
    size_t pathLength;
};

// Walks the mappings of /proc/self/maps read into the scratch buffer. The
// visitor returns false to stop.
template <typename Visitor>
void ForEachMapping(const char* szMaps, Visitor visit)
{
    // A line reads "start-end perms offset device inode path". The skipping loops also stop at the
    // terminator, and the walk to the line end guarantees progress, so a malformed line cannot
    // hold up the loop.
    const char* p = szMaps;
    while (*p) {
        Mapping mapping{};
        mapping.start = ParseHex(p);
        if (*p == '-')
            ++p;
        mapping.end = ParseHex(p);
        // perms
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
        mapping.offset = ParseHex(p);
        // device and inode
        for (int field = 0; field < 2; ++field) {
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ' && *p != '\n')
                ++p;
        }
        while (*p == ' ')
            ++p;
        // The path runs to the end of the line rather than to the next space, so file names with
        // spaces stay whole. A line without a path leaves pPath null.
        const char* pPath = p;
        while (*p && *p != '\n')
            ++p;
        if (p > pPath) {
            mapping.pPath = pPath;
            mapping.pathLength = static_cast<size_t>(p - pPath);
        }
        if (*p == '\n')
            ++p;
        if (!visit(mapping))
            return;
    }
}

// Overwrites the scratch buffer, so Mapping paths from an earlier call become invalid. Without a
// scratch buffer the result is an empty text, which the walkers treat as having no mappings.
const char* ReadMaps()
{
    size_t capacity = 0;
    char* pScratch = Crash_GetScratchBuffer(&capacity);
    if (!pScratch)
        return "";
    ReadWholeFile("/proc/self/maps", pScratch, capacity);
    return pScratch;
}

// pFound is written on a match and otherwise left as it was. The end address is excluded, so an
// address on the border of two adjacent mappings belongs to the upper one.
bool FindMapping(const char* szMaps, uint64_t address, Mapping* pFound)
{
    bool bFound = false;
    ForEachMapping(szMaps, [&](const Mapping& mapping) {
        if (address >= mapping.start && address < mapping.end) {
            *pFound = mapping;
            bFound = true;
            return false;
        }
        return true;
    });
    return bFound;
}

void AppendModuleName(CCrashText& text, const char* szMaps, uint64_t address)
{
    Mapping mapping{};
    // Pseudo mappings such as [stack] or [vdso] have a name that does not begin with a slash. They
    // count as Unknown, like anonymous memory and addresses outside the maps.
    if (!FindMapping(szMaps, address, &mapping) || !mapping.pPath || mapping.pPath[0] != '/') {
        text.Append("Unknown");
        return;
    }
    // Searches backwards for the last slash, within pathLength because the path is not terminated:
    // "/usr/lib/libm.so.6" gives "libm.so.6".
    size_t start = mapping.pathLength;
    while (start > 0 && mapping.pPath[start - 1] != '/')
        --start;
    text.AppendBytes(mapping.pPath + start, mapping.pathLength - start);
}

// "NAME=value" in at least nDigits hex digits, then szEnd.
void AppendRegister(CCrashText& text, const char* szName, uint64_t value, const char* szEnd, int nDigits = 16)
{
    text.Append(szName);
    text.AppendChar('=');
    text.AppendHex(value, nDigits);
    text.Append(szEnd);
}

// A 16-bit segment register, in four digits.
void AppendSegment(CCrashText& text, const char* szName, uint16_t value, const char* szEnd)
{
    AppendRegister(text, szName, value, szEnd, 4);
}

void WriteRegisters(CCrashText& text, const CrashContext& c)
{
    text.Append("\nRegisters:\n");
    if (!c.bHasRegisters) {
        text.Append("(not available)\n");
        return;
    }
    AppendRegister(text, "RAX", c.rax, " ");
    AppendSegment(text, "CS", c.cs, " ");
    AppendRegister(text, "RIP", c.rip, " ");
    AppendRegister(text, "EFLGS", c.eflags, "\n", 8);
    AppendRegister(text, "RBX", c.rbx, " ");
    AppendSegment(text, "SS", c.ss, " ");
    AppendRegister(text, "RSP", c.rsp, " ");
    AppendRegister(text, "RBP", c.rbp, "\n");
    AppendRegister(text, "RCX", c.rcx, " ");
    // CrashContext has no DS or ES field. Both are printed as 0000 so that the register grid keeps
    // its columns.
    AppendSegment(text, "DS", 0, " ");
    AppendRegister(text, "RSI", c.rsi, " ");
    AppendSegment(text, "FS", c.fs, "\n");
    AppendRegister(text, "RDX", c.rdx, " ");
    AppendSegment(text, "ES", 0, " ");
    AppendRegister(text, "RDI", c.rdi, " ");
    AppendSegment(text, "GS", c.gs, "\n");
    AppendRegister(text, "R8", c.r8, " ");
    AppendRegister(text, "R9", c.r9, " ");
    AppendRegister(text, "R10", c.r10, " ");
    AppendRegister(text, "R11", c.r11, "\n");
    AppendRegister(text, "R12", c.r12, " ");
    AppendRegister(text, "R13", c.r13, " ");
    AppendRegister(text, "R14", c.r14, " ");
    AppendRegister(text, "R15", c.r15, "\n");
}

void WriteCodeBytes(CCrashText& text, const CrashContext& c)
{
    text.Append("\nBytes at CS:EIP:\n");
    for (int i = 0; i < 16; ++i) {
        uint8_t byte = 0;
        if (c.bHasRegisters && Crash_ReadMemory(static_cast<uintptr_t>(c.rip + i), &byte, 1)) {
            text.AppendHex(byte, 2);
            text.AppendChar(' ');
        } else {
            text.Append("?? ");
        }
    }
}

void WriteStackDump(CCrashText& text, const CrashContext& c, const char* szMaps)
{
    text.Append("\n\nStack dump:\n");
    if (!c.bHasRegisters)
        return;
    // The dump goes upwards from RSP, towards the callers' frames, for at most 8192 bytes. It
    // stops sooner where the mapping that holds RSP ends, because running past the top of the
    // stack would otherwise be reported as a read failure.
    uint64_t end = c.rsp + kStackDumpLimit;
    Mapping mapping{};
    if (FindMapping(szMaps, c.rsp, &mapping) && mapping.end < end)
        end = mapping.end;
    // Lines gather in a small buffer that goes into the report whenever it fills.
    char lineBuffer[kLineBufferSize + 1];
    CCrashText lines(lineBuffer, sizeof(lineBuffer));
    int nWordsInLine = 0;
    // Starts at RSP rounded down to a multiple of four, so an RSP ending in 6 starts at the
    // address ending in 4. The condition admits whole words below end, never a partial one.
    for (uint64_t address = c.rsp & ~uint64_t{3}; address + 4 <= end; address += 4) {
        uint32_t word = 0;
        if (!Crash_ReadMemory(static_cast<uintptr_t>(address), &word, sizeof(word))) {
            // Words already gathered are still in the line buffer, so they go into the report
            // before the message; otherwise the dump would lose its last readable part.
            text.AppendBytes(lines.GetText(), lines.GetLength());
            text.Append("Exception encountered during stack dump.\n");
            return;
        }
        if (nWordsInLine == 0) {
            lines.AppendHex(address, 16);
            lines.Append(": ");
        }
        lines.AppendHex(word, 8);
        ++nWordsInLine;
        // True when the next word would no longer fit below end. It closes a short last line, so
        // the module list that follows starts on a fresh one.
        const bool bLast = address + 8 > end;
        if (nWordsInLine == 8 || bLast) {
            lines.AppendChar('\n');
            nWordsInLine = 0;
        } else {
            lines.AppendChar(' ');
        }
        // A full line takes 90 characters: 16 for the address, 2 for its separator and 9 for each
        // of eight words. Flushing above 800 leaves ample room for the next word. The flush may
        // fall inside a line; nWordsInLine is kept, so the line simply continues in the report.
        if (lines.GetLength() + 200 > kLineBufferSize) {
            text.AppendBytes(lines.GetText(), lines.GetLength());
            // Building a new CCrashText over the same array sets the length back to zero. It does
            // not own the buffer, so there is nothing to release.
            lines = CCrashText(lineBuffer, sizeof(lineBuffer));
        }
    }
    text.AppendBytes(lines.GetText(), lines.GetLength());
}

void WriteModuleList(CCrashText& text, const char* szMaps)
{
    text.Append("\nModule list: names, addresses, sizes, time stamps and file times:\n");
    uint64_t lastBase = 0;
    bool bAny = false;
    ForEachMapping(szMaps, [&](const Mapping& mapping) {
        // A module is usually mapped in several segments; the one at file offset 0 marks its load
        // address, and the others are passed over. bAny lets the first module through whatever its
        // address, since lastBase holds nothing meaningful before that.
        if (!mapping.pPath || mapping.pPath[0] != '/' || mapping.offset != 0 || (bAny && mapping.start <= lastBase))
            return true;
        char szPath[1024];
        // stat needs a terminated string and the path in the maps text has none, hence the local
        // copy. Paths beyond 1023 characters are cut.
        const size_t length = mapping.pathLength < sizeof(szPath) - 1 ? mapping.pathLength : sizeof(szPath) - 1;
        std::memcpy(szPath, mapping.pPath, length);
        szPath[length] = 0;
        struct stat info {};
        if (stat(szPath, &info) != 0)
            return true;  // a module whose file cannot be examined is skipped
        lastBase = mapping.start;
        bAny = true;
        text.Append(szPath);
        text.Append(", loaded at 0x");
        text.AppendHex(mapping.start, 8);
        text.Append(" - ");
        text.AppendDec(static_cast<int64_t>(info.st_size));
        text.Append(" bytes - ");
        // Keeps the low 32 bits, so the raw time stamp fits eight hex digits. The same time
        // follows in readable form as month/day/year, without leading zeros in the date.
        text.AppendHex(static_cast<uint32_t>(info.st_mtime), 8);
        text.Append(" - ");
        const CivilTime civil = ToCivil(static_cast<int64_t>(info.st_mtime));
        text.AppendDec(civil.month);
        text.AppendChar('/');
        text.AppendDec(civil.day);
        text.AppendChar('/');
        text.AppendDec(civil.year);
        text.AppendChar(' ');
        AppendClock(text, civil);
        text.AppendChar('\n');
        return true;
    });
}

// The value of "key:" in /proc/meminfo text, in KiB; 0 when missing.
uint64_t MemInfoValue(const char* szText, const char* szKey)
{
    const size_t keyLength = std::strlen(szKey);
    for (const char* p = szText; *p;) {
        // The key is compared at line starts, and the colon must follow directly, so a key that is
        // merely the beginning of a longer name does not match.
        if (std::strncmp(p, szKey, keyLength) == 0 && p[keyLength] == ':')
            return ParseDec(p + keyLength + 1);
        while (*p && *p != '\n')
            ++p;
        if (*p)
            ++p;
    }
    return 0;
}

void AppendMiB(CCrashText& text, uint64_t kib)
{
    // Rounds up to whole MiB: 0 stays 0, 1 and 1024 KiB give 1, and 1025 gives 2.
    text.AppendUDec((kib + 1023) / 1024);
}

// Copies the value of a "key : value" line of /proc/cpuinfo (first processor).
void CpuInfoValue(const char* szText, const char* szKey, char* out, size_t capacity)
{
    // Empties out first, so a missing key leaves a valid empty string. capacity must be at least
    // 1.
    out[0] = 0;
    const size_t keyLength = std::strlen(szKey);
    for (const char* p = szText; *p;) {
        const char* pLine = p;
        while (*p && *p != '\n')
            ++p;
        // The first matching line wins. The character after the key may be a space, so "model"
        // would accept a "model name" line too; /proc/cpuinfo on x86 lists the plain "model" line
        // first.
        if (std::strncmp(pLine, szKey, keyLength) == 0 && (pLine[keyLength] == ' ' || pLine[keyLength] == '\t' ||
                                                           pLine[keyLength] == ':')) {
            const char* pValue = pLine + keyLength;
            while (*pValue == ' ' || *pValue == '\t' || *pValue == ':')
                ++pValue;
            // p stands at the end of the line here, which bounds the value. Trailing blanks are
            // dropped before the value is cut to the capacity.
            size_t n = static_cast<size_t>(p - pValue);
            while (n > 0 && (pValue[n - 1] == ' ' || pValue[n - 1] == '\t'))
                --n;
            if (n >= capacity)
                n = capacity - 1;
            std::memcpy(out, pValue, n);
            out[n] = 0;
            return;
        }
        if (*p)
            ++p;
    }
}

}  // namespace

// Keeps the pointer without taking ownership; the buffer must outlive this object. A null buffer
// or zero capacity is accepted, and AppendBytes then does nothing.
CCrashText::CCrashText(char* pBuffer, size_t capacity) : m_pBuffer(pBuffer), m_nCapacity(capacity), m_nLength(0)
{
    if (m_pBuffer && m_nCapacity > 0)
        m_pBuffer[0] = 0;
}

void CCrashText::AppendBytes(const char* pText, size_t length)
{
    if (!m_pBuffer || m_nCapacity == 0 || !pText)
        return;
    // The other appends end up here, so this is where the limit is kept: m_nLength stays below
    // m_nCapacity, leaving a byte for the terminator. A capacity of 8 holds seven characters, and
    // the rest is dropped silently.
    for (size_t i = 0; i < length && m_nLength + 1 < m_nCapacity; ++i)
        m_pBuffer[m_nLength++] = pText[i];
    m_pBuffer[m_nLength] = 0;
}

void CCrashText::Append(const char* szText)
{
    if (szText)
        AppendBytes(szText, std::strlen(szText));
}

void CCrashText::AppendChar(char c)
{
    AppendBytes(&c, 1);
}

void CCrashText::AppendUDec(uint64_t value)
{
    char digits[24];
    int count = 0;
    // Digits come out lowest first and are appended in reverse: 305 is stored as 5, 0, 3. The loop
    // body runs at least once so that 0 prints as \"0\". A 64-bit value needs at most 20 digits.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        AppendChar(digits[--count]);
}

void CCrashText::AppendDec(int64_t value)
{
    if (value < 0) {
        AppendChar('-');
        // Adds one before negating because the lowest int64_t has no positive counterpart. For -5
        // this is 4, then 5 after the unsigned addition.
        AppendUDec(static_cast<uint64_t>(-(value + 1)) + 1);
    } else {
        AppendUDec(static_cast<uint64_t>(value));
    }
}

void CCrashText::AppendHex(uint64_t value, int minDigits)
{
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value > 0);
    // Pads to minDigits but does not shorten a longer value: 0x2b with four digits gives "002b",
    // while a 48-bit address with a minimum of eight is printed in full. Padding stops at 16
    // digits.
    for (int i = count; i < minDigits && i < 16; ++i)
        AppendChar('0');
    while (count > 0)
        AppendChar(digits[--count]);
}

void CCrashText::Append02(int value)
{
    // Adds a zero to single digits only: 7 becomes "07", 12 stays "12", and a negative or longer
    // number is printed as it is.
    if (value >= 0 && value < 10)
        AppendChar('0');
    AppendDec(value);
}

bool Crash_ReadMemory(uintptr_t address, void* out, size_t n)
{
    // The kernel copies for us and reports a bad address instead of faulting.
    iovec local{out, n};
    iovec remote{reinterpret_cast<void*>(address), n};
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    // An error or a short copy counts as failure. The contents of out should then not be used.
    return copied == static_cast<ssize_t>(n);
}

const char* Crash_SignalName(int nSignal)
{
    // The names are string literals, so nothing is allocated or looked up here; strsignal offers
    // no such promise inside a handler.
    switch (nSignal) {
    case 0: return "std::terminate";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool Crash_IsStackOverflow(const CrashContext& context)
{
    // A fault this close to the stack pointer is the guard page below the stack:
    // the stack itself is always mapped, so only running off its end faults there.
    constexpr uint64_t kNear = 64 * 1024;
    // Address 0 is ruled out first: it is the typical null pointer, and x86 also reports it for
    // faults that carry no address.
    if (context.nSignal != SIGSEGV || !context.bHasRegisters || context.faultAddress == 0)
        return false;
    const uint64_t fault = context.faultAddress;
    // Accepts a fault up to 64 KiB on either side of RSP. Both comparisons add instead of
    // subtracting, because an unsigned difference would wrap when the fault lies below RSP. With
    // RSP 0x7ffd00010000, a fault at 0x7ffd0000fff8 matches and one at 0x10 does not.
    return fault + kNear >= context.rsp && fault <= context.rsp + kNear;
}

const char* Crash_Describe(const CrashContext& context)
{
    // si_code values are reused from signal to signal, so nCode has a meaning only together with
    // nSignal. That is why it is examined inside the signal's own case.
    switch (context.nSignal) {
    case 0:
        return "a C++ Exception";
    case SIGSEGV:
        return Crash_IsStackOverflow(context) ? "a Stack Overflow" : "an Access Violation";
    case SIGBUS:
        return context.nCode == BUS_ADRALN ? "a Datatype Misalignment" : "an In Page Error";
    case SIGILL:
        return (context.nCode == ILL_PRVOPC || context.nCode == ILL_PRVREG) ? "a Privileged Instruction"
                                                                            : "an Illegal Instruction";
    case SIGFPE:
        switch (context.nCode) {
        case FPE_INTDIV: return "an Integer Divide by Zero";
        case FPE_INTOVF: return "an Integer Overflow";
        case FPE_FLTDIV: return "a Float Divide by Zero";
        case FPE_FLTOVF: return "a Float Overflow";
        case FPE_FLTUND: return "a Float Underflow";
        case FPE_FLTRES: return "a Float Inexact Result";
        case FPE_FLTINV: return "a Float Invalid Operation";
        case FPE_FLTSUB: return "a Array Bounds Exceeded";
        default: return "Unknown exception type";
        }
    default:
        return "Unknown exception type";
    }
}

void Crash_WriteExceptionSection(CCrashText& text, const CrashContext& c, const char* szProgramName)
{
    // Read once and used for the rest of the section. Nothing between here and the module list may
    // reuse the scratch buffer, since this text lies in it.
    const char* szMaps = ReadMaps();
    text.Append(szProgramName ? szProgramName : "Unknown");
    text.Append(" caused ");
    text.Append(Crash_Describe(c));
    text.Append(" in module ");
    // The first line comes out as, for example, "game caused an Access Violation in module game at
    // 0033:00401234." The instruction pointer has a minimum of eight digits and grows for higher
    // addresses.
    AppendModuleName(text, szMaps, c.rip);
    text.Append(" at ");
    text.AppendHex(c.cs, 4);
    text.AppendChar(':');
    text.AppendHex(c.rip, 8);
    text.Append(".\n");
    // A stack overflow is a SIGSEGV as well, but its access address says little beyond the
    // description, so the access line is left out.
    if (c.nSignal == SIGSEGV && !Crash_IsStackOverflow(c)) {
        text.Append(c.bWriteAccess ? "Write to" : "Read from");
        text.Append(" location ");
        text.AppendHex(c.faultAddress, 8);
        text.Append(" caused an access violation.\n");
    }
    // The Linux facts behind the description.
    text.Append(Crash_SignalName(c.nSignal));
    // std::terminate has no signal number or code; its line holds the name and, when present, the
    // exception's text.
    if (c.nSignal != 0) {
        text.Append(" (");
        text.AppendDec(c.nSignal);
        text.Append("), code ");
        text.AppendDec(c.nCode);
    }
    if (c.szTerminateWhat) {
        text.Append(": ");
        text.Append(c.szTerminateWhat);
    }
    text.Append("\n");
    WriteRegisters(text, c);
    WriteCodeBytes(text, c);
    WriteStackDump(text, c, szMaps);
    WriteModuleList(text, szMaps);
}

void Crash_WriteSystemLines(CCrashText& text)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime civil = ToCivil(static_cast<int64_t>(now.tv_sec));
    text.Append("Date:\t");
    text.AppendDec(civil.year);
    text.AppendChar('-');
    text.Append02(civil.month);
    text.AppendChar('-');
    text.Append02(civil.day);
    text.AppendChar(' ');
    AppendClock(text, civil);
    text.Append("\nModule:\t");
    text.Append(g_szProgramPath);
    text.Append("\n");

    // Zeroed so that names.machine is an empty string if uname fails; the CPU line below tests it
    // and then prints "unknown".
    utsname names{};
    text.Append("OS:\t");
    if (uname(&names) == 0) {
        text.Append(names.sysname);
        text.AppendChar(' ');
        text.Append(names.release);
        text.AppendChar(' ');
        text.Append(names.version);
        text.AppendChar(' ');
        text.Append(names.machine);
    } else {
        text.Append("Unknown");
    }
    text.Append("\nCPU:\t");
    text.AppendDec(g_nCpuCount);
    text.Append(" processor(s), type ");
    text.Append(names.machine[0] ? names.machine : "unknown");
    text.Append(".\n\t");
    text.Append(g_szCpuModel);
    text.Append("\n\t");
    text.Append(g_szCpuIdentifier);
    text.Append("\n\t");
    text.AppendDec(g_nCpuMhz);
    text.Append(" MHz\n");

    char memInfo[4096];
    ReadWholeFile("/proc/meminfo", memInfo, sizeof(memInfo));
    const uint64_t total = MemInfoValue(memInfo, "MemTotal");
    const uint64_t available = MemInfoValue(memInfo, "MemAvailable");
    const uint64_t commitLimit = MemInfoValue(memInfo, "CommitLimit");
    const uint64_t committed = MemInfoValue(memInfo, "Committed_AS");
    text.Append("MEM:\t");
    AppendMiB(text, total);
    text.AppendChar('/');
    AppendMiB(text, available);
    text.Append("MB, ");
    AppendMiB(text, MemInfoValue(memInfo, "SwapTotal"));
    text.AppendChar('/');
    AppendMiB(text, MemInfoValue(memInfo, "SwapFree"));
    text.Append("MB, ");
    AppendMiB(text, commitLimit);
    text.AppendChar('/');
    // The second figure is the commit room left. Linux can commit more than the limit, depending
    // on its overcommit setting, and the unsigned difference would then wrap, so 0 is printed.
    AppendMiB(text, commitLimit > committed ? commitLimit - committed : 0);
    text.Append("MB, ");
    // Share of memory in use: a total of 16000 and 4000 available give 75. The checks prevent a
    // division by zero and a wrapped difference when values are missing or inconsistent.
    text.AppendUDec(total > 0 && available <= total ? (total - available) * 100 / total : 0);
    text.Append("%\n");
}

// Points at static storage, so the caller must not free it. A later Crash_GatherSystemFacts would
// change the text behind the pointer.
const char* Crash_GetProgramName()
{
    return g_szProgramName;
}

void Crash_GatherSystemFacts()
{
    // readlink does not terminate its result, hence the byte kept back and the explicit zero
    // below.
    const ssize_t n = readlink("/proc/self/exe", g_szProgramPath, sizeof(g_szProgramPath) - 1);
    if (n > 0) {
        g_szProgramPath[n] = 0;
        const char* pName = std::strrchr(g_szProgramPath, '/');
        pName = pName ? pName + 1 : g_szProgramPath;
        size_t length = std::strlen(pName);
        if (length >= sizeof(g_szProgramName))
            length = sizeof(g_szProgramName) - 1;
        std::memcpy(g_szProgramName, pName, length);
        g_szProgramName[length] = 0;
        // Cuts at the last dot, so "game.bin" becomes "game" and "a.b.c" becomes "a.b". A name
        // whose sole dot comes first is kept, as it would otherwise end up empty.
        if (char* pDot = std::strrchr(g_szProgramName, '.'); pDot && pDot != g_szProgramName)
            *pDot = 0;
    } else {
        std::snprintf(g_szProgramPath, sizeof(g_szProgramPath), "Unknown");
        std::snprintf(g_szProgramName, sizeof(g_szProgramName), "Unknown");
    }
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    g_nCpuCount = count > 0 ? static_cast<int>(count) : 1;
    // Static to keep 16 KiB off the caller's stack, which also means two threads must not gather
    // at once. The values come from the first processor's block, at the start of the file.
    static char cpuInfo[16384];
    ReadWholeFile("/proc/cpuinfo", cpuInfo, sizeof(cpuInfo));
    CpuInfoValue(cpuInfo, "model name", g_szCpuModel, sizeof(g_szCpuModel));
    char vendor[64];
    char family[16];
    char model[16];
    char stepping[16];
    char mhz[32];
    CpuInfoValue(cpuInfo, "vendor_id", vendor, sizeof(vendor));
    CpuInfoValue(cpuInfo, "cpu family", family, sizeof(family));
    CpuInfoValue(cpuInfo, "model", model, sizeof(model));
    CpuInfoValue(cpuInfo, "stepping", stepping, sizeof(stepping));
    CpuInfoValue(cpuInfo, "cpu MHz", mhz, sizeof(mhz));
    std::snprintf(g_szCpuIdentifier, sizeof(g_szCpuIdentifier), "%s Family %s Model %s Stepping %s", vendor, family,
                  model, stepping);
    // ParseDec stops at the decimal point, so the speed is cut to whole MHz; a missing line gives
    // 0.
    g_nCpuMhz = static_cast<int>(ParseDec(mhz));
}

bool Crash_AppendToFile(const char* szPath, const char* pText, size_t length)
{
    return Process_WriteFile(szPath, true, pText, length);
}
