#!/usr/bin/env python3
"""Runs the console transcripts of Markdown files and compares their output.

Usage: run_examples.py SOURCE_DIR BUILD_DIR FILE.md...

The blocks of one file run in order, in one bash, in a folder that starts
empty but for the links `build` (BUILD_DIR) and `tests` (SOURCE_DIR/tests).
The marks are described in docs/development.md.
"""
import os
import re
import subprocess
import sys
import tempfile

FILE_MARK = re.compile(r"<!-- example: file (\S+) -->")
NOT_RUN_MARK = re.compile(r"<!-- example: not run: .+ -->")
END = "\x1e"


def read_blocks(path):
    """Gives (line, info, lines, mark) for each fenced block."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    mark = None
    while i < len(lines):
        line = lines[i]
        if re.match(r"    +[$#] ", line):
            raise SystemExit(f"{path}:{i + 1}: a command example in an indented block; "
                             "make it a console transcript")
        if line.startswith("```"):
            info = line[3:].strip()
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            if i == len(lines):
                raise SystemExit(f"{path}:{start}: the block is never closed")
            blocks.append((start, info, lines[start:i], mark))
            mark = None
        elif line.strip():
            mark = line.strip()
        i += 1
    return blocks


def read_transcript(path, start, lines):
    """Gives (line, command, expected output lines) for each command."""
    steps = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("$ "):
            raise SystemExit(f"{path}:{start + i + 1}: output before the first command")
        number = start + i + 1
        command = lines[i][2:]
        while command.endswith("\\"):
            i += 1
            command = command + "\n" + lines[i]
        i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        steps.append((number, command, output))
    return steps


def line_pattern(expected):
    if "..." not in expected:
        return None
    return re.compile(".*".join(re.escape(part) for part in expected.split("...")) + r"\Z")


def matches(expected, actual):
    """Whether the output lines match, `...` standing for any lines or text."""
    if not expected:
        return not actual
    head = expected[0]
    if head == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    if not actual:
        return False
    pattern = line_pattern(head)
    fits = pattern.match(actual[0]) if pattern else head == actual[0]
    return bool(fits) and matches(expected[1:], actual[1:])


def run_file(path, source_dir, build_dir):
    blocks = read_blocks(path)
    work = tempfile.mkdtemp(prefix="kesto-examples-")
    os.symlink(os.path.abspath(build_dir), os.path.join(work, "build"))
    os.symlink(os.path.join(os.path.abspath(source_dir), "tests"), os.path.join(work, "tests"))
    steps = []
    for start, info, lines, mark in blocks:
        file_mark = FILE_MARK.fullmatch(mark or "")
        if file_mark:
            target = os.path.join(work, file_mark.group(1))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as out:
                out.write("\n".join(lines) + "\n")
            continue
        if NOT_RUN_MARK.fullmatch(mark or ""):
            continue
        if info == "console":
            steps += read_transcript(path, start, lines)
        elif any(line.startswith("$ ") for line in lines):
            raise SystemExit(f"{path}:{start}: a command example that is not a console "
                             "transcript; mark it `console`, or say why it is not run")
    if not steps:
        return 0
    script = ["exec 2>&1", "cd " + shlex_quote(work)]
    for _, command, _ in steps:
        script.append(command)
        script.append(f"__status=$?; printf '{END}\\n'; (exit $__status)")
    env = dict(os.environ)
    env["PATH"] = os.path.join(os.path.abspath(build_dir), "bin") + os.pathsep + env["PATH"]
    env["LC_ALL"] = "C.UTF-8"
    result = subprocess.run(["bash", "--norc", "--noprofile"], input="\n".join(script) + "\n",
                            capture_output=True, text=True, env=env, cwd=work,
                            timeout=600, check=False)
    pieces = result.stdout.split(END + "\n")
    failures = 0
    for k, (number, command, expected) in enumerate(steps):
        actual = pieces[k].split("\n") if k < len(pieces) else ["(no output: the shell ended)"]
        if actual and actual[-1] == "":
            actual.pop()
        if not matches(expected, actual):
            failures += 1
            print(f"{path}:{number}: $ {command}\n--- expected\n" + "\n".join(expected) +
                  "\n--- got\n" + "\n".join(actual) + "\n")
    if failures == 0:
        subprocess.run(["rm", "-rf", work], check=False)
    else:
        print(f"{path}: the transcripts ran in {work}")
    return failures


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source_dir, build_dir = sys.argv[1], sys.argv[2]
    failures = sum(run_file(path, source_dir, build_dir) for path in sys.argv[3:])
    if failures:
        print(f"run_examples: {failures} command(s) gave other output")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
