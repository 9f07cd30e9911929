#!/usr/bin/env python3
"""Checks the users' README against what it promises its readers: the install commands, for this
version, within its first 80 lines; no developer's term from the top to the end of its section on
the status program; the two set-up commands of "Build from source" still commands of ./dev; and
the developers' material in docs/development.md rather than in the README.

    check-readme.py SOURCE_FOLDER
"""
import re
import sys
from pathlib import Path

DEVELOPER_TERMS = [
    "preset", "cmake", "ctest", "googletest", "libvterm", "build/", "compiler", "toolchain",
    "sanitizer", "wine", "emulat", "fuzz", "./dev", "mingw", "test run", "source file",
]
DEVELOPER_SECTIONS = ["## How it is tested", "## The code", "## On a fresh Debian machine"]


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def main():
    source = Path(sys.argv[1])
    readme = (source / "README.md").read_text(encoding="utf-8")
    lines = readme.split("\n")
    version = re.search(r"project\(marklaunch VERSION ([0-9.]+)",
                        (source / "CMakeLists.txt").read_text(encoding="utf-8")).group(1)

    head = "\n".join(lines[:80])
    for command in [f"apt install ./marklaunch_{version}_amd64.deb",
                    f"apt install ./marklaunch_{version}_arm64.deb",
                    f"marklaunch-{version}-i686.zip"]:
        if command not in head:
            fail(f"the first 80 lines of README.md do not hold: {command}")

    status = re.search(r"^## Status\n.*?(?=^## )", readme, re.M | re.S)
    if status is None:
        fail("README.md has no section '## Status'")
    for number, line in enumerate(readme[:status.end()].split("\n"), start=1):
        for term in DEVELOPER_TERMS:
            if term in line.lower():
                fail(f"README.md:{number}, before the status program is done, says '{term}': {line}")

    build = re.search(r"^## Build from source\n.*?(?=^## |\Z)", readme, re.M | re.S)
    if build is None:
        fail("README.md has no section '## Build from source'")
    dev = (source / "dev").read_text(encoding="utf-8")
    for command in ["run", "test"]:
        if not re.search(rf"^\./dev {command}\b", build.group(0), re.M):
            fail(f"'Build from source' does not show ./dev {command}")
        usage = re.search(rf"^#\s+\./dev {command}\b", dev, re.M)
        dispatched = re.search(rf"^\s+{command}\)", dev, re.M)
        if not usage or not dispatched:
            fail(f"./dev has no command {command}, which README.md shows")
    if "docs/development.md" not in build.group(0) or not (source / "docs/development.md").exists():
        fail("'Build from source' does not lead to docs/development.md")
    for heading in DEVELOPER_SECTIONS:
        if re.search(rf"^{re.escape(heading)}$", readme, re.M):
            fail(f"README.md holds the developers' section '{heading}'")
    print(f"README.md: install for {version} in its first 80 lines, no developer's term up to the"
          " status program, ./dev run and ./dev test shown and real")


main()
