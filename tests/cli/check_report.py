#!/usr/bin/env python3
"""Reads back a report folder written by Sidora with real parsers.

index.html goes through the standard library's HTML parser, report.json
through its JSON reader and junit.xml through its XML reader. Prints one
line per finding as "key value" for the caller to compare, and exits 1
with a reason on anything malformed.

    python3 check_report.py DIR
"""
import json
import os
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser


class ReportPage(HTMLParser):
    """Collects the tables by id, their rows as lists of cell texts, the
    images and the links, and checks that every element is closed."""

    VOID = {"meta", "img", "br", "link", "input", "hr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.tables = {}
        self.table = None
        self.row = None
        self.cell = None
        self.images = []
        self.links = []
        self.title = ""
        self.in_title = False
        self.folded = []  # ids of the tables inside a <details>

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in self.VOID:
            self.stack.append(tag)
        if tag == "table":
            self.table = self.tables.setdefault(attrs.get("id", ""), [])
            if "details" in self.stack:
                self.folded.append(attrs.get("id", ""))
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "img":
            self.images.append(attrs)
        elif tag == "a":
            self.links.append(attrs.get("href", ""))
        elif tag == "title":
            self.in_title = True

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            raise ValueError("unbalanced </%s> after %s" % (tag, self.stack[-3:]))
        self.stack.pop()
        if tag == "li" and self.cell is not None:
            self.cell += "; "
        elif tag in ("td", "th") and self.row is not None:
            self.row.append(self.cell.strip())
            self.cell = None
        elif tag == "tr" and self.table is not None:
            self.table.append(self.row)
            self.row = None
        elif tag == "table":
            self.table = None
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        if self.in_title:
            self.title += data


def main():
    folder = sys.argv[1]
    page = ReportPage()
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    if page.stack:
        raise ValueError("unclosed elements: %s" % page.stack)
    print("title", page.title)
    for name in ("summary", "documents", "settings", "totals", "pages", "identical-pages"):
        rows = page.tables.get(name)
        if rows is None:
            if name == "identical-pages":
                continue
            raise ValueError("no table %s" % name)
        for row in rows:
            print(name, "|".join(row))
    for name in page.folded:
        print("folded", name)
    for image in page.images:
        path = os.path.join(folder, image["src"])
        if not os.path.isfile(path):
            raise ValueError("missing thumbnail %s" % image["src"])
        print("image", image["src"], os.path.getsize(path) > 0)
    local = 0
    for link in page.links:
        if link.startswith("file:///"):
            continue
        # A link into the report folder itself (copied images) must work.
        if "://" in link or link.startswith("/") or ".." in link.split("/"):
            raise ValueError("link not to a local file: %s" % link)
        if not os.path.isfile(os.path.join(folder, link)):
            raise ValueError("broken link %s" % link)
        local += 1
    print("links", len(page.links))
    print("links-in-folder", local)

    with open(os.path.join(folder, "report.json"), encoding="utf-8") as f:
        report = json.load(f)
    print("json", report["name"], report["different"], len(report["pages"]))
    print("json-review", report["pages_left_to_review"],
          " ".join(p["percent"] + ("=reviewed" if p["reviewed"] else "") for p in report["pages"]))
    for p in report["pages"]:
        print("json-page", p["percent"],
              " ".join("%d,%d,%d,%d,%d" % (r["x"], r["y"], r["width"], r["height"], r["pixels"])
                       for r in p["regions"]))

    suites = ET.parse(os.path.join(folder, "junit.xml")).getroot()
    for suite in suites.iter("testsuite"):
        cases = list(suite.iter("testcase"))
        failed = [c for c in cases if c.find("failure") is not None]
        print("junit", suite.get("name"), suite.get("tests"), suite.get("failures"), len(cases),
              len(failed))
        for case in cases:
            print("junit-case", case.get("name"), "failed" if case.find("failure") is not None
                  else "passed")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # any malformed part fails the check
        print("malformed report:", error)
        sys.exit(1)
