#!/usr/bin/env python3
"""scripts/check-layers on small planted trees, and on the real one.

    check_layers_test.py <source-root>
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = SOURCE_ROOT / "scripts" / "check-layers"

ARCHITECTURE = """# Architecture

### Layers

| row | areas | what they are |
|---|---|---|
| 1 | `ZovirOrez/Support` | plumbing |
| 2 | `ZovirOrez/Session`, `ZovirOrez/Status` | the session model |
| 3 | `Vidav/AppState` | the composition root |
| 4 | `Vidav/Panel` | the panel's state |
| 5 | `Vidav/Shell` | the wiring |
| 6 | `Vidav/Qt` | the Qt side |
"""


def run_check(root: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True, check=False)


class PlantedTree:
    """A temporary source root with the table above and the files given as path → included paths."""

    def __init__(self, files: dict[str, list[str]]):
        self.directory = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.directory.name)
        (self.root / "docs").mkdir()
        (self.root / "docs" / "ARCHITECTURE.md").write_text(ARCHITECTURE, encoding="utf-8")
        for path, includes in files.items():
            file = self.root / path
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text("".join(f'#include "{included}"\n' for included in includes) + "int x;\n",
                            encoding="utf-8")

    def __enter__(self) -> pathlib.Path:
        return self.root

    def __exit__(self, *_) -> None:
        self.directory.cleanup()


class CheckLayersTests(unittest.TestCase):
    def test_a_pair_of_folders_that_include_each_other_fails_naming_both_and_one_include_each_way(self):
        cases = {
            "within a row": ({
                "ZovirOrez/Session/Snapshot.h": ["ZovirOrez/Status/Model.h", "ZovirOrez/Support/Time.h"],
                "ZovirOrez/Status/Model.h": [],
                "ZovirOrez/Status/Driver.h": ["ZovirOrez/Session/Snapshot.h"],
                "ZovirOrez/Support/Time.h": [],
            }, "ZovirOrez/Session", "ZovirOrez/Status", "ZovirOrez/Session/Snapshot.h:1: includes ZovirOrez/Status/Model.h",
                "ZovirOrez/Status/Driver.h:1: includes ZovirOrez/Session/Snapshot.h"),
            "two Qt folders": ({
                "Vidav/Qt/Card/CardView.cpp": ["Vidav/Qt/Panel/Shapes.h"],
                "Vidav/Qt/Panel/Shapes.h": [],
                "Vidav/Qt/Panel/PanelView.cpp": ["Vidav/Qt/Card/CardView.h"],
                "Vidav/Qt/Card/CardView.h": [],
            }, "Vidav/Qt/Card", "Vidav/Qt/Panel", "Vidav/Qt/Card/CardView.cpp:1: includes Vidav/Qt/Panel/Shapes.h",
                "Vidav/Qt/Panel/PanelView.cpp:1: includes Vidav/Qt/Card/CardView.h"),
        }
        for name, (files, first, second, forth, back) in cases.items():
            with self.subTest(name), PlantedTree(files) as root:
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                pair_lines = [line for line in result.stdout.splitlines() if "include each other" in line]
                self.assertEqual(len(pair_lines), 1, result.stdout)
                self.assertIn(f"{first} and {second} include each other", pair_lines[0])
                self.assertIn(forth, pair_lines[0])
                self.assertIn(back, pair_lines[0])

    def test_folders_round_a_circle_of_three_or_more_fail_though_no_two_include_each_other(self):
        cases = {
            "three Qt folders": ({
                "Vidav/Qt/Card/CardView.cpp": ["Vidav/Qt/Panel/Shapes.h"],
                "Vidav/Qt/Panel/Shapes.h": ["Vidav/Qt/List/Rows.h"],
                "Vidav/Qt/List/Rows.h": ["Vidav/Qt/Card/CardView.h"],
                "Vidav/Qt/Card/CardView.h": [],
            }, ["Vidav/Qt/Card -> Vidav/Qt/Panel -> Vidav/Qt/List -> Vidav/Qt/Card",
                "Vidav/Qt/Card/CardView.cpp:1: includes Vidav/Qt/Panel/Shapes.h",
                "Vidav/Qt/Panel/Shapes.h:1: includes Vidav/Qt/List/Rows.h",
                "Vidav/Qt/List/Rows.h:1: includes Vidav/Qt/Card/CardView.h"]),
            # The circle runs past a folder that only reaches into it: that folder is no part of it.
            "four folders, one leading in": ({
                "Vidav/Qt/Menu/Menu.cpp": ["Vidav/Qt/Card/CardView.h"],
                "Vidav/Qt/Card/CardView.h": ["Vidav/Qt/Panel/Shapes.h"],
                "Vidav/Qt/Panel/Shapes.h": ["Vidav/Qt/List/Rows.h", "Vidav/Qt/Menu/Keys.h"],
                "Vidav/Qt/Menu/Keys.h": [],
                "Vidav/Qt/List/Rows.h": ["Vidav/Qt/Card/CardView.h"],
            }, ["Vidav/Qt/Card -> Vidav/Qt/Panel -> Vidav/Qt/List -> Vidav/Qt/Card"]),
        }
        for name, (files, expected) in cases.items():
            with self.subTest(name), PlantedTree(files) as root:
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                circle_lines = [line for line in result.stdout.splitlines() if "round a circle" in line]
                self.assertEqual(len(circle_lines), 1, result.stdout)
                for part in expected:
                    self.assertIn(part, circle_lines[0])
                self.assertNotIn("include each other (", result.stdout)

    def test_a_channel_that_includes_another_channels_header_fails_and_one_through_a_port_passes(self):
        files = {
            "Vidav/Panel/FoldChannel.h": ["Vidav/Panel/TitleReads.h"],
            "Vidav/Panel/FoldChannel.cpp": ["Vidav/Panel/FoldChannel.h", "Vidav/Panel/TitleChannel.h"],
            "Vidav/Panel/TitleChannel.h": ["Vidav/Panel/TitleReads.h"],
            "Vidav/Panel/TitleReads.h": [],
            # Not a channel: the state does not build it over its cards, so it may hold one.
            "Vidav/Panel/FoldPresenter.cpp": ["Vidav/Panel/FoldChannel.h"],
        }
        built = ("std::unique_ptr<X> f() {\n    fold_ = std::make_unique<FoldChannel>(*cards_, links);\n"
                 "    titles_ = std::make_unique<TitleChannel>(\n        *cards_, std::move(titles));\n}\n")
        with PlantedTree(files) as root:
            (root / "Vidav/AppState").mkdir(parents=True)
            (root / "Vidav/AppState/AppState.cpp").write_text(built, encoding="utf-8")
            result = run_check(root)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(result.stdout.splitlines(), [
                "Vidav/Panel/FoldChannel.cpp:2: the channel FoldChannel includes Vidav/Panel/TitleChannel.h of "
                "the channel TitleChannel: reach it through a port FoldChannel declares"])
            (root / "Vidav/Panel/FoldChannel.cpp").write_text('#include "Vidav/Panel/FoldChannel.h"\n',
                                                              encoding="utf-8")
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_an_area_includes_the_channels_it_builds_and_is_a_channel_to_every_other(self):
        files = {
            "Vidav/Panel/ChatArea.h": ["Vidav/Panel/ChatCards.h", "Vidav/Panel/ChatReads.h"],
            "Vidav/Panel/ChatArea.cpp": ["Vidav/Panel/ChatArea.h"],
            "Vidav/Panel/ChatCards.h": [],
            "Vidav/Panel/ChatReads.h": [],
            "Vidav/Panel/FoldChannel.h": [],
            "Vidav/Panel/FoldChannel.cpp": ["Vidav/Panel/FoldChannel.h"],
        }
        with PlantedTree(files) as root:
            (root / "Vidav/AppState").mkdir(parents=True)
            (root / "Vidav/AppState/AppState.cpp").write_text(
                "void f() {\n    chat_ = std::make_unique<ChatArea>(*cards_, links);\n"
                "    fold_ = std::make_unique<FoldChannel>(*cards_, links);\n}\n", encoding="utf-8")
            area = (root / "Vidav/Panel/ChatArea.cpp")
            area.write_text(area.read_text(encoding="utf-8") +
                            "void g() {\n    cards_ = std::make_unique<ChatCards>(cards, links);\n"
                            "    reads_ = std::make_unique<ChatReads>(\n        cards, std::move(reads));\n}\n",
                            encoding="utf-8")
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            cases = {
                "a channel the area builds": ("Vidav/Panel/ChatCards.h", "ChatCards"),
                "the area itself": ("Vidav/Panel/ChatArea.h", "ChatArea"),
            }
            for name, (header, reached) in cases.items():
                with self.subTest(name):
                    (root / "Vidav/Panel/FoldChannel.cpp").write_text(
                        f'#include "Vidav/Panel/FoldChannel.h"\n#include "{header}"\n', encoding="utf-8")
                    result = run_check(root)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout.splitlines(), [
                        f"Vidav/Panel/FoldChannel.cpp:2: the channel FoldChannel includes {header} of the channel "
                        f"{reached}: reach it through a port FoldChannel declares"])
            (root / "Vidav/Panel/FoldChannel.cpp").write_text('#include "Vidav/Panel/FoldChannel.h"\n',
                                                              encoding="utf-8")
            (root / "Vidav/Panel/ChatReads.h").write_text('#include "Vidav/Panel/ChatCards.h"\n', encoding="utf-8")
            result = run_check(root)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("the channel ChatReads includes Vidav/Panel/ChatCards.h of the channel ChatCards",
                          result.stdout)

    def test_includes_one_way_within_a_row_and_down_pass(self):
        with PlantedTree({
                "ZovirOrez/Session/Snapshot.h": ["ZovirOrez/Support/Time.h"],
                "ZovirOrez/Status/Driver.h": ["ZovirOrez/Session/Snapshot.h", "ZovirOrez/Support/Time.h"],
                "ZovirOrez/Support/Time.h": [],
                "Vidav/Qt/Panel/PanelView.cpp": ["Vidav/Qt/Card/CardView.h", "ZovirOrez/Status/Driver.h"],
                "Vidav/Qt/Card/CardView.h": [],
        }) as root:
            result = run_check(root)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_an_include_up_the_table_still_fails(self):
        with PlantedTree({
                "ZovirOrez/Support/Time.h": ["ZovirOrez/Session/Snapshot.h"],
                "ZovirOrez/Session/Snapshot.h": [],
        }) as root:
            result = run_check(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("ZovirOrez/Support/Time.h:1: ZovirOrez/Support (row 1) includes ZovirOrez/Session/Snapshot.h",
                          result.stdout)

    def test_the_whole_state_is_included_only_where_it_is_built(self):
        with PlantedTree({
                "Vidav/AppState/AppState.h": ["Vidav/AppState/PanelState.h"],
                "Vidav/AppState/PanelState.h": [],
                "Vidav/AppState/AppState.cpp": ["Vidav/AppState/AppState.h"],
                "Vidav/Shell/AppDelegate.cpp": ["Vidav/AppState/AppState.h"],
                "Vidav/Panel/PanelController.cpp": ["Vidav/AppState/PanelState.h"],
                "Vidav/Qt/Panel/PanelView.cpp": ["Vidav/AppState/PanelState.h"],
        }) as root:
            self.assertEqual(run_check(root).returncode, 0)
        for reader in ("Vidav/Panel/PanelController.cpp", "Vidav/Qt/Panel/PanelView.cpp"):
            with self.subTest(reader), PlantedTree({
                    "Vidav/AppState/AppState.h": [],
                    reader: ["Vidav/AppState/AppState.h"],
            }) as root:
                result = run_check(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{reader}:1: includes Vidav/AppState/AppState.h", result.stdout)

    def test_a_child_started_outside_the_one_runner_fails_and_a_mention_in_a_comment_does_not(self):
        with PlantedTree({
                "ZovirOrez/Support/Time.h": [],
                "ZovirOrez/Platform/ProcessRunner.cpp": [],
                "Vidav/Qt/Panel/PanelView.cpp": [],
                "ZovirOrez/Session/Snapshot.cpp": [],
        }) as root:
            (root / "ZovirOrez/Platform/ProcessRunner.cpp").write_text("int a = posix_spawn(0, 0, 0, 0, 0, 0);\n")
            (root / "ZovirOrez/Session/Snapshot.cpp").write_text("// no posix_spawn here, nor a QProcess\n")
            self.assertEqual(run_check(root).returncode, 0, run_check(root).stdout)
            (root / "Vidav/Qt/Panel/PanelView.cpp").write_text("void f() { QProcess::startDetached(\"x\"); }\n")
            (root / "ZovirOrez/Session/Snapshot.cpp").write_text("int b = ::posix_spawn(0, 0, 0, 0, 0, 0);\n")
            result = run_check(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("Vidav/Qt/Panel/PanelView.cpp:1: QProcess outside its one home", result.stdout)
            self.assertIn("ZovirOrez/Session/Snapshot.cpp:1: posix_spawn outside its one home", result.stdout)

    def test_the_source_tree_passes(self):
        result = run_check(SOURCE_ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        SOURCE_ROOT = pathlib.Path(sys.argv.pop(1)).resolve()
        SCRIPT = SOURCE_ROOT / "scripts" / "check-layers"
    unittest.main()
