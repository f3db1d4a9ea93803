"""Phone numbers that are unique where the program compares them.

The program knows a listed system only by its phone number, compared on the
first 15 characters (the capacity of the record's Phone field). Every number
handed out here is unique on those 15 characters across the whole input, so
each node of the operator's net is new to the list and none repeats another.
"""

KEY_LENGTH = 15

# Area codes of the list's systems. The operator's net uses LOCAL_AREAS, which
# ordinary list entries never draw; the few near misses that imitate a local
# number are claimed through the same book, so they cannot collide either.
LIST_AREAS = ("30", "40", "69", "89", "221", "228", "341", "431", "511", "611",
              "711", "911", "2131", "4101", "5121", "6151", "7071", "8031")
LOCAL_AREAS = ("7351", "7352", "7353")
FOREIGN = ("31-20", "32-2", "41-1", "43-1", "45-33", "46-8", "1-415", "44-171")


def key(number):
    return number[:KEY_LENGTH]


class PhoneBook:
    def __init__(self, rng):
        self._rng = rng
        self._taken = set()

    def taken(self, number):
        return key(number) in self._taken

    def claim(self, number):
        """Reserve a number chosen elsewhere; false when its key is in use."""
        if self.taken(number):
            return False
        self._taken.add(key(number))
        return True

    def _fresh(self, make):
        while True:
            number = make()
            if self.claim(number):
                return number

    def listed(self):
        """A number for an entry of the existing list (never a local area)."""
        rng = self._rng

        def make():
            if rng.random() < 0.06:
                prefix = rng.choice(FOREIGN)
            else:
                prefix = "49-" + rng.choice(LIST_AREAS)
            digits = rng.randint(4, 14 - len(prefix))
            number = f"{prefix}-{rng.randrange(10 ** (digits - 1), 10 ** digits)}"
            return number[:KEY_LENGTH]
        return self._fresh(make)

    def local(self, digits=None):
        """A number in the operator's own area; `digits` long subscriber part."""
        rng = self._rng

        def make():
            count = digits if digits is not None else rng.randint(5, 7)
            return (f"49-{rng.choice(LOCAL_AREAS)}-"
                    f"{rng.randrange(10 ** (count - 1), 10 ** count)}")
        return self._fresh(make)

    def anywhere(self):
        """A number for a node of some other net; its uniqueness is irrelevant
        to the run (those lines are never compared) but keeps the data sane."""
        return self.listed()
