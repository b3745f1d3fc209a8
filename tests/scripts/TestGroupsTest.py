#!/usr/bin/env python3
"""The registration of GoogleTest executables with CTest, one CTest test per suite, on stand-in
executables that print a listing: every suite that runs is registered once with a filter that
selects exactly its tests, disabled tests and suites are left out, and a listing that fails
registers nothing. Usage: TestGroupsTest.py <cmake> <GTestGroupsDiscover.cmake>"""
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

CMAKE = None
SCRIPT = None

LISTING = """Running main() from ./googletest/src/gtest_main.cc
Alpha.
  One
  Two
  DISABLED_Three
Single.
  Only
Inst/Param.
  Case/0  # GetParam() = 1
  Case/1  # GetParam() = (2, "a b")
Typed/0.  # TypeParam = int
  Works
DISABLED_Off.
  Never
AllDisabled.
  DISABLED_Never
"""


def stand_in(folder, listing, status=0):
    path = os.path.join(folder, "stand_in_tests")
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\ncat <<'EOF'\n" + listing + "EOF\nexit %d\n" % status)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def discover(folder, exe, mode="suite", cost=3):
    ctest_file = os.path.join(folder, "out", "groups.cmake")
    result = subprocess.run(
        [CMAKE, "-D", "EXECUTABLE=" + exe, "-D", "TARGET=stand_in", "-D", "MODE=" + mode,
         "-D", "COST_PER_TEST=%d" % cost, "-D", "WORKING_DIRECTORY=" + folder,
         "-D", "CTEST_FILE=" + ctest_file, "-P", SCRIPT],
        capture_output=True, text=True)
    text = open(ctest_file, encoding="utf-8").read() if os.path.exists(ctest_file) else None
    return result, text


def registered(text):
    """(name, filter, timeout, cost) of every add_test, in order."""
    tests = []
    for name, flt in re.findall(r"add_test\(\[==\[(.*?)\]==\] \[==\[.*?\]==\] \[==\[--gtest_filter=(.*?)\]==\]\)", text):
        props = re.search(r"set_tests_properties\(\[==\[" + re.escape(name) + r"\]==\] PROPERTIES .*TIMEOUT (\d+) COST (\d+)\)", text)
        tests.append((name, flt, int(props.group(1)), int(props.group(2))))
    return tests


class TestGroups(unittest.TestCase):
    def test_one_ctest_test_per_suite_that_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            result, text = discover(folder, stand_in(folder, LISTING))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(registered(text), [
                ("Alpha.*", "Alpha.*", 660, 6),
                ("Single.Only", "Single.Only", 600, 3),
                ("Inst/Param.*", "Inst/Param.*", 660, 6),
                ("Typed/0.Works", "Typed/0.Works", 600, 3),
            ])
            self.assertIn('set(stand_in_TESTS "Alpha.*;Single.Only;Inst/Param.*;Typed/0.Works")', text)

    def test_per_test_gives_every_test_its_own(self):
        with tempfile.TemporaryDirectory() as folder:
            result, text = discover(folder, stand_in(folder, LISTING), mode="test", cost=1)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual([name for name, *_ in registered(text)],
                             ["Alpha.One", "Alpha.Two", "Single.Only", "Inst/Param.Case/0", "Inst/Param.Case/1",
                              "Typed/0.Works"])
            self.assertTrue(all(flt == name and cost == 1 for name, flt, _, cost in registered(text)))

    def test_a_listing_that_fails_or_lists_nothing_registers_nothing(self):
        for listing, status in ((LISTING, 1), ("Running main() from gtest_main.cc\n", 0)):
            with self.subTest(status=status), tempfile.TemporaryDirectory() as folder:
                result, text = discover(folder, stand_in(folder, listing, status))
                self.assertNotEqual(result.returncode, 0)
                self.assertIsNone(text)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop()
    CMAKE = sys.argv.pop()
    unittest.main()
