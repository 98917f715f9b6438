// The in-process simulator: a device node and a driver stand-in per plugged
// adapter, and the kKeptUnpluggedAdapters unplugged last (their firmware
// and frames stay readable until Shutdown or until newer ones push them
// out).
#include "plovixsim/simulator.h"

#include <strings.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "driver/adapter_driver.h"
#include "driver/node_listener.h"
#include "plovix_driver/device_nodes.h"

namespace plovixsim {

namespace {

// The adapter is shared because callers of Find and the list of unplugged adapters may hold it
// too; the node belongs to this entry alone.
struct Plugged {
  std::shared_ptr<driver::AdapterDriver> adapter;
  std::unique_ptr<driver::NodeListener> node;
};

// A thread that unplugs an adapter for a kRemove fault; `done` is set as
// its last step.
struct Remover {
  std::thread thread;
  // Shared between the thread and its list entry, so the flag stays at one address while the
  // Remover is moved about.
  std::shared_ptr<std::atomic<bool>> done;
};

// A foreign node only accepts and hangs up: no driver of ours serves it.
struct Foreign {
  std::unique_ptr<driver::NodeListener> node;
};

}  // namespace

// `mutex` guards the containers and shutDown; `directory` is set in the constructor and only read
// afterwards. Find and Get take the mutex themselves and must not be called with it held, while
// the other helpers expect the caller to hold it.
struct Simulator::Impl {
  std::string directory;
  mutable std::mutex mutex;
  std::map<std::string, Plugged> plugged;
  std::map<std::string, Foreign> foreign;
  std::deque<std::shared_ptr<driver::AdapterDriver>> unplugged;  // oldest first
  std::vector<Remover> removers;  // unplugs started by kRemove faults
  bool shutDown = false;

