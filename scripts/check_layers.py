#!/usr/bin/env python3
"""Checks that the folders depend one way, as the README's layout says.

    python3 scripts/check_layers.py        (from anywhere in the checkout)

For src/:
  - a folder includes only the folders it may use (LAYERS below);
  - every source file belongs to exactly one target of its folder's
    CMakeLists.txt, and a file that includes a header of another target is in
    a target that links that one (directly or through others), so that the
    build shows every dependency an include has;
  - the files of qnpmsm_core (and the simulator's qnpmsm_sim_core) include
    no Qt header and link no Qt library: the core is plain C++;
  - includes in angle brackets that name a file of the checkout, and the
    link lines of the CMakeLists.txt files (src/'s own too), follow the
    same table as quoted includes.
For tests/: a test of a folder includes what that folder may use, the folder
itself, and the frames and the simulated cards to make its inputs (link,
sim); of tests/ only its own folder and the shared fixtures in
tests/support/. tests/window/ (whole-window tests), tests/support/ and
tests/package/ may include any of src/.
For bench/ and fuzz/: any of src/, their own files, nothing of tests/.

Prints each fault with the file and the include, and exits 1 if there is any.
"""

import os
import re
import sys

ROOT = os.environ.get("QNPMSM_LAYERS_ROOT") or os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))

