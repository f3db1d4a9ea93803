"""A zone 2 nodelist with the operator's net far into the file.

The scan reads every line up to the operator's Host line and then the net, so
the lines before it are the cost of finding the net and the lines after it
are never read. The operator's net therefore comes after about 95% of the
other nets. Nothing in front of it may end or misdirect the search: no line
begins with "Zone,1", and no other net number begins with the operator's
three digits (a net 9990 would match the same eight characters "Host,999").
"""

import binascii

from . import flags as fl
from . import names

ISSUE = "Friday, March 4, 1994"
DAY_NUMBER = 63
FILE_NAME = f"NODELIST.{DAY_NUMBER:03d}"
SHARE_BEFORE = 0.95


def _net_sizes(rng, lines):
    """Sizes of the other nets (node lines each), about `lines` in all."""
    sizes = []
    total = 0
    while total < lines:
        size = max(1, min(180, int(rng.lognormvariate(2.5, 0.8))))
        sizes.append(size)
        total += size + 1          # the Host line
    return sizes


def _net_numbers(rng, count, my_net):
    candidates = [n for n in range(100, 32768)
                  if not str(n).startswith(str(my_net))]
    return sorted(rng.sample(candidates, count))


def _node(rng, book, number, city):
    roll = rng.random()
    keyword = ""
    phone = book.anywhere()
    if roll < 0.02:
        keyword, phone = "Pvt", "-Unpublished-"
    elif roll < 0.03:
        keyword = "Hold"
    elif roll < 0.04:
        keyword = "Down"
    return (f"{keyword},{number},{names.system(rng)},{city},{names.person(rng)},"
            f"{phone},{fl.baud(rng)},{fl.flags(rng)}")


def _other_net(rng, book, net, size):
    city = names.place(rng)
    lines = [f"Host,{net},Net_{net}_{city},{city},{names.person(rng)},"
             f"{book.anywhere()},9600,CM,XA,V32B"]
    number = 0
    for i in range(size):
        number += rng.choice((1, 1, 1, 2, 3))
        if size > 40 and i % 40 == 0:
            lines.append(f"Hub,{number},"
                         f"Hub_{net}_{i // 40},{city},{names.person(rng)},"
                         f"{book.anywhere()},9600,CM,XA")
        elif rng.random() < 0.003:
            lines.append(f";S Net {net} notice: {names.system(rng)} moved")
        else:
            lines.append(_node(rng, book, number, city))
    return lines


def _region(rng, book, region):
    city = names.place(rng)
    return (f"Region,{region},Region_{region}_Coordinator,{city},"
            f"{names.person(rng)},{book.anywhere()},9600,CM,XA,V32B")


def build(rng, book, lines, my_net, section_lines):
    """Nodelist text (bytes) with `section_lines` (the operator's Host line,
    its node lines and whatever ends the net) placed after most other nets.

    Returns (data, section_start), section_start being the 1-based line
    number of the operator's Host line.
    """
    head = [
        f";A FidoNet Nodelist for {ISSUE} -- Day number {DAY_NUMBER:03d} : ",
        ";A",
        ";A Zone 2 regional list. All systems and people in it are fictional.",
        ";A",
        ";S Lines of this kind are comments; a lone \";\" occurs as well.",
        ";",
        f"Zone,2,Zone_2_Coordination,{names.place(rng)},{names.person(rng)},"
        f"{book.anywhere()},9600,CM,XA,V32B,V42B",
    ]
    others = lines - len(head) - len(section_lines)
    sizes = _net_sizes(rng, others)
    numbers = _net_numbers(rng, len(sizes), my_net)
    before = int(len(sizes) * SHARE_BEFORE)

    body = []
    section_start = None
    region = 20
    for index, (net, size) in enumerate(zip(numbers, sizes)):
        if index == before:
            section_start = len(head) + len(body) + 1
            body.extend(section_lines)
        if index % 30 == 0:
            body.append(_region(rng, book, region))
            region += 1
            if rng.random() < 0.5:
                body.append(";")
        body.extend(_other_net(rng, book, net, size))
    body.append(";S End of list")

    rest = ("\r\n".join(body) + "\r\n").encode("cp437")
    # The issue's check number covers everything after the first line.
    first = head[0] + str(binascii.crc_hqx("\r\n".join(head[1:]).encode("cp437")
                                           + b"\r\n" + rest, 0))
    head_bytes = (first + "\r\n" + "\r\n".join(head[1:]) + "\r\n").encode("cp437")
    return head_bytes + rest + b"\x1a", section_start
