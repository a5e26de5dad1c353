#pragma once

// Kept-layout output: a converted model written as the very text it was read
// from, with only the V numbers whose value changed written anew. Comments,
// blank lines, line ends, spacing, the text of every other number, unknown
// words and whatever follows the end of the shape stay byte for byte.
//
// The load notes where each V number stands (KeptLayoutRecording); the
// write copies the input and puts the new numbers in those places.
//
//   KeptLayoutInput input = KeptLayoutInput::file(path);
//   {
//     KeptLayoutRecording recording(input);
//     shape.reset(LoadShape(input.loadPath()));
//   }
//   ... convert V ...
//   saveKeptLayout(output, input, shape.get(), why, result);
//
// A model loaded plainly from input.loadPath() gets the notes afterwards
// from noteVNumbersAgain.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/shape_writer.h"

namespace vemu {

// The shape text a model is loaded from, with the places of its V numbers
// once a load under a KeptLayoutRecording has noted them. Movable, not
// copyable; it holds the input open until it is destroyed.
class KeptLayoutInput {
 public:
  // The file at `path`, held open from here on so that the load and the
  // write read the very same file. A pipe, a device or a socket (standard
  // input) cannot be read twice: its bytes are first copied into a
  // temporary file that has no name (nothing is left behind, whatever ends
  // the program). When that copy fails, error() is its errno and there is
  // nothing to load. A path that cannot be opened at all is left for the
  // load to report: loadPath() is then `path` itself.
  [[nodiscard]] static KeptLayoutInput file(const std::string& path);
  // Bytes in memory (tests, fuzzers), which must outlive the input.
  [[nodiscard]] static KeptLayoutInput bytes(std::string_view bytes);

  KeptLayoutInput(KeptLayoutInput&& other) noexcept;
  KeptLayoutInput& operator=(KeptLayoutInput&& other) noexcept;
  ~KeptLayoutInput();

  // 0, or the errno of a stream whose bytes could not be kept.
  int error() const noexcept;
  // The path to load the model from (file() only).
  const std::string& loadPath() const noexcept;
  // The V numbers the load noted.
  std::uint64_t vNumbersNoted() const noexcept;

  // The library's own state behind the input.
  struct State;
  State& state() const noexcept { return *state_; }

 private:
  KeptLayoutInput();
  std::unique_ptr<State> state_;
};

// While it lives, the load (one, as the reader makes one at a time) notes in
// `input` where each V number stands, dropping what an earlier load noted.
// The notes take a few bytes per V number; past 64 KiB they go to a
// temporary file that has no name, so that a large shape holds no more in
// memory than the default convert (in memory, when no such file can be
// made). Loads without a recording note nothing and cost nothing more.
class KeptLayoutRecording {
 public:
  explicit KeptLayoutRecording(KeptLayoutInput& input);
  KeptLayoutRecording(const KeptLayoutRecording&) = delete;
  KeptLayoutRecording& operator=(const KeptLayoutRecording&) = delete;
  ~KeptLayoutRecording();
};

enum class KeptLayoutProblem {
  kNone,
  kInputUnreadable,  // the input could not be read again: errnoValue says why
  kInputChanged,     // the input is no longer the text the model was read from
};

struct KeptLayoutResult {
  KeptLayoutProblem problem = KeptLayoutProblem::kNone;
  int errnoValue = 0;
  std::uint64_t vNumbers = 0;   // V numbers of the input
  std::uint64_t rewritten = 0;  // of them, those written anew
};

// For a model loaded from `input` without a recording (a plain load, which
// may use two threads): notes where each V number stands by loading the
// input once more under a KeptLayoutRecording, into a model dropped at once.
// Costs a second load, and for a moment the memory of a second model, so
// that only a kept-layout write pays for the notes.
//
// kNone when noted. kInputChanged when the input is no longer the file it
// was when opened (size, modification or change time), with nothing read;
// kInputUnreadable with result.errnoValue when it cannot be looked at, its
// bytes could not be kept, or the second load ran out of memory. An error
// of the load itself is passed on as LoadShape passes it on (WorkStopped at
// the load watch's request).
[[nodiscard]] KeptLayoutProblem noteVNumbersAgain(KeptLayoutInput& input, KeptLayoutResult& result);

// Writes into `sink` the text of `input` in which the text of each V number
// whose value `Shape` holds changed (bit for bit: -0 and 0 differ) is
// replaced by the number text of the new value (NumberText, as SaveShape
// writes it); every other byte is copied as it is. A V that keeps its value
// keeps its text, digits and all. `Shape` must be the model loaded from
// `input` under a KeptLayoutRecording (null: it held no object), changed in
// V only.
//
// A V whose token a comment splits ("0.2/*x*/5", read as 0.25) is replaced
// whole, and the comment follows the new number ("0.75/*x*/"): the comment
// is kept, and the word reads back as the new number alone.
//
// Returns true when the whole text went to the sink. False when the sink
// refused (result.problem kNone) or the input could not be copied
// (result.problem says why); the sink may then hold part of the text.
// May throw std::bad_alloc.
[[nodiscard]] bool writeKeptLayoutText(const KeptLayoutInput& input, const TZARK_Object* Shape,
                                       TextSink& sink, KeptLayoutResult& result);

// Saves that text to `FileName` as SaveShape saves a model: through a
// temporary file beside it, synced and renamed over the target only once
// complete; on any failure the target is untouched and nothing is left.
// False with `why` for a failed save, or with result.problem for an input
// that could not be copied (`why` then has cause kOther and errnoValue 0).
[[nodiscard]] bool saveKeptLayout(const std::string& FileName, const KeptLayoutInput& input,
                                  const TZARK_Object* Shape, SaveFailure& why,
                                  KeptLayoutResult& result) noexcept;

// The same into `group`, as SaveGroup::add with `tag`: written now, put in
// place by the group's commit (or taken back with SaveGroup::drop(tag)).
[[nodiscard]] bool addKeptLayout(SaveGroup& group, std::size_t tag, const std::string& FileName,
                                 const KeptLayoutInput& input, const TZARK_Object* Shape,
                                 SaveFailure& why, KeptLayoutResult& result) noexcept;

}  // namespace vemu
