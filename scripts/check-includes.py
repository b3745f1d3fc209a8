#!/usr/bin/env python3
"""Checks that every source file includes only headers of the layers its folder may use, and
that no toolkit-free file includes a wx header. The table is the one of the conventions:

  headless: platform <- resources <- core <- output, model; model <- playback, timeline,
            drawing; output <- playback (the players), hardware; drawing <- vision; uirules (ui/rules) uses any headless
            library
  windows:  ui uses uirules and headless libraries; a feature's <folder>/ui uses ui, uirules
            and headless libraries, never app or another feature's ui; app uses everything
  updater and marlnetserver use platform and core only (updater/ui, the Updater window, may add
  wx and updater); tests may include anything

Usage: check-includes.py [source root]   (default: the folder above this script)
Prints one line per offending include and exits 1 when there is any.
"""
import os
import re
import sys

HEADLESS_USES = {
    "platform": set(),
    "resources": {"platform"},
    "core": {"resources"},
    "output": {"core"},
    "model": {"core"},
    "playback": {"model", "output"},  # the players drive devices through the driver framework
    "timeline": {"model"},
    "drawing": {"model"},
    "hardware": {"output"},
    "vision": {"drawing"},
}
FEATURES = ("playback", "timeline", "hardware", "drawing", "vision")
SHELL_TOOLS = ("updater", "marlnetserver")
FOLDERS = tuple(HEADLESS_USES) + ("ui", "app", "tests") + SHELL_TOOLS
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def headless_closure(layer):
    seen, todo = set(), [layer]
    while todo:
        for used in HEADLESS_USES[todo.pop()]:
            if used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


HEADLESS = set(HEADLESS_USES)


def layer_of(path):
    """The layer of a path relative to the source root ('core/IldaFile.h'), or None."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] not in FOLDERS:
        return None
    top = parts[0]
    if top == "ui":
        return "uirules" if len(parts) > 2 and parts[1] == "rules" else "ui"
    if (top in FEATURES or top == "updater") and len(parts) > 2 and parts[1] == "ui":
        return top + "/ui"
    return top


def allowed(layer):
    """The layers a file of this layer may include, itself included; None for anything."""
    if layer in ("tests", "app"):
        return None
    if layer in HEADLESS:
        return {layer} | headless_closure(layer)
    if layer == "uirules":
        return {"uirules"} | HEADLESS
    if layer == "ui":
        return {"ui", "uirules"} | HEADLESS
    if layer == "updater/ui":
        return {layer, "updater", "platform", "core"}
    if layer.endswith("/ui"):
        return {layer, "ui", "uirules"} | HEADLESS
    if layer in SHELL_TOOLS:
        return {layer, "platform", "core"}
    return set()


def toolkit_free(layer):
    return layer in HEADLESS or layer in SHELL_TOOLS or layer == "uirules"


def check(root):
    problems = []
    for top in FOLDERS:
        base = os.path.join(root, top)
        if top == "tests" or not os.path.isdir(base):
            continue
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                layer = layer_of(rel)
                may = allowed(layer)
                with open(full, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        header = match.group(2)
                        if header.startswith("wx/") and toolkit_free(layer):
                            problems.append(f"{rel}:{number}: {layer} is toolkit-free and may not include <{header}>")
                            continue
                        target = layer_of(header)
                        if target is None or may is None or target in may:
                            continue
                        problems.append(f"{rel}:{number}: {layer} may not include {header} ({target})")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layer table", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
