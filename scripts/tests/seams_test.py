#!/usr/bin/env python3
"""scripts/seams.py on the small fixture tree beside this file.

The fixture holds a hooks struct with a member filled by the program,
one filled through a bound reference, one filled within its own library,
unfilled members with an Empty: line (above and trailing) that the
program reads, and one member that only a test fills and that has no
Empty: line; an installer that only a test calls, and an interface that
the program derives from. A member that nothing in the program fills and
nothing reads fails whatever its Empty: line says.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "seams.py")
FIXTURE = os.path.join(HERE, "seams_fixture")
NEITHER = "low/LowHooks.h:17: TLowHooks::Neither has neither a filler in the program nor an Empty: line"
NEITHER_DEAD = "low/LowHooks.h:17: TLowHooks::Neither is neither filled nor read in the program: take it away"
DEAD = "low/LowHooks.h:19: TLowHooks::Dead is neither filled nor read in the program: take it away"


def run(root, *args):
    p = subprocess.run([sys.executable, SCRIPT, "--root", root, *args], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def edit(root, path, old, new):
    full = os.path.join(root, path)
    with open(full, encoding="utf-8") as f:
        text = f.read()
    assert text.count(old) == 1, (path, old)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new))


def give_neither_an_empty_line(root):
    edit(root, "low/LowHooks.h", "    // Only a test fills it.\n", "    // Only a test fills it. Empty: nothing.\n")


def read_neither_in_program(root):
    edit(root, "low/LowHooks.cpp", "void InstallLowWithin()\n",
         "bool LowNeither() { return bool(LowHooks().Neither); }\n\nvoid InstallLowWithin()\n")


def plant_dead_member(root):
    # A member with an Empty: line that nothing fills or reads: a dead socket.
    edit(root, "low/LowHooks.h", "    std::function<void()> Neither;\n",
         "    std::function<void()> Neither;\n    // Empty: nothing.\n    std::function<void()> Dead;\n")


def read_dead_in_test(root):
    edit(root, "low/tests/LowTest.cpp", "    SetLowStore([] {});\n", "    SetLowStore([] {});\n    if (LowHooks().Dead)\n        LowHooks().Dead();\n")


def read_dead_through_bound_reference(root):
    edit(root, "app/links/LowLink.cpp", "    if (h.Unfilled == nullptr) {\n",
         "    const TLowHooks& seen = LowHooks();\n    if (seen.Dead)\n        seen.Dead();\n    if (h.Unfilled == nullptr) {\n")


def read_dead_through_a_field(root):
    # The field is declared in the header, read in the class's source.
    edit(root, "low/LowHooks.h", "TLowHooks& LowHooks();\n",
         "TLowHooks& LowHooks();\nclass TLowUser {\n    void Run();\n    TLowHooks FHooks;\n};\n")
    edit(root, "low/LowHooks.cpp", "void InstallLowWithin()\n",
         "void TLowUser::Run()\n{\n    if (FHooks.Dead)\n        FHooks.Dead();\n}\n\nvoid InstallLowWithin()\n")


def add_stale_row(root):
    edit(root, "docs/architecture.md", "| `Neither` | nothing |  |\n",
         "| `Neither` | nothing |  |\n| `Gone` | app/links/LowLink.cpp | nothing. |\n")


def mark_filled_as_nothing(root):
    edit(root, "docs/architecture.md", "| `Filled` | app/links/LowLink.cpp | nothing is shown. |",
         "| `Filled` | nothing | nothing is shown. |")


def double_a_row(root):
    edit(root, "docs/architecture.md", "| `Unfilled` | nothing | the system clock. |\n",
         "| `Unfilled` | nothing | the system clock. |\n| `Unfilled` | nothing | the system clock. |\n")


def fill_neither_in_program(root):
    edit(root, "app/links/LowLink.cpp", "    h.FilledByReference = [] {};\n",
         "    h.FilledByReference = [] {};\n    h.Neither = [] {};\n")


def drop_markers(root):
    edit(root, "docs/architecture.md", "<!-- seams: end -->\n", "")


class SeamsCheck(unittest.TestCase):
    def setUp(self):
        self.root = os.path.join(tempfile.mkdtemp(prefix="kavro-seams-"), "tree")
        shutil.copytree(FIXTURE, self.root)

    def tearDown(self):
        shutil.rmtree(os.path.dirname(self.root))

    def test_check_cases(self):
        # (case, changes of the fixture, --write first, expected exit code, texts the output holds, texts it must not hold)
        known = [give_neither_an_empty_line, read_neither_in_program]
        cases = [
            ("fixture as it is", None, False, 1, [NEITHER], ["stale row", "missing row", "differs", "take it away"]),
            # An Empty: line does not keep a member that only a test fills.
            ("Empty: line given, read only by a test", give_neither_an_empty_line, True, 1, [NEITHER_DEAD], [NEITHER]),
            ("Empty: line given and read by the program, table written", known, True, 0, ["table is up to date"],
             [NEITHER, NEITHER_DEAD]),
            ("Empty: line given, table not written", known, False, 1,
             ["stale row, not made by the code: | `Neither` | nothing |  |",
              "missing row: | `Neither` | nothing | nothing. |"], [NEITHER]),
            ("filled in the program, table written", fill_neither_in_program, True, 0, ["table is up to date"], [NEITHER]),
            ("a planted member nothing fills or reads", known + [plant_dead_member], True, 1, [DEAD], [NEITHER_DEAD]),
            ("a planted member read only by a test", known + [plant_dead_member, read_dead_in_test], True, 1, [DEAD], []),
            ("a planted member read through a bound reference", known + [plant_dead_member, read_dead_through_bound_reference],
             True, 0, ["table is up to date"], [DEAD]),
            ("a planted member read through a field of its struct", known + [plant_dead_member, read_dead_through_a_field],
             True, 0, ["table is up to date"], [DEAD]),
            ("a stale row", add_stale_row, False, 1,
             ["stale row, not made by the code: | `Gone` | app/links/LowLink.cpp | nothing. |", NEITHER], []),
            ("a filled member said to be unfilled", mark_filled_as_nothing, False, 1,
             ["stale row, not made by the code: | `Filled` | nothing | nothing is shown. |",
              "missing row: | `Filled` | app/links/LowLink.cpp | nothing is shown. |"], []),
            ("a doubled row", double_a_row, False, 1, ["differs from the generated one"], []),
            ("no generated part", drop_markers, False, 1, ["no generated seams part"], []),
        ]
        for name, change, write, code, present, absent in cases:
            with self.subTest(case=name):
                shutil.rmtree(self.root)
                shutil.copytree(FIXTURE, self.root)
                for c in (change if isinstance(change, list) else [change] if change else []):
                    c(self.root)
                if write:
                    run(self.root, "--write")
                rc, out = run(self.root, "--check")
                self.assertEqual(rc, code, out)
                for text in present:
                    self.assertIn(text, out)
                for text in absent:
                    self.assertNotIn(text, out)

    def test_generated_rows(self):
        rc, out = run(self.root, "--print")
        self.assertEqual(rc, 0, out)
        rows = [
            "#### `TLowHooks` (`LowHooks()`, low/LowHooks.h)",
            "| `Filled` | app/links/LowLink.cpp | nothing is shown. |",
            "| `FilledByReference` | app/links/LowLink.cpp |  |",
            "| `FilledWithin` | low/LowHooks.cpp |  |",
            "| `Unfilled` | nothing | the system clock. |",
            "| `Trailing` | nothing | 0 |",
            # A filler in tests/ does not count.
            "| `Neither` | nothing |  |",
            "| `SetLowStore` (installer) | low/LowHooks.h | nothing | the values live in memory only. |",
            "| `TLowHost` (interface) | low/LowHooks.h | app/links/LowLink.cpp | the default host. |",
            "- `TLowHooks::FilledWithin` (low/LowHooks.h): low/LowHooks.cpp",
            # A struct marked as a seam is listed member by member; its registration is an installer.
            "#### `TLowListener` (given to `AddLowListener`, low/LowHooks.h)",
            "| `Changed` | app/links/LowLink.cpp | the window is not told. |",
            "| `AddLowListener` (installer) | low/LowHooks.h | app/links/LowLink.cpp | no listener. |",
        ]
        lines = out.split("\n")
        for row in rows:
            self.assertIn(row, lines)

    def test_write_is_stable(self):
        give_neither_an_empty_line(self.root)
        read_neither_in_program(self.root)
        run(self.root, "--write")
        doc = os.path.join(self.root, "docs", "architecture.md")
        with open(doc, encoding="utf-8") as f:
            first = f.read()
        rc, out = run(self.root, "--write")
        self.assertEqual(rc, 0, out)
        with open(doc, encoding="utf-8") as f:
            self.assertEqual(f.read(), first)
        # The text around the generated part stays as it was.
        self.assertTrue(first.startswith("# Fixture architecture\n\n## Seams\n\n<!-- seams:"))
        self.assertTrue(first.endswith("<!-- seams: end -->\n\n# Module notes\n"))


if __name__ == "__main__":
    unittest.main()
