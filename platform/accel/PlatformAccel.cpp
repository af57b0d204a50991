// The accelerometer's position file, read from its start on every sample (a
// sysfs attribute gives its current value on each read from offset 0).
#include "platform/accel/PlatformAccel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Keeps one file descriptor and turns the text read from it into two 16-bit numbers. Accel_SetPath
// just stores a path, so a change takes effect at the next Accel_Open. Each Accel_ReadPosition
// then passes its bytes to Accel_ParsePosition, which accepts the whole text or nothing.
std::string g_Path = kAccelDefaultPath;
int g_nFd = -1;

// One signed decimal number in -32768..32767, with blanks before it.
bool ParseNumber(const char*& p, const char* pEnd, int16_t* pValue)
{
    while (p < pEnd && (*p == ' ' || *p == '\t'))
        ++p;
    bool bNegative = false;
    if (p < pEnd && (*p == '-' || *p == '+')) {
        bNegative = *p == '-';
        ++p;
    }
    int32_t value = 0;
    int digits = 0;
    while (p < pEnd && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits cannot overflow value. 32768 passes
        // here because "-32768" needs it; the check after the sign refuses it when positive.
        if (value > 32768)
            return false;
        ++p;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (bNegative)
        value = -value;
    if (value > 32767)
        return false;
    *pValue = static_cast<int16_t>(value);
    while (p < pEnd && (*p == ' ' || *p == '\t'))
        ++p;
    return true;
}

}  // namespace

void Accel_SetPath(const char* szPath)
{
    g_Path = szPath ? szPath : kAccelDefaultPath;
}

bool Accel_Open()
{
    // Releases an earlier descriptor first, so opening twice does not leak one.
    Accel_Close();
    g_nFd = open(g_Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return g_nFd >= 0;
}

void Accel_Close()
{
    if (g_nFd >= 0)
        close(g_nFd);
    g_nFd = -1;
}

bool Accel_IsOpen()
{
    return g_nFd >= 0;
}

bool Accel_ReadPosition(int16_t* pX, int16_t* pY)
{
    if (g_nFd < 0)
        return false;
    char text[64];
    ssize_t count;
    do {
        count = pread(g_nFd, text, sizeof(text), 0);
    } while (count < 0 && errno == EINTR);
    if (count <= 0)
        return false;
    return Accel_ParsePosition(text, static_cast<int>(count), pX, pY);
}

bool Accel_ParsePosition(const char* pText, int length, int16_t* pX, int16_t* pY)
{
    if (!pText || length <= 0)
        return false;
    const char* p = pText;
    const char* pEnd = pText + length;
    int16_t x = 0;
    int16_t y = 0;
    if (p >= pEnd || *p++ != '(')
        return false;
    if (!ParseNumber(p, pEnd, &x) || p >= pEnd || *p++ != ',')
        return false;
    if (!ParseNumber(p, pEnd, &y) || p >= pEnd || *p++ != ')')
        return false;
    while (p < pEnd && (*p == '\n' || *p == '\r' || *p == ' '))
        ++p;
    // "(12,-3)" with a line end gives 12 and -3, while any other trailing character fails before
    // the outputs are written.
    if (p != pEnd)
        return false;
    *pX = x;
    *pY = y;
    return true;
}
