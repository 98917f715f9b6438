// The trace log "plovix.log": opened for appending at process attach, closed
// at detach. Everything but the build, attach, detach and end lines goes
// through the gated writer LogPrintf.
#ifndef QUARNEL_TRACE_H
#define QUARNEL_TRACE_H

#include <cstdint>

namespace quarnel {

// The process's trace switch; non-zero lets LogPrintf write.
std::uint8_t LogEnabled();
void SetLogEnabled(std::uint8_t enabled);

// Opens "plovix.log" in the current directory for appending and writes the
// three BUILD lines. A file that cannot be opened leaves the trace going
// nowhere; nothing else depends on it.
void OpenLogFile();
// Writes a line straight to the log, whatever the switch says ("\n" becomes
// CR LF as in text mode). For the build, attach, detach and end lines, and
// the line that says why the device table is not shared.
void LogWriteDirect(const char* format, const char* text);
// Closes the log, writing out whatever is buffered.
void CloseLogFile();

// The gated writer. Knows %d, %x and %X (upper-case hex), %c, %s, %f and %%;
// any other conversion character consumes a 32-bit value and writes its low
// byte. Never flushes. Callable from any thread.
void LogPrintf(const char* format, ...);

// Build identity of this library.
const char* BuildVersion();  // LIBRARY_VERSION_TEXT
const char* BuildDate();     // "Aug 22 2016" form
const char* BuildTime();     // "15:16:52" form

}  // namespace quarnel

#endif  // QUARNEL_TRACE_H
