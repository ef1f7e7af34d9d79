#!/usr/bin/env python3
"""The build's name never shows where the user reads the product's: every language table's texts and every
string a QML file writes say Quillmere. Files, commands, identifiers and the jingle named after the build keep
"Vidav".

    product_name_test.py <source-root>
"""
import json
import pathlib
import re
import sys
import unittest

SOURCE_ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
if not (SOURCE_ROOT / "Resources").is_dir():
    SOURCE_ROOT = pathlib.Path(__file__).resolve().parent.parent.parent

# The start-up jingle's own name, as its table gives it: the name of a sound, not of the application.
NAMED_AFTER_THE_BUILD = {"boot_jingle_vidav"}
# "Vidav" as a word of prose: not an identifier such as VIDAV_SOCKET_PATH, vidav-bridge or a QML type VidavTheme.
BUILD_NAME = re.compile(r"(?<![A-Za-z_./])Vidav(?![A-Za-z_])")
QML_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def build_name_in_tables(folder: pathlib.Path) -> list[str]:
    found = []
    for table in sorted(folder.glob("*.json")):
        for key, text in json.loads(table.read_text(encoding="utf-8")).items():
            if key not in NAMED_AFTER_THE_BUILD and BUILD_NAME.search(text):
                found.append(f"{table.name}: {key}: {text}")
    return found


def build_name_in_qml(folder: pathlib.Path) -> list[str]:
    found = []
    for source in sorted(folder.rglob("*.qml")):
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            if line.lstrip().startswith(("import ", "//")):
                continue
            for literal in QML_STRING.findall(line):
                if BUILD_NAME.search(literal):
                    found.append(f"{source.relative_to(folder)}:{number}: {literal}")
    return found


class ProductNameTest(unittest.TestCase):
    def test_the_scan_sees_the_build_name_in_a_text_and_passes_identifiers(self):
        self.assertTrue(BUILD_NAME.search("Vidav installs its hooks"))
        self.assertTrue(BUILD_NAME.search("Vidav는 원격 머신에"))
        self.assertTrue(BUILD_NAME.search("den Vidav-Hooks zu vertrauen"))
        for identifier in ["VIDAV_SOCKET_PATH", "vidav-bridge", "VidavTheme.surface", "~/.vidav/sessions.json",
                           "Qt/Vidav/Panel"]:
            self.assertIsNone(BUILD_NAME.search(identifier), identifier)

    def test_no_language_table_names_the_build(self):
        found = build_name_in_tables(SOURCE_ROOT / "Resources" / "L10n")
        self.assertEqual(found, [], "\n".join(found))

    def test_no_qml_text_names_the_build(self):
        found = build_name_in_qml(SOURCE_ROOT / "Vidav" / "Qt")
        self.assertEqual(found, [], "\n".join(found))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
