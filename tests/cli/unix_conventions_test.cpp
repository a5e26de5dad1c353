// What a Unix user expects of vemu-cli: --version, "-" for the standard
// streams, info --json, convert -v, and the tool's name before every line it
// prints on stderr.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"
#include "cli_test_support.h"
#include "info_json.h"
#include "vemu_version.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;

namespace fs = std::filesystem;

constexpr const char* kShape = testing::kThreeAttributeShape;

using testing::CliRun;
using testing::runInProcess;

// Runs `command` in sh; returns its exit status, or -1 if it did not exit.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kTool = testing::quoted(VEMU_CLI_EXE);

class UnixConventionsTest : public testing::ShapeFileTest {};

TEST_F(UnixConventionsTest, VersionIsTheOnlyOutput) {
  const CliRun run = runInProcess({"--version"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, std::string("vemu-cli ") + kVersion + "\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(UnixConventionsTest, EveryStderrLineStartsWithTheToolsName) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"no command", {}, kExitUsage},
      {"unknown command", {"frob"}, kExitUsage},
      {"unknown option", {"--bogus"}, kExitUsage},
      {"unknown option of a command", {"convert", input, "-o", output, "--bogus"}, kExitUsage},
      {"option without its value", {"convert", input, "-o"}, kExitUsage},
      {"value not in the set", {"convert", input, "-o", output, "--extent", "full"}, kExitUsage},
      {"verbose and quiet", {"convert", input, "-o", output, "-v", "-q"}, kExitUsage},
      {"missing INPUT", {"info"}, kExitUsage},
      {"bad passes", {"convert", input, "-o", output, "--passes", "x"}, kExitUsage},
      {"standard input into a folder", {"convert", "-", "--out-dir", dir.file("")}, kExitUsage},
      {"unknown attribute", {"convert", input, "-o", output, "--attr", "x"}, kExitUsage},
      {"missing file", {"info", dir.file("none.suf")}, kExitFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with("vemu-cli: ")) << line;
    }
    EXPECT_FALSE(fs::exists(output));
  }
}

