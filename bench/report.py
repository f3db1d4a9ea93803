#!/usr/bin/env python3
"""The benchmark's report from its raw measurements: medians and spread per
input and place (tmpfs, the real disk), growth, the cost per list record,
nodelist line and net node, and the targets.

    report.py --samples FILE --inputs FILE [--markdown FILE]

--samples: a tab-separated file with a header line and one row per timed
round: input, place ("tmpfs" or "disk"), run, program_s, cat_s, floor_s (the
program's run, the cat right after it and the floor program after that).
--inputs: one row per input and place: input, place, dir (the generated
input, for its manifest.json), status ("ok" or why not), peak_kib ("-" when
not measured). Writes the report to standard output and, with --markdown,
the table of medians and spread as Markdown too. Exit status 0 when every
target that was measured is met, 3 when one is missed.
"""

import argparse
import csv
import json
import os
import statistics
import sys

# The targets: (input, place, what is compared, limit, how, label). Ratios
# are the median of the per-round ratios to cat; memory is MiB; "growth" is
# the input's time per list record plus nodelist line against large's.
TARGETS = [
    ("large", "tmpfs", "ratio", 1.4, "at most", "tmpfs, large: ratio at most 1.4 x cat"),
    ("giant", "tmpfs", "ratio", 1.55, "at most", "tmpfs, giant: ratio at most 1.55 x cat"),
    ("large", "tmpfs", "peak_mib", 3.0, "under", "large: peak memory under 3 MiB"),
    ("giant", "tmpfs", "growth", 1.10, "at most",
     "growth linear: giant's time per record plus line at most 1.10 x large's"),
    ("large", "disk", "ratio", 1.8, "at most", "real disk, large: ratio at most 1.8 x cat"),
]
# The places, in the order they are reported.
PLACES = ("tmpfs", "disk")
PLACE_NAMES = {"tmpfs": "on tmpfs", "disk": "on the real disk"}
# What a fit of the cost per record, line and net node needs: "large" and the
# three inputs that change one of its dimensions each.
SHAPES = ("large", "large-list4", "large-lines4", "large-net4")
# The sizes, for the growth table, in their order.
SIZES = ("small", "medium", "large", "huge", "giant")


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def quartiles(values):
    """(q1, median, q3) with the interpolation of the usual spreadsheets
    (method 'inclusive'); a single value is its own quartiles."""
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


class Input:
    def __init__(self, row, rounds):
        self.name = row["input"]
        self.place = row["place"]
        self.status = row["status"]
        with open(os.path.join(row["dir"], "manifest.json")) as f:
            manifest = json.load(f)
        self.what = manifest.get("what", "")
        self.records = manifest["records"]
        self.lines = manifest["nodelist_lines"]
        self.net = manifest["net_node_lines"]
        self.added = manifest["added"]
        self.peak_kib = None if row["peak_kib"] in ("", "-") else int(row["peak_kib"])
        self.program = [p for p, _, _ in rounds]
        self.cat = [c for _, c, _ in rounds]
        self.floor = [f for _, _, f in rounds]
        self.ratios = [p / c for p, c, _ in rounds]
        self.floor_ratios = [f / c for _, c, f in rounds]

    @property
    def measured(self):
        return self.status == "ok" and bool(self.ratios)

    @property
    def ratio(self):
        return statistics.median(self.ratios)

    @property
    def program_s(self):
        return statistics.median(self.program)

    @property
    def cat_s(self):
        return statistics.median(self.cat)

    @property
    def floor_s(self):
        return statistics.median(self.floor)

    @property
    def floor_ratio(self):
        return statistics.median(self.floor_ratios)

    @property
    def peak_mib(self):
        return None if self.peak_kib is None else self.peak_kib / 1024

    @property
    def units(self):
        """List records plus nodelist lines: what a linear run costs per."""
        return self.records + self.lines


def table(header, rows, align):
    """Rows of strings as aligned columns; `align` has an "l" or "r" for
    each column."""
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]

    def line(cells):
        return "  ".join(str(cell).rjust(widths[i]) if align[i] == "r" else str(cell).ljust(widths[i])
                         for i, cell in enumerate(cells)).rstrip()
    return "\n".join([line(header)] + [line(r) for r in rows])