# Who may include whom, besides itself: catalogue <- link <- commands <-
# paramset; catalogue <- currentlog, curves, tuning; app uses all; files (writing a
# file whole) and operator (message boxes, the path chooser) are there for
# every layer. The simulator speaks the frames and knows nothing of the window.
ANYWHERE = {"files", "operator"}
LAYERS = {
    "files": set(),
    "operator": {"files"},
    "catalogue": ANYWHERE,
    "link": {"catalogue"} | ANYWHERE,
    # Between the links and both front ends, no widgets.
    "station": {"link", "catalogue"} | ANYWHERE,
    "commands": {"station", "link", "catalogue"} | ANYWHERE,
    "currentlog": {"catalogue"} | ANYWHERE,
    "curves": {"catalogue"} | ANYWHERE,
    "tuning": {"catalogue"} | ANYWHERE,
    "paramset": {"station", "commands", "link", "catalogue"} | ANYWHERE,
    # The commissioning report: made from the values and the curves' rings.
    "report": {"catalogue", "curves"} | ANYWHERE,
    "app": {"catalogue", "link", "station", "commands", "paramset", "currentlog", "curves", "tuning", "report"}
    | ANYWHERE,
    "sim": {"catalogue", "link"},
    # The command line: the window's subsystems without the window; of app/
    # only the settings file and the data folder, which the no-widgets check
    # below keeps it to.
    "cli": {"catalogue", "link", "station", "commands", "paramset", "currentlog", "app", "report"} | ANYWHERE,
}
# What a unit test may use to make its inputs, whatever its folder.
TEST_INPUTS = {"link", "sim"}
# Test folders that may use anything of src/.
TEST_ANYTHING = {"window", "support", "package"}
PURE_TARGETS = {"qnpmsm_core", "qnpmsm_sim_core"}
# Targets a front end without a window links (a command line, the simulator):
# nothing they link, directly or through others, brings in the widget or
# chart libraries.
NO_WIDGETS = {
    "qnpmsm_files",
    "qnpmsm_operator",
    "qnpmsm_settings",
    "qnpmsm_link",
    "qnpmsm_station",
    "qnpmsm_commands",
    "qnpmsm_paramset",
    "qnpmsm_currentlog",
    "qnpmsm_report",
    "qnpmsm_sim_core",
    "qnpmsm-sim",
    "qnpmsm_cli",
    "qnpmsm-cli",
}
WIDGET_LIBRARIES = {"Qt6::Widgets", "Qt6::Gui", "Qt6::Charts"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE = re.compile(r"\.(cpp|h)$")


def rel(path):
    return os.path.relpath(path, ROOT)


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def resolve(path, name, dirs):
    """The file a quoted include names, as the compiler finds it; None when
    it is outside the checkout (a system or toolkit header)."""
    for d in [os.path.dirname(path)] + dirs:
        candidate = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def resolve_angled(name, dirs):
    """The file of the checkout an include in angle brackets names (found
    along the include folders only), or None for a system header."""
    for d in dirs:
        candidate = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def parse_cmake(folder):
    """Targets of one src folder: name -> (files, linked targets)."""
    path = os.path.join(folder, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    targets = {}
    for command, body in re.findall(
        r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(([^)]*)\)", text
    ):
        words = body.split()
        name, rest = words[0], words[1:]
        files, links = targets.setdefault(name, (set(), set()))
        if command == "target_link_libraries":
            links.update(w for w in rest if w.startswith("qnpmsm") or w.startswith("Qt6::"))
        else:
            files.update(
                os.path.normpath(os.path.join(folder, w)) for w in rest if SOURCE.search(w)
            )
    return targets


def check_src(faults):
    src = os.path.join(ROOT, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in folders:
        if d not in LAYERS:
            faults.append(f"src/{d}/: a folder the layer table does not know")

    targets = {}
    home = {}  # target -> the folder that defines it ("" for src/ itself)
    links_from = []  # (folder of the link line, target, linked)
    for d in [""] + folders:
        folder = os.path.join(src, d) if d else src
        for name, (files, links) in parse_cmake(folder).items():
            t = targets.setdefault(name, (set(), set()))
            t[0].update(files)
            t[1].update(links)
            links_from.extend((d, name, linked) for linked in links)
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for name in re.findall(r"\b(?:add_library|add_executable)\s*\(\s*([\w-]+)", text):
            home.setdefault(name, d)
    # The link lines follow the same table as the includes: a folder's
    # targets link only targets of the folders it may use (the pure core of
    # src/ itself is everyone's).
    for d, name, linked in sorted(links_from):
        theirs = home.get(linked)
        if not d or theirs is None or theirs in ("", d) or theirs in LAYERS.get(d, set()):
            continue
        faults.append(
            f"src/{d}/CMakeLists.txt: {name} links {linked} of {theirs}/, "
            f"which {d}/ may not use"
        )
    owner = {}
    for name, (files, _) in targets.items():
        for f in files:
            if f in owner:
                faults.append(f"{rel(f)}: in both {owner[f]} and {name}")
            owner[f] = name

    def closure(name, seen=None):
        seen = set() if seen is None else seen
        if name in seen:
            return seen
        seen.add(name)
        for linked in targets.get(name, (set(), set()))[1]:
            closure(linked, seen)
        return seen

    for name in sorted(PURE_TARGETS):
        for lib in sorted(l for l in closure(name) if l.startswith("Qt6::")):
            faults.append(f"{name}: links {lib}, but it is plain C++")
    for name in sorted(NO_WIDGETS):
        if name not in targets:
            faults.append(f"{name}: no such target in src/")
        for lib in sorted(closure(name) & WIDGET_LIBRARIES):
            faults.append(f"{name}: links {lib}, which a front end without a window cannot use")

    for d in folders:
        for dirpath, _, names in os.walk(os.path.join(src, d)):
            for n in sorted(names):
                path = os.path.join(dirpath, n)
                if not SOURCE.search(n):
                    continue
                mine = owner.get(path) or owner.get(os.path.splitext(path)[0] + ".cpp")
                if mine is None:
                    faults.append(f"{rel(path)}: belongs to no target of src/{d}/CMakeLists.txt")
                for kind, name in includes(path):
                    if kind == "<":
                        if mine in PURE_TARGETS and re.match(r"Q|qt", name):
                            faults.append(f"{rel(path)}: <{name}>: {mine} is plain C++, no Qt")
                        # A header of ours in angle brackets is still ours:
                        # the same rules hold for it.
                        header = resolve_angled(name, [src])
                        if header is None:
                            continue
                    else:
                        header = resolve(path, name, [src])
                    if header is None:
                        faults.append(f"{rel(path)}: \"{name}\" names no file of the checkout")
                        continue
                    theirs = rel(header).split(os.sep)[1]
                    if theirs != d and theirs not in LAYERS.get(d, set()):
                        allowed = ", ".join(sorted(LAYERS.get(d, set()))) or "nothing"
                        faults.append(
                            f'{rel(path)}: "{name}": {d}/ may not include {theirs}/ '
                            f"({d}/ may use: {allowed})"
                        )
                    # A header without a source of its own belongs to whatever
                    # lists it; else to the target of its .cpp.
                    stem = os.path.splitext(header)[0]
                    provider = owner.get(header) or owner.get(stem + ".cpp")
                    if mine and provider and provider not in closure(mine):
                        faults.append(
                            f'{rel(path)}: "{name}" is {provider}\'s, which {mine} does not link'
                        )


def check_others(faults):
    src = os.path.join(ROOT, "src")
    tests = os.path.join(ROOT, "tests")
    for top in ("tests", "bench", "fuzz"):
        base = os.path.join(ROOT, top)
        for dirpath, _, names in os.walk(base):
            for n in sorted(names):
                if not SOURCE.search(n):
                    continue
                path = os.path.join(dirpath, n)
                folder = rel(path).split(os.sep)[1] if top == "tests" else None
                dirs = [tests, src] if top == "tests" else [src]
                for kind, name in includes(path):
                    if kind == "<":
                        header = resolve_angled(name, dirs)
                        if header is None:
                            continue
                    else:
                        header = resolve(path, name, dirs)
                    if header is None:
                        if name.split("/")[0] in LAYERS:
                            faults.append(f'{rel(path)}: "{name}" names no file of the checkout')
                        continue
                    parts = rel(header).split(os.sep)
                    if parts[0] == "tests":
                        if top != "tests":
                            faults.append(f'{rel(path)}: "{name}": {top}/ uses nothing of tests/')
                        elif parts[1] not in (folder, "support"):
                            faults.append(
                                f'{rel(path)}: "{name}": a fixture shared between test folders '
                                "belongs in tests/support/"
                            )
                    elif parts[0] == "src" and top == "tests" and folder not in TEST_ANYTHING:
                        theirs = parts[1]
                        may = LAYERS.get(folder, set()) | {folder} | TEST_INPUTS
                        if theirs not in may:
                            faults.append(
                                f'{rel(path)}: "{name}": a test of {folder}/ may not include '
                                f"{theirs}/ (a whole-window test goes in tests/window/)"
                            )
                    elif parts[0] not in ("src", top):
                        faults.append(f'{rel(path)}: "{name}" is outside src/ and {top}/')


def main():
    faults = []
    check_src(faults)
    check_others(faults)
    for f in faults:
        print(f"check_layers: {f}")
    if faults:
        print(f"check_layers: {len(faults)} fault(s); the allowed directions are in "
              "scripts/check_layers.py and the README's layout section")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