  // The adapter by serial: plugged, else the last one unplugged.
  std::shared_ptr<driver::AdapterDriver> Find(const std::string& serial) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = plugged.find(serial); it != plugged.end()) return it->second.adapter;
    // Searched from the newest end, because a serial that was plugged and unplugged repeatedly can
    // be in the list more than once.
    for (auto it = unplugged.rbegin(); it != unplugged.rend(); ++it) {
      if ((*it)->serial() == serial) return *it;
    }
    return nullptr;
  }

  // Keeps `adapter` among the unplugged; returns the one it pushes out, if
  // any, for the caller to let go of outside the lock. Caller holds mutex.
  std::shared_ptr<driver::AdapterDriver> KeepUnplugged(
      std::shared_ptr<driver::AdapterDriver> adapter) {
    unplugged.push_back(std::move(adapter));
    if (unplugged.size() <= kKeptUnpluggedAdapters) return nullptr;
    auto oldest = std::move(unplugged.front());
    unplugged.pop_front();
    return oldest;
  }

  // Joins the removers that have ended. Caller holds mutex.
  void ReapRemovers() {
    for (auto it = removers.begin(); it != removers.end();) {
      if (*it->done) {
        // `done` is the thread's last step, so this join waits only for the thread to finish
        // exiting, even though the mutex is held.
        it->thread.join();
        it = removers.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Like Find, but an unknown serial throws std::out_of_range. The returned pointer keeps the
  // adapter alive while the caller works on it without the lock.
  std::shared_ptr<driver::AdapterDriver> Get(const std::string& serial) const {
    auto adapter = Find(serial);
    if (!adapter) throw std::out_of_range("plovixsim: no adapter " + serial);
    return adapter;
  }

  // Ignores case: with "ABCDEFGH01" plugged, "abcdefgh01" counts as taken. Caller holds mutex.
  bool NameTaken(const std::string& serial) const {
    for (const auto& [name, entry] : plugged) {
      if (::strcasecmp(name.c_str(), serial.c_str()) == 0) return true;
    }
    return false;
  }
};

Simulator::Simulator() : Simulator(std::string()) {}

Simulator::Simulator(std::string deviceDirectory) : impl_(std::make_unique<Impl>()) {
  if (deviceDirectory.empty()) {
    std::string error;
    deviceDirectory = plovix_driver::ResolveDeviceDirectory(&error);
    if (deviceDirectory.empty()) throw std::runtime_error("plovixsim: " + error);
  }
  impl_->directory = std::move(deviceDirectory);
}

Simulator::~Simulator() { Shutdown(); }

const std::string& Simulator::DeviceDirectory() const { return impl_->directory; }

std::string Simulator::NodeName(const std::string& serial) {
  return plovix_driver::AdapterNodeName(serial);
}

bool Simulator::IsValidSerial(const std::string& serial) {
  return plovix_driver::IsValidSerial(serial);
}

// The mutex is held from the name check to the insertion, so two threads cannot both plug the same
// serial. The returned reference stays valid while the simulator keeps the adapter, plugged or
// among the unplugged. Throws on an invalid or taken serial, after Shutdown, and when publishing
// fails.
AdapterFirmware& Simulator::Plug(const std::string& serial, bool upgrade) {
  if (!IsValidSerial(serial)) {
    throw std::invalid_argument("plovixsim: invalid serial \"" + serial +
                                "\": it must be exactly 10 characters of A-Z, a-z, 0-9, - and _");
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->shutDown) throw std::runtime_error("plovixsim: the simulator is shut down");
  if (impl_->NameTaken(serial)) {
    throw std::invalid_argument("plovixsim: adapter " + serial + " is already plugged");
  }
  Impl* impl = impl_.get();
  // This callback leaves the unplugging to a new thread, so it returns without waiting for the
  // node to stop or the adapter to be removed. It takes the mutex and so must not run on a thread
  // that already holds it.
  auto adapter = std::make_shared<driver::AdapterDriver>(serial, upgrade, [this, serial] {
    std::lock_guard<std::mutex> removerLock(impl_->mutex);
    // Checked under the mutex, so no remover can be added after Shutdown has taken the list to
    // join it.
    if (impl_->shutDown) return;
    // Ended threads are collected whenever a new one is due, which keeps the list from growing
    // with each removal.
    impl_->ReapRemovers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, serial, done] {
      Unplug(serial);
      *done = true;
    });
    impl_->removers.push_back(Remover{std::move(thread), std::move(done)});
  });
  auto node = std::make_unique<driver::NodeListener>(
      impl->directory, NodeName(serial),
      [weak = std::weak_ptr<driver::AdapterDriver>(adapter)](int fd) {
        // The node holds only a weak pointer, so it does not prolong the adapter's life; a
        // connection that arrives after the adapter is gone is closed.
        if (auto alive = weak.lock())
          alive->Serve(fd);
        else
          ::close(fd);
      });
  std::string error;
  // Nothing has been entered in the map yet, so a failure here leaves the serial free.
  if (!node->Publish(&error)) throw std::runtime_error("plovixsim: " + error);
  // Taken before `adapter` is moved into the map. Moving the shared pointer does not move the
  // object, so the reference stays good.
  AdapterFirmware& firmware = adapter->firmware();
  impl_->plugged.emplace(serial, Plugged{std::move(adapter), std::move(node)});
  return firmware;
}

// Returns false if the serial is not plugged. The entry leaves the map under the lock, so of two
// simultaneous calls just one does the work, and the slow steps follow without the lock.
bool Simulator::Unplug(const std::string& serial) {
  Plugged entry;
  std::shared_ptr<driver::AdapterDriver> pushedOut;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->plugged.find(serial);
    if (it == impl_->plugged.end()) return false;
    entry = std::move(it->second);
    impl_->plugged.erase(it);
    // Done under the same lock as the erase, so Find never meets a moment when the adapter is in
    // neither container.
    pushedOut = impl_->KeepUnplugged(entry.adapter);
  }
  // Stop joins the accept thread, so no further connection is handed to the adapter once Remove is
  // called.
  entry.node->Stop();
  entry.adapter->Remove();
  // The adapter pushed out ends here, outside the lock (or with the last
  // caller of Find that still holds it).
  pushedOut.reset();
  return true;
}