def ms(seconds):
    return f"{seconds * 1000:.2f}"


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting; None when singular."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        if abs(a[pivot][col]) < 1e-12:
            return None
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            factor = a[r][col] / a[col][col]
            for c in range(col, n + 1):
                a[r][c] -= factor * a[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def fit(points):
    """Least squares of time = x0 + sum(x_i * variable_i) over points
    [(variables, seconds)], each point weighted by 1/seconds, so that every
    input counts by its relative error, not the largest by its size."""
    rows = [[1.0] + [v / 1000.0 for v in variables] for variables, _ in points]
    weights = [1.0 / seconds for _, seconds in points]
    n = len(rows[0])
    normal = [[sum(w * w * r[i] * r[j] for r, w in zip(rows, weights)) for j in range(n)]
              for i in range(n)]
    right = [sum(w * w * r[i] * s for r, w, (_, s) in zip(rows, weights, points))
             for i in range(n)]
    x = solve(normal, right)
    if x is None:
        return None
    return [x[0]] + [c / 1000.0 for c in x[1:]]


def cost_report(inputs):
    """The fixed cost and the cost per record, line and net node, of the
    program and of cat, with each input's deviation from the fit."""
    by_name = {i.name: i for i in inputs if i.measured}
    chosen = [by_name[n] for n in by_name]
    split = all(n in by_name for n in SHAPES)
    if split:
        names = ["per list record", "per nodelist line", "per node of the net"]

        def variables(i):
            return (i.records, i.lines, i.net)
        how = ("fit over every input measured: time = fixed + a x records + b x lines"
               " + c x net nodes\n(the shapes of large change one of the three each;"
               " a net node's cost is on top of its cost as a line)")
    else:
        names = ["per list record plus nodelist line"]

        def variables(i):
            return (i.units,)
        how = ("fit over every input measured: time = fixed + a x (records + lines);"
               " the sizes grow\nboth together, so they cannot be told apart"
               " (measure large-list4, large-lines4 and large-net4 too)")
    if len(chosen) < len(names) + 1:
        return "cost per record and line: too few inputs measured for a fit"
    program = fit([(variables(i), i.program_s) for i in chosen])
    cat = fit([(variables(i), i.cat_s) for i in chosen])
    if program is None or cat is None:
        return "cost per record and line: the inputs measured do not determine a fit"
    out = [how, ""]
    rows = [["fixed (start, exit)", f"{program[0] * 1000:.2f} ms", f"{cat[0] * 1000:.2f} ms"]]
    for k, name in enumerate(names, start=1):
        rows.append([name, f"{program[k] * 1e9:.1f} ns", f"{cat[k] * 1e9:.1f} ns"])
    out.append(table(["cost", "program", "cat"], rows, "lrr"))
    out.append("")
    out.append("the fit against each input (program time measured, fitted):")
    rows = []
    for i in chosen:
        fitted = program[0] + sum(c * v for c, v in zip(program[1:], variables(i)))
        rows.append([i.name, ms(i.program_s), ms(fitted),
                     f"{(i.program_s - fitted) / i.program_s * 100:+.1f}%"])
    out.append(table(["input", "measured ms", "fitted ms", "off by"], rows, "lrrr"))
    return "\n".join(out)


def growth_report(inputs):
    by_name = {i.name: i for i in inputs if i.measured}
    sizes = [by_name[n] for n in SIZES if n in by_name]
    if "large" not in by_name or not sizes:
        return None, "growth: large was not measured"
    base = by_name["large"].program_s / by_name["large"].units
    rows = []
    growth = {}
    previous = None
    for i in sizes:
        per_unit = i.program_s / i.units
        growth[i.name] = per_unit / base
        marginal = "-"
        if previous is not None:
            marginal = (f"{(i.program_s - previous.program_s) / (i.units - previous.units) * 1e9:.1f}")
        rows.append([i.name, f"{per_unit * 1e9:.1f}", f"{per_unit / base:.2f}", marginal])
        previous = i
    text = ("growth (time per list record plus nodelist line; a linear run stays near"
            " large's, a little\nabove it for the smaller sizes, where the start of"
            " the process weighs more):\n")
    text += table(["size", "ns per record+line", "vs large", "ns per record+line from the size before"],
                  rows, "lrrr")
    return growth, text


def medians_table(inputs, place):
    rows = []
    for i in inputs:
        if i.ratios:
            rows.append([i.name, i.what, f"{i.records:,}", f"{i.lines:,}", f"{i.net:,}",
                         f"{i.added:,}", ms(i.program_s), ms(i.cat_s), ms(i.floor_s), f"{i.ratio:.2f}",
                         f"{i.floor_ratio:.2f}", "-" if i.peak_mib is None else f"{i.peak_mib:.2f}",
                         i.status])
        else:
            rows.append([i.name, i.what, f"{i.records:,}", f"{i.lines:,}", f"{i.net:,}",
                         f"{i.added:,}", "-", "-", "-", "-", "-", "-", i.status])
    return (f"medians {PLACE_NAMES[place]} (ratio: program / cat; floor: the floor program / cat):\n"
            + table(["input", "what", "records", "lines", "net", "added", "program ms", "cat ms",
                     "floor ms", "ratio", "floor", "peak MiB", "status"], rows, "llrrrrrrrrrrl"))


def spread_table(inputs, place):
    rows = []
    for i in inputs:
        if not i.ratios:
            continue
        q1, q2, q3 = quartiles(i.ratios)
        f1, _, f3 = quartiles(i.floor_ratios)
        p1, _, p3 = quartiles(i.program)
        c1, _, c3 = quartiles(i.cat)
        rows.append([i.name, str(len(i.ratios)), f"{q2:.2f}", f"{q1:.2f}-{q3:.2f}",
                     f"±{(q3 - q1) / 2:.3f}", f"{min(i.ratios):.2f}-{max(i.ratios):.2f}",
                     f"{f1:.2f}-{f3:.2f}", f"{p1 * 1000:.2f}-{p3 * 1000:.2f}",
                     f"{c1 * 1000:.2f}-{c3 * 1000:.2f}"])
    return (f"spread {PLACE_NAMES[place]} over the runs (ratio = program / the cat right after it):\n"
            + table(["input", "runs", "ratio", "ratio q1-q3", "half IQR", "ratio min-max", "floor q1-q3",
                     "program ms q1-q3", "cat ms q1-q3"], rows, "lrrrrrrrr"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--samples", required=True)
    parser.add_argument("--inputs", required=True)
    parser.add_argument("--markdown")
    args = parser.parse_args()

    rounds = {}
    for row in read_rows(args.samples):
        rounds.setdefault((row["input"], row["place"]), []).append(
            (float(row["program_s"]), float(row["cat_s"]), float(row["floor_s"])))
    everything = [Input(row, rounds.get((row["input"], row["place"]), [])) for row in read_rows(args.inputs)]
    by_place = {place: [i for i in everything if i.place == place] for place in PLACES}

    for place in PLACES:
        if not by_place[place]:
            continue
        print(medians_table(by_place[place], place))
        print()
        print(spread_table(by_place[place], place))
        print()

    # Growth and cost are the program's own, measured where the disk costs
    # nothing.
    inputs = by_place["tmpfs"]
    growth, text = growth_report(inputs)
    print(text)
    print()
    print(cost_report(inputs))

    measured = {(i.name, i.place): i for i in everything if i.measured}
    print()
    print("targets:")
    missed = False
    for name, place, field, limit, how, label in TARGETS:
        if (name, place) not in measured:
            print(f"  -       {label}: not measured")
            continue
        if field == "growth":
            value = (growth or {}).get(name)
        else:
            value = getattr(measured[(name, place)], field)
        if value is None:
            print(f"  -       {label}: not measured")
            continue
        met = value <= limit if how == "at most" else value < limit
        missed |= not met
        beside = ""
        if field == "ratio":
            beside = f" (the floor program: {measured[(name, place)].floor_ratio:.2f})"
        print(f"  {'met   ' if met else 'MISSED'}  {label}: {value:.2f}{beside}")

    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("| input | place | program | cat | floor | ratio (median) | ratio q1–q3 | ratio min–max"
                    " | floor ratio | peak memory |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n")
            for i in everything:
                if not i.ratios:
                    continue
                q1, q2, q3 = quartiles(i.ratios)
                peak = "–" if i.peak_mib is None else f"{i.peak_mib:.2f} MiB"
                f.write(f"| {i.name} | {i.place} | {ms(i.program_s)} ms | {ms(i.cat_s)} ms | {ms(i.floor_s)} ms"
                        f" | {q2:.2f} | {q1:.2f}–{q3:.2f} | {min(i.ratios):.2f}–{max(i.ratios):.2f} |"
                        f" {i.floor_ratio:.2f} | {peak} |\n")
    sys.exit(3 if missed else 0)


if __name__ == "__main__":
    main()
