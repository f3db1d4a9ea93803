"""The existing BBS list: fixed 345-byte records.

Layout (offset, capacity): Name 0/40, Sysop 41/35, Phone 77/15, Baud 93 (u16
little-endian), Hours 95/11, Address 107/15, Software 123/10, Comment 134/60,
then 150 bytes the program carries over without reading. Each text field is a
length byte followed by its characters; the bytes after the text are not
significant, so they are filled with noise here: a program that looked at them
(or cleared them) would change what it writes, and the comparison of two
builds would show it.
"""

RECORD_SIZE = 345
NAME, SYSOP, PHONE, BAUD, HOURS, ADDRESS, SOFTWARE, COMMENT = (
    (0, 40), (41, 35), (77, 15), (93, None), (95, 11), (107, 15), (123, 10),
    (134, 60))
TAIL = 195

BAUDS = (300, 1200, 2400, 9600, 14400, 16800, 19200, 38400)
HOURS_TEXTS = ("24 hrs.", "=NOT= 24h.", "22-06", "24h")
SOFTWARE_TEXTS = ("varnholt?", "Varnholt", "Maximus", "RA 2.0", "Telegard")
COMMENTS = ("V32 V32B ", "HST ", "V32 ", "=NO= BBS", "V32 V32B offers Freq",
            "HST =NO= BBSoffers Freq", "", "ISDN only", "V32 V32B HST ")


def put_text(record, field, text):
    """Store `text` as a counted string; the bytes after it stay as they are."""
    offset, capacity = field
    data = text.encode("cp437")[:capacity]
    record[offset] = len(data)
    record[offset + 1:offset + 1 + len(data)] = data


def put_baud(record, value):
    record[BAUD[0]:BAUD[0] + 2] = (value & 0xFFFF).to_bytes(2, "little")


def record(rng, name, sysop, phone, address):
    """One list record with plausible fields over deterministic noise."""
    rec = bytearray(rng.randbytes(RECORD_SIZE))
    put_text(rec, NAME, name)
    put_text(rec, SYSOP, sysop)
    put_text(rec, PHONE, phone)
    put_baud(rec, rng.choice(BAUDS))
    put_text(rec, HOURS, rng.choice(HOURS_TEXTS))
    put_text(rec, ADDRESS, address)
    put_text(rec, SOFTWARE, rng.choice(SOFTWARE_TEXTS))
    put_text(rec, COMMENT, rng.choice(COMMENTS))
    return rec


def hide_behind_phone(rec, number):
    """Put all of `number` into the Phone field but leave its length byte:
    the characters beyond the length then sit in the non-significant bytes,
    and the record matches `number` only for a program that compares more
    than the length byte says."""
    offset, capacity = PHONE
    raw = number.encode("ascii")[:capacity]
    rec[offset + 1:offset + 1 + len(raw)] = raw
