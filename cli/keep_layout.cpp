/*
 * Lets writeTextStream pull the kept-layout text: KeptText wraps writeKeptLayoutText as a
 * producer, and the outcome of the copy comes back through the result it refers to.
 */
#include "keep_layout.h"

#include "zark/errors.h"
#include "zark/shape_save.h"

namespace vemu::cli {
namespace {

// The kept-layout text as a stream's producer.
class KeptText final : public vemu::detail::TextProducer {
 public:
  KeptText(const KeptLayoutInput& input, const TZARK_Object* shape, KeptLayoutResult& result)
      : input_(input), shape_(shape), result_(result) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    return writeKeptLayoutText(input_, shape_, sink, result_);
  }

 private:
  // Nothing is owned: all three must outlive the producer, which lives for one call.
  const KeptLayoutInput& input_;
  const TZARK_Object* shape_;
  KeptLayoutResult& result_;
};

}  // namespace

int writeKeptLayoutStream(const OutputTarget& target, const std::string& output,
                          const KeptLayoutInput& input, const TZARK_Object* shape,
                          KeptLayoutResult& result) {
  // Cleared first, so a reused result cannot carry an earlier problem.
  result = KeptLayoutResult{};
  KeptText text(input, shape, result);
  return writeTextStream(target, output, text);
}

}  // namespace vemu::cli
