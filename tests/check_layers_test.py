#!/usr/bin/env python3
"""Tests of scripts/check-layers on small source trees of its own making.

    check_layers_test.py SOURCE_DIR

Each case writes a few files into a fresh src/ tree in a temporary directory,
runs the script on it and checks its exit code and what it prints; one more
case runs it on the program's own src/.
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
SCRIPT = SOURCE_DIR / "scripts" / "check-layers"

# A tree whose includes all point down, with the host layer's system headers.
CLEAN = {
    "platform/disk.h": "#pragma once\n#include <string>\n",
    "platform/real_disk.cpp": "#include <fcntl.h>\n#include <sys/stat.h>\n#include <unistd.h>\n"
                              "#include \"platform/disk.h\"\n",
    "shared/record.h": "#pragma once\n#include <cstdint>\n",
    "run/console.h": "#pragma once\n#include \"platform/disk.h\"\n#include \"shared/record.h\"\n",
    "display/lists.cpp": "#include \"run/console.h\"\n",
    "driver/run.cpp": "#include \"display/lists.cpp\"\n#include \"run/console.h\"\n",
}


def run_check(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory) / "src"
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes_and_prints_the_folder_graph(self):
        code, output = run_check(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn("  driver     -> display, run\n", output)
        self.assertIn("  run        -> platform, shared\n", output)
        self.assertIn("  platform   -> -\n", output)
        self.assertIn("Layering ok", output)

    def test_faults_fail_with_their_reason(self):
        # (what is added to the clean tree, a line the report must hold)
        cases = [
            ({"shared/record.h": "#pragma once\n#include \"run/console.h\"\n"},
             "circle of includes: run -> shared -> run"),
            ({"platform/disk.h": "#pragma once\n#include \"display/lists.cpp\"\n"},
             "circle of includes: display -> run -> platform -> display"),
            ({"config/file.cpp": "#include \"driver/run.h\"\n"},
             "config includes driver, which nothing may include"),
            ({"display/lists.cpp": "#include \"../run/console.h\"\n"},
             "display/lists.cpp: includes ../run/console.h past its folder"),
        ]
        for header in ["unistd.h", "fcntl.h", "dirent.h", "signal.h", "termios.h", "dlfcn.h", "sys/stat.h",
                       "sys/file.h"]:
            cases.append(({"run/console.cpp": f"#include <{header}>\n"},
                          f"run/console.cpp: includes the operating-system header <{header}>"))
        # The library is the plugin's alone, also within the host layer.
        for name in ["nodelist/location.cpp", "platform/archive/archive_reader.cpp", "platform/archive/unpack_abi.h"]:
            for header in ["archive.h", "archive_entry.h", "zlib.h"]:
                cases.append(({name: f"#include <{header}>\n"},
                              f"{name}: includes the outside library's header <{header}> "
                              "outside src/platform/archive/unpack"))
        # Spaces inside the directive do not hide it.
        cases.append(({"display/lists.h": "  #  include <unistd.h>\n"},
                      "display/lists.h: includes the operating-system header <unistd.h>"))
        for added, reason in cases:
            with self.subTest(reason=reason):
                code, output = run_check({**CLEAN, **added})
                self.assertEqual(code, 1, output)
                self.assertIn("Layering problems:\n", output)
                self.assertIn("  " + reason + "\n", output)

    def test_tests_may_use_the_system_and_standard_headers_are_no_system_headers(self):
        code, output = run_check({
            **CLEAN,
            "run/console_test.cpp": "#include <sys/wait.h>\n#include <unistd.h>\n#include <archive.h>\n",
            "platform/archive/unpack/unpack_plugin.cpp": "#include <archive.h>\n#include <archive_entry.h>\n#include <zlib.h>\n",
            "platform/archive/unpack_library.cpp": "#include <dlfcn.h>\n",
            "display/lists_test_support.h": "#include <signal.h>\n",
            "run/console.cpp": "#include <csignal>\n#include <cstdio>\n#include <filesystem>\n",
        })
        self.assertEqual(code, 0, output)

    def test_the_parts_of_the_host_layer(self):
        # A host layer in parts whose includes point one way, the doubles
        # below nothing of the program.
        parts = {
            **CLEAN,
            "platform/result.h": "#pragma once\n",
            "platform/host.h": "#pragma once\n#include \"platform/disk/disk.h\"\n"
                               "#include \"platform/terminal/terminal.h\"\n",
            "platform/disk/disk.h": "#pragma once\n#include \"platform/result.h\"\n",
            "platform/disk/disk_test.cpp": "#include \"platform/testing/memory_disk.h\"\n",
            "platform/terminal/terminal.h": "#pragma once\n#include \"platform/result.h\"\n",
            "platform/archive/reader.h": "#pragma once\n#include \"platform/disk/disk.h\"\n",
            "platform/testing/memory_disk.h": "#pragma once\n#include \"platform/disk/disk.h\"\n",
            "display/lists_test.cpp": "#include \"platform/testing/memory_disk.h\"\n",
        }
        code, output = run_check(parts)
        self.assertEqual(code, 0, output)
        self.assertIn("Parts of src/platform (part -> parts it includes):\n", output)
        self.assertIn("  archive    -> disk\n", output)
        self.assertIn("  disk       -> -\n", output)
        self.assertIn("  testing    -> disk\n", output)

        # (what is added to the tree in parts, a line the report must hold)
        cases = [
            ({"platform/disk/disk.h": "#pragma once\n#include \"platform/archive/reader.h\"\n"},
             "circle of includes between the parts of src/platform: archive -> disk -> archive"),
            ({"display/lists.cpp": "#include \"platform/testing/memory_disk.h\"\n"},
             "display/lists.cpp: includes platform/testing/memory_disk.h, a double of the tests that only "
             "tests link"),
            ({"platform/disk/real_disk.cpp": "#include \"platform/testing/memory_disk.h\"\n"},
             "platform/disk/real_disk.cpp: includes platform/testing/memory_disk.h, a double of the tests "
             "that only tests link"),
            ({"platform/result.h": "#pragma once\n#include \"platform/disk/disk.h\"\n"},
             "platform/result.h: the root of src/platform includes its part disk (only platform/host.h "
             "gathers the parts)"),
        ]
        for added, reason in cases:
            with self.subTest(reason=reason):
                code, output = run_check({**parts, **added})
                self.assertEqual(code, 1, output)
                self.assertIn("  " + reason + "\n", output)

    def test_the_programs_own_sources_pass(self):
        result = subprocess.run([sys.executable, str(SCRIPT), str(SOURCE_DIR / "src")], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("  platform   -> -\n", result.stdout)
        self.assertIn("  shared     -> -\n", result.stdout)
        # The disk needs no other part of the host layer.
        self.assertIn("  disk       -> -\n", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
