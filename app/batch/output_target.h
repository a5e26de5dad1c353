#pragma once

// Where convert's -o writes. Most paths name a file, which is replaced whole
// (atomically) or not at all; but a path may also name a stream, which can
// only be written in order, as "-" does: standard output under another name
// (/dev/stdout), another descriptor the tool was started with (/dev/fd/3), a
// terminal or another character device (/dev/null), or a named pipe.

#include <string>

#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/text_sink.h"

namespace vemu::cli {

struct OutputTarget {
  enum class Kind {
    kFile,            // a regular file, or nothing yet: replaced whole (SaveShape)
    kStandardOutput,  // "-", /dev/stdout, /dev/fd/1, /proc/self/fd/1
    kStandardError,   // /dev/stderr and its other names: where the tool reports
    kDescriptor,      // /dev/fd/N for another descriptor N of this process
    kStream,          // a character device or a named pipe at the path
    kSocket,          // a socket at the path, which cannot be opened by name
  };
  Kind kind = Kind::kFile;
  int descriptor = -1;  // kDescriptor's N
};

// What `output` names, following symbolic links as opening it would. A
// name of one of this process' descriptors is known by the folder it leads
// to (/proc/<pid>/fd), so standard output redirected to a regular file is
// still kStandardOutput and written as the shell opened it (appending after
// ">>"). A path that does not exist, a folder or a block device is kFile:
// SaveShape says why it cannot be written.
[[nodiscard]] OutputTarget outputTargetOf(const std::string& output);

// The model's canonical text (null: no text), as SaveShape writes it,
// within `coresShare` of the cores (see writeShapeText).
class ShapeText final : public vemu::TextProducer {
 public:
  explicit ShapeText(const TZARK_Object* shape, unsigned coresShare = 0) noexcept
      : shape_(shape), coresShare_(coresShare) {}
  bool produce(vemu::TextSink& sink) override;

 private:
  const TZARK_Object* shape_;
  unsigned coresShare_;
};

// Writes the text that `text` produces to a kDescriptor or kStream `target`:
// the descriptor, or `output` opened for writing (for a named pipe, that
// waits for a reader, as writing to one always does). Returns 0, or the
// errno of what failed (the text may then be cut short). When the producer
// stops without a failed write, the result is EIO; the producer knows why.
// Throws std::bad_alloc as the producer does.
[[nodiscard]] int writeTextStream(const OutputTarget& target, const std::string& output,
                                  vemu::TextProducer& text);

}  // namespace vemu::cli
