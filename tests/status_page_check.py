#!/usr/bin/env python3
"""Compares the data of the endpoint's status page with `qvruradodud --json`.

    status_page_check.py PAGE.html STATUS.json

PAGE.html is the page as a browser built it (chromium --dump-dom). Prints
what the page shows, then each difference; exits 0 when there is none.
"""
import json
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    """The state, the summary figures by id and the rows of both tables."""

    def __init__(self):
        super().__init__()
        self.by_id = {}
        self.tables = {"options": [], "stations": []}
        self.stale_rows = []
        self._id = None
        self._table = None
        self._row = None
        self._row_stale = False
        self._cell = None
        self._in_body = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table" and attrs.get("id") in self.tables:
            self._table = attrs["id"]
        elif tag == "tbody" and self._table:
            self._in_body = True
        elif tag == "tr" and self._in_body:
            self._row = []
            self._row_stale = "stale" in (attrs.get("class") or "")
        elif tag == "td" and self._row is not None:
            self._cell = ""
        elif "id" in attrs:
            self._id = attrs["id"]
            self.by_id[self._id] = ""

    def handle_endtag(self, tag):
        if tag == "td" and self._cell is not None:
            self._row.append(self._cell.strip())
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.tables[self._table].append(self._row)
            if self._table == "stations":
                self.stale_rows.append(self._row_stale)
            self._row = None
        elif tag == "table":
            self._table = None
            self._in_body = False
        elif self._id is not None:
            self._id = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        elif self._id is not None:
            self.by_id[self._id] += data


def main():
    page = Page()
    with open(sys.argv[1], encoding="utf-8") as f:
        page.feed(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        status = json.load(f)
    shown = {
        "state": page.by_id.get("state", "").strip(),
        "queue": {"depth": page.by_id.get("queue-depth"),
                  "highWater": page.by_id.get("queue-high-water")},
        "stored": {"total": page.by_id.get("stored-total"),
                   "notStored": page.by_id.get("not-stored")},
        "options": [{"name": r[0], "state": r[1], "lastStore": r[2]}
                    for r in page.tables["options"]],
        "stations": [{"name": r[0], "lastUpdate": r[1], "readingsToday": int(r[3]),
                      "stale": r[4] == "STALE", "marked": marked}
                     for r, marked in zip(page.tables["stations"], page.stale_rows)],
    }
    print(json.dumps(shown, indent=1))
    differences = []

    def differ(what, page_value, json_value):
        if page_value != json_value:
            differences.append("%s: page %r, --json %r" % (what, page_value, json_value))

    differ("state", shown["state"], status["state"])
    differ("queue depth", shown["queue"]["depth"], str(status["queue"]["depth"]))
    differ("high-water", shown["queue"]["highWater"], str(status["queue"]["highWater"]))
    differ("stored", shown["stored"]["total"], str(status["stored"]["total"]))
    differ("not stored", shown["stored"]["notStored"], str(status["stored"]["notStored"]))
    differ("options", [(o["name"], o["state"], o["lastStore"]) for o in shown["options"]],
           [(o["name"], o["state"], o["lastStore"]) for o in status["options"]])
    differ("stations",
           [(s["name"], s["lastUpdate"], s["readingsToday"], s["stale"])
            for s in shown["stations"]],
           [(s["name"], s["lastUpdate"], s["readingsToday"], s["stale"])
            for s in status["stations"]])
    for s in shown["stations"]:
        differ("row of " + s["name"] + " marked stale", s["marked"], s["stale"])
    for line in differences:
        print("DIFFERENT " + line)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
