#pragma once

// Long work seen from another thread: how far it has come, and a request to
// stop it. The window loads and converts on a worker thread and shows this
// while it waits. The reader counts the bytes it has taken in; the reader
// keeps one file's state for the whole program, so it has one watch too.

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace vemu {

struct WorkWatch {
  std::atomic<std::uint64_t> done{0};  // bytes read, vertices converted, ...
  std::atomic<bool> stopRequested{false};
};

// Has the reader count the bytes it reads into `watch` and stop when it
// asks, until it is set to null. Set it on the loading thread, before the
// load starts.
void setLoadWatch(WorkWatch* watch) noexcept;

// Thrown by work that stopped at its watch's request (a load: with the
// partial model released and the file closed). It is no ZarkError: the file
// is not at fault, and no message about it is due.
class WorkStopped : public std::runtime_error {
 public:
  WorkStopped() : std::runtime_error("stopped at the user's request") {}
};

}  // namespace vemu
