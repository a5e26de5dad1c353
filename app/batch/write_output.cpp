/*
 * Routes one text to standard output, another stream or a file by the target's kind, and turns
 * each route's own error form into a FileResult, where an empty one means success.
 */
#include "write_output.h"

#include "command_support.h"
#include "core/messages.h"
#include "core/texts.h"
#include "zark/errors.h"

namespace vemu::cli {

FileResult writeOutput(const OutputTarget& target, const std::string& output,
                       vemu::TextProducer& text, const OutputPlace& place) {
  const app::Language language = place.language;
  if (target.kind == OutputTarget::Kind::kStandardOutput && place.standardOutput != nullptr) {
    std::ostream& out = *place.standardOutput;
    StreamSink sink(out);
    // The flush pushes out buffered bytes, so a write error that shows up late still counts as a
    // failure here.
    if (text.produce(sink) && out.flush()) return {};
    return failure(kExitFailure, output,
                   app::text(app::TextId::kCliCannotWriteStandardOutput, language));
  }
  // A standard-output target whose place.standardOutput is null also lands here and goes through
  // writeTextStream.
  if (target.kind != OutputTarget::Kind::kFile) {
    if (const int error = writeTextStream(target, output, text); error != 0) {
      return failure(
          kExitFailure, output,
          app::text(app::TextId::kCliCannotWriteStream, language, {vemu::systemErrorText(error)}));
    }
    return {};
  }
  SaveFailure why;
  // With a group, success means only that the text is waiting, so the caller must still commit the
  // group.
  if (place.group != nullptr ? place.group->add(place.tag, output, text, why)
                             : saveText(output, text, why)) {
    return {};
  }
  return failure(kExitFailure, output, app::saveFailureTextForCli(why, language));
}

}  // namespace vemu::cli
