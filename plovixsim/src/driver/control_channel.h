// The control socket "<dir>/.plovixsim.ctl" through which a second
// plovixsim acts on the running one. One command per connection:
//
//   client -> server   u32 argc, then per argument u32 length + bytes
//   server -> client   u32 exit status, u32 length + output text
#ifndef PLOVIXSIM_DRIVER_CONTROL_CHANNEL_H
#define PLOVIXSIM_DRIVER_CONTROL_CHANNEL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/node_listener.h"

namespace plovixsim::driver {

inline constexpr const char* kControlSocketName = ".plovixsim.ctl";

// Runs one command; returns its exit status and fills `output`.
using CommandHandler =
    std::function<int(const std::vector<std::string>& args, std::string* output)>;

class ControlServer {
 public:
  ControlServer(const std::string& directory, CommandHandler handler);
  bool Publish(std::string* error);
  void Stop();

 private:
  void Serve(int fd);
  CommandHandler handler_;
  std::unique_ptr<NodeListener> node_;
};

// Sends one command to the instance serving `directory`. False when no
// instance answers; otherwise the command's status and output.
bool SendControlCommand(const std::string& directory, const std::vector<std::string>& args,
                        int* status, std::string* output);

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_CONTROL_CHANNEL_H
