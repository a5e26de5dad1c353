/*
 * Declares the info command for CLI11 and runs it on one shape file. The lambda in runInfo opens
 * the file, then writes either infoJson's object or plain lines to the output stream; it hands its
 * FileResult back through catchErrors to reportResult, which yields the exit code. Both forms take
 * their data from the same OpenedShape.
 */
#include "info_command.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "command_support.h"
#include "core/shift_jis.h"
#include "info_json.h"
#include "zark/number_text.h"

namespace vemu::cli {

CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* info = app.add_subcommand(
      "info", "Print the counts, the attributes in list order and the UV range of a file");
  // CLI11 keeps a reference to the field and fills it while parsing, so options must outlive the
  // parse.
  info->add_option("INPUT", options.input, "Shape file ('-': standard input)")
      ->required()
      ->type_name("FILE");
  info->add_flag("--json", options.json,
                 "Print one JSON object: the counts, each attribute's name, primitives, "
                 "vertices, U/V presence and range, and the file's range");
  return info;
}

int runInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  return reportResult(err, catchErrors(options.input, options.language, [&] {
                        OpenedShape opened;
                        FileResult result = openShape(options.input, {}, options.language, opened);
                        // A failed open returns before anything reaches out, so a script does not
                        // get a partial report.
                        if (result.code != kExitOk) return result;
                        if (options.json) {
                          out << infoJson(opened.shape.get(), opened.rows);
                          return result;
                        }
                        const ShapeCounts counts = countShape(opened.shape.get());
                        // The lines are gathered here and reach out in one write at the end, so an
                        // exception thrown on the way, such as by the decoding of a name, leaves
                        // no half report.
                        std::ostringstream text;
                        text << "objects: " << counts.objects << '\n'
                             << "primitives: " << counts.primitives << '\n'
                             << "vertices: " << counts.vertices << '\n';
                        for (std::size_t r = 0; r < opened.rows.rowCount(); ++r) {
                          // Decoded from Shift-JIS, as --json and the messages show it.
                          text << "attribute: " << app::shiftJisToUtf8(opened.rows.rowName(r))
                               << '\n';
                        }
                        const app::UVRange& range = opened.range;
                        text << "u-range: " << NumberText(range.RangeUMin, '.') << ' '
                             << NumberText(range.RangeUMax, '.') << '\n'
                             << "v-range: " << NumberText(range.RangeVMin, '.') << ' '
                             << NumberText(range.RangeVMax, '.') << '\n'
                             << "uv-units: " << uvUnitsName(opened.rows) << '\n';
                        out << text.str();
                        return result;
                      }));
}

}  // namespace vemu::cli
