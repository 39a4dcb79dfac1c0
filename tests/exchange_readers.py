#!/usr/bin/python3
"""Independent readers of the exchange files the stores write.

Each reader parses one file by the format's published rules (not by the
writer's code) and prints what it read, one record per line, the fields
separated by tabs, in a canonical form the tests compare with:
  csv | csvkit | mlr FILE   the rows of a CSV file (header row included)
  zrxp FILE                 series, unit, UTC time, value, status
  shef FILE                 location, UTC time, element, value, units, comment
Texts are read and printed as ISO-8859-1, so every byte travels unchanged;
backslash, tab, CR and LF in a field are printed as \\\\, \\t, \\r, \\n.
"""
import csv
import datetime
import io
import json
import re
import subprocess
import sys


def escape(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\r", "\\r").replace("\n", "\\n"))


def emit(rows):
    out = io.TextIOWrapper(sys.stdout.buffer, encoding="latin-1", newline="\n")
    for row in rows:
        out.write("\t".join(escape(field) for field in row) + "\n")
    out.flush()


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def csv_rows(path):
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(f, strict=True))


def csvkit_rows(path):
    import csvkit
    with open(path, newline="", encoding="latin-1") as f:
        return list(csvkit.reader(f))


def mlr_rows(path):
    out = subprocess.run(["mlr", "--icsv", "--ojson", "--infer-none", "cat", path],
                         check=True, capture_output=True).stdout.decode("latin-1")
    records = json.loads(out)
    if not records:
        return []
    header = list(records[0].keys())
    return [header] + [[str(r[k]) for k in header] for r in records]


def utc_text(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def zrxp_offset(tz):
    # "UTC", "UTC+1", "UTC+01:00", "UTC-0530"
    m = re.fullmatch(r"UTC(?:([+-])(\d{1,2})(?::?(\d{2}))?)?", tz)
    if not m:
        raise ValueError("TZ " + tz)
    if not m.group(1):
        return datetime.timedelta(0)
    sign = -1 if m.group(1) == "-" else 1
    return sign * datetime.timedelta(hours=int(m.group(2)), minutes=int(m.group(3) or 0))


ZRXP_KEYS = ["ZRXPVERSION", "ZRXPCREATOR", "REXCHANGE", "LAYOUT", "RINVAL", "CUNIT", "CNAME",
             "SANR", "SNAME", "TZ"]


def zrxp_rows(path):
    rows = []
    header = {}
    in_header = False
    for line in read_text(path).split("\r\n"):
        if line == "":
            continue
        if line.startswith("#"):
            if not in_header:
                header = {}
                in_header = True
            for item in line[1:].split("|*|"):
                if item == "":
                    continue
                key = next((k for k in ZRXP_KEYS if item.startswith(k)), None)
                if key is None:
                    raise ValueError("unknown ZRXP key in " + item)
                header[key] = item[len(key):]
            continue
        in_header = False
        if header.get("LAYOUT") != "(timestamp,value,status)":
            raise ValueError("layout " + str(header.get("LAYOUT")))
        stamp, value, status = line.split(" ")
        local = datetime.datetime.strptime(stamp, "%Y%m%d%H%M%S")
        utc = local - zrxp_offset(header["TZ"])
        if value == header["RINVAL"]:
            value = "missing"
        rows.append([header["REXCHANGE"], header.get("CUNIT", ""), utc_text(utc), value, status])
    return rows


def shef_rows(path):
    # Join each .A message with its .An continuations.
    messages = []
    for line in read_text(path).split("\r\n"):
        if line == "":
            continue
        if len(line) > 80:
            raise ValueError("longer than 80 columns: " + line)
        if re.match(r"\.A\d ", line):
            messages[-1] += "/" + line[4:]
        elif line.startswith(".A "):
            messages.append(line[3:])
        else:
            raise ValueError("not a .A line: " + line)
    rows = []
    for message in messages:
        location, date, zone, data = message.split(" ", 3)
        if zone != "Z":
            raise ValueError("zone " + zone)
        hour = None
        units = "E"  # SHEF's default
        for element in data.split("/"):
            element = element.strip()
            if element.startswith("DH"):
                hour = element[2:]
            elif element in ("DUE", "DUS"):
                units = element[2]
            else:
                m = re.fullmatch(r'([A-Z0-9]{2,7}) (\S+)(?: "([^"]*)")?', element)
                if not m:
                    raise ValueError("element " + element)
                moment = datetime.datetime.strptime(date + hour.ljust(6, "0"), "%Y%m%d%H%M%S")
                value = "missing" if m.group(2) in ("M", "MM", "-9999") else m.group(2)
                rows.append([location, utc_text(moment), m.group(1), value, units,
                             m.group(3) or ""])
    return rows


READERS = {"csv": csv_rows, "csvkit": csvkit_rows, "mlr": mlr_rows, "zrxp": zrxp_rows,
           "shef": shef_rows}

if __name__ == "__main__":
    emit(READERS[sys.argv[1]](sys.argv[2]))
