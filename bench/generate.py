#!/usr/bin/env python3
"""Write one benchmark input: a BBS list, a nodelist and the configuration.

    generate.py --size NAME --out DIR [--ending semicolon|duplicate]
    generate.py --list

NAME is one of the five sizes (small, medium, large, huge, giant) or one of
the three shapes of "large" that change one dimension only (large-list4,
large-lines4, large-net4); --list prints every name, in the order the benchmark runs them.

DIR receives the tree the program runs in (its current directory):

    darudazo.cfg          configuration, CR LF lines
    nodes/NODELIST.063    the nodelist (NODEPATH nodes, direct mode)
    data/bbslist.bbs      the existing list (VARN=data)
    data/config.bbs       the BBS package's configuration, one zero record
    manifest.json         what the run should do; not read by the program

Everything is relative, so the console output does not depend on where DIR
is, and two copies of DIR can be compared byte for byte after a run.

The worst case for the duplicate test is a long list and a big net of
numbers that are all new: every node line costs a pass over the whole list.
With --ending duplicate the net ends instead at a node whose number is that of
a record in the middle of the list, so the scan stops at a duplicate.
"""

import argparse
import json
import os
import random
import sys

# The helpers sit beside this script; no bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from benchgen import bbslist, names, nodelist, section  # noqa: E402
from benchgen.phones import PhoneBook  # noqa: E402

# records in the list, lines of the nodelist, node lines of the operator's net.
# Each size doubles the one before: a linear run doubles its time from size to
# size, one that costs list x net quadruples it. "large" is the worst case the
# program is measured on (a list of 32767 records, the most a 16-bit count
# holds); small and medium are a quarter and a half of it, huge and giant
# twice and four times.
#
# The sizes grow the list, the nodelist and the net together, so they cannot
# tell what one more record costs from what one more line costs. The shapes
# are "large" with one of the three four times as big, the others as they
# are (large-net4 has 6,000 more lines, its own, so that the lines in front of
# the net stay those of large); with them the benchmark fits a cost per list record, per nodelist line
# and per node of the net (bench/report.py).
SIZES = {
    "small": dict(records=8192, lines=25_000, net_nodes=500, seed=1101,
                  what="0.25 x large"),
    "medium": dict(records=16384, lines=50_000, net_nodes=1000, seed=1102,
                   what="0.5 x large"),
    "large": dict(records=32767, lines=100_000, net_nodes=2000, seed=1103,
                  what="the worst case"),
    "huge": dict(records=65534, lines=200_000, net_nodes=4000, seed=1104,
                 what="2 x large"),
    "giant": dict(records=131068, lines=400_000, net_nodes=8000, seed=1105,
                  what="4 x large"),
    "large-list4": dict(records=131068, lines=100_000, net_nodes=2000, seed=1106,
                        what="large, list 4 x"),
    "large-lines4": dict(records=32767, lines=400_000, net_nodes=2000, seed=1107,
                         what="large, nodelist 4 x"),
    "large-net4": dict(records=32767, lines=106_000, net_nodes=8000, seed=1108,
                       what="large, net 4 x"),
}
MY_NET = 999
CONFIG_BBS_RECORD = 9711
NEAR_MISSES = 60


def config_text():
    lines = [
        "; Darudazo configuration for the benchmark",
        f"NODELIST {nodelist.FILE_NAME}",
        "NODEPATH nodes",
        f"MYNET {MY_NET}",
        "MYZONE 2",
        "MYZIP 49-7351-",
        "HEADERLINE Systems in our net",
    ]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def near_misses(rng, local_numbers):
    """List entries that resemble numbers of the net without being them:
    other separators, one digit short or long, or one digit short with the
    missing digit hidden behind the length byte."""
    out = []
    for number in rng.sample(local_numbers, min(NEAR_MISSES, len(local_numbers))):
        kind = rng.randrange(4)
        if kind == 0:
            out.append((number.replace("-", " "), None))
        elif kind == 1:
            out.append((number.replace("-", "/"), None))
        elif kind == 2 and len(number) < 15:
            out.append((number + str(rng.randrange(10)), None))
        else:
            out.append((number[:min(len(number), 15) - 1], number))
    return out


