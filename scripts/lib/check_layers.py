"""The layer rule of the source tree, read from docs/layers.md: every #include of every source
file against its folder's row, and the CMake link graph against the same rows. Non-zero exit
and one line per breach when anything is not allowed."""

import argparse
import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TABLE = ROOT / "docs" / "layers.md"
SOURCE_SUFFIXES = (".cpp", ".h", ".c", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Qt modules that another one stands on, for what a linked module makes reachable.
QT_BENEATH = {"QtWidgets": ["QtGui"], "QtGui": ["QtCore"], "QtTest": ["QtCore"],
              "QtNetwork": ["QtCore"]}


class Layers:
    def __init__(self, text):
        self.rows = {}  # folder or file pattern -> (set of allowed names, adds to folder row)
        self.private = set()
        self.families = {}  # family -> list of header patterns ("Qt:QtCore" for a Qt module)
        self.link_names = {}  # link name -> family
        self.problems = []
        for cells in self._table(text, "folders"):
            key = cells[0].strip("`")
            allowed = cells[1].strip()
            adds = allowed.startswith("+")
            names = {n.strip().strip("`") for n in allowed.lstrip("+").split(",") if n.strip()}
            if key in self.rows:
                self.problems.append(f"docs/layers.md: two rows for {key}")
            self.rows[key] = (names, adds)
        for cells in self._table(text, "private"):
            self.private.add(cells[0].strip("`"))
        for cells in self._table(text, "families"):
            family = cells[0]
            headers = []
            for entry in self._entries(cells[1]):
                qt = re.fullmatch(r"Qt: `?(\w+)`?", entry)
                headers.append("Qt:" + qt.group(1) if qt else entry.split(" ")[0].strip("`"))
            self.families[family] = headers
            for name in self._entries(cells[2]):
                self.link_names[name.strip("`")] = family
        folders = {k for k in self.rows if not self._is_file_row(k)}
        for key, (names, adds) in self.rows.items():
            if self._is_file_row(key) and os.path.dirname(key) not in folders:
                self.problems.append(f"docs/layers.md: {key} has no folder row above it")
            for name in names:
                if name not in folders and name not in self.families:
                    self.problems.append(
                        f"docs/layers.md: {key} allows {name}, neither a folder of the table "
                        "nor a library family")
        self.folders = folders
        self.problems += self._circles()

    def _circles(self):
        """The folders' arrows point one way: a circle through the rows is a breach."""
        arrows = {f: {n for n in self.rows[f][0] if n in self.folders and n != f}
                  for f in self.folders}
        for key, (names, _) in self.rows.items():
            if self._is_file_row(key):
                arrows[os.path.dirname(key)] |= {n for n in names if n in self.folders}
        problems, state = [], {}

        def visit(folder, path):
            state[folder] = "open"
            for below in sorted(arrows[folder] - {folder}):
                if state.get(below) == "open":
                    circle = path[path.index(below):] + [below]
                    problems.append("docs/layers.md: the rows include in a circle: " +
                                    " -> ".join(circle))
                elif below not in state:
                    visit(below, path + [below])
            state[folder] = "done"

        for folder in sorted(arrows):
            if folder not in state:
                visit(folder, [folder])
        return problems

    @staticmethod
    def _table(text, name):
        match = re.search(rf"<!-- layers:begin {name} -->(.*?)<!-- layers:end {name} -->", text,
                          re.S)
        if not match:
            raise SystemExit(f"docs/layers.md: the table '{name}' is missing")
        rows = []
        for line in match.group(1).splitlines():
            line = line.strip()
            if not line.startswith("|") or set(line) <= set("|- "):
                continue
            cells = [c.strip() for c in line.strip("|").split("|")]
            if cells[0] in ("folder or files", "header", "family"):
                continue
            rows.append(cells)
        return rows

    @staticmethod
    def _entries(cell):
        return [e.strip() for e in cell.split(",") if e.strip()]

    @staticmethod
    def _is_file_row(key):
        return "*" in key or key.endswith(SOURCE_SUFFIXES)

    def allowed_for(self, path):
        """What a file (relative path) may include, and the row that decides; None without a
        row for its folder."""
        folder = os.path.dirname(path)
        if folder not in self.rows:
            return None, None
        names, _ = self.rows[folder]
        decided = folder
        for key, (extra, adds) in self.rows.items():
            if self._is_file_row(key) and os.path.dirname(key) == folder and \
                    fnmatch.fnmatch(os.path.basename(path), os.path.basename(key)):
                names = (names | extra) if adds else set(extra)
                decided = key
        return names | {folder}, decided


def qt_headers_folder():
    for probe in (["qtpaths6", "--query", "QT_INSTALL_HEADERS"],
                  ["qmake6", "-query", "QT_INSTALL_HEADERS"]):
        try:
            out = subprocess.run(probe, capture_output=True, text=True, check=True).stdout.strip()
            if out and Path(out).is_dir():
                return Path(out)
        except (OSError, subprocess.CalledProcessError):
            pass
    for candidate in (Path("/usr/include/x86_64-linux-gnu/qt6"), Path("/usr/include/qt6")):
        if candidate.is_dir():
            return candidate
    raise SystemExit("check-layers: the headers of Qt 6 are not found (qtpaths6)")


def source_files():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = Path(dirpath).relative_to(ROOT)
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel == Path(".") and (d.startswith("build") or d.startswith(".")))
                             and not d.startswith("."))
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield (rel / name).as_posix()


