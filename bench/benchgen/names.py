"""Fictional names for systems, sysops and places.

Everything is drawn from a caller's random.Random, so a fixed seed gives the
same names on every machine and every Python version that keeps the
Mersenne Twister sequence (all of 3.x).
"""

FIRST = ("Anna", "Bernd", "Clara", "Dieter", "Erik", "Frieda", "Gerd", "Hanna",
         "Ingo", "Jutta", "Klaus", "Lena", "Malte", "Nina", "Olaf", "Petra",
         "Rainer", "Sabine", "Torsten", "Ute", "Volker", "Wiebke", "Yvonne",
         "Jens", "Karin", "Lars", "Meike", "Niels", "Ole", "Silke")
LAST = ("Example", "Muster", "Beispiel", "Fiktiv", "Probe", "Sample", "Vorlage",
        "Ersatz", "Platzhalter", "Anders", "Nirgend", "Kunstmann", "Erdacht",
        "Traumer", "Gedacht", "Modell", "Schema", "Entwurf", "Skizze", "Attrappe")
PLACES = ("Varnstadt", "Nordheide", "Kleinmoor", "Ostfelde", "Sandhagen",
          "Birkenau_Nord", "Lindwurm", "Hohenklee", "Wasserau", "Steinbruck",
          "Marschlingen", "Fuchsberg", "Eulenried", "Tannhof", "Grauwerder",
          "Muehlheim_Ost", "Seeburg", "Rabenfels", "Kornwiese", "Hafenau")
WORDS = ("Harbour", "Light", "Lighthouse", "Castle", "Dragon", "Phoenix",
         "Twilight", "Data", "Byte", "Modem", "Night", "Owl", "Silicon",
         "Galaxy", "Frontier", "Digital", "Wizard", "Island", "Mailbox",
         "Echo", "Storm", "Pixel", "Forest", "Tower", "Anchor", "Comet")
TAILS = ("BBS", "Box", "Mailbox", "Point", "Online", "Board", "Systems", "Line")


def person(rng):
    """A sysop name as a nodelist writes it, with "_" for the blank."""
    return f"{rng.choice(FIRST)}_{rng.choice(LAST)}"


def place(rng):
    return rng.choice(PLACES)


def system(rng, longest=38):
    """A system name with "_" for blanks, at most `longest` characters."""
    while True:
        parts = [rng.choice(WORDS) for _ in range(rng.randint(1, 3))]
        parts.append(rng.choice(TAILS))
        name = "_".join(parts)
        if len(name) <= longest:
            return name


def long_system(rng, length):
    """A system name of exactly `length` characters, longer than a record holds."""
    name = system(rng)
    while len(name) < length:
        name += "_" + rng.choice(WORDS)
    return name[:length]
