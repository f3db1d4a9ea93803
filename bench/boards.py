#!/usr/bin/env python3
"""Write the small boards that bench/compare.sh runs two builds on: the sample
board as it is, and copies of it with one thing changed, most of them wrong.

    boards.py --out DIR
    boards.py --list

For every board NAME, DIR/NAME/ holds the tree the program runs in (its
current directory: darudazo.cfg, nodes/, data/, whatever the case leaves of
them) and DIR/NAME.json how to run it:

    what      one line on what the board tests
    varn      the value of VARN, or null for a run without the variable
    date      the local date and time of the run ("1993-04-14 12:00:00"), or
              null when the date does not matter (direct mode)
    passes    how many runs in a row on the same copy
    stdin     the board's file for standard input, or null (then /dev/null)

--list prints the names and what they test, one board a line, in the order
compare.sh runs them. The boards are built from sample/ each time, so they
follow the sample when it changes.
"""

import argparse
import json
import os
import pathlib
import shutil
import sys

SAMPLE = pathlib.Path(__file__).resolve().parent.parent / "sample"
NODELIST = "nodes/NODELIST.099"


class Board:
    """A copy of the sample board to change; paths are relative to it."""

    def __init__(self, root):
        self.root = root
        root.mkdir(parents=True)
        shutil.copy(SAMPLE / "darudazo.cfg", root / "darudazo.cfg")
        shutil.copytree(SAMPLE / "nodes", root / "nodes")
        shutil.copytree(SAMPLE / "data", root / "data")

    def path(self, rel):
        return self.root / rel

    # darudazo.cfg, as CR LF lines
    def _config_lines(self):
        return self.path("darudazo.cfg").read_bytes().split(b"\r\n")[:-1]

    def _write_config(self, lines):
        self.path("darudazo.cfg").write_bytes(b"".join(line + b"\r\n" for line in lines))

    def set_keyword(self, keyword, value):
        """The keyword's first line gets the value; the keyword is added at
        the end when no line has it."""
        lines = self._config_lines()
        word = keyword.encode("ascii")
        text = word + b" " + value.encode("cp437")
        for index, line in enumerate(lines):
            if line.upper().startswith(word):
                lines[index] = text
                break
        else:
            lines.append(text)
        self._write_config(lines)

    def drop_keyword(self, keyword):
        word = keyword.encode("ascii")
        self._write_config([line for line in self._config_lines()
                            if not line.upper().startswith(word)])

    def add_line(self, text):
        self._write_config(self._config_lines() + [text.encode("cp437")])

    # files
    def lf_line_ends(self, rel):
        path = self.path(rel)
        path.write_bytes(path.read_bytes().replace(b"\r\n", b"\n"))

    def insert_after(self, rel, prefix, text):
        """A line of `text` after the first line that begins with `prefix`."""
        path = self.path(rel)
        data = path.read_bytes()
        start = data.index(b"\r\n" + prefix.encode("cp437")) + 2
        end = data.index(b"\r\n", start) + 2
        path.write_bytes(data[:end] + text.encode("cp437") + b"\r\n" + data[end:])

    def remove(self, rel):
        self.path(rel).unlink()

    def rename(self, rel, new_rel):
        self.path(rel).rename(self.path(new_rel))

    def read_only(self, rel):
        os.chmod(self.path(rel), 0o444)

    def append_bytes(self, rel, data):
        with open(self.path(rel), "ab") as f:
            f.write(data)

    def move_data_here(self):
        """config.bbs and bbslist.bbs in the board's own directory."""
        for name in ("config.bbs", "bbslist.bbs"):
            self.rename(f"data/{name}", name)
        self.path("data").rmdir()


def damage_list(board):
    """100 bytes too many: the start of the first record once more."""
    first = board.path("data/bbslist.bbs").read_bytes()[:100]
    board.append_bytes("data/bbslist.bbs", first)


def second_comment_in_net(board):
    """The sample's net 512 holds one comment line; this adds one more,
    before the one there, so that the one there comes after it."""
    board.insert_after(NODELIST, ",2,Isar_Mailbox", ";S Net 512 mail hour is 02:30 to 03:30")


