#!/usr/bin/env python3
"""Share of a program's samples per phase of its run, from `perf script`.

    perf script -F comm,period,ip,sym | phases.py --wall S --cat S

Reads the samples of the command "darudazo" with their call stacks (innermost
frame first, as perf prints them) and files each under the phase of the
innermost frame that names one; samples outside main are the process start
(exec, the dynamic loader, static initialisers) or its exit. With the
program's and cat's median wall times it prints each phase also as a multiple
of cat, which is what the benchmark's ratio adds up from.
"""

import argparse
import collections
import sys

# (phase, function names that mark it), looked for from the innermost frame
# out; the first frame that matches decides. A name is matched against as
# many of the last components of the demangled name as it has itself
# ("Count" or "BbsList::Count"), without arguments.
PHASES = [
    ("exit", ("exit", "__run_exit_handlers", "_dl_fini", "do_exit", "do_group_exit",
              "__call_tls_dtors")),
    ("list index (phone numbers)", ("PhoneIndex::AddFields", "PhoneIndex::Add",
                                    "PhoneIndex::Reserve", "PhoneIndex::Grow",
                                    "PhoneIndex::Insert")),
    ("duplicate test", ("IsListed", "Contains")),
    ("display-list entries", ("DisplayLists::WriteEntry", "DisplayLists::Finish")),
    ("node line parse", ("ParseNodeLine",)),
    ("list journal, lock and sync", ("BbsList::WriteJournal", "BbsList::RemoveJournal",
                                     "BbsList::TakeBackUnfinishedRun", "BbsList::Lock",
                                     "BbsList::Finish")),
    ("append (fill, write)", ("BbsList::Append", "BbsList::WritePending", "BbsList::Offer")),
    ("nodelist read (search and section)", ("ScanNodelist",)),
    ("count pass (list read)", ("BbsList::OpenAndCount", "BbsList::Count")),
    ("config.bbs", ("ReadBbsConfigThrough",)),
    ("configuration, location, list creation", ("ConfigFile::Read", "LocateNodelist",
                                                  "ReportDisplaySettings", "ConfigFile::Close",
                                                  "DisplayLists::Create")),
    ("rest of main (banner, console)", ("main",)),
]


FREEING = ("free", "cfree", "_int_free", "cfree@GLIBC_2.2.5", "__libc_free",
           "_int_free_merge_chunk", "_int_free_create_chunk", "unlink_chunk")


def frame_name(symbol):
    return symbol.split("[abi:")[0].split("(")[0]


def marks_frame(mark, name):
    parts = mark.count("::") + 1
    return "::".join(name.split("::")[-parts:]) == mark


def classify(frames):
    names = [frame_name(f) for f in frames]
    last = [n.rsplit("::", 1)[-1] for n in names]
    # Memory freed straight from the run's top (the run's records destroyed
    # at its end, with everything they own) is part of the exit.
    rest = [n for n in last if n not in FREEING and n != ""]
    if last and last[0] in FREEING and rest and rest[0] in ("RunProgram", "main"):
        return "exit"
    for name in names:
        for phase, marks in PHASES:
            if any(marks_frame(mark, name) for mark in marks):
                return phase
    return "process start (exec, loader, initialisers)"


def samples(stream):
    """Yields (command, period, [symbols innermost first])."""
    head = None
    frames = []
    for line in stream:
        line = line.rstrip("\n")
        if not line.strip():
            if head:
                yield head[0], head[1], frames
            head, frames = None, []
            continue
        if not line.startswith((" ", "\t")):
            parts = line.split()
            head = (parts[0], int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 1)
            frames = []
        else:
            parts = line.strip().split(None, 1)
            frames.append(parts[1] if len(parts) > 1 else "[unknown]")
    if head:
        yield head[0], head[1], frames


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wall", type=float, required=True,
                        help="the program's median wall time, seconds")
    parser.add_argument("--cat", type=float, required=True,
                        help="cat's median wall time, seconds")
    parser.add_argument("--command", default="darudazo")
    args = parser.parse_args()
    totals = collections.Counter()
    for command, period, frames in samples(sys.stdin):
        if command == args.command:
            totals[classify(frames)] += period
    whole = sum(totals.values())
    if not whole:
        sys.exit("phases.py: no samples of " + args.command)
    ratio = args.wall / args.cat
    print(f"{'phase':42} {'share':>6} {'x cat':>6}")
    for phase, period in totals.most_common():
        share = period / whole
        print(f"{phase:42} {share * 100:5.1f}% {share * ratio:6.2f}")
    print(f"{'whole run':42} {100:5.1f}% {ratio:6.2f}")


if __name__ == "__main__":
    main()
