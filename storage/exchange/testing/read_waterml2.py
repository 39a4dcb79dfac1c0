#!/usr/bin/env python3
"""Reads a WaterML 2.0 file with OWSLib's reader and prints one line per
point: station|sensor|site|uom|interpolation|time|value|quality|nil|comment|qualifier.
A series without points prints station|sensor|site|uom|interpolation|(empty).
Given several files, reads each after a line "# <path>". Exits non-zero
when a file is not a document the reader can take."""
import urllib.parse
import xml.etree.ElementTree as ET

from owslib.swe.observation.waterml2 import (MeasurementTimeseriesObservation,
                                             TVPMeasurementMetadata, nspv)

from reader_lines import print_line, read_files

XLINK = "{http://www.w3.org/1999/xlink}"



def after(prefix, href):
    if not href.startswith(prefix):
        raise ValueError("unexpected link " + href)
    return urllib.parse.unquote(href[len(prefix):])


def text(element, path):
    found = element.find(nspv(path))
    return "" if found is None or found.text is None else found.text


def main(path):
    root = ET.parse(path).getroot()
    if root.tag != nspv("wml2:Collection"):
        raise ValueError("root is " + root.tag)
    for member in root.findall(nspv("wml2:observationMember/om20:OM_Observation")):
        observation = MeasurementTimeseriesObservation(member)
        series = observation.get_result()
        feature = member.find(nspv("om20:featureOfInterest"))
        head = [after("urn:qvruradodud:station:", observation.featureOfInterest),
                after("urn:qvruradodud:property:", observation.observedProperty),
                feature.get(XLINK + "title"),
                series.defaultTVPMetadata.uom or "",
                series.defaultTVPMetadata.interpolationType.rsplit("/", 1)[-1]]
        if len(series) == 0:
            print_line(head + ["(empty)"])
        elements = member.findall(nspv("om20:result/wml2:MeasurementTimeseries/wml2:point"))
        for point, element in zip(series.points, elements):
            metadata = element.find(nspv("wml2:MeasurementTVP/wml2:metadata/"
                                         "wml2:TVPMeasurementMetadata"))
            quality = nil = comment = qualifier = ""
            if metadata is not None:
                own = TVPMeasurementMetadata(metadata)
                quality = (own.quality or "").rsplit("/", 1)[-1]
                nil = (own.nilReason or "").rsplit("/", 1)[-1]
                comment = own.comment or ""
                qualifier = text(metadata, "wml2:qualifier/swe20:Category/swe20:value")
            print_line(head + [point.datetime.isoformat(), repr(point.value), quality, nil,
                               comment, qualifier])


if __name__ == "__main__":
    read_files(main)
