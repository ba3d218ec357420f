#!/usr/bin/env python3
"""The manual as the build made it: tovo.chm holds every page of the contents, the pictures,
the contents, the index and the full-text search (read back with chmls); the pages beside
the program link only to pages, places and pictures that exist; and make-help refuses a
manual with a missing page, a broken link or picture, or a page without a title.

    check_manual.py SOURCE PROJECT PAGES [unittest options]

SOURCE is docs/help, PROJECT the build's help project (with tovo.chm), PAGES the pages
beside the program (help/).
"""

import html.parser
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

SOURCE = PROJECT = PAGES = None


def contents_pages(source):
    return [line.strip() for line in (source / "kazalo.txt").read_text(encoding="utf-8").splitlines()
            if line.strip() and not line.startswith("#")]


class References(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets, self.ids = [], set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.targets.append(value)
            if name == "id" and value:
                self.ids.add(value)


def read_references(path):
    parser = References()
    parser.feed(path.read_text(encoding="utf-8"))
    return parser


class CompiledHelp(unittest.TestCase):
    def test_every_page_picture_and_the_search_are_in_tovo_chm(self):
        listing = subprocess.run(["chmls", "list", str(PROJECT / "tovo.chm")], check=True,
                                 capture_output=True, text=True, errors="replace").stdout
        names = {line.split()[-1].lstrip("/") for line in listing.splitlines()
                 if line.strip() and line.split()[0].isdigit()}
        wanted = [pathlib.Path(p).with_suffix(".html").name for p in contents_pages(SOURCE)]
        wanted += ["images/" + p.name for p in (SOURCE / "images").iterdir()]
        wanted += ["style.css", "tovo.hhc", "tovo.hhk", "$FIftiMain", "#SYSTEM"]
        self.assertGreater(len(wanted), 10)
        for name in wanted:
            self.assertIn(name, names, f"{name} is not in tovo.chm")

    def test_the_contents_name_every_page_in_order(self):
        sitemap = (PROJECT / "tovo.hhc").read_text(encoding="cp1250")
        locals_ = [line.split('value="')[1].split('"')[0] for line in sitemap.splitlines()
                   if 'name="Local"' in line]
        pages = [pathlib.Path(p).with_suffix(".html").name for p in contents_pages(SOURCE)]
        self.assertEqual(sorted(set(locals_)), sorted(pages))
        # the contents keep the order of kazalo.txt (a book opens at its first page)
        seen = []
        for page in locals_:
            if page not in seen:
                seen.append(page)
        self.assertEqual(seen, pages)
        self.assertIn("Sporočila in kaj storiti", sitemap)


class PagesBesideTheProgram(unittest.TestCase):
    def test_no_link_or_picture_leads_nowhere(self):
        pages = sorted(PAGES.glob("*.html"))
        self.assertEqual({p.name for p in pages},
                         {pathlib.Path(p).with_suffix(".html").name for p in contents_pages(SOURCE)})
        ids = {p.name: read_references(p).ids for p in pages}
        checked = 0
        for page in pages:
            for target in read_references(page).targets:
                parsed = urllib.parse.urlparse(target)
                if parsed.scheme in ("http", "https", "mailto"):
                    continue
                self.assertFalse(parsed.scheme or parsed.netloc, f"{page.name}: {target}")
                path = urllib.parse.unquote(parsed.path) or page.name
                self.assertTrue((PAGES / path).is_file(), f"{page.name}: {target} is missing")
                if parsed.fragment:
                    self.assertIn(parsed.fragment, ids.get(path, set()),
                                  f"{page.name}: {target} names no place of {path}")
                checked += 1
        self.assertGreater(checked, 30)

    def test_the_start_page_links_the_messages_and_the_run_page_too(self):
        for page in ("index.html", "prenos.html"):
            self.assertIn("sporocila.html", read_references(PAGES / page).targets, page)


class MakeHelpRefuses(unittest.TestCase):
    def test_a_faulty_manual(self):
        cases = [
            ("a page of the contents missing", lambda d: (d / "urnik.md").unlink(), "urnik.md"),
            ("a link to no page", lambda d: append(d / "urnik.md", "[x](nikjer.html)\n"),
             "nikjer.html"),
            ("a link to no place", lambda d: append(d / "urnik.md", "[x](index.html#nikjer)\n"),
             "index.html#nikjer"),
            ("a picture that is not there",
             lambda d: append(d / "urnik.md", "![x](images/ni.png)\n"), "images/ni.png"),
            ("a page without a title",
             lambda d: (d / "urnik.md").write_text("Besedilo.\n", encoding="utf-8"), "urnik.md"),
        ]
        for name, spoil, named in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as temp:
                source = pathlib.Path(temp) / "help"
                shutil.copytree(SOURCE, source)
                made = make_help(source, pathlib.Path(temp) / "out")
                self.assertEqual(made.returncode, 0, made.stderr)
                spoil(source)
                made = make_help(source, pathlib.Path(temp) / "out")
                self.assertNotEqual(made.returncode, 0, name)
                self.assertIn(named, made.stderr)


def append(path, text):
    with path.open("a", encoding="utf-8") as f:
        f.write("\n" + text)


def make_help(source, out):
    return subprocess.run([sys.executable, str(SOURCE / "make-help"), "--source", str(source),
                           "--out", str(out)], capture_output=True, text=True)


if __name__ == "__main__":
    SOURCE, PROJECT, PAGES = (pathlib.Path(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
