#!/usr/bin/env python3
"""cmake/ListTestSuites.cmake over the listing of a planted test binary: every test runs exactly once, heavy
suites alone, the light ones a few to a process, the excluded tests left out.

    list_test_suites_test.py <source-root>
"""
import os
import pathlib
import re
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()
SCRIPT = SOURCE_ROOT / "cmake" / "ListTestSuites.cmake"

# What a GoogleTest binary prints for --gtest_list_tests: a typed suite's line carries a comment, a
# parameterised suite's name has slashes.
LIGHT = [f"Light{index}" for index in range(19)]
LISTING = (
    "".join(f"{suite}.\n  First\n  Second\n" for suite in LIGHT[:10])
    + "PanelEndToEnd.\n  OpensThePanel\n  ClosesIt\n"
    + "Typed/0.  # TypeParam = int\n  Holds\n"
    + "Core/Stored/Enumeration.\n  RoundTrips/0  # GetParam() = 1\n  RoundTrips/1  # GetParam() = 2\n"
    + "".join(f"{suite}.\n  Only\n" for suite in LIGHT[10:])
    + "AVeryLongSuiteNameThatTakesUpRoomInTheEntryNameNumber"
    + ".\n  One\n".join(str(index) for index in range(6))
    + ".\n  One\n"
)
ADD_TEST = re.compile(r'add_test\(\[==\[(.*?)\]==\] "(.*?)" \[==\[--gtest_filter=(.*?)\]==\] '
                      r'\[==\[--gtest_output=xml:(.*?)\]==\]\)')


def listed_tests() -> list[str]:
    tests, suite = [], None
    for line in LISTING.splitlines():
        if not line.startswith(" "):
            suite = line.split(".")[0]
        else:
            tests.append(f"{suite}.{line.split()[0]}")
    return tests


def matches(filter_text: str, test: str) -> bool:
    """GoogleTest's filter: positive patterns, then after '-' the negative ones, each ':'-separated."""
    positive, _, negative = filter_text.partition("-")

    def any_of(patterns: str) -> bool:
        return any(re.fullmatch(re.escape(p).replace(r"\*", ".*").replace(r"\?", "."), test)
                   for p in patterns.split(":") if p)

    return any_of(positive) and not any_of(negative)


class Listing:
    def __init__(self, **options: str):
        self.directory = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.directory.name)
        binary = root / "FakeTests"
        binary.write_text("#!/bin/sh\ncat <<'EOF'\n" + LISTING + "EOF\n")
        binary.chmod(binary.stat().st_mode | stat.S_IXUSR)
        output = root / "suites.cmake"
        defines = {"EXECUTABLE": str(binary), "OUTPUT": str(output), "REPORTS": str(root / "reports"), **options}
        command = ["cmake"] + [f"-D{key}={value}" for key, value in defines.items()] + ["-P", str(SCRIPT)]
        subprocess.run(command, check=True, capture_output=True, text=True)
        self.entries = ADD_TEST.findall(output.read_text())
        self.binary = str(binary)
        self.directory.cleanup()

    def runs_of(self, test: str) -> list[str]:
        return [name for name, _, filter_text, _ in self.entries if matches(filter_text, test)]


class ListTestSuitesTest(unittest.TestCase):
    def test_every_test_runs_once_heavy_suites_alone_and_light_ones_grouped(self):
        listing = Listing(HEAVY="EndToEnd|Typed")
        for test in listed_tests():
            self.assertEqual(len(listing.runs_of(test)), 1, test)
        names = [name for name, *_ in listing.entries]
        self.assertIn("PanelEndToEnd", names)
        self.assertIn("Typed/0", names)
        for name, binary, filter_text, report in listing.entries:
            suites = name.split("+")
            self.assertLessEqual(len(suites), 8, name)
            self.assertLess(len(name), 255, name)
            self.assertEqual(filter_text, ":".join(f"{suite}.*" for suite in suites))
            self.assertEqual(binary, listing.binary)
            self.assertEqual(pathlib.Path(report).name, name.replace("/", "_") + ".xml")
        self.assertLess(len(listing.entries), 12, "the light suites share processes")

    def test_an_excluded_test_leaves_its_groups_run_and_only_it(self):
        excluded = "Light3.Second"
        listing = Listing(EXCLUDE=excluded)
        self.assertEqual(listing.runs_of(excluded), [])
        for test in listed_tests():
            if test != excluded:
                self.assertEqual(len(listing.runs_of(test)), 1, test)

    def test_each_test_mode_gives_every_test_a_process_of_its_own(self):
        excluded = "PanelEndToEnd.ClosesIt"
        listing = Listing(EACH_TEST="ON", EXCLUDE=excluded)
        names = [name for name, *_ in listing.entries]
        self.assertEqual(sorted(names), sorted(t for t in listed_tests() if t != excluded))
        for name, _, filter_text, _ in listing.entries:
            self.assertEqual(filter_text, name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