class Classifier:
    """Maps one #include to a project folder or a library family."""

    def __init__(self, layers):
        self.layers = layers
        self.qt = qt_headers_folder()
        self.header_folders = {}  # file name -> folders holding it
        for path in source_files():
            self.header_folders.setdefault(os.path.basename(path), []).append(
                os.path.dirname(path))

    def classify(self, source, quoted, name, allowed):
        folder = os.path.dirname(source)
        if quoted:
            for base in (folder, ""):
                candidate = os.path.normpath(os.path.join(base, name))
                if not candidate.startswith("..") and (ROOT / candidate).is_file():
                    return ("folder", os.path.dirname(candidate).replace(os.sep, "/"),
                            candidate.replace(os.sep, "/"))
            # Found through a target's include folders: a folder the row allows first.
            holders = self.header_folders.get(os.path.basename(name), [])
            holders = [h for h in holders
                       if (h + "/" + os.path.basename(name)).endswith("/" + name)]
            for holder in sorted(holders, key=lambda h: h not in allowed):
                return "folder", holder, holder + "/" + os.path.basename(name)
        family = self.family_of(name, folder)
        if family:
            return "family", family, None
        return "unknown", name, None

    def family_of(self, name, folder):
        for family, patterns in self.layers.families.items():
            for pattern in patterns:
                if pattern.startswith("Qt:"):
                    module = pattern[3:]
                    if name.startswith(module + "/") or (
                            name.startswith("Q") and "/" not in name and
                            (self.qt / module / name).is_file()):
                        return family
                elif pattern.startswith("ui_<"):
                    form = re.fullmatch(r"ui_(\w+)\.h", name)
                    if form and (ROOT / folder / (form.group(1) + ".ui")).is_file():
                        return family
                elif fnmatch.fnmatch(name, pattern):
                    return family
        return None


def check_includes(layers, classifier):
    breaches = []
    seen = {}  # source -> list of (kind, what)
    for source in source_files():
        allowed, row = layers.allowed_for(source)
        if allowed is None:
            breaches.append(f"{source}: the folder {os.path.dirname(source) or '.'} has no row "
                            "in docs/layers.md")
            continue
        found = []
        text = (ROOT / source).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            kind, what, header = classifier.classify(source, quoted, name, allowed)
            where = f"{source}:{number}: #include {match.group(0).split('include', 1)[1].strip()}"
            if kind == "unknown":
                breaches.append(f"{where}: neither a project header nor a library family of "
                                "docs/layers.md")
                continue
            found.append((kind, what))
            if kind == "folder" and what not in layers.folders:
                breaches.append(f"{where}: the folder {what} has no row in docs/layers.md")
            elif what not in allowed:
                breaches.append(f"{where}: {row} may not include {what}")
            elif header in layers.private and os.path.dirname(source) not in (what, "tests/" + what.split("/", 1)[-1]):
                breaches.append(f"{where}: {header} is for {what} alone")
        seen[source] = found
    return breaches, seen


def configure(build):
    query = Path(build) / ".cmake" / "api" / "v1" / "query" / "codemodel-v2"
    query.parent.mkdir(parents=True, exist_ok=True)
    query.touch()
    graph = Path(build) / "layers-graph" / "links.dot"
    graph.parent.mkdir(parents=True, exist_ok=True)
    result = subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                             f"--graphviz={graph}"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        raise SystemExit("check-layers: the project does not configure")
    return graph


