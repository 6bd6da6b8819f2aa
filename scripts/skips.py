#!/usr/bin/python3
"""The tests a ctest run skipped, and why: skips.py CTEST_OUTPUT LASTTEST_LOG

CTEST_OUTPUT is what ctest printed (its "The following tests did not run"
list names the skipped tests), LASTTEST_LOG its Testing/Temporary/LastTest.log
(which holds each test's output, where GTEST_SKIP writes the reason).

Prints one line: how many skipped, then why in brackets, by reason. A skip is allowed only
when the test depends on something no setup provides (a processor or kernel
feature, the number of cores, the kind of build it runs in, a case that does
not apply); a skip for anything else (a package scripts/setup installs, an
X server the test starts, a program the build makes) means that a test did
not run that should have: those are listed and the status is 1."""
import re
import sys

# Reasons a test may skip for, as regular expressions over its message.
ALLOWED = [
    # Processor and kernel features, cores.
    r"^no 256-bit (vectors|lanes)",
    r"^the kernel cannot populate a mapping in one call$",
    r"^one core: ",
    # The sanitizers' builds: outside programs cannot load their plug-ins.
    r"^a sanitized plug-in loads only into a sanitized program$",
    r"^the scanner (runs in the plain build|cannot load a module built with the address checks)$",
    # A case that does not apply to this type or this process.
    r"^running state survives prepare$",
    r"^takes no rows$",
    r"^run by TestEnvironment\.EachTestHasFoldersOfItsOwn$",
    r"^the back end was chosen in this process before$",
    r"^the XML module was loaded before the test$",
    r"^no /dev/full$",
]


def skipped_tests(ctest_output):
    """(name, kind) of each test in ctest's "did not run" list."""
    found = []
    listing = False
    for line in ctest_output.splitlines():
        if line.startswith("The following tests did not run:"):
            listing = True
            continue
        if listing:
            m = re.match(r"^\s*\d+ - (.+) \((Skipped|Disabled|Not Run)\)\s*$", line)
            if m:
                found.append((m.group(1), m.group(2)))
            elif line.strip():
                listing = False
    return found


def reasons(log):
    """The skip message of each test in LastTest.log, by test name."""
    out = {}
    for section in re.split(r"\n(?=\d+/\d+ Testing: )", log):
        m = re.match(r"\d+/\d+ Testing: (.+)\n", section)
        if not m:
            continue
        # GoogleTest: "file:line: Skipped", then the message up to an empty
        # line or the "[  SKIPPED ]" mark.
        s = re.search(r":\d+: Skipped\n(.*?)(?:\n\n|\n\[  SKIPPED \])", section, re.S)
        if s:
            out[m.group(1)] = " ".join(s.group(1).split()) or "no reason given"
    return out


def main():
    ctest_output = open(sys.argv[1], errors="replace").read()
    try:
        log = open(sys.argv[2], errors="replace").read()
    except OSError:
        log = ""
    why = reasons(log)
    counts = {}
    refused = []
    for name, kind in skipped_tests(ctest_output):
        reason = why.get(name, "no reason given") if kind == "Skipped" else kind.lower()
        counts[reason] = counts.get(reason, 0) + 1
        if kind != "Skipped" or not any(re.search(p, reason) for p in ALLOWED):
            refused.append((name, reason))
    total = sum(counts.values())
    if total:
        parts = ["%d %s" % (n, r) for r, n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))]
        print("%d (%s)" % (total, "; ".join(parts)))
    else:
        print("0")
    for name, reason in refused:
        print("did not run: %s: %s" % (name, reason), file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
