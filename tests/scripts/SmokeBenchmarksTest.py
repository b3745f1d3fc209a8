#!/usr/bin/env python3
"""The benchmark smoke run of the test command on folders of stand-in benchmarks: every one
runs, and one that crashes or exits non-zero fails the command and is named.
Usage: SmokeBenchmarksTest.py <smoke-benchmarks.sh>"""
import os
import stat
import subprocess
import tempfile
import unittest

SCRIPT = None

# Stand-in benchmarks: each leaves a mark that it ran, then ends as its body says.
ENDINGS = {
    "pass": "exit 0",
    "fail": "exit 3",
    "crash": "kill -SEGV $$",
    "abort": "kill -ABRT $$",
}


def write_bench(folder, name, ending):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(f'#!/bin/sh\ntouch "$0.ran"\necho "$0 $*"\n{ENDINGS[ending]}\n')
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def run(folder):
    # A display is named so that the script starts no virtual X server: the stand-ins draw nothing.
    env = dict(os.environ, DISPLAY=":stand-in")
    return subprocess.run(["bash", SCRIPT, folder], capture_output=True, text=True, env=env)


class SmokeBenchmarks(unittest.TestCase):
    def test_the_command_fails_exactly_when_a_benchmark_does_not_finish_cleanly(self):
        cases = [
            # (benchmarks and how each ends, those the failure must name)
            ({"ABench": "pass", "BBench": "pass"}, []),
            ({"ABench": "fail", "BBench": "pass"}, ["ABench"]),
            ({"ABench": "pass", "BBench": "crash"}, ["BBench"]),
            ({"ABench": "abort", "BBench": "pass", "CBench": "fail"}, ["ABench", "CBench"]),
        ]
        for benches, failing in cases:
            with self.subTest(benches=benches), tempfile.TemporaryDirectory() as folder:
                for name, ending in benches.items():
                    write_bench(folder, name, ending)
                # Not a benchmark: never run.
                write_bench(folder, "helper_tests", "fail")
                result = run(folder)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode != 0, bool(failing), output)
                for name in benches:
                    self.assertTrue(os.path.exists(os.path.join(folder, name + ".ran")), name + " did not run")
                    self.assertIn("--benchmark_min_time=", output)
                self.assertFalse(os.path.exists(os.path.join(folder, "helper_tests.ran")))
                summary = [line for line in output.splitlines() if "did not finish cleanly" in line]
                if failing:
                    self.assertEqual(len(summary), 1, output)
                    named = summary[0].split(":")[-1].split()
                    self.assertEqual(named, failing, output)
                else:
                    self.assertEqual(summary, [], output)

    def test_a_folder_without_benchmarks_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run(folder)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no benchmark found", result.stderr)


if __name__ == "__main__":
    import sys
    SCRIPT = sys.argv.pop(1)
    unittest.main()
