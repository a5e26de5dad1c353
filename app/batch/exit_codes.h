#pragma once

// The exit codes of vemu-cli, which every part of it returns or records.

namespace vemu::cli {

inline constexpr int kExitOk = 0;
// A file could not be read, held no object, or could not be written.
inline constexpr int kExitFailure = 1;
// A usage error: an unknown option, a missing or bad argument, an --attr
// name the file does not have, a plan that would overwrite an input.
inline constexpr int kExitUsage = 2;
// A batch stopped by SIGINT or SIGTERM.
inline constexpr int kExitInterrupted = 130;

}  // namespace vemu::cli
