"""The operator's own net: the node lines the program turns into records.

Every line gets a phone number that no list entry has and no other line of
the net repeats (on the 15 characters that are compared), so every line costs
the duplicate test a pass over the whole list and none ends the net early.
Most lines are ordinary nodes, which are added; one in a hundred or so is a
Hub, Pvt, Hold or Down line, which is tested and then skipped. A few lines
carry what a careful comparison of two builds should see handled alike: cut
names and phones, odd baud fields, a missing flags field, an over-long line.
"""

from . import flags as fl
from . import names

SKIPPED_PREFIXES = ("Hub,", "Pvt,", "Hold", "Down")


def _shifted_sysop(rng, book):
    """Hub/Pvt/Hold/Down lines lose their first character before the split,
    so the sysop field lands where the phone is compared. Those names are
    made unique like phone numbers, or a skipped line could end the net."""
    while True:
        name = names.person(rng)
        if rng.random() < 0.5:
            name += f"_{rng.randint(2, 999)}"
        if book.claim(name):
            return name


def _ordinary(rng, book, number, city):
    return (f",{number},{names.system(rng)},{city},{names.person(rng)},"
            f"{book.local()},{fl.baud(rng)},{fl.flags(rng)}")


def _special(rng, book, index, number, city):
    """Lines with the awkward values; `index` picks which one."""
    sysop = names.person(rng)
    kind = index % 10
    if kind == 0:   # name longer than the record's 40 characters, "_" at 42
        name = names.long_system(rng, 41) + "_" + "Xyz"
        return f",{number},{name},{city},{sysop},{book.local()},9600,CM,XA,V32B"
    if kind == 1:   # sysop longer than 35 characters
        long_sysop = "_".join(names.person(rng) for _ in range(3))[:38]
        return (f",{number},{names.system(rng)},{city},{long_sysop},"
                f"{book.local()},9600,CM,XA,V32B,V42B")
    if kind == 2:   # 18-character phone: the first 15 are stored and compared
        return (f",{number},{names.system(rng)},{city},{sysop},"
                f"{book.local(digits=10)},9600,CM,XX,HST")
    if kind == 3:   # no flags: the baud text stays behind as the flags
        return f",{number},{names.system(rng)},{city},{sysop},{book.local()},2400"
    if kind == 4:   # baud fields that are read oddly
        odd = rng.choice((" 9600", "9600 ", "1200/9600", "$2580", "-1", "70000"))
        return (f",{number},{names.system(rng)},{city},{sysop},{book.local()},"
                f"{odd},CM,V32B")
    if kind == 5:   # a line longer than 255 characters
        tail = ",".join(f"U{'X' * 8}{i}" for i in range(30))
        return (f",{number},{names.system(rng)},{city},{sysop},{book.local()},"
                f"9600,CM,XA,V32B,{tail}")
    if kind == 6:   # lower-case keyword: not a hub, added with shifted fields
        return (f"hub,{number},{names.system(rng)},{city},"
                f"{_shifted_sysop(rng, book)},{book.local()},9600,CM")
    if kind == 7:   # mail only, no CM: added but kept out of the display lists
        return (f",{number},{names.system(rng)},{city},{sysop},{book.local()},"
                f"9600,MO,XR")
    if kind == 8:   # every comment piece
        return (f",{number},{names.system(rng)},{city},{sysop},{book.local()},"
                f"38400,CM,XX,XR,HST,V32B,MO")
    return (f",{number},{names.system(rng)},{city},{sysop},{book.local()},"
            f"9600,XA,V32B")   # no CM


def _skipped(rng, book, keyword, number, city):
    phone = "-Unpublished-" if keyword == "Pvt" else book.local()
    return (f"{keyword},{number},{names.system(rng)},{city},"
            f"{_shifted_sysop(rng, book)},{phone},{fl.baud(rng)},{fl.flags(rng)}")


def build(rng, book, net, count):
    """The Host line and `count` node lines of `net`.

    Returns (host_line, node_lines, added) where `added` is how many of the
    node lines the program appends to the list.
    """
    city = names.PLACES[0]
    host = (f"Host,{net},Net_{net}_{city},{city},{names.person(rng)},"
            f"{book.local()},9600,CM,XA,V32B,V42B")
    lines = []
    added = 0
    special = 0
    for i in range(count):
        number = i + 1
        if number % 100 == 0:
            line = _skipped(rng, book, "Hub", number, city)
        elif rng.random() < 0.012:
            line = _skipped(rng, book, rng.choice(("Pvt", "Hold", "Down")),
                            number, city)
        elif rng.random() < 0.02:
            line = _special(rng, book, special, number, city)
            special += 1
        else:
            line = _ordinary(rng, book, number, city)
        if not line.startswith(SKIPPED_PREFIXES):
            added += 1
        lines.append(line)
    return host, lines, added