def build_list(rng, book, records, local_numbers):
    """`records` list entries, the near misses spread among them."""
    misses = [m for m in near_misses(rng, local_numbers) if book.claim(m[0])]
    slots = set(rng.sample(range(records), len(misses)))
    out = bytearray()
    miss_iter = iter(misses)
    for index in range(records):
        net, node = rng.randrange(100, 3000), rng.randrange(1, 400)
        name = names.system(rng, 40).replace("_", " ")
        sysop = names.person(rng).replace("_", " ")
        if index in slots:
            phone, hidden = next(miss_iter)
        else:
            phone, hidden = book.listed(), None
        rec = bbslist.record(rng, name, sysop, phone, f"2:{net}/{node}")
        if hidden:
            bbslist.hide_behind_phone(rec, hidden)
        out += rec
    return bytes(out)


def listed_phone(data, index):
    offset = index * bbslist.RECORD_SIZE + bbslist.PHONE[0]
    return data[offset + 1:offset + 1 + data[offset]].decode("cp437")


def generate(size, out_dir, ending):
    plan = SIZES[size]
    rng = random.Random(plan["seed"])
    book = PhoneBook(rng)

    host, nodes, added = section.build(rng, book, MY_NET, plan["net_nodes"])
    local_numbers = [line.split(",")[5] for line in nodes
                     if line.startswith(",") and line.count(",") >= 6]
    list_data = build_list(rng, book, plan["records"], local_numbers)

    tail = [";"]
    if ending == "duplicate":
        middle = plan["records"] // 2
        tail = [f",{len(nodes) + 1},Known_Again_BBS,{names.PLACES[0]},"
                f"Anna_Example,{listed_phone(list_data, middle)},9600,CM,XA",
                f",{len(nodes) + 2},Never_Read_BBS,{names.PLACES[0]},"
                f"Bernd_Muster,49-7351-000000,9600,CM", ";"]   # never read
    text, section_start = nodelist.build(rng, book, plan["lines"], MY_NET,
                                         [host] + nodes + tail)

    os.makedirs(os.path.join(out_dir, "data"), exist_ok=True)
    os.makedirs(os.path.join(out_dir, "nodes"), exist_ok=True)
    files = {
        "darudazo.cfg": config_text(),
        f"nodes/{nodelist.FILE_NAME}": text,
        "data/bbslist.bbs": list_data,
        "data/config.bbs": bytes(CONFIG_BBS_RECORD),
    }
    for rel, data in files.items():
        with open(os.path.join(out_dir, rel), "wb") as f:
            f.write(data)

    manifest = {
        "size": size,
        "what": plan["what"],
        "ending": ending,
        "env": {"VARN": "data"},
        "inputs": sorted(files),
        "list": "data/bbslist.bbs",
        "bytes": {rel: len(data) for rel, data in files.items()},
        "input_bytes": sum(len(data) for data in files.values()),
        "records": plan["records"],
        "nodelist_lines": text.count(b"\r\n"),
        "net": MY_NET,
        "net_host_line": section_start,
        "net_node_lines": len(nodes),
        "added": added,
        "count_line": f"{plan['records'] + added} different systems listed now.",
    }
    with open(os.path.join(out_dir, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    return manifest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", choices=list(SIZES))
    parser.add_argument("--out", help="directory to write into")
    parser.add_argument("--list", action="store_true",
                        help="print the names of the inputs, one a line")
    parser.add_argument("--ending", choices=("semicolon", "duplicate"),
                        default="semicolon",
                        help="how the operator's net ends (default: a lone ';')")
    args = parser.parse_args()
    if args.list:
        print("\n".join(SIZES))
        return
    if not args.size or not args.out:
        parser.error("--size and --out are needed")
    manifest = generate(args.size, args.out, args.ending)
    print(json.dumps({k: manifest[k] for k in
                      ("size", "ending", "bytes", "nodelist_lines", "added",
                       "count_line")}))


if __name__ == "__main__":
    main()
