#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "zark/descriptor_write.h"
#include "zark/shape_writer.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

// The descriptor N when `output` leads, through any links, to
// /proc/<this pid>/fd/N (/dev/stdout, /dev/fd/N and /proc/self/fd/N all do
// on Linux). The last link there is not followed: it names the open file
// itself, which may have no path (a pipe) or a path that must not be
// replaced (a file the shell opened for appending).
std::optional<int> ownDescriptorOf(const std::string& output) {
  std::error_code ec;
  fs::path path = fs::absolute(output, ec);
  if (ec) return std::nullopt;
  const fs::path own = fs::path("/proc") / std::to_string(::getpid()) / "fd";
  // As many links as the system follows in one path.
  for (int hop = 0; hop < 40; ++hop) {
    const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    if (ec) return std::nullopt;
    const std::string name = path.filename().string();
    if (folder == own) {
      int descriptor = -1;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), descriptor);
      if (error != std::errc{} || end != name.data() + name.size() || descriptor < 0) {
        return std::nullopt;
      }
      return descriptor;
    }
    const fs::path here = folder / name;
    if (name.empty() || !fs::is_symlink(here, ec)) return std::nullopt;
    const fs::path target = fs::read_symlink(here, ec);
    if (ec) return std::nullopt;
    path = target.is_absolute() ? target : folder / target;
  }
  return std::nullopt;
}

// Closes a descriptor that an error or an exception leaves open.
class OpenedDescriptor {
 public:
  explicit OpenedDescriptor(int descriptor) : descriptor_(descriptor) {}
  OpenedDescriptor(const OpenedDescriptor&) = delete;
  OpenedDescriptor& operator=(const OpenedDescriptor&) = delete;
  ~OpenedDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const noexcept { return descriptor_; }
  // Closes it now: 0, or the errno of a close that failed (a write the
  // device could only refuse at the end).
  int close() noexcept {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) != 0 && errno != EINTR ? errno : 0;
  }

 private:
  int descriptor_;
};

int writeTo(int descriptor, vemu::TextProducer& text) {
  vemu::DescriptorSink sink(descriptor);
  if (!text.produce(sink)) return sink.error() != 0 ? sink.error() : EIO;
  return 0;
}

}  // namespace

OutputTarget outputTargetOf(const std::string& output) {
  using Kind = OutputTarget::Kind;
  if (output == "-") return {Kind::kStandardOutput};
  if (const std::optional<int> descriptor = ownDescriptorOf(output)) {
    if (*descriptor == STDOUT_FILENO) return {Kind::kStandardOutput};
    if (*descriptor == STDERR_FILENO) return {Kind::kStandardError};
    return {Kind::kDescriptor, *descriptor};
  }
  struct stat status {};
  if (::stat(output.c_str(), &status) != 0) return {Kind::kFile};
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return {Kind::kStream};
  if (S_ISSOCK(status.st_mode)) return {Kind::kSocket};
  return {Kind::kFile};
}

bool ShapeText::produce(vemu::TextSink& sink) {
  return vemu::writeShapeText(shape_, sink, coresShare_);
}

int writeTextStream(const OutputTarget& target, const std::string& output,
                    vemu::TextProducer& text) {
  if (target.kind == OutputTarget::Kind::kDescriptor) return writeTo(target.descriptor, text);
  int opened = -1;
  do {
    opened = ::open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return errno;
  OpenedDescriptor descriptor(opened);
  const int error = writeTo(descriptor.get(), text);
  const int closeError = descriptor.close();
  return error != 0 ? error : closeError;
}

}  // namespace vemu::cli
