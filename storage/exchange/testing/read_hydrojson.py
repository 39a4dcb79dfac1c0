#!/usr/bin/env python3
"""Reads a HydroJSON file with Python's json module, strictly (no NaN or
Infinity, no repeated key), checks each series' count and span against its
values, and prints one line per value:
station|site|latitude|longitude|sensor|units|time|value|quality.
A series without values prints station|...|units|(empty). Given several
files, reads each after a line "# <path>". Exits non-zero when a file is not
such a document."""
import json

from reader_lines import print_line, read_files



def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("repeated key in " + repr(keys))
    return dict(pairs)


def show(value):
    return "null" if value is None else repr(value) if not isinstance(value, str) else value


def main(path):
    with open(path, encoding="utf-8") as f:
        document = json.load(f, parse_constant=refuse_constant, object_pairs_hook=unique_keys)
    for station, site in document.items():
        where = site["coordinates"]
        head = [station, site["name"], show(where["latitude"]), show(where["longitude"])]
        for sensor, series in site["timeseries"].items():
            values = series["values"]
            if series["count"] != len(values):
                raise ValueError("count %d for %d values" % (series["count"], len(values)))
            first = values[0][0] if values else None
            last = values[-1][0] if values else None
            if (series["start_timestamp"], series["end_timestamp"]) != (first, last):
                raise ValueError("span does not match the values of " + sensor)
            line = head + [sensor, series["units"]]
            if not values:
                print_line(line + ["(empty)"])
            for time, value, quality in values:
                print_line(line + [time, show(value), quality])


if __name__ == "__main__":
    read_files(main)