// A Shift-JIS name can be given as the tool shows it, decoded, or as its
// bytes; a name stored as it is given wins over another's decoded name.
TEST_F(UnixConventionsTest, AttributesAreNamedAsStoredOrAsShown) {
  const std::string tile = "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\xab";  // タイル in UTF-8
  const std::string tileShiftJis = "\x83\x5E\x83\x43\x83\x8B";
  const auto attribute = [](const std::string& name, int v) {
    return "atr " + name + "\nprim uvpoly ( 0 0 0 0 " + std::to_string(v) + " )\n";
  };
  const struct {
    const char* name;
    std::string shape;
    std::string wanted;
    const char* converts;
  } cases[] = {
      {"decoded", attribute(tileShiftJis, 1) + attribute("b", 2), tile, "1 attribute ('タイル')"},
      {"bytes", attribute(tileShiftJis, 1) + attribute("b", 2), tileShiftJis,
       "1 attribute ('タイル')"},
      {"stored as given wins", attribute(tileShiftJis, 1) + attribute(tile, 2), tile,
       "1 attribute ('"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(input, "obj suf s {\n" + c.shape + "}\n");
    const CliRun run = runInProcess({"convert", input, "-o", output, "--attr", c.wanted, "-v"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_NE(run.err.find(std::string("converted ") + c.converts), std::string::npos) << run.err;
  }
  // The last: only the attribute stored as "タイル" in UTF-8 is selected, not
  // the one whose Shift-JIS bytes show as "タイル".
  const CliRun run = runInProcess({"convert", input, "-o", output, "--attr", tile, "-v"});
  EXPECT_EQ(run.err.find("'タイル'"), std::string::npos) << run.err;
}

TEST_F(UnixConventionsTest, UnknownAttributeListsTheFilesAttributes) {
  CliRun run = runInProcess({"convert", input, "-o", output, "--attr", "Skin"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err, "vemu-cli: " + input +
                         ": no attribute named 'Skin'; the file has: '-dash', 'cloth', 'skin'; "
                         "nothing written\n");

  // Shift-JIS names are shown decoded; a file without attributes says so.
  writeFile(input, "obj suf s {\natr \x83\x5E\x83\x43\x83\x8B\natr \x80\n}\n");
  run = runInProcess({"texture", input, "-o", output, "--attr", "x"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_EQ(run.err,
            "vemu-cli: " + input +
                ": no attribute named 'x'; the file has: '\\x80', 'タイル'; nothing written\n");
  writeFile(input, "obj suf s {\n}\n");
  run = runInProcess({"convert", input, "-o", output, "--attr", "x"});
  EXPECT_EQ(run.err, "vemu-cli: " + input +
                         ": no attribute named 'x'; the file has no attribute; nothing written\n");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(UnixConventionsTest, VerboseSaysWhatEachConversionDid) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* summary;
  } cases[] = {
      {"all",
       {},
       "converted 3 attributes ('-dash', 'cloth', 'skin'), 4 vertices, V 0..255, d 256, "
       "texel units"},
      // The range is the whole file's, whatever is selected.
      {"one, range extent",
       {"--attr", "skin", "--extent", "range"},
       "converted 1 attribute ('skin'), 2 vertices, V 0..255, d 255, texel units"},
      {"twice",
       {"--attr", "cloth", "--attr", "-dash", "--passes", "2"},
       "converted 2 attributes ('-dash', 'cloth'), 2 vertices, V 0..255, d 256, texel units, "
       "2 passes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", input, "-o", output, "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_EQ(run.err, "vemu-cli: " + input + ": " + c.summary + "\n");
  }
  EXPECT_EQ(runInProcess({"convert", input, "-o", output}).err, "");
  // In the run's language.
  EXPECT_EQ(runInProcess({"--lang", "ja", "convert", input, "-o", output, "-v", "--attr", "cloth",
                          "--attr", "-dash", "--passes", "2"})
                .err,
            "vemu-cli: " + input +
                ": 属性 2 個（「-dash」「cloth」）を変換、頂点 2 個、V 0..255、d "
                "256、テクセル単位、2 回変換\n");
  EXPECT_EQ(
      runInProcess({"--lang", "ja", "convert", input, "-o", output, "-v", "--attr", "skin"}).err,
      "vemu-cli: " + input +
          ": 属性 1 個（「skin」）を変換、頂点 2 個、V 0..255、d 256、テクセル単位\n");

  // A batch says it once per converted file, from worker processes too.
  const std::string other = dir.file("other.suf");
  writeFile(other, kShape);
  fs::create_directory(dir.file("out"));
  const CliRun batch = runInProcess(
      {"convert", input, other, "--out-dir", dir.file("out"), "--verbose", "--jobs", "2"});
  EXPECT_EQ(batch.code, kExitOk);
  for (const std::string& file : {input, other}) {
    const std::string line = "vemu-cli: " + file + ": " + cases[0].summary + "\n";
    EXPECT_NE(batch.err.find(line), std::string::npos) << batch.err;
  }
  EXPECT_TRUE(batch.err.ends_with("\nvemu-cli: 2 converted, 0 failed\n")) << batch.err;
}

TEST_F(UnixConventionsTest, DashAsOutputWritesTheFilesBytesToStandardOutput) {
  ASSERT_EQ(runInProcess({"convert", input, "-o", output}).code, kExitOk);
  const CliRun run = runInProcess({"convert", input, "-o", "-", "-v"});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.out, readFile(output));
  EXPECT_TRUE(run.err.starts_with("vemu-cli: " + input + ": converted 3 attributes")) << run.err;

  // A stream that refuses: exit 1 and one line, as for a file.
  std::ostream refusing(nullptr);
  std::ostringstream err;
  EXPECT_EQ(runCli({"convert", input, "-o", "-"}, refusing, err), kExitFailure);
  EXPECT_EQ(err.str(), "vemu-cli: -: cannot write to standard output\n");
}

// -v only tells: a run does the same with it as without it, and one that
// fails leaves an existing OUTPUT as it was, whichever way it writes. A V
// range whose sphere lies beyond the double range cannot be converted, but
// 0 passes only load and save it.
TEST_F(UnixConventionsTest, VerboseNeverChangesWhatARunDoes) {
  const std::string huge =
      "obj suf s {\natr a\nprim uvpoly ( 0 0 0  0 -1.5e308  1 0 0  0 1.5e308 )\n}\n";
  const std::string outDir = dir.file("out");
  fs::create_directory(outDir);
  const std::string batchOutput = dir.file("out/shape.suf");
  const struct {
    const char* name;
    std::string shape;
    const char* passes;
    int code;
  } cases[] = {
      {"converted", kShape, "1", kExitOk},
      {"huge V, loaded and saved", huge, "0", kExitOk},
      {"huge V, converted", huge, "1", kExitFailure},
  };
  for (const auto& c : cases) {
    writeFile(input, c.shape);
    for (const bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (verbose ? ", -v" : ""));
      const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--passes", c.passes});
        if (verbose) args.emplace_back("-v");
        return runInProcess(args);
      };
      writeFile(output, "old");
      const CliRun single = run({"convert", input, "-o", output});
      EXPECT_EQ(single.code, c.code) << single.err;
      EXPECT_EQ(readFile(output) == "old", single.code != kExitOk);
      const std::string written = readFile(output);

      writeFile(batchOutput, "old");
      const CliRun batch = run({"convert", input, "--out-dir", outDir});
      EXPECT_EQ(batch.code, c.code) << batch.err;
      EXPECT_EQ(readFile(batchOutput), batch.code == kExitOk ? written : "old");

      const CliRun streamed = run({"convert", input, "-o", "-"});
      EXPECT_EQ(streamed.code, c.code) << streamed.err;
      EXPECT_EQ(streamed.out, streamed.code == kExitOk ? written : "");
    }
  }
  // What -v says of the sphere that could not be made.
  EXPECT_EQ(
      runInProcess({"convert", input, "-o", output, "--passes", "0", "-v"}).err,
      "vemu-cli: " + input +
          ": converted 1 attribute ('a'), 2 vertices, V -1.5E308..1.5E308, d INF, texel units, "
          "0 passes\n");
}

TEST(InfoJson, NumbersAreTheShortestRoundTrip) {
  // clang-format off
  const struct { double value; const char* text; } cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {255.0, "255"}, {0.1, "0.1"}, {1e-7, "1e-07"},
      {85.33333333333333, "85.33333333333333"}, {1e300, "1e+300"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::jsonNumber(c.value), c.text);
  }
}

TEST_F(UnixConventionsTest, InfoJsonGivesEachAttributesFacts) {
  // Rows, last named first: "bad\x80" (shade: no UV), "empty" (no primitive),
  // "none" (poly), "タイル" (UV on one primitive of two), "skin".
  writeFile(input,
            "obj suf s {\n"
            "atr skin\nprim uvpoly ( 0 0 0  0.1 64  1 0 0  -0 255 )\n"
            "atr \x83\x5E\x83\x43\x83\x8B\nprim uvpoly ( 0 1 0  0.5 1e-7 )\nprim poly ( 0 1 0 )\n"
            "atr none\nprim poly ( 1 1 1 )\n"
            "atr empty\n"
            "atr bad\x80\nprim shade ( 0 0 0 0 0 1 )\n"
            "}\n");
  CliRun run = runInProcess({"info", "--json", input});
  EXPECT_EQ(run.code, kExitOk);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      R"({"objects":1,"primitives":5,"vertices":6,"attributes":[)"
      R"({"name":"bad\\x80","primitives":1,"vertices":1,"uv":"none","u_range":[0,0],"v_range":[0,0],)"
      R"("uv_units":null},)"
      R"({"name":"empty","primitives":0,"vertices":0,"uv":"none","u_range":null,"v_range":null,)"
      R"("uv_units":null},)"
      R"({"name":"none","primitives":1,"vertices":1,"uv":"none","u_range":[0,0],"v_range":[0,0],)"
      R"("uv_units":null},)"
      R"({"name":"タイル","primitives":2,"vertices":2,"uv":"some","u_range":[0,0.5],"v_range":[0,1e-07],)"
      R"("uv_units":"normalized"},)"
      R"({"name":"skin","primitives":1,"vertices":2,"uv":"all","u_range":[-0,0.1],"v_range":[64,255],)"
      R"("uv_units":"texels"}],)"
      R"("u_range":[0,0.5],"v_range":[0,255],"uv_units":"texels"})"
      "\n");

  // No vertex: no range, where the plain output shows the zeros it starts from.
  writeFile(input, "obj suf s {\natr a\n}\n");
  run = runInProcess({"info", "--json", input});
  EXPECT_EQ(run.out,
            R"({"objects":1,"primitives":0,"vertices":0,"attributes":[)"
            R"({"name":"a","primitives":0,"vertices":0,"uv":"none","u_range":null,"v_range":null,)"
            R"("uv_units":null}],)"
            R"("u_range":null,"v_range":null,"uv_units":null})"
            "\n");
  EXPECT_TRUE(
      runInProcess({"info", input}).out.ends_with("u-range: 0 0\nv-range: 0 0\nuv-units: none\n"));
}

// The real process, in a pipe.
TEST_F(UnixConventionsTest, DashReadsStandardInputInAPipe) {
  const std::string piped = dir.file("piped.suf");
  const std::string err = dir.file("err.txt");
  ASSERT_EQ(shell(kTool + " convert " + testing::quoted(input) + " -o " + testing::quoted(output)),
            0);
  EXPECT_EQ(shell("cat " + testing::quoted(input) + " | " + kTool + " convert - -o - > " +
                  testing::quoted(piped) + " 2>" + testing::quoted(err)),
            0);
  EXPECT_EQ(readFile(piped), readFile(output));
  EXPECT_EQ(readFile(err), "");

  const std::string info = dir.file("info.txt");
  EXPECT_EQ(shell(kTool + " info - < " + testing::quoted(input) + " > " + testing::quoted(info)),
            0);
  EXPECT_EQ(readFile(info), runInProcess({"info", input}).out);

  // Errors name the stream "-"; a closed standard output is a failure too.
  EXPECT_EQ(shell("printf 'obj SUF x {\\n' | " + kTool + " info - 2>" + testing::quoted(err)), 1);
  EXPECT_TRUE(readFile(err).starts_with("vemu-cli: -: ")) << readFile(err);
  EXPECT_EQ(
      shell(kTool + " convert " + testing::quoted(input) + " -o - >&- 2>" + testing::quoted(err)),
      1);
  EXPECT_EQ(readFile(err), "vemu-cli: -: cannot write to standard output\n");
}

// A path that names a stream is written as "-" writes standard output, in
// order, with no file to replace: standard output under its other names, a
// device, a named pipe. Standard error, where the tool reports, and a socket,
// which has no file to open, are refused with nothing converted.
TEST_F(UnixConventionsTest, DevicesAndPipesAtTheOutputPathAreWrittenAsStreams) {
  ASSERT_EQ(runInProcess({"convert", input, "-o", output}).code, kExitOk);
  const std::string converted = readFile(output);
  const std::string socketPath = dir.file("socket");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socketFd);

  const struct {
    std::string output;
    int code;
    std::string out;
    std::string err;
  } cases[] = {
      {"/dev/stdout", kExitOk, converted, ""},
      {"/dev/fd/1", kExitOk, converted, ""},
      {"/proc/self/fd/1", kExitOk, converted, ""},
      {"/dev/null", kExitOk, "", ""},
      {"/dev/full", kExitFailure, "",
       "vemu-cli: /dev/full: cannot write: No space left on device\n"},
      {"/dev/stderr", kExitUsage, "",
       "vemu-cli: -o: '/dev/stderr' is standard error, where vemu-cli reports; nothing converted "
       "(-o - writes to standard output)\nvemu-cli: Run with --help for more information.\n"},
      {socketPath, kExitFailure, "",
       "vemu-cli: " + socketPath +
           ": it is a socket, which cannot be opened as a file; nothing written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const CliRun run = runInProcess({"convert", input, "-o", c.output});
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The real process: /dev/stdout into a pipe, and into a file the shell opened
// for appending, which keeps what it held; a named pipe with a reader.
TEST_F(UnixConventionsTest, OutputToDevStdoutInAPipe) {
  ASSERT_EQ(runInProcess({"convert", input, "-o", output}).code, kExitOk);
  const std::string converted = readFile(output);
  const std::string piped = dir.file("piped.suf");
  const std::string err = dir.file("err.txt");
  const std::string convert = kTool + " convert " + testing::quoted(input) + " -o ";
  // The tool's own status, not cat's.
  const std::string status = dir.file("status.txt");
  EXPECT_EQ(shell("(" + convert + "/dev/stdout 2>" + testing::quoted(err) + "; echo $? > " +
                  testing::quoted(status) + ") | cat > " + testing::quoted(piped)),
            0);
  EXPECT_EQ(readFile(status), "0\n");
  EXPECT_EQ(readFile(piped), converted);
  EXPECT_EQ(readFile(err), "");

  const std::string log = dir.file("log.txt");
  writeFile(log, "kept\n");
  EXPECT_EQ(shell(convert + "/dev/stdout >> " + testing::quoted(log)), 0);
  EXPECT_EQ(readFile(log), "kept\n" + converted);

  const std::string fifo = dir.file("fifo");
  const std::string read = dir.file("read.suf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(shell("cat " + testing::quoted(fifo) + " > " + testing::quoted(read) + " & " + convert +
                  testing::quoted(fifo) + " && wait"),
            0);
  EXPECT_EQ(readFile(read), converted);
}

TEST_F(UnixConventionsTest, InfoJsonParsesAsJson) {
  if (shell("command -v python3 >/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  writeFile(input, std::string(kShape) + "obj suf t {\natr \x83\x5E\x83\x43\x83\x8B\x80\n}\n");
  const std::string check =
      "import json, sys; d = json.load(sys.stdin); "
      "assert [a['name'] for a in d['attributes']] == ['\\u30bf\\u30a4\\u30eb\\\\x80', '-dash', "
      "'cloth', 'skin'], d; "
      "assert d['v_range'] == [0, 255] and d['objects'] == 2, d";
  EXPECT_EQ(shell(kTool + " info --json " + testing::quoted(input) + " | python3 -c " +
                  testing::quoted(check)),
            0);
}

}  // namespace
}  // namespace vemu::cli
