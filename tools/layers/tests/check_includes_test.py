#!/usr/bin/env python3
"""Cases of the include check: a small tree per case, each with one include planted."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check_includes.py")

# A tree that passes: two engine rooms, one core room, two rooms each of network, platform
# and assets (the upper using the lower), and tests.
BASE_TREE = {
    "engine/base/README.md": "Uses: none\n",
    "engine/base/include/engine/Log.h": "#pragma once\n",
    "engine/kernel/README.md": "Uses: base\n",
    "engine/kernel/include/engine/Runtime.h": '#pragma once\n#include "engine/Log.h"\n',
    "engine/kernel/src/Runtime.cpp": '#include "engine/Runtime.h"\n#include <vector>\n',
    "engine/tests/RuntimeTest.cpp": '#include "engine/Runtime.h"\n#include "tools/GameServer.h"\n',
    "core/text/README.md": "Uses: none\n",
    "core/text/include/core/Format.h": '#pragma once\n#include "engine/Log.h"\n',
    "core/text/include/core/internal/Digits.h": "#pragma once\n",
    "core/text/src/Format.cpp": '#include "core/Format.h"\n#include "core/internal/Digits.h"\n',
    "network/seams/README.md": "Uses: none\n",
    "network/seams/include/network/LoginState.h": "#pragma once\n",
    "network/api/README.md": "Uses: seams\n",
    "network/api/include/network/APIManager.h":
        '#pragma once\n#include "core/Format.h"\n#include "network/LoginState.h"\n',
    "network/tests/Fixture.h": "#pragma once\n",
    "platform/plugins/README.md": "Uses: none\n",
    "platform/plugins/include/platform/Constants.h": "#pragma once\n",
    "platform/hub/README.md": "Uses: plugins\n",
    "platform/hub/include/platform/SDK.h": '#pragma once\n#include "platform/Constants.h"\n',
    "assets/settings/README.md": "Uses: none\n",
    "assets/settings/include/assets/AssetNames.h": "#pragma once\n",
    "assets/versions/README.md": "Uses: settings\n",
    "assets/versions/include/assets/VersionManager.h": '#pragma once\n#include "assets/AssetNames.h"\n',
    "tools/game_server/include/tools/GameServer.h": '#pragma once\n#include "network/APIManager.h"\n',
}


def run_checker(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write(text)
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, check=False)
        return result.returncode, result.stdout


class CheckIncludesTest(unittest.TestCase):
    def test_a_tree_whose_includes_point_down_passes(self):
        code, out = run_checker(BASE_TREE)
        self.assertEqual(code, 0, out)

    def test_each_planted_include_against_the_order_fails_naming_it(self):
        cases = [
            ("an engine room includes a room above it",
             {"engine/base/src/Log.cpp": '#include "engine/Runtime.h"\n'}, "engine/base/src/Log.cpp:1"),
            ("engine includes core",
             {"engine/kernel/src/World.cpp": '#include "core/Format.h"\n'}, "core/ is not below engine/"),
            ("core includes network",
             {"core/text/src/Text.cpp": '#include "network/APIManager.h"\n'}, "network/ is not below core/"),
            ("production code includes a test header",
             {"network/api/src/APIManager.cpp": '#include "../../tests/Fixture.h"\n'}, "includes test code"),
            ("another folder includes core's internal headers",
             {"network/api/src/Client.cpp": '#include "core/internal/Digits.h"\n'}, "internal/ is private"),
            ("a room without a Uses line",
             {"engine/kernel/README.md": "The kernel.\n"}, "no line 'Uses: ...'"),
            ("rooms that use each other",
             {"engine/base/README.md": "Uses: kernel\n"}, "in a circle"),
            ("a Uses line naming a room that does not exist",
             {"core/text/README.md": "Uses: nowhere\n"}, "unknown room 'nowhere'"),
        ]
        for name, planted, expected in cases:
            with self.subTest(name):
                code, out = run_checker({**BASE_TREE, **planted})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_every_roomed_folder_holds_its_rooms_to_their_uses_lines(self):
        # (folder, lower room, a header of the lower room, upper room, a header of the upper room)
        folders = [
            ("network", "seams", "network/LoginState.h", "api", "network/APIManager.h"),
            ("platform", "plugins", "platform/Constants.h", "hub", "platform/SDK.h"),
            ("assets", "settings", "assets/AssetNames.h", "versions", "assets/VersionManager.h"),
        ]
        for folder, lower, lower_header, upper, upper_header in folders:
            planted_source = f"{folder}/{lower}/src/Planted.cpp"
            cases = [
                ("a room includes a room its Uses line does not name",
                 {planted_source: f'#include "{upper_header}"\n'},
                 f"{planted_source}:1: includes {folder}/{upper}/include/{upper_header}: "
                 f"{folder}/{lower} does not list {upper}"),
                ("two rooms that include each other",
                 {f"{folder}/{lower}/README.md": f"Uses: {upper}\n",
                  planted_source: f'#include "{upper_header}"\n'},
                 "in a circle"),
                ("a source outside the rooms",
                 {f"{folder}/Stray.h": f'#pragma once\n#include "{lower_header}"\n'},
                 f"{folder}/Stray.h: outside the rooms of {folder}/"),
            ]
            for name, planted, expected in cases:
                with self.subTest(f"{folder}: {name}"):
                    code, out = run_checker({**BASE_TREE, **planted})
                    self.assertEqual(code, 1, out)
                    self.assertIn(expected, out)

    def test_the_repository_passes(self):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
        result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
