#!/usr/bin/env python3
"""Independent reader and writer of day data files (.DAT), written from the
byte layout alone: a 180-byte little-endian header, 50-byte sensor entries,
then records of 32-bit floats, all bytes FF for a missing value.

  datfile_reader.py dump FILE          header, sensors and records as JSON
  datfile_reader.py write FILE JSON    writes a file from a JSON description
                                       (the same shape that dump prints)
"""
import json
import struct
import sys

HEADER = struct.Struct("<HH32sHiiiHiHB121x")
assert HEADER.size == 180
ENTRY = struct.Struct("<32s16sH")
assert ENTRY.size == 50
MISSING = b"\xff\xff\xff\xff"


def text(field):
    return field.split(b"\0", 1)[0].decode("latin-1")


def dump(path):
    data = open(path, "rb").read()
    (version, signature, station, start_day, offset, interval, header_size,
     record_size, day_size, count, eoi) = HEADER.unpack_from(data, 0)
    sensors = []
    for i in range(count):
        first, second, digits = ENTRY.unpack_from(data, 180 + 50 * i)
        sensors.append({"name": text(first) + "." + text(second), "digits": digits})
    records = []
    pos = header_size
    while record_size and pos + record_size <= len(data):
        values = []
        for k in range(count):
            raw = data[pos + 4 * k:pos + 4 * k + 4]
            values.append(None if raw == MISSING else round(struct.unpack("<f", raw)[0], 6))
        records.append(values)
        pos += record_size
    return {"version": version, "signature": signature, "station": text(station),
            "start_day": start_day, "time_offset": offset, "interval": interval,
            "header_size": header_size, "record_size": record_size, "day_size": day_size,
            "sensor_count": count, "end_of_interval": eoi, "sensors": sensors,
            "records": records, "trailing_bytes": len(data) - pos}


def write(path, desc):
    count = len(desc["sensors"])
    interval = desc["interval"]
    out = bytearray(HEADER.pack(257, 8193, desc["station"].encode("latin-1"),
                                desc["start_day"], desc.get("time_offset", 0), interval,
                                180 + 50 * count, 4 * count, 4 * count * (86400 // interval),
                                count, 1 if desc.get("end_of_interval") else 0))
    for sensor in desc["sensors"]:
        first, _, second = sensor["name"].partition(".")
        out += ENTRY.pack(first.encode("latin-1"), second.encode("latin-1"), sensor["digits"])
    for record in desc.get("records", []):
        for value in record:
            out += MISSING if value is None else struct.pack("<f", value)
    open(path, "wb").write(bytes(out))


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        print(json.dumps(dump(sys.argv[2]), sort_keys=True))
    elif sys.argv[1] == "write":
        write(sys.argv[2], json.loads(sys.argv[3]))
    else:
        sys.exit("usage: datfile_reader.py dump FILE | write FILE JSON")
