#!/usr/bin/env python3
"""Checks that every #include of the project's own code points down the layer order.

The top-level folders are layered (LAYERS below, lowest first): a file may include files of
its own folder and of lower folders, never of a higher one. The folders of ROOMED are
split into rooms (engine/net, core/text, network/api, ...): a room's README.md names the
rooms of its folder that it may use on a line "Uses: room, room" ("Uses: none" for a bottom
room), and a file of a room may include its own room, the rooms it names and every lower
folder. The Uses lines may not form a circle; since an include between two rooms is only
allowed where a Uses line names it, no circle of includes between rooms can form either,
and every source of a roomed folder outside its tests sits in a room. Tests
(<folder>/tests, engine/testsupport) may also use the test servers and helpers of tools/
and engine/testsupport. Headers under "<folder>/internal/" belong to their folder's rooms
and tests only.

Usage: check_includes.py [ROOT]   (default: the repository holding this script)
Prints one line per violation and exits 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

# Lowest first; folders on one line share a level and may not include each other. The
# client program starts the local game server of tools/ in-process, so app/ sits on tools/.
LAYERS = [
    ["engine"],
    ["vendor", "script"],
    ["core"],
    ["protocol"],
    ["network"],
    ["storage"],
    ["platform"],
    ["assets"],
    ["config"],
    ["ui", "host", "presentation", "minigames"],
    ["tools"],
    ["app"],
    ["bench"],
]
LEVEL = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
ROOMED = ("engine", "core", "network", "platform", "assets", "config")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "build", "node_modules", "fixtures", "generated"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
USES = re.compile(r"^Uses:\s*(.*)$", re.MULTILINE)


def walk_sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root)


def split_path(rel):
    parts = rel.split(os.sep)
    return parts


def room_of(rel):
    """(folder, room or None, is_test) of a project file."""
    parts = split_path(rel)
    folder = parts[0]
    is_test = "tests" in parts or (folder == "engine" and len(parts) > 1 and parts[1] == "testsupport")
    room = None
    if folder in ROOMED and len(parts) > 2 and parts[1] not in ("tests", "testsupport"):
        room = parts[1]
    return folder, room, is_test


def include_dirs(root, sources):
    """Every folder named include/ in the tree, plus each source file's own folder."""
    dirs = set()
    for rel in sources:
        parts = split_path(rel)
        for i, part in enumerate(parts[:-1]):
            if part == "include":
                dirs.add(os.path.join(root, *parts[: i + 1]))
    return sorted(dirs)


def read_uses(root, errors):
    """{(folder, room): set of rooms it may use} from each room's README.md."""
    uses = {}
    for folder in ROOMED:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for room in sorted(os.listdir(base)):
            if room in ("tests", "testsupport") or not os.path.isdir(os.path.join(base, room)):
                continue
            readme = os.path.join(base, room, "README.md")
            if not os.path.isfile(readme):
                errors.append(f"{folder}/{room}: no README.md saying which rooms it uses")
                continue
            with open(readme, encoding="utf-8") as handle:
                match = USES.search(handle.read())
            if match is None:
                errors.append(f"{folder}/{room}/README.md: no line 'Uses: ...'")
                continue
            named = {name.strip() for name in match.group(1).split(",") if name.strip()}
            named.discard("none")
            uses[(folder, room)] = named
    return uses


def find_cycle(uses):
    """A list of rooms forming a cycle in the Uses graph, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        folder = node[0]
        for name in sorted(uses.get(node, ())):
            target = (folder, name)
            if state.get(target) == "open":
                return path + [target]
            if target not in state and target in uses:
                found = visit(target, path + [target])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(uses):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def allowed(source, target, uses):
    """None when `source` may include `target`, else the reason it may not."""
    s_folder, s_room, s_test = source
    t_folder, t_room, t_test = target
    if t_test and not s_test:
        return "production code includes test code"
    if s_test and (t_folder == "tools" or t_test):
        return None
    if s_folder not in LEVEL or t_folder not in LEVEL:
        return None
    if s_folder != t_folder:
        if LEVEL[t_folder] < LEVEL[s_folder]:
            return None
        return f"{t_folder}/ is not below {s_folder}/ in the layer order"
    if t_room is None or s_room is None or s_room == t_room:
        return None
    if t_room in uses.get((s_folder, s_room), set()):
        return None
    return f"{s_folder}/{s_room} does not list {t_room} in its README's 'Uses:' line"


def check(root):
    errors = []
    sources = list(walk_sources(root))
    known = set(sources)
    dirs = include_dirs(root, sources)
    uses = read_uses(root, errors)
    for (folder, room), named in sorted(uses.items()):
        for name in sorted(named):
            if not os.path.isdir(os.path.join(root, folder, name)):
                errors.append(f"{folder}/{room}/README.md: uses an unknown room '{name}'")
    cycle = find_cycle(uses)
    if cycle:
        errors.append("rooms use each other in a circle: " + " -> ".join(f"{f}/{r}" for f, r in cycle))

    for rel in sources:
        source = room_of(rel)
        if source[0] in ROOMED and source[1] is None and not source[2]:
            # Its includes would be held to no Uses line, so rooms could reach each other
            # through it in a circle that no README shows.
            errors.append(f"{rel}: outside the rooms of {source[0]}/ (put it in a room or in tests/)")
        own_dir = os.path.dirname(os.path.join(root, rel))
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                written = match.group(1)
                target_rel = None
                for candidate_dir in [own_dir] + dirs:
                    candidate = os.path.normpath(os.path.join(candidate_dir, written))
                    rel_candidate = os.path.relpath(candidate, root)
                    if rel_candidate in known:
                        target_rel = rel_candidate
                        break
                if target_rel is None:
                    continue  # a generated or third-party header
                target = room_of(target_rel)
                reason = allowed(source, target, uses)
                if reason is None and "/internal/" in written and not source[2]:
                    if written.split("/", 1)[0] != source[0]:
                        reason = f"{written.split('/', 1)[0]}/internal/ is private to its folder"
                if reason is not None:
                    errors.append(f"{rel}:{number}: includes {target_rel}: {reason}")
    return errors


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    errors = check(os.path.abspath(root))
    for error in errors:
        print(error)
    if errors:
        print(f"check_includes: {len(errors)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