std::string Simulator::PlugForeign(const std::string& serial) {
  const std::string name = plovix_driver::InterfaceName(plovix_driver::kForeignIdentity, serial);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->foreign.count(serial) > 0) return name;
  auto node =
      std::make_unique<driver::NodeListener>(impl_->directory, name, [](int fd) { ::close(fd); });
  std::string error;
  if (!node->Publish(&error)) throw std::runtime_error("plovixsim: " + error);
  impl_->foreign.emplace(serial, Foreign{std::move(node)});
  return name;
}

bool Simulator::UnplugForeign(const std::string& serial) {
  Foreign entry;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->foreign.find(serial);
    if (it == impl_->foreign.end()) return false;
    entry = std::move(it->second);
    impl_->foreign.erase(it);
  }
  // Outside the lock, as Stop waits for the accept thread to end.
  entry.node->Stop();
  return true;
}

bool Simulator::IsPlugged(const std::string& serial) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->plugged.count(serial) > 0;
}

// Looks at plugged adapters only; one kept after unplugging reports false. The adapter is asked
// after the mutex is released.
bool Simulator::IsOpen(const std::string& serial) const {
  std::shared_ptr<driver::AdapterDriver> adapter;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->plugged.find(serial);
    if (it == impl_->plugged.end()) return false;
    adapter = it->second.adapter;
  }
  return adapter->IsOpen();
}

// An unknown serial gives 0 here, whereas HeldAnswers and the other accessors built on Get throw.
std::size_t Simulator::PendingTriggerWaits(const std::string& serial) const {
  const auto adapter = impl_->Find(serial);
  return adapter ? adapter->PendingTriggerWaits() : 0;
}

std::vector<std::string> Simulator::Serials() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> serials;
  for (const auto& [serial, entry] : impl_->plugged) serials.push_back(serial);
  return serials;
}

// The pointer from Get ends with this statement, so the reference relies on the simulator still
// keeping the adapter. It dangles once newer unplugged ones have pushed the adapter out and nobody
// else holds it.
AdapterFirmware& Simulator::Firmware(const std::string& serial) {
  return impl_->Get(serial)->firmware();
}

std::vector<FrameRecord> Simulator::Frames(const std::string& serial) const {
  return impl_->Get(serial)->Frames();
}

void Simulator::ClearFrames(const std::string& serial) { impl_->Get(serial)->ClearFrames(); }

void Simulator::InjectFault(const std::string& serial, std::uint8_t module, FaultKind kind,
                            int count, std::uint32_t delayMs) {
  impl_->Get(serial)->InjectFault(module, kind, count, delayMs);
}

std::size_t Simulator::HeldAnswers(const std::string& serial) const {
  return impl_->Get(serial)->HeldAnswers();
}

void Simulator::SetHook(const std::string& serial, FrameHook hook) {
  impl_->Get(serial)->SetHook(std::move(hook));
}

// shutDown is set first, which makes Plug throw and stops new removers. The removers are joined
// without the lock, because each calls Unplug, which takes it. A second call, such as the
// destructor's, repeats the steps on whatever is left.
void Simulator::Shutdown() {
  std::vector<Remover> removers;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->shutDown = true;
    removers.swap(impl_->removers);
  }
  for (Remover& remover : removers) remover.thread.join();
  // Serials returns a copy, so Unplug can erase from the map during the loop.
  for (const std::string& serial : Serials()) Unplug(serial);
  std::vector<std::string> foreign;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Names are collected first because UnplugForeign locks the mutex and erases from this map.
    for (const auto& [serial, entry] : impl_->foreign) foreign.push_back(serial);
  }
  for (const std::string& serial : foreign) UnplugForeign(serial);
}

}  // namespace plovixsim
