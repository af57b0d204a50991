// Async-signal-safe text building and system facts for crash reports: appends
// into a fixed buffer without allocating, reads foreign memory without faulting,
// and writes the exception and system sections from Linux facts.
#pragma once

#include "platform/os/CrashSignals.h"

#include <cstddef>
#include <cstdint>

class CCrashText {
public:
    CCrashText(char* pBuffer, size_t capacity);

    // Each append cuts at the capacity; the text stays terminated.
    void Append(const char* szText);
    void AppendBytes(const char* pText, size_t length);
    void AppendChar(char c);
    void AppendDec(int64_t value);
    void AppendUDec(uint64_t value);
    // At least minDigits lower-case hex digits.
    void AppendHex(uint64_t value, int minDigits);
    // Two digits with a leading zero.
    void Append02(int value);

    const char* GetText() const { return m_pBuffer; }
    size_t GetLength() const { return m_nLength; }

private:
    char* m_pBuffer;
    size_t m_nCapacity;
    size_t m_nLength;
};

// Copies n bytes from address into out without faulting; false when any byte of
// the range cannot be read.
bool Crash_ReadMemory(uintptr_t address, void* out, size_t n);

// True for a SIGSEGV at the stack pointer: the thread ran off the end of its stack.
bool Crash_IsStackOverflow(const CrashContext& context);
// The description of the crash in the report's words ("an Access Violation", ...).
const char* Crash_Describe(const CrashContext& context);
// The signal's name ("SIGSEGV"), "std::terminate" for no signal.
const char* Crash_SignalName(int nSignal);

// The exception section: first line, access line, registers, code bytes, stack
// dump and module list (modules from /proc/self/maps, using the scratch buffer).
void Crash_WriteExceptionSection(CCrashText& text, const CrashContext& context, const char* szProgramName);
// The system section's lines from "Date:" to "MEM:" (the caller adds the rest).
void Crash_WriteSystemLines(CCrashText& text);

// Gathered at install time (not in the handler): the program's file name without
// folder and extension ("Unknown" when unknown).
const char* Crash_GetProgramName();
// Gathers it, the program's full path and the processor description (call
// before crashes).
void Crash_GatherSystemFacts();

// Writes (appending) length bytes to the file; async-signal-safe; false on failure.
bool Crash_AppendToFile(const char* szPath, const char* pText, size_t length);
