"""Flag fields as real lists carry them (each flag a field of its own).

Most systems carry CM, so most added systems also reach the display lists;
the rest cover what the program tests for: CM missing, MO, V32/V32B/V32b,
HST, XX/XR, a user flag last.
"""

COMMON = (
    "CM,XA,V32B,V42B", "CM,XA,V32B,V42B", "CM,XA,V32B,V42B", "CM,XW,V32B,V42B",
    "CM,XX,HST,V32B,V42B", "CM,XR,V32b,V42b", "CM,XA,V34,V42B", "CM,XA,H16,V32B",
    "CM,MNP,V32,ZYX", "CM,XA,V32T,VFC,V42B", "CM,XX,HST,H16,V32B,V42B,UISDN",
    "XA,V32B,V42B", "XA,V22,MNP", "#02,XA,V32B", "!03,XW,V32,V42B",
    "CM,MO", "XX,HST,MO", "MO,V32B", "CM,XA,V32B,V42B,GUUCP", "LO,XA,V22")

BAUDS = ("9600", "9600", "9600", "9600", "2400", "2400", "19200", "38400",
         "1200", "300")


def flags(rng):
    return rng.choice(COMMON)


def baud(rng):
    return rng.choice(BAUDS)
