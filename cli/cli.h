#pragma once

// vemu-cli: the converter without its window, for batch and headless use.
//
//   vemu-cli convert INPUT -o OUTPUT [--attr NAME]... [--passes N]
//   vemu-cli convert INPUT|FOLDER... --out-dir DIR [--files-from LIST [-0]]
//                    [--jobs N] [-q] [--sync] [--report FILE.csv|FILE.jsonl]
//                    [--attr NAME]...
//   vemu-cli info INPUT
//   vemu-cli preview INPUT -o IMAGE.png [--attr NAME]...
//   --lang ja|en, before or after the command, sets the language of the
//   failures reported per file; without it the locale variables decide (see
//   languageFromEnvironment), and English when they name no language.
//   Usage errors and help are English in both.
//
// Exit codes: 0 success; 1 a file could not be read, held no object, or
// could not be written; 2 a usage error (unknown option, missing or bad
// argument, an --attr name the file does not have, a plan that would
// overwrite an input); 130 a batch stopped by SIGINT or SIGTERM. Output files
// are written only once everything before the save has succeeded.

#include <ostream>
#include <string>
#include <vector>

#include "core/language.h"
#include "exit_codes.h"

namespace vemu::cli {

// Runs the tool on `args`, the arguments after the program name. Normal
// output and help go to `out`; every failure is reported on `err`, one line
// per failed file, naming it. Returns the exit code. Throws nothing.
// The language comes from the process's environment unless --lang is given.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with the environment read through `environment` (for tests).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const app::EnvironmentLookup& environment);

}  // namespace vemu::cli
