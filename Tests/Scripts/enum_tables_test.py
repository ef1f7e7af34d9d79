#!/usr/bin/env python3
"""Every enumeration stored by name (a table `enumNames(Enum)`, Support/EnumText.h) is listed in a test
binary's StoredEnumeration suite, so each table passes the checks of Common/StoredEnumerationContract.h. A new
table missing from the lists fails here.

    enum_tables_test.py <source-root>
"""
import pathlib
import re
import sys
import unittest

SOURCE_ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
if not (SOURCE_ROOT / "Resources").is_dir():
    SOURCE_ROOT = pathlib.Path(__file__).resolve().parent.parent.parent

TABLE = re.compile(r"^\s*(?:friend\s+)?constexpr\s+std::array<\s*EnumName<[^>]+>\s*,\s*\d+\s*>\s+enumNames\(\s*([A-Za-z_][A-Za-z0-9_:]*)\s*\)",
                   re.M)
LISTS = ("Tests/ZovirOrezTests/Support/EnumTextTests.cpp", "Tests/VidavTests/Settings/StoredEnumerationTests.cpp")
TYPES = re.compile(r"::testing::Types<([^;]*)>;", re.S)


def last_name(qualified: str) -> str:
    return qualified.strip().split("::")[-1]


def tables(root: pathlib.Path) -> dict[str, str]:
    """The enumeration of each table (its last name) → the header that holds the table."""
    found = {}
    for top in ("ZovirOrez", "Vidav"):
        for header in sorted((root / top).rglob("*.h")):
            for match in TABLE.finditer(header.read_text(encoding="utf-8", errors="replace")):
                found[last_name(match.group(1))] = header.relative_to(root).as_posix()
    return found


def listed(root: pathlib.Path) -> set[str]:
    names = set()
    for path in LISTS:
        for match in TYPES.finditer((root / path).read_text(encoding="utf-8")):
            names.update(last_name(entry) for entry in match.group(1).split(",") if entry.strip())
    return names


class EnumTablesTests(unittest.TestCase):
    def test_every_table_of_the_tree_is_in_a_stored_enumeration_list(self):
        found = tables(SOURCE_ROOT)
        self.assertGreater(len(found), 20, "the table pattern no longer matches the tables")
        missing = sorted(f"{name} ({header})" for name, header in found.items() if name not in listed(SOURCE_ROOT))
        self.assertEqual(missing, [], "add these to a StoredEnumeration list: " + ", ".join(missing))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
