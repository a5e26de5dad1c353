#pragma once

// Text on its way to a file or a stream: where it goes (a sink) and what
// makes it on demand (a producer). The writers produce into a sink; a save
// (shape_save.h) or a stream takes a producer and gives it the sink.

#include <cstddef>

namespace vemu {

// Where a text goes, in order, in chunks of any size.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the next `size` bytes. False when they could not be stored; the
  // writer then stops at once.
  virtual bool write(const char* data, std::size_t size) noexcept = 0;
};

// A file's whole text, made on demand for a save or a stream.
class TextProducer {
 public:
  virtual ~TextProducer() = default;
  // Writes the whole text into `sink`, in order. False as soon as the sink
  // refuses or the text cannot be made; may throw std::bad_alloc.
  virtual bool produce(TextSink& sink) = 0;
};

}  // namespace vemu
