#!/usr/bin/env python3
"""What CI's own scripts report: a file that compiles only inside its batch fails `scripts/check-alone`, and
the closing summary of `scripts/test-results` names each test that passed only when run again.

    Tests/Scripts/ci_checks_test.py <source root>
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2]).resolve()


class CheckAlone(unittest.TestCase):
    """A batch of two files in a scratch tree beside the script, the second using what only the first includes,
    built by ninja as the tests' build is: the check reads what ninja recorded of the batch's compile."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.tree = pathlib.Path(scratch.name)
        tree = self.tree
        (tree / "scripts").mkdir()
        (tree / "scripts" / "check-alone").write_text((ROOT / "scripts" / "check-alone").read_text())
        (tree / "src").mkdir()
        (tree / "src" / "First.cpp").write_text("#include <vector>\nint first() { return 1; }\n")
        self.build = tree / "build"
        (self.build / "Target_batches").mkdir(parents=True)
        (self.build / "Target_batches" / "batch_0.cpp").write_text(
            '#include "src/First.cpp"\n#include "src/Second.cpp"\n')
        self.write_build(tree)
        # The passes it remembers stay in the scratch tree, never in the user's cache.
        self.environment = {**os.environ, "VIDAV_ALONE_CACHE": str(tree / "cache")}

    @staticmethod
    def write_build(tree, system=None):
        """The batch's build in `tree`, as CMake writes it: its ninja file and its compile database; `system`, a
        folder of headers outside the tree, is on its system include path."""
        build = tree / "build"
        batch = build / "Target_batches" / "batch_0.cpp"
        system_path = f"-isystem {system} " if system else ""
        command = f"/usr/bin/cmake -E env CCACHE_BASEDIR={tree} /usr/bin/c++ -I{tree} {system_path}-std=c++2b " \
                  f"-Wall -Werror -MD -MT Target.o -MF Target.o.d -o Target.o -c {batch}"
        (build / "build.ninja").write_text(
            f"rule batch\n  command = {command}\n  depfile = Target.o.d\n  deps = gcc\n"
            f"build Target.o: batch {batch}\n")
        (build / "compile_commands.json").write_text(
            json.dumps([{"directory": str(build), "command": command, "file": str(batch)}]))

    @staticmethod
    def build_batch(tree):
        # The batch itself builds either way: that is what hides the fault.
        built = subprocess.run(["ninja", "-C", str(tree / "build")], capture_output=True, text=True)
        assert built.returncode == 0, built.stdout + built.stderr
        return built

    def run_check(self, second_text=None, *options):
        if second_text is not None:
            (self.tree / "src" / "Second.cpp").write_text(second_text)
        self.build_batch(self.tree)
        return subprocess.run([sys.executable, str(self.tree / "scripts" / "check-alone"), "--jobs", "2", *options,
                               str(self.build)], capture_output=True, text=True, env=self.environment)

    def clone(self, elsewhere, system=None):
        """A clean clone of the scratch tree in `elsewhere`, built there, without the tree's cache."""
        clone = pathlib.Path(elsewhere) / "clone"
        shutil.copytree(self.tree, clone, ignore=shutil.ignore_patterns("cache", ".ninja_*", "*.o", "*.d"))
        self.write_build(clone, system)
        self.build_batch(clone)
        return clone

    def test_a_file_missing_an_include_its_batch_provides_fails(self):
        result = self.run_check("int second() { std::vector<int> v{2}; return v[0]; }\n")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("== src/Second.cpp does not compile on its own:", result.stdout)
        self.assertIn("vector", result.stdout)
        self.assertIn("check-alone: 0 of 1 files", result.stdout)
        # A failure is never remembered: the next run fails again.
        again = self.run_check()
        self.assertEqual(again.returncode, 1, again.stdout)

    def test_the_same_file_with_its_include_passes(self):
        result = self.run_check("#include <vector>\nint second() { std::vector<int> v{2}; return v[0]; }\n")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("check-alone: 1 of 1 files", result.stdout)

    def test_a_pass_is_remembered_until_a_header_the_file_includes_changes(self):
        header = self.tree / "src" / "Second.h"
        header.write_text("#include <vector>\n")
        result = self.run_check('#include "src/Second.h"\nint second() { std::vector<int> v{2}; return v[0]; }\n')
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("0 of them unchanged", result.stdout)
        again = self.run_check()
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertIn("1 of them unchanged", again.stdout)
        # The batch's other file is never read by this one alone: a change to it changes nothing here.
        (self.tree / "src" / "First.cpp").write_text("#include <vector>\nint first() { return 2; }\n")
        other = self.run_check()
        self.assertEqual(other.returncode, 0, other.stdout + other.stderr)
        self.assertIn("1 of them unchanged", other.stdout)
        # A clean clone in another folder meets the same pass.
        with tempfile.TemporaryDirectory() as elsewhere:
            clone = self.clone(elsewhere)
            cloned = subprocess.run([sys.executable, str(clone / "scripts" / "check-alone"), str(clone / "build")],
                                    capture_output=True, text=True, env=self.environment)
            self.assertEqual(cloned.returncode, 0, cloned.stdout + cloned.stderr)
            self.assertIn("1 of them unchanged", cloned.stdout)
        # The header stops bringing <vector>: the file's own text is the same, and it is checked again.
        header.write_text("#include <string>\n")
        broken = self.run_check()
        self.assertEqual(broken.returncode, 1, broken.stdout)
        self.assertIn("== src/Second.cpp does not compile on its own:", broken.stdout)


    def test_the_committed_record_carries_a_pass_to_a_clone_with_no_cache_and_only_while_the_text_stands(self):
        header = self.tree / "src" / "Second.h"
        header.write_text("#include <vector>\n")
        written = self.run_check('#include "src/Second.h"\nint second() { std::vector<int> v{2}; return v[0]; }\n',
                                 "--write-record")
        self.assertEqual(written.returncode, 0, written.stdout + written.stderr)
        self.assertRegex((self.tree / ".ci" / "alone-passes").read_text(), r"(?m)^[0-9a-f]{64} src/Second\.cpp$")
        with tempfile.TemporaryDirectory() as elsewhere:
            clone = self.clone(elsewhere)
            no_cache = {**self.environment, "VIDAV_ALONE_CACHE": str(pathlib.Path(elsewhere) / "empty-cache")}

            def check_clone():
                return subprocess.run([sys.executable, str(clone / "scripts" / "check-alone"), str(clone / "build")],
                                      capture_output=True, text=True, env=no_cache)

            cloned = check_clone()
            self.assertEqual(cloned.returncode, 0, cloned.stdout + cloned.stderr)
            self.assertIn("1 of them unchanged", cloned.stdout)
            # The header stops bringing <vector> and the batch is not built again: what ninja recorded is older
            # than the header, so the file is checked, fails, and nothing is remembered of it.
            (clone / "src" / "Second.h").write_text("#include <string>\n")
            broken = check_clone()
            self.assertEqual(broken.returncode, 1, broken.stdout)
            self.assertIn("== src/Second.cpp does not compile on its own:", broken.stdout)
            self.assertIn("1 file checked without being remembered", broken.stdout)

    def test_a_system_header_counts_by_the_headers_it_includes_not_by_its_text(self):
        with tempfile.TemporaryDirectory() as system_folder:
            system = pathlib.Path(system_folder)

            def install(name, text):
                # As a package installs it: its time is the package's, older than any build.
                (system / name).write_text(text)
                os.utime(system / name, (1e9, 1e9))

            install("sysvector.h", "#include <vector>\n")
            self.write_build(self.tree, system)
            written = self.run_check("#include <sysvector.h>\nint second() { std::vector<int> v{2}; return v[0]; }\n",
                                     "--write-record")
            self.assertEqual(written.returncode, 0, written.stdout + written.stderr)
            # The clone's machine has the header of a later package: other text, the same includes.
            install("sysvector.h", "// patched\n#include <vector>\n")
            with tempfile.TemporaryDirectory() as elsewhere:
                clone = self.clone(elsewhere, system)
                no_cache = {**self.environment, "VIDAV_ALONE_CACHE": str(pathlib.Path(elsewhere) / "empty-cache")}

                def check_clone():
                    return subprocess.run([sys.executable, str(clone / "scripts" / "check-alone"),
                                           str(clone / "build")], capture_output=True, text=True, env=no_cache)

                cloned = check_clone()
                self.assertEqual(cloned.returncode, 0, cloned.stdout + cloned.stderr)
                self.assertIn("1 of them unchanged", cloned.stdout)
                # A version that includes another header reads another list of files: checked again.
                install("sysextra.h", "\n")
                install("sysvector.h", "#include <vector>\n#include <sysextra.h>\n")
                (clone / "build" / "Target.o").unlink()
                self.build_batch(clone)
                changed = check_clone()
                self.assertEqual(changed.returncode, 0, changed.stdout + changed.stderr)
                self.assertIn("0 of them unchanged", changed.stdout)


