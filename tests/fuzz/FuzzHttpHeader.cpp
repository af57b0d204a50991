// A reply's header as the HTTP client's reading loop hands it to the header
// parse: the bytes up to and with the first empty line, at most the header cap.
// Whatever the parse accepts has a "HTTP/1.x 200" status line and a length
// within the body cap.
#include "tests/fuzz/FuzzTarget.h"

#include "online/HttpClient.h"

#include <cstring>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // The loop's own scan: a line of no characters but '\r' ends the header.
    size_t headerLength = 0;
    size_t lineLength = 0;
    bool bHeaderDone = false;
    while (headerLength < size && !bHeaderDone) {
        if (headerLength >= kHttpMaxHeader)
            return 0;  // the client refuses a longer header before parsing it
        const uint8_t c = data[headerLength++];
        if (c == '\n') {
            bHeaderDone = lineLength == 0;
            lineLength = 0;
        } else if (c != '\r') {
            ++lineLength;
        }
    }
    // A header cut short is parsed too: the parse must stay inside whatever it is given.
    const char* pText = reinterpret_cast<const char*>(data);
    bool bHasLength = false;
    size_t contentLength = 0;
    if (ParseHttpReplyHeader(pText, headerLength, &bHasLength, &contentLength)) {
        if (headerLength < 12 || std::memcmp(pText, "HTTP/1.", 7) != 0 || std::memcmp(pText + 9, "200", 3) != 0)
            __builtin_trap();
        if (contentLength > kHttpMaxBody || (!bHasLength && contentLength != 0))
            __builtin_trap();
    }
    return 0;
}
