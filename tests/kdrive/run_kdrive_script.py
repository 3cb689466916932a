#!/usr/bin/env python3
"""Runs one kdrive script under Wine and compares its output with an expected file.

Addresses come from an independent reader, not from kdrive: llvm-pdbutil's line table, section
headers and symbols, and llvm-readobj's image base. In the script, @TARGETS@ is the Windows path of
the build's debuggee folder, @SRC@ that of the source tree, @NUL@ a NUL byte, @SYM:name@ and @LINE:file:line@ the addresses below,
@DAMAGED@ the folder of the damaged copy that --damage asks for. In the expected
file, each line is matched whole (lines starting with "#" are comments, except a frame line "#<n> ..."); these
stand for:
  {src}             the source tree as the PDB names it (Z:\\...)
  {damaged}         the folder of the damaged copy (Z:\\...)
  {sym:name}        the address of a function or global of the debuggee, in hex
  {ptr:name}        the same in the Call Stack's form of a pointer: 16 upper-case hex digits
  {line:file:line}  the address of the first line-table entry of file (its base name) at line
  {hex} {n} {*}     any hex number, any decimal number, anything
A line that is only {more} stands for any number of lines (none included).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # no caches in the source tree from the shared module
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "symbols", "pdb"))
from damaged_copy import damaged_copy  # noqa: E402


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Symbols:
    def __init__(self, pdbutil, readobj, exe, pdb):
        headers = subprocess.run([readobj, "--file-headers", exe], capture_output=True, text=True, encoding="utf-8", errors="replace", check=True).stdout
        self.image_base = int(re.search(r"ImageBase: 0x([0-9A-Fa-f]+)", headers).group(1), 16)
        sections = subprocess.run([pdbutil, "dump", "-section-headers", pdb], capture_output=True, text=True, encoding="utf-8", errors="replace",
                                  check=True).stdout
        self.section_va = [int(v, 16) for v in re.findall(r"^\s*([0-9A-Fa-f]+) virtual address", sections, re.M)]
        symbols = subprocess.run([pdbutil, "dump", "-symbols", "-globals", pdb], capture_output=True, text=True, encoding="utf-8", errors="replace",
                                 check=True).stdout
        self.names = {}
        for m in re.finditer(r"S_(?:G|L)(?:PROC32|DATA32) \[[^]]*\] `([^`]+)`\s*\n[^\n]*?addr = (\d{4}):(\d+)",
                             symbols):
            self.names.setdefault(m.group(1), self.address(int(m.group(2)), int(m.group(3))))
        lines = subprocess.run([pdbutil, "dump", "-l", pdb], capture_output=True, text=True, encoding="utf-8", errors="replace", check=True).stdout
        self.lines = {}
        current_file = None
        section = 0
        for text in lines.splitlines():
            f = re.match(r"^(\S.*) \((?:MD5|SHA1|SHA256|None)", text)
            if f:
                current_file = f.group(1).split("\\")[-1].lower()
                continue
            r = re.match(r"^\s+(\d{4}):[0-9A-Fa-f]+-[0-9A-Fa-f]+, line/addr entries", text)
            if r:
                section = int(r.group(1))
                continue
            for line, offset in re.findall(r"(\d+) ([0-9A-Fa-f]{8}) !", text):
                self.lines.setdefault((current_file, int(line)), self.address(section, int(offset, 16)))

    def address(self, section, offset):
        return self.image_base + self.section_va[section - 1] + offset

    def symbol(self, name):
        if name not in self.names:
            sys.exit("no symbol %s in the PDB" % name)
        return self.names[name]

    def line(self, file_name, line):
        key = (file_name.lower(), line)
        if key not in self.lines:
            sys.exit("no line %s:%d in the PDB" % (file_name, line))
        return self.lines[key]


def expected_pattern(text, symbols, source_root, damaged=""):
    out = ""
    pos = 0
    for m in re.finditer(r"\{([^{}]*)\}", text):
        out += re.escape(text[pos:m.start()])
        pos = m.end()
        token = m.group(1)
        if token == "src":
            out += re.escape(source_root)
        elif token == "damaged":
            out += re.escape(damaged)
        elif token == "hex":
            out += "[0-9a-f]+"
        elif token == "n":
            out += "[0-9]+"
        elif token == "*":
            out += ".*"
        elif token.startswith("sym:"):
            out += "%x" % symbols.symbol(token[4:])
        elif token.startswith("ptr:"):
            out += "%016X" % symbols.symbol(token[4:])
        elif token.startswith("line:"):
            file_name, line = token[5:].rsplit(":", 1)
            out += "%x" % symbols.line(file_name, int(line))
        else:
            out += re.escape(m.group(0))
    out += re.escape(text[pos:])
    return "^" + out + "$"


def lines_match(patterns, actual):
    """True when the lines match the patterns in order; None matches any run of lines."""
    # reach[j]: the first j actual lines are matched by the patterns so far.
    reach = [True] + [False] * len(actual)
    for pattern in patterns:
        if pattern is None:
            for j in range(1, len(actual) + 1):
                reach[j] = reach[j] or reach[j - 1]
        else:
            reach = [False] + [reach[j - 1] and re.match(pattern, actual[j - 1]) is not None
                               for j in range(1, len(actual) + 1)]
    return reach[len(actual)]


def first_difference(expected, patterns, actual):
    j = 0
    for i, pattern in enumerate(patterns):
        if pattern is None:
            return "from expected line %d ({more}) on, the rest does not match" % (i + 1)
        got = actual[j] if j < len(actual) else "<nothing>"
        if j >= len(actual) or not re.match(pattern, got):
            return "output line %d:\n  expected: %s\n  actual:   %s" % (j + 1, expected[i], got)
        j += 1
    return "output line %d: more output than expected: %s" % (j + 1, actual[j] if j < len(actual) else "")


def run_kdrive(command, script, timeout):
    """Runs kdrive with the script as its input (None: no input); returns its exit status, output and errors.
    A run that does not end in time is a hang: its processes (the debuggee's too) are ended and it fails."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE if script is not None else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8",
                               errors="replace", start_new_session=True)
    try:
        out, err = process.communicate(script, timeout=timeout)
        return process.returncode, out, err
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        return -1, out, err + "kdrive did not end within %d s\n" % timeout