# name, what, change to the sample, and how to run it (VARN, date, passes,
# standard input). Dates are Wednesdays of the weekly cases' tables: 14 April
# 1993 has NODELIST.099 (the sample's) as this week's issue, 21 April as last
# week's, 28 April neither; 12 January 1994 looks for NODELIST.007 and then
# .365 of 1993, 3 January 1994 for .365 and .358, both of 1993.
BOARDS = [
    ("sample", "the sample board, run twice on one copy: the second run ends at the"
     " first system of the first, listed now", None, dict(passes=2)),
    ("new-list", "no bbslist.bbs yet: the run creates it", lambda b: b.remove("data/bbslist.bbs"),
     {}),
    ("varn-unset", "VARN not set: config.bbs and bbslist.bbs in the current directory",
     Board.move_data_here, dict(varn=None)),
    ("nodelist-on-stdin", "neither NODELIST nor NODEPATH: the nodelist read from standard input",
     lambda b: (b.drop_keyword("NODELIST"), b.drop_keyword("NODEPATH")),
     dict(stdin=NODELIST)),
    ("no-darudazo-cfg", "no darudazo.cfg", lambda b: b.remove("darudazo.cfg"), {}),
    ("no-config-bbs", "no config.bbs in the data directory", lambda b: b.remove("data/config.bbs"),
     {}),
    ("read-only-config-bbs", "config.bbs without write permission",
     lambda b: b.read_only("data/config.bbs"), {}),
    ("read-only-list", "bbslist.bbs without write permission",
     lambda b: b.read_only("data/bbslist.bbs"), {}),
    ("damaged-list", "bbslist.bbs 100 bytes longer than its whole records", damage_list, {}),
    ("no-data-directory", "VARN names a directory that is not there", None,
     dict(varn="nowhere")),
    ("missing-direct-nodelist", "NODELIST names a file that is not there",
     lambda b: b.set_keyword("NODELIST", "NODELIST.106"), {}),
    ("weekly-name-without-dot", "NODELIST NODE???: a weekly name without a dot",
     lambda b: b.set_keyword("NODELIST", "NODE???"), {}),
    ("weekly-this-week", "NODELIST NODELIST.??? on a date whose Friday is that of NODELIST.099",
     lambda b: b.set_keyword("NODELIST", "NODELIST.???"), dict(date="1993-04-14 12:00:00")),
    ("weekly-last-week", "NODELIST NODELIST.??? a week later: NODELIST.099 is last week's",
     lambda b: b.set_keyword("NODELIST", "NODELIST.???"), dict(date="1993-04-21 12:00:00")),
    ("weekly-none-current", "NODELIST NODELIST.??? two weeks later: no issue matches",
     lambda b: b.set_keyword("NODELIST", "NODELIST.???"), dict(date="1993-04-28 12:00:00")),
    ("weekly-new-year", "NODELIST.??? on 12 January 1994: last week's issue is NODELIST.365 of 1993",
     lambda b: (b.set_keyword("NODELIST", "NODELIST.???"),
                b.rename(NODELIST, "nodes/NODELIST.365")),
     dict(date="1994-01-12 12:00:00")),
    ("weekly-new-year-both-old", "NODELIST.??? on 3 January 1994: both Fridays in 1993, .358 there",
     lambda b: (b.set_keyword("NODELIST", "NODELIST.???"),
                b.rename(NODELIST, "nodes/NODELIST.358")),
     dict(date="1994-01-03 12:00:00")),
    ("ansi-list-missing-directory", "ANSIPATH in a directory that is not there",
     lambda b: b.set_keyword("ANSIPATH", "nodir\\varn.ans"), {}),
    ("ascii-list-missing-directory", "ASCIIPATH in a directory that is not there",
     lambda b: b.set_keyword("ASCIIPATH", "nodir\\varn.asc"), {}),
    ("ascii-list-names-ansi-list", "ASCIIPATH names the ANSI list, varn.ans",
     lambda b: b.set_keyword("ASCIIPATH", "varn.ans"), {}),
    ("noansistuff", "NOANSISTUFF: no display lists", lambda b: b.add_line("NOANSISTUFF"), {}),
    ("wholenet", "WHOLENET on the sample's nodelist", lambda b: b.add_line("WHOLENET"), {}),
    ("config-lf-line-ends", "darudazo.cfg with LF line ends",
     lambda b: b.lf_line_ends("darudazo.cfg"), {}),
    ("nodelist-lf-line-ends", "the nodelist with LF line ends", lambda b: b.lf_line_ends(NODELIST),
     {}),
    ("nodelist-lf-line-ends-wholenet", "the nodelist with LF line ends, WHOLENET",
     lambda b: (b.lf_line_ends(NODELIST), b.add_line("WHOLENET")), {}),
    ("comment-lines-inside-net", "two comment lines inside the net: the second one's empty record is"
     " the first one's",
     second_comment_in_net, {}),
    ("comment-lines-inside-net-wholenet", "two comment lines inside the net, WHOLENET",
     lambda b: (second_comment_in_net(b), b.add_line("WHOLENET")), {}),
]


def write(out):
    out = pathlib.Path(out)
    for name, what, change, how in BOARDS:
        root = out / name
        if root.exists():
            # Read-only files are removed like any other: their directory is writable.
            shutil.rmtree(root)
        board = Board(root)
        if change:
            change(board)
        settings = dict(what=what, varn="data", date=None, passes=1, stdin=None)
        settings.update(how)
        with open(out / f"{name}.json", "w") as f:
            json.dump(dict(name=name, **settings), f, indent=2)
            f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", help="directory to write the boards into")
    parser.add_argument("--list", action="store_true", help="print the boards' names")
    args = parser.parse_args()
    if args.list:
        for name, what, _, _ in BOARDS:
            print(f"{name}\t{what}")
        return
    if not args.out:
        parser.error("--out or --list is needed")
    write(args.out)


if __name__ == "__main__":
    sys.exit(main())