def read_codemodel(build):
    reply = Path(build) / ".cmake" / "api" / "v1" / "reply"
    index = max(reply.glob("index-*.json"))
    data = json.loads(index.read_text())
    codemodel = next(o for o in data["objects"] if o["kind"] == "codemodel")
    model = json.loads((reply / codemodel["jsonFile"]).read_text())
    targets = {}
    for target in model["configurations"][0]["targets"]:
        detail = json.loads((reply / target["jsonFile"]).read_text())
        # Generated sources (moc, uic, the build's own) lie in the build folder.
        sources = [s["path"] for s in detail.get("sources", [])
                   if not os.path.isabs(s["path"]) and s["path"].endswith(SOURCE_SUFFIXES)
                   and not s.get("isGenerated") and (ROOT / s["path"]).is_file()
                   and not s["path"].split("/")[0].startswith(("build", "."))]
        folder = detail["paths"]["source"]
        targets[detail["name"]] = {"folder": "" if folder == "." else folder, "sources": sources,
                                   "library": detail["type"].endswith("_LIBRARY")}
    return targets


def read_graph(graph):
    """Each target's direct links. An edge to an executable or a custom target (the tests'
    programs, moc and uic) orders the build and links nothing."""
    labels, shapes, edges = {}, {}, {}
    text = graph.read_text()
    for node, label, shape in re.findall(
            r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)",\s*shape\s*=\s*(\w+)', text):
        labels[node] = label
        shapes[node] = shape
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        if shapes[b] not in ("egg", "box"):
            edges.setdefault(labels[a], set()).add(labels[b])
    return edges


def check_links(layers, seen, build):
    graph = configure(build)
    targets = read_codemodel(build)
    edges = read_graph(graph)
    breaches = []
    # Headers of a folder without a library (the tests' own helpers) need no link.
    library_folders = {t["folder"] for t in targets.values() if t["library"]}

    def target_names(name):
        """What one link name stands for: a folder of the project or a family."""
        if name in targets:
            return "folder", targets[name]["folder"]
        if name in layers.link_names:
            return "family", layers.link_names[name]
        return "unknown", name

    for name, target in sorted(targets.items()):
        folder = target["folder"]
        rows = [folder] + [s for s in target["sources"]]
        allowed = set()
        for source in rows:
            got, _ = layers.allowed_for(source if source != folder else folder + "/x.cpp")
            if got is None:
                breaches.append(f"target {name}: the folder {folder} has no row in docs/layers.md")
                break
            allowed |= got
        else:
            for linked in sorted(edges.get(name, ())):
                kind, what = target_names(linked)
                if kind == "unknown":
                    breaches.append(f"target {name} links {linked}, which no library family of "
                                    "docs/layers.md names")
                elif what not in allowed:
                    breaches.append(f"target {name} ({folder}) links {linked} ({what}), which "
                                    "its row does not allow")
        # What the target reaches, for the includes of its sources: the folders whose sources
        # it compiles itself (the fuzz targets) and what it links.
        reach, todo = {folder} | {os.path.dirname(s) for s in target["sources"]}, [name]
        done = set()
        while todo:
            current = todo.pop()
            if current in done:
                continue
            done.add(current)
            for linked in edges.get(current, ()):
                kind, what = target_names(linked)
                reach.add(what)
                reach.update(QT_BENEATH.get(what, []))
                todo.append(linked)
        for family in list(reach):
            reach.update(QT_BENEATH.get(family, []))
        for source in target["sources"]:
            for kind, what in sorted(set(seen.get(source, []))):
                if what in ("std", "posix", "win32", "generated") or what in reach or (
                        kind == "folder" and what not in library_folders):
                    continue
                breaches.append(f"{source}: target {name} includes {what} but does not link it")
    return breaches


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", help="a build folder to configure for the link graph "
                        "(default: build-layers beside the sources)")
    parser.add_argument("--no-links", action="store_true", help="the includes alone")
    parser.add_argument("--root", help="the source tree (default: the one this script is in)")
    args = parser.parse_args()
    global ROOT, TABLE
    if args.root:
        ROOT = Path(args.root).resolve()
        TABLE = ROOT / "docs" / "layers.md"

    layers = Layers(TABLE.read_text(encoding="utf-8"))
    breaches = list(layers.problems)
    print("== layer check: every #include against docs/layers.md", flush=True)
    include_breaches, seen = check_includes(layers, Classifier(layers))
    breaches += include_breaches
    if not args.no_links:
        print("== layer check: the CMake link graph against docs/layers.md", flush=True)
        breaches += check_links(layers, seen, args.build or str(ROOT / "build-layers"))
    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"check-layers: {len(breaches)} breach(es) of the layer rule", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
