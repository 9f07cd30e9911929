#!/usr/bin/env python3
"""The code's rooms and floors, checked from the sources' includes.

Each folder of code is a room on a floor: the platform at the bottom, the shared services and the
marker's format above it, the two programs on top. An include may reach down or across within its
own room; it never reaches up a floor, never from one program into the other, and the rooms of one
floor never include each other in a circle. Prints every include that breaks this and exits 1.

usage: check-rooms.py SOURCE_ROOT
"""
import pathlib
import re
import sys

FLOORS = {
    "platform": 0,
    "services/console": 1,
    "services/files": 1,
    "services/process": 1,
    "marker": 1,
    "launcher": 2,
    "status": 2,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room_of(path):
    for room in sorted(FLOORS, key=len, reverse=True):
        if path == room or path.startswith(room + "/"):
            return room
    return None


def main(root):
    root = pathlib.Path(root)
    faults = []
    edges = {}
    for source in sorted(root.glob("**/*")):
        relative = source.relative_to(root).as_posix()
        if source.suffix not in (".h", ".cpp") or relative.startswith(("build/", "tests/", "bench/")):
            continue
        room = room_of(relative)
        if room is None:
            faults.append(f"{relative}: in no room")
            continue
        for included in INCLUDE.findall(source.read_text(errors="replace")):
            target = room_of(included)
            if target is None:
                faults.append(f"{relative} -> {included}: includes what is in no room")
            elif target == room:
                continue
            elif FLOORS[target] > FLOORS[room]:
                faults.append(f"{relative} -> {included}: up a floor")
            elif FLOORS[target] == FLOORS[room] == 2:
                faults.append(f"{relative} -> {included}: one program into the other")
            else:
                edges.setdefault(room, set()).add(target)
    faults += circles(edges)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def circles(edges):
    found = []
    state = {}

    def visit(room, trail):
        state[room] = "open"
        for target in sorted(edges.get(room, ())):
            if state.get(target) == "open":
                found.append("a circle: " + " -> ".join(trail[trail.index(target):] + [target]))
            elif target not in state:
                visit(target, trail + [target])
        state[room] = "done"

    for room in sorted(edges):
        if room not in state:
            visit(room, [room])
    return found


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
