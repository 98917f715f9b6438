// plovixsim: serves simulated adapters in a device directory until SIGINT
// or SIGTERM, or acts on the instance that serves it (see Help()).
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/control_channel.h"
#include "driver/sim_commands.h"
#include "plovix_driver/device_nodes.h"
#include "plovixsim/simulator.h"

namespace {

namespace driver = plovixsim::driver;

// Adjacent literals are joined by the compiler, and the text from driver::SimCommandHelp() is
// spliced in at run time, so the list of "do" commands is kept there and the rest of the usage
// text here.
std::string Help() {
  return "usage:\n"
         "  plovixsim [--dir DIR] [--run \"SERIAL COMMAND ARGS...\"]... SERIAL[:upgrade]...\n"
         "      serve these adapters until SIGINT or SIGTERM; :upgrade starts one in its\n"
         "      firmware loader. SERIAL is exactly 10 characters of A-Z a-z 0-9 - _.\n"
         "      --run runs a firmware command on an adapter once it is plugged.\n"
         "  plovixsim [--dir DIR] plug SERIAL[:upgrade]     plug another adapter\n"
         "  plovixsim [--dir DIR] unplug SERIAL             unplug one\n"
         "  plovixsim [--dir DIR] foreign                   plug a node of another USB device\n"
         "  plovixsim [--dir DIR] fault SERIAL MODULE KIND [COUNT] [DELAY_MS]\n"
         "      arm a fault on the answers to the next COUNT (default 1, or \"persistent\")\n"
         "      frames of MODULE (hex byte, or i2c spi aux gpio adc pwm ce trig sys).\n"
         "      KIND: none (clear), no-answer, late (after DELAY_MS), short, wrong-module,\n"
         "      wrong-check, bad-confirm, remove (unplug when the frame arrives)\n"
         "  plovixsim [--dir DIR] do SERIAL COMMAND ARGS...  a firmware command:\n" +
         driver::SimCommandHelp() +
         "  The commands act on the plovixsim that serves DIR.\n"
         "DIR: the device directory; default $QUARNEL_DEVICE_DIR, else\n"
         "  $XDG_RUNTIME_DIR/quarnel, else /tmp/quarnel-<uid> (created with mode 0700).\n"
         "exit status: 0 done, 1 failed (no running instance, unknown serial, ...),\n"
         "  2 bad arguments.\n";
}

constexpr const char* kPrefix = "plovixsim: ";

// One line on stderr, with the program's prefix once (the simulator's own
// errors carry it already).
int Fail(int status, const std::string& message) {
  // rfind with start position 0 can match only at the very beginning, which makes it a starts-with
  // test: "plovixsim: x" is printed as it is, while "x" gets the prefix.
  std::cerr << (message.rfind(kPrefix, 0) == 0 ? "" : kPrefix) << message << "\n";
  // Handing the status back lets callers report and leave in one statement, as in return
  // Fail(...).
  return status;
}

// Splits at whitespace and knows no quoting: the text 'a "b c"' gives the words a, "b and c".
// Blank text gives an empty vector, which Serve() refuses by its word count.
std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Hands the words to the instance that serves dir and passes its answer on: output goes to stdout
// on success and to stderr otherwise, and the status that came back becomes this process's exit
// status. A failed send is reported as no instance running.
int Client(const std::string& dir, const std::vector<std::string>& args) {
  int status = driver::kStatusFailed;
  std::string output;
  if (!driver::SendControlCommand(dir, args, &status, &output)) {
    return Fail(driver::kStatusFailed, "no running plovixsim serves " + dir +
                                           " (start one with: plovixsim --dir " + dir + " SERIAL)");
  }
  (status == driver::kStatusOk ? std::cout : std::cerr) << output << std::flush;
  return status;
}

// Runs the serving instance from start to stop and returns the exit status. All specs and --run
// texts are parsed before the directory is probed or an adapter plugged, so a bad argument ends
// the program with nothing to undo.
int Serve(const std::string& dir, const std::vector<std::string>& specs,
          const std::vector<std::string>& runs) {
  std::vector<driver::SerialSpec> adapters;
  for (const std::string& text : specs) {
    std::string error;
    const auto spec = driver::ParseSerialSpec(text, &error);
    if (!spec) return Fail(driver::kStatusUsage, error);
    adapters.push_back(*spec);
  }
  std::vector<std::vector<std::string>> commands;
  for (const std::string& run : runs) {
    std::vector<std::string> words = SplitWords(run);
    // A run needs at least a serial and a command. With "do" put in front, the words have the same
    // form as a "do" typed on the command line, so RunSimCommand handles both alike.
    if (words.size() < 2) return Fail(driver::kStatusUsage, "bad --run \"" + run + "\"");
    words.insert(words.begin(), "do");
    commands.push_back(std::move(words));
  }
  // Only whether the ping gets through matters here; its status and text are discarded. The probe
  // comes before the simulator and control server are built, so a second instance leaves before it
  // sets up anything in dir.
  int ignoredStatus = 0;
  std::string ignoredOutput;
  if (driver::SendControlCommand(dir, {"ping"}, &ignoredStatus, &ignoredOutput)) {
    return Fail(driver::kStatusFailed, "another plovixsim already serves " + dir);
  }

  // Signals are taken by sigwait below; every thread started from here on
  // inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Built after the mask is set: a thread that had these signals unblocked could take SIGINT with
  // its default action, which ends the process without the orderly stop below.
  plovixsim::Simulator simulator(dir);
  // Declared after simulator because the handler keeps a reference to it; locals are destroyed in
  // reverse order, so the server goes first.
  driver::ControlServer control(
      dir, [&simulator](const std::vector<std::string>& args, std::string* output) {
        // Answers the probe that another Serve() sends at its start, without involving the
        // simulator.
        if (args.size() == 1 && args[0] == "ping") return driver::kStatusOk;
        return driver::RunSimCommand(simulator, args, output);
      });
  std::string error;
  // Publishing comes before plugging, so a failure here returns while no adapter has been plugged.
  // The early returns after this point stop the control server first.
  if (!control.Publish(&error)) return Fail(driver::kStatusFailed, error);

  std::string serials;
  try {
    for (const driver::SerialSpec& adapter : adapters) {
      simulator.Plug(adapter.serial, adapter.upgrade);
      serials += " " + adapter.serial + (adapter.upgrade ? ":upgrade" : "");
    }
  } catch (const std::invalid_argument& e) {  // the same adapter named twice
    control.Stop();
    return Fail(driver::kStatusUsage, e.what());
  } catch (const std::exception& e) {
    control.Stop();
    return Fail(driver::kStatusFailed, e.what());
  }
  // Startup commands take the same path as remote ones, after all adapters are plugged, so a run
  // may name any of them. The first failure ends the program with that command's status.
  for (const auto& command : commands) {
    std::string output;
    const int status = driver::RunSimCommand(simulator, command, &output);
    (status == driver::kStatusOk ? std::cout : std::cerr) << output;
    if (status != driver::kStatusOk) {
      control.Stop();
      return status;
    }
  }
  std::cout << "plovixsim: serving" << (serials.empty() ? " no adapters" : serials) << " in " << dir
            << "\n"
            << "plovixsim: from another shell: plovixsim --dir " << dir
            << " plug|unplug SERIAL (also foreign, fault, do; see --help); Ctrl-C stops\n"
            << std::flush;

  int signal = 0;
  // sigwait returns nonzero on an error, in which case the wait is repeated. A stop signal that
  // arrived during startup has stayed pending under the mask and is taken here at once.
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  // The control server stops before the simulator shuts down, since its handler calls into the
  // simulator.
  control.Stop();
  simulator.Shutdown();
  return driver::kStatusOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<std::string> runs;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Help();
      return driver::kStatusOk;
    }
    if (!positional.empty() && driver::IsSimCommand(positional[0])) {
      positional.push_back(arg);  // the command's own arguments, taken as they are
    } else if (arg == "--dir" || arg == "--run") {
      if (i + 1 >= argc) return Fail(driver::kStatusUsage, arg + " needs a value (see --help)");
      (arg == "--dir" ? dir : runs.emplace_back()) = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Fail(driver::kStatusUsage, "unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (!dir.empty()) ::setenv(plovix_driver::kDeviceDirEnv, dir.c_str(), 1);
  std::string error;
  dir = plovix_driver::ResolveDeviceDirectory(&error);
  if (dir.empty()) return Fail(driver::kStatusFailed, error);

  if (!positional.empty() && driver::IsSimCommand(positional[0])) {
    if (!runs.empty()) return Fail(driver::kStatusUsage, "--run only goes with serving");
    if (positional[0] == "plug" && positional.size() == 2 &&
        !driver::ParseSerialSpec(positional[1], &error)) {
      return Fail(driver::kStatusUsage, error);
    }
    return Client(dir, positional);
  }
  try {
    return Serve(dir, positional, runs);
  } catch (const std::exception& e) {
    return Fail(driver::kStatusFailed, e.what());
  }
}
