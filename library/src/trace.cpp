// The trace log "plovix.log" and its gated writer.
//
// The log is a stdio stream opened for appending in the current directory.
// It is written as a text-mode stream of the adapter's home platform: every
// "\n" that reaches the file becomes CR LF. Nothing is flushed line by line;
// the buffer goes out when it fills and when the log is closed at detach.
//
// LogPrintf knows these conversions:
//
//   | conversion | consumes          | writes                              |
//   |------------|-------------------|-------------------------------------|
//   | %%         | nothing           | one "%"                             |
//   | %d         | int               | decimal, as printf "%d"             |
//   | %x, %X     | unsigned int      | upper-case hex, as printf "%X"      |
//   | %c         | int               | its low byte                        |
//   | %s         | const char*       | the text                            |
//   | %f         | double            | as printf "%f"                      |
//   | %<other>   | int               | its low byte; <other> is not written|
//
// Widths, flags and length letters mean nothing: "%4d" writes the low byte of
// its value, then "d".
#include "trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "quarnel.h"

namespace quarnel {
namespace {

// Plain atomics only: the message-window and trigger threads may still write
// while static destructors run at process exit.
std::atomic<std::uint8_t> logEnabled{0};
std::atomic<std::FILE*> logStream{nullptr};
// Writers that may still hold the stream; closing waits for them to leave.
std::atomic<int> activeWriters{0};

// Keeps the stream alive for the scope of one write.
class StreamUse {
 public:
  StreamUse() {
    activeWriters.fetch_add(1);
    stream_ = logStream.load();
  }
  ~StreamUse() { activeWriters.fetch_sub(1); }
  StreamUse(const StreamUse&) = delete;
  StreamUse& operator=(const StreamUse&) = delete;
  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
};

void PutChar(std::FILE* stream, char c) {
  if (c == '\n') std::fputc('\r', stream);
  std::fputc(static_cast<unsigned char>(c), stream);
}

void PutText(std::FILE* stream, const char* text) {
  if (text == nullptr) text = "(null)";
  for (; *text != '\0'; ++text) PutChar(stream, *text);
}

}  // namespace

std::uint8_t LogEnabled() { return logEnabled.load(); }
void SetLogEnabled(std::uint8_t enabled) { logEnabled.store(enabled); }

const char* BuildVersion() { return LIBRARY_VERSION_TEXT; }
const char* BuildDate() { return __DATE__; }
const char* BuildTime() { return __TIME__; }

void OpenLogFile() {
  std::FILE* stream = std::fopen("plovix.log", "a");
  logStream.store(stream);
  LogWriteDirect("BUILD_VERSION: %s\n", BuildVersion());
  LogWriteDirect("BUILD_DATE: %s\n", BuildDate());
  LogWriteDirect("BUILD_TIME: %s\n", BuildTime());
}

void LogWriteDirect(const char* format, const char* text) {
  StreamUse use;
  std::FILE* stream = use.stream();
  if (stream == nullptr) return;
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      PutText(stream, text);
      ++p;
    } else {
      PutChar(stream, *p);
    }
  }
}

void CloseLogFile() {
  std::FILE* stream = logStream.exchange(nullptr);
  if (stream == nullptr) return;
  // A writer that took the stream before the exchange finishes its one line.
  while (activeWriters.load() != 0) platform::Sleep(1);
  std::fclose(stream);
}

void LogPrintf(const char* format, ...) {
  if (logEnabled.load(std::memory_order_relaxed) == 0) return;
  StreamUse use;
  std::FILE* stream = use.stream();
  if (stream == nullptr) return;

  std::va_list args;
  va_start(args, format);
  char number[512];
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      PutChar(stream, *p);
      continue;
    }
    const char conversion = *++p;
    if (conversion == '\0') break;  // a lone "%" at the end: nothing to convert
    switch (conversion) {
      case '%':
        PutChar(stream, '%');
        break;
      case 'd':
        std::snprintf(number, sizeof number, "%d", va_arg(args, int));
        std::fputs(number, stream);
        break;
      case 'x':
      case 'X':
        std::snprintf(number, sizeof number, "%X", va_arg(args, unsigned int));
        std::fputs(number, stream);
        break;
      case 's':
        PutText(stream, va_arg(args, const char*));
        break;
      case 'f':
        std::snprintf(number, sizeof number, "%f", va_arg(args, double));
        std::fputs(number, stream);
        break;
      default:  // 'c' and every character the writer does not know
        PutChar(stream, static_cast<char>(va_arg(args, int) & 0xFF));
        break;
    }
  }
  va_end(args);
}

}  // namespace quarnel
