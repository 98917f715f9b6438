// A second process with the library loaded, driven by a test through stdin.
// One command a line, one result line per command (stdout, flushed per
// line). Hot-plug callbacks print "usb <index> <event>" lines at any time.
//
//   | command       | result line                                        |
//   |---------------|----------------------------------------------------|
//   | notify        | "ok"; installs the printing callback               |
//   | log 0|1       | "ok"; TAQIO_SetUSBNotify with the current callback |
//   | open          | the index TAQIO_OpenDevice returned                |
//   | openby TEXT   | the index TAQIO_OpenDeviceByNumber returned        |
//   | close N       | TAQIO_CloseDevice's result, 0 or 1                 |
//   | closeby TEXT  | TAQIO_CloseDeviceByNumber's result                 |
//   | serial N      | "<state> <serial>" ("?" where nothing was written) |
//   | state N       | TAQIO_GetSerialNo's result                         |
//   | path N        | the stored path, or "(null)"                       |
//   | reset N M     | TAQIO_ResetDevice's result                         |
//   | workmode N    | "<result> <mode>"                                  |
//   | exit          | "bye"; the process ends normally                   |
#include <quarnel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex outputMutex;

void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(outputMutex);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool PrintingCallback(std::uint8_t deviceIndex, std::uint32_t event) {
  PrintLine("usb " + std::to_string(deviceIndex) + " " + std::to_string(event));
  return true;
}

std::uint8_t Number(const std::string& text) {
  return static_cast<std::uint8_t>(std::strtoul(text.c_str(), nullptr, 0));
}

}  // namespace

int main() {
  std::uint8_t logEnabled = 0;
  USBNotifyCallback callback = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "notify") {
      callback = PrintingCallback;
      TAQIO_SetUSBNotify(logEnabled, callback);
      PrintLine("ok");
    } else if (command == "log") {
      logEnabled = Number(argument);
      TAQIO_SetUSBNotify(logEnabled, callback);
      PrintLine("ok");
    } else if (command == "open") {
      PrintLine(std::to_string(TAQIO_OpenDevice()));
    } else if (command == "openby") {
      PrintLine(std::to_string(TAQIO_OpenDeviceByNumber(argument.c_str())));
    } else if (command == "close") {
      PrintLine(std::to_string(TAQIO_CloseDevice(Number(argument))));
    } else if (command == "closeby") {
      PrintLine(std::to_string(TAQIO_CloseDeviceByNumber(argument.c_str())));
    } else if (command == "serial") {
      char serial[SERIAL_NO_LEN + 1];
      std::memset(serial, '?', sizeof serial);
      const std::uint8_t state = TAQIO_GetSerialNo(Number(argument), serial);
      serial[SERIAL_NO_LEN] = '\0';
      PrintLine(std::to_string(state) + " " + serial);
    } else if (command == "state") {
      char serial[SERIAL_NO_LEN + 1];
      PrintLine(std::to_string(TAQIO_GetSerialNo(Number(argument), serial)));
    } else if (command == "path") {
      const char* path = TAQIO_GetDevicePath(Number(argument));
      PrintLine(path != nullptr ? path : "(null)");
    } else if (command == "reset") {
      const std::size_t split = argument.find(' ');
      const std::uint8_t index = Number(argument.substr(0, split));
      const std::uint8_t module =
          split == std::string::npos ? 0 : Number(argument.substr(split + 1));
      PrintLine(std::to_string(TAQIO_ResetDevice(index, module)));
    } else if (command == "workmode") {
      std::uint8_t mode = 0;
      const bool ok = TAQIO_GetWorkMode(Number(argument), &mode);
      PrintLine(std::to_string(ok) + " " + std::to_string(mode));
    } else if (command == "exit") {
      PrintLine("bye");
      return 0;
    } else {
      PrintLine("error " + line);
    }
  }
  return 0;
}
