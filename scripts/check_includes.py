#!/usr/bin/env python3
"""Fails on an include that crosses the layer rule, naming the file and line.

The layers, lowest first, are those of LAYERS. A file of a layer (under
src/<layer>/ or tests/<layer>/) may include headers of its own layer and of
the layers below it, never of a layer above; above its own layer it may not
include another layer's internal headers (*_internal.h). Test support headers
(tests/support/ and its rooms) count as the highest layer they include. Paths with ".."
are refused everywhere. Run from anywhere; exits 1 when something crosses.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "foundation", "components", "hivescrub", "core", "software", "forms", "app"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = (".h", ".cpp")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def support_ranks():
    """The layer each test support file stands at: the highest it includes."""
    support = ROOT / "tests" / "support"
    files = {p.relative_to(support).as_posix(): p for p in support.rglob("*") if p.suffix in SOURCES}
    ranks = {}

    def rank_of(name, seen=()):
        if name in ranks:
            return ranks[name]
        best = 0
        for _, target in includes(files[name]):
            head, _, tail = target.partition("/")
            if head in RANK:
                best = max(best, RANK[head])
            elif head == "support" and tail in files and tail not in seen:
                best = max(best, rank_of(tail, seen + (name,)))
        ranks[name] = best
        return best

    for name in files:
        rank_of(name)
    return ranks


def layer_of(path):
    """The rank a file stands at, or None for files outside the rule."""
    parts = path.relative_to(ROOT).parts
    if len(parts) >= 3 and parts[0] in ("src", "tests") and parts[1] in RANK:
        return RANK[parts[1]]
    if parts[0] == "bench":
        return len(LAYERS) - 1
    if parts[0] == "tests":
        return len(LAYERS) - 1
    return None


def check():
    faults = []
    support = support_ranks()
    for top in ("src", "tests", "bench"):
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            own = layer_of(path)
            in_support = (ROOT / "tests" / "support") in path.parents
            if in_support:
                own = support[path.relative_to(ROOT / "tests" / "support").as_posix()]
            if own is None:
                continue
            where = path.relative_to(ROOT)
            for number, target in includes(path):
                head, _, tail = target.partition("/")
                fault = None
                if ".." in pathlib.PurePosixPath(target).parts:
                    fault = "climbs out of its folder with \"..\""
                elif head in RANK and RANK[head] > own:
                    fault = f"reaches up from the {LAYERS[own]} layer to the {head} layer"
                elif head in RANK and RANK[head] < own and tail.endswith("_internal.h"):
                    fault = f"reaches into an internal header of the {head} layer"
                elif head == "support" and not in_support and support.get(tail, 0) > own:
                    fault = (f"uses test support of the {LAYERS[support[tail]]} layer "
                             f"from the {LAYERS[own]} layer")
                if fault:
                    faults.append(f"{where}:{number}: #include \"{target}\" {fault}")
    return faults


def main():
    faults = check()
    for fault in faults:
        print(fault)
    if faults:
        print(f"include check: {len(faults)} include(s) cross the layer rule "
              f"(order, lowest first: {', '.join(LAYERS)})")
        return 1
    print("include check: every include keeps to the layer rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
