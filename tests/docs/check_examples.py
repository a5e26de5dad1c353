#!/usr/bin/env python3
"""Runs the examples of the README and of docs/*.md as a reader would type them.

Usage: check_examples.py BIN_DIR SOURCE_DIR [PAGE.md ...]
  BIN_DIR     the folder holding vemu-cli (and vemu-pictures.so beside it)
  SOURCE_DIR  the top of the source tree (README.md, docs/, examples/)
  PAGE.md     check only these pages (default: README.md and docs/*.md)

How a page marks its examples:
  ```sh       Every line is run, the block as one bash script (set -e, pipefail);
              it must exit 0. What it prints is not compared.
  ```console  Lines starting with "$ " are commands (a line ending in "\\" goes
              on with the next); the lines below a command, up to the next "$ ",
              are what it prints (standard output and error, in order), compared
              line by line. In an expected line, "[...]" stands for any text
              (a date, a time). The exit code is not checked: the output shows
              it.
  <!-- not run: REASON -->
              on a line of its own just above a sh or console block (other
              comment lines may stand between): the block is not run, e.g. it
              installs a package, needs sudo, a display, other hosts or minutes.
  Other blocks (```text for a synopsis, ```json, diagrams) are not run. A block
  without a language whose first line looks like a command is refused, so that
  no example escapes the check by a missing word.

Each page runs in its own scratch folder holding a copy of examples/ and of
tests/docs/fixtures/ (an archive/ of a few shapes, extra/, cap.suf, last-run
older than the rest); its blocks run in order there, so a block sees the files
the blocks above it made. vemu-cli is found first on PATH, the messages are in
English (LANG=C.UTF-8, no other locale variable) unless a command sets them.
On a difference it prints the page, the line and a diff of what the page shows
against what was printed, and exits 1.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(\s*)```(\S*)\s*$")
NOT_RUN = re.compile(r"^\s*<!--\s*not run:\s*\S.*-->\s*$")
LOOKS_LIKE_COMMAND = re.compile(r"^(\$ |vemu-cli )")
TIMEOUT_SECONDS = 120


class Block:
    def __init__(self, page, line, language, lines, runs):
        self.page = page
        self.line = line  # of the opening fence, from 1
        self.language = language
        self.lines = lines
        self.runs = runs


def read_blocks(page):
    """The fenced blocks of a page, with whether a not-run marker stands above."""
    blocks = []
    with open(page, encoding="utf-8") as f:
        text = f.read().split("\n")
    index = 0
    while index < len(text):
        opening = FENCE.match(text[index])
        if not opening:
            index += 1
            continue
        indent, language = opening.group(1), opening.group(2)
        body = []
        end = index + 1
        while end < len(text) and not FENCE.match(text[end]):
            line = text[end]
            body.append(line[len(indent):] if line.startswith(indent) else line)
            end += 1
        above = index - 1
        marked = False
        while above >= 0 and text[above].strip().startswith("<!--"):
            marked = marked or bool(NOT_RUN.match(text[above]))
            above -= 1
        blocks.append(Block(page, index + 1, language, body, not marked))
        index = end + 1
    return blocks


def commands_of(block):
    """(line number, command, expected lines) for each "$ " of a console block."""
    commands = []
    pending = None
    for offset, line in enumerate(block.lines):
        number = block.line + 1 + offset
        if pending is not None and pending[1].endswith("\\"):
            pending[1] = pending[1] + "\n" + line
        elif line.startswith("$ "):
            pending = [number, line[2:], []]
            commands.append(pending)
        elif pending is not None:
            pending[2].append(line)
        elif line.strip():
            raise ValueError(f"{block.page}:{number}: a console block must start with '$ '")
    return [(n, c, trim(e)) for n, c, e in commands]


def trim(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def matches(expected, printed):
    if "[...]" not in expected:
        return expected == printed
    pattern = ".*".join(re.escape(part) for part in expected.split("[...]"))
    return re.fullmatch(pattern, printed) is not None


def run(script, cwd, env):
    try:
        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, [f"(still running after {TIMEOUT_SECONDS} s)"]
    return done.returncode, trim(done.stdout.decode("utf-8", "replace").split("\n"))


def scratch_folder(source_dir, parent):
    folder = tempfile.mkdtemp(dir=parent)
    shutil.copytree(os.path.join(source_dir, "examples"), os.path.join(folder, "examples"))
    shutil.copytree(os.path.join(source_dir, "tests", "docs", "fixtures"), folder,
                    dirs_exist_ok=True)
    # find -newer last-run then picks every file of the archive.
    os.utime(os.path.join(folder, "last-run"), (978307200, 978307200))  # 2001-01-01
    return folder


def check_page(page, source_dir, env, parent):
    failures = []
    folder = scratch_folder(source_dir, parent)
    shown = os.path.relpath(page, source_dir)
    for block in read_blocks(page):
        where = f"{shown}:{block.line}"
        if block.language == "" and block.lines and LOOKS_LIKE_COMMAND.match(block.lines[0]):
            failures.append(f"{where}: a block of commands without a language: "
                            "mark it sh, console or text")
            continue
        if not block.runs or block.language not in ("sh", "console"):
            continue
        if block.language == "sh":
            code, printed = run("\n".join(block.lines), folder, env)
            if code != 0:
                failures.append(f"{where}: the block exited with {code}:\n"
                                + "\n".join("  " + line for line in printed))
            continue
        try:
            commands = commands_of(block)
        except ValueError as error:
            failures.append(str(error))
            continue
        for number, command, expected in commands:
            _, printed = run(command, folder, env)
            same = len(expected) == len(printed) and all(
                matches(e, p) for e, p in zip(expected, printed))
            if not same:
                diff = difflib.unified_diff(expected, printed, "shown on the page", "printed",
                                            lineterm="")
                failures.append(f"{shown}:{number}: $ {command}\n" + "\n".join(diff))
    return failures


def main(argv):
    if len(argv) < 3:
        print(__doc__.split("\n\n")[0], file=sys.stderr)
        print("usage: check_examples.py BIN_DIR SOURCE_DIR [PAGE.md ...]", file=sys.stderr)
        return 2
    bin_dir, source_dir = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    pages = [os.path.abspath(p) for p in argv[3:]]
    if not pages:
        docs = os.path.join(source_dir, "docs")
        pages = [os.path.join(source_dir, "README.md")] + sorted(
            os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    env = {key: value for key, value in os.environ.items()
           if key not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env["LANG"] = "C.UTF-8"
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    failures = []
    with tempfile.TemporaryDirectory(prefix="vemu-docs-") as parent:
        env["HOME"] = parent
        for page in pages:
            failures += check_page(page, source_dir, env, parent)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(pages)} pages checked, {len(failures)} examples differ", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