# ctest reads this exit code as a skipped test.
SKIPPED = 77


def main():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "kdrive", "script", "expected", "exe", "pdb", "pdbutil", "readobj", "source-root"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--from-file", action="store_true", help="name the script on the command line")
    parser.add_argument("--probe", help="a program that exits 0 when processor breakpoints fire here")
    parser.add_argument("--session", action="store_true", help="drive the session's controller (kdrive --session)")
    parser.add_argument("--long", action="store_true",
                        help="a script whose stops may take long on a loaded machine: kdrive's wait for each stop "
                             "only bounds a hang")
    parser.add_argument("--damage", action="append", default=[],
                        help="debug a copy of the debuggee whose PDB has this damage (see damaged_copy), at @DAMAGED@")
    parser.add_argument("--timeout", type=int, default=240, help="seconds the whole run may take")
    args = parser.parse_args()
    if args.probe:
        probe = subprocess.run([args.wine_run, args.probe], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if probe.returncode != 0:
            print("skipped: processor breakpoints do not fire on this machine")
            return SKIPPED
    symbols = Symbols(args.pdbutil, args.readobj, args.exe, args.pdb)
    targets = windows_path(os.path.dirname(args.exe))
    source_root = windows_path(args.source_root)
    damaged = ""
    if args.damage:
        folder = os.path.join(os.path.dirname(args.exe), os.path.splitext(os.path.basename(args.script))[0] + ".damaged")
        shutil.rmtree(folder, ignore_errors=True)
        damaged_copy(args.exe, args.pdb, args.damage, folder)
        damaged = windows_path(folder)

    def script_value(m):
        token = m.group(1)
        if token == "TARGETS":
            return targets
        if token == "SRC":
            return source_root
        if token == "DAMAGED" and damaged:
            return damaged
        if token == "NUL":
            return "\0"
        if token.startswith("SYM:"):
            return "%x" % symbols.symbol(token[4:])
        if token.startswith("LINE:"):
            file_name, line = token[5:].rsplit(":", 1)
            return "%x" % symbols.line(file_name, int(line))
        return m.group(0)

    def script_word(m):
        word = m.group(0)
        value = re.sub(r"@([A-Z]+(?::[^@]*)?)@", script_value, word)
        # A path that holds spaces (a checkout under such a folder) goes to kdrive as one quoted word.
        if value != word and not word.startswith('"') and re.search(r"[ \t]", value):
            return '"' + value + '"'
        return value

    with open(args.script, encoding="utf-8") as f:
        script = re.sub(r"[^ \t\n]+", script_word, f.read())
    with open(args.expected, encoding="utf-8") as f:
        # Comments start with "#"; a frame line of `stack` ("#0 main ...") is expected output.
        expected = [line.rstrip("\n") for line in f if not line.startswith("#") or re.match(r"#\d", line)]

    mode = ["--session"] if args.session else []
    if args.long:
        # Below the whole run's own bound, so that a hang still ends with kdrive's report.
        mode += ["--stop-wait", "200000"]
    if args.from_file:
        # The script as a file named on kdrive's command line, beside the debuggees.
        script_path = os.path.join(os.path.dirname(args.exe), os.path.basename(args.script) + ".run")
        with open(script_path, "w") as f:
            f.write(script)
        status, stdout, stderr = run_kdrive([args.wine_run, args.kdrive] + mode + [windows_path(script_path)], None,
                                            args.timeout)
    else:
        status, stdout, stderr = run_kdrive([args.wine_run, args.kdrive] + mode, script, args.timeout)
    actual = stdout.replace("\r", "").splitlines()
    patterns = [None if want == "{more}" else expected_pattern(want, symbols, source_root, damaged) for want in expected]
    failures = []
    if not lines_match(patterns, actual):
        failures.append(first_difference(expected, patterns, actual))
    if failures or status != 0:
        print("kdrive output:\n" + stdout)
        if stderr:
            print("stderr:\n" + stderr)
        print("\n".join(failures))
        print("exit status %d" % status)
        return 1
    print("%d lines as expected" % len(actual))
    return 0


if __name__ == "__main__":
    sys.exit(main())