class TestResults(unittest.TestCase):
    def test_each_test_that_passed_only_at_its_second_run_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            folder = pathlib.Path(scratch)
            log = folder / "ctest.log"
            log.write_text(
                "1/3 Test #1: Light+Suites .........***Failed    3.2 sec\n"
                "[ RUN      ] Light.Races\n"
                "[  FAILED  ] Light.Races (12 ms)\n"
                "[  FAILED  ] 1 test, listed below:\n"
                "[  FAILED  ] Light.Races\n"
                "      Start  2: Crashing\n"
                "2/4 Test #2: Crashing ...........***Exception: SegFault  1.0 sec\n"
                "      Start  4: Hanging\n"
                "3/4 Test #4: Hanging ............Subprocess terminated***Exception: 865.46 sec\n"
                "[ RUN      ] Hanging.Waits\n"
                "      Test #1: Light+Suites .........   Passed    3.0 sec\n"
                "      Test #2: Crashing ...........   Passed    1.0 sec\n"
                "      Test #4: Hanging ............   Passed    2.4 sec\n"
                "4/4 Test #3: Steady .............   Passed    1.0 sec\n")
            reports = folder / "gtest"
            reports.mkdir()
            junit = folder / "junit.xml"
            junit.write_text('<testsuite>'
                             '<testcase name="Light+Suites" status="run"/>'
                             '<testcase name="Crashing" status="run"/>'
                             '<testcase name="Hanging" status="run"/>'
                             '<testcase name="Steady" status="run"/></testsuite>')
            result = subprocess.run([sys.executable, str(ROOT / "scripts" / "test-results"), "--ctest-log", str(log),
                                     str(reports), str(junit)], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("== 3 passed only when run again: a defect to mend, not a green run ==", result.stdout)
            self.assertIn("  Light.Races\n", result.stdout)
            self.assertIn("  Crashing (its process failed)\n", result.stdout)
            # A process ended while it hung, and passed at its second run.
            self.assertIn("  Hanging (its process failed)\n", result.stdout)
            self.assertNotIn("Steady", result.stdout.split("== 3 passed")[1])
            self.assertTrue(result.stdout.rstrip().endswith("tests: 4 passed, 0 failed, 0 skipped"))


if __name__ == "__main__":
    unittest.main()
