// The input of a kept-layout conversion, held open: a file as it is, a
// stream (standard input, a pipe) first copied whole to a file without a
// name, so that the copy writer can read it a second time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "kept_layout_state.h"
#include "zark/descriptor_write.h"
#include "zark/kept_layout.h"

namespace vemu {
namespace detail {
namespace {

bool sameTime(const timespec& a, const timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

int unnamedTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  // A file system without unnamed files: make one and take its name away.
  std::string name = folder + "/.vemu-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

ssize_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool sameFile(const KeptLayoutInput::State& state, const struct stat& st) noexcept {
  return S_ISREG(st.st_mode) && state.size == static_cast<std::uint64_t>(st.st_size) &&
         sameTime(state.modified, st.st_mtim) && sameTime(state.changed, st.st_ctim);
}

}  // namespace detail

namespace {

using detail::kChunkBytes;
using detail::unnamedTemporaryFile;

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void noteFile(KeptLayoutInput::State& state, const struct stat& st) noexcept {
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified = st.st_mtim;
  state.changed = st.st_ctim;
}

// Copies a stream to its end into `to`: 0, or the errno of the failure.
int copyStream(int from, int to) {
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    ssize_t got;
    do {
      got = ::read(from, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return errno;
  }
}

}  // namespace

KeptLayoutInput::KeptLayoutInput() : state_(std::make_unique<State>()) {}
KeptLayoutInput::KeptLayoutInput(KeptLayoutInput&& other) noexcept = default;
KeptLayoutInput& KeptLayoutInput::operator=(KeptLayoutInput&& other) noexcept = default;
KeptLayoutInput::~KeptLayoutInput() = default;

int KeptLayoutInput::error() const noexcept { return state_->error; }
const std::string& KeptLayoutInput::loadPath() const noexcept { return state_->loadPath; }
std::uint64_t KeptLayoutInput::vNumbersNoted() const noexcept { return state_->spans.count(); }

KeptLayoutInput KeptLayoutInput::file(const std::string& path) {
  KeptLayoutInput input;
  State& state = *input.state_;
  state.loadPath = path;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  if (fd < 0) {
    state.openError = errno;
    return input;
  }
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) ||
                                 S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) {
    // A folder and the like: the load says what is wrong with it.
    state.openError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return input;
  }
  if (!S_ISREG(st.st_mode)) {
    const int copy = unnamedTemporaryFile();
    const int error = copy < 0 ? errno : copyStream(fd, copy);
    ::close(fd);
    if (error != 0 || ::fstat(copy, &st) != 0) {
      state.error = error != 0 ? error : errno;
      if (copy >= 0) ::close(copy);
      return input;
    }
    fd = copy;
  }
  state.fd = fd;
  noteFile(state, st);
  // The load reads through the descriptor: the very file the write copies,
  // whatever happens to the path meanwhile.
  state.loadPath = descriptorPath(fd);
  return input;
}

KeptLayoutInput KeptLayoutInput::bytes(std::string_view bytes) {
  KeptLayoutInput input;
  input.state_->inMemory = true;
  input.state_->memory = bytes;
  return input;
}

}  // namespace vemu
