#!/usr/bin/env python3
"""The include-direction check on small fake trees: each wrong include is caught and named, and
a tree that keeps to the table passes. Usage: CheckIncludesTest.py <check-includes.py>"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# A tree that keeps to the table: every allowed direction once.
GOOD = {
    "platform/Text.h": "#include <string>\n",
    "resources/StringTable.cpp": '#include "platform/Text.h"\n',
    "core/IldaFile.cpp": '#include "resources/StringTable.h"\n#include "platform/Text.h"\n',
    "output/Driver.cpp": '#include "core/IldaFile.h"\n',
    "model/Effect.cpp": '#include "core/IldaFile.h"\n#include "resources/StringTable.h"\n',
    "playback/Player.cpp": '#include "model/Effect.h"\n',
    "hardware/Setup.cpp": '#include "output/Driver.h"\n',
    "vision/Trace.cpp": '#include "drawing/Drawing.h"\n',
    "ui/rules/Loader.cpp": '#include "output/Driver.h"\n#include "playback/Player.h"\n',
    "ui/Viewer.cpp": '#include <wx/window.h>\n#include "ui/rules/Loader.h"\n#include "model/Effect.h"\n',
    "timeline/ui/TimelineWnd.cpp": '#include "ui/Viewer.h"\n#include "ui/rules/Loader.h"\n#include "timeline/Track.h"\n',
    "app/MainFrame.cpp": '#include "timeline/ui/TimelineWnd.h"\n#include "drawing/ui/DrawWnd.h"\n',
    "updater/Main.cpp": '#include "core/IldaFile.h"\n#include "platform/Text.h"\n',
    "tests/ui/ViewerTest.cpp": '#include "app/MainFrame.h"\n#include "tests/support/TempDir.h"\n',
}

# One wrong include each, with the text the report must name.
WRONG = [
    ("core/Bad.cpp", '#include "output/Driver.h"\n', "core may not include output/Driver.h"),
    ("platform/Bad.cpp", '#include "resources/StringTable.h"\n', "platform may not include"),
    ("output/Bad.cpp", '#include "model/Effect.h"\n', "output may not include model/Effect.h"),
    ("model/Bad.cpp", '#include <wx/string.h>\n', "model is toolkit-free"),
    ("model/Bad2.cpp", '#include "ui/Viewer.h"\n', "model may not include ui/Viewer.h"),
    ("ui/rules/Bad.cpp", '#include <wx/window.h>\n', "uirules is toolkit-free"),
    ("ui/rules/Bad2.cpp", '#include "ui/Viewer.h"\n', "uirules may not include ui/Viewer.h"),
    ("ui/Bad.cpp", '#include "app/MainFrame.h"\n', "ui may not include app/MainFrame.h"),
    ("ui/Bad2.cpp", '#include "timeline/ui/TimelineWnd.h"\n', "ui may not include timeline/ui"),
    ("timeline/ui/Bad.cpp", '#include "drawing/ui/DrawWnd.h"\n', "timeline/ui may not include drawing/ui"),
    ("timeline/ui/Bad2.cpp", '#include "app/MainFrame.h"\n', "timeline/ui may not include app"),
    ("timeline/Bad.cpp", '#include "timeline/ui/TimelineWnd.h"\n', "timeline may not include timeline/ui"),
    ("hardware/Bad.cpp", '#include "model/Effect.h"\n', "hardware may not include model"),
    ("marlnetserver/Bad.cpp", '#include "output/Driver.h"\n', "marlnetserver may not include output"),
    ("core/Bad3.h", '#include "tests/support/TempDir.h"\n', "core may not include tests"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class CheckIncludes(unittest.TestCase):
    def test_a_tree_that_keeps_to_the_table_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, GOOD)
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_each_wrong_include_fails_and_is_named(self):
        for path, text, report in WRONG:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(GOOD, **{path: "// first line\n" + text}))
                result = run(root)
                self.assertEqual(result.returncode, 1, path)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(path + ":2: "), lines[0])
                self.assertIn(report, lines[0])


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
