#!/usr/bin/env python3
"""Generates a filter module's PiPL and AETE resources from a JSON description.

usage: mkresources.py <resources.json> <outdir>

Writes <outdir>/pipl.bin, <outdir>/aete.bin and <outdir>/module.rc; the .rc names both binaries
by absolute path under the PiPL's resource id (default 16000). Both resources use the little-endian
layout Windows hosts read; four-character codes are stored as 32-bit values whose characters read
big-endian, so their bytes come out reversed in the file.

Keys of the description (see tests/passthrough/resources.json):
  name, category          Pascal strings (Windows-1252)
  kind                    four-character code, e.g. "8BFM"
  version                 int32, e.g. "0x00040000" or 262144
  entry                   entry-point name, written as both 'wx86' and '8664'
  resourceId              id of the PiPL resource (default 16000)
  modes                   image-mode names or numbers
  filterCases             {"1": [inputHandling, outputHandling, flags1, flags2], ...} for cases 1..7;
                          cases left out cannot be filtered (all four bytes 0)
  terminology             {"class", "event", "id", "scope"}: the 'hstm' property
  enable                  the 'enbl' expression
  host                    four-character code of the 'host' property (optional)
  aete                    {"language", "script", "suite": {...}, "event": {...}, "parameters": [...],
                          "enumerations": [...]}; an enumeration may take its values from a
                          file of the checkout instead: {"type": "GLty", "valuesFrom":
                          "resources/glty_enum.json"} (the blend modes every filter shares)
"""
import json
import os
import struct
import sys

MODES = {
    "bitmap": 0, "grey": 1, "gray": 1, "indexed": 2, "RGB": 3, "CMYK": 4, "HSL": 5, "HSB": 6,
    "multichannel": 7, "duotone": 8, "Lab": 9, "grey16": 10, "gray16": 10, "RGB48": 11,
    "Lab48": 12, "CMYK64": 13, "deepMultichannel": 14, "duotone16": 15, "RGB96": 16,
    "grey32": 17, "gray32": 17,
}

# AETE parameter types by the names a description may use, else a four-character code.
TYPES = {"integer": "long", "float": "doub", "unitFloat": "UntF", "boolean": "bool",
         "string": "TEXT", "text": "TEXT", "alias": "alis", "object": "Objc"}

FLAG_OPTIONAL = 0x8000
FLAG_ENUMERATED = 0x2000


class DescriptionError(Exception):
    pass


def four_cc(text):
    raw = text.encode("cp1252")
    if len(raw) != 4:
        raise DescriptionError("not a four-character code: %r" % text)
    return struct.unpack(">I", raw)[0]


def u32(value):
    return struct.pack("<I", value)


def i32(value):
    return struct.pack("<i", value)


def i16(value):
    return struct.pack("<h", value)


def u16(value):
    return struct.pack("<H", value)


def code(text):
    return u32(four_cc(text))


def pascal(text):
    raw = text.encode("cp1252")
    if len(raw) > 255:
        raise DescriptionError("Pascal string longer than 255 bytes: %r" % text)
    return bytes([len(raw)]) + raw


def c_string(text):
    return text.encode("cp1252") + b"\0"


def integer(value):
    return int(value, 0) if isinstance(value, str) else int(value)


# ---- PiPL ---------------------------------------------------------------------------------------

def pipl_property(key, data):
    # The stated length counts the padding: some hosts step to the next property by the length
    # alone, others round it up to 4; with a multiple of 4 both read the same properties.
    data += b"\0" * ((-len(data)) % 4)
    return code("8BIM") + code(key) + i32(0) + i32(len(data)) + data


def mode_flags(modes):
    flags = bytearray(4)
    for mode in modes:
        m = MODES[mode] if isinstance(mode, str) else int(mode)
        if not 0 <= m < 8 * len(flags):
            raise DescriptionError("image mode out of range: %r" % mode)
        flags[m // 8] |= 0x80 >> (m % 8)
    return bytes(flags)


def filter_case_info(cases):
    data = b""
    for case in range(1, 8):
        entry = cases.get(str(case), [0, 0, 0, 0])
        if len(entry) != 4:
            raise DescriptionError("filter case %d needs four bytes" % case)
        data += bytes(int(v) & 0xFF for v in entry)
    return data


def build_pipl(desc):
    props = [
        pipl_property("kind", code(desc.get("kind", "8BFM"))),
        pipl_property("vers", i32(integer(desc.get("version", 0x00040000)))),
        pipl_property("name", pascal(desc["name"])),
        pipl_property("catg", pascal(desc["category"])),
        pipl_property("wx86", c_string(desc.get("entry", "PluginMain"))),
        pipl_property("8664", c_string(desc.get("entry", "PluginMain"))),
        pipl_property("mode", mode_flags(desc.get("modes", []))),
    ]
    if "filterCases" in desc:
        props.append(pipl_property("fici", filter_case_info(desc["filterCases"])))
    term = desc.get("terminology")
    if term:
        data = i32(0) + code(term["class"]) + code(term["event"]) + i16(int(term["id"]))
        data += c_string(term.get("scope", ""))
        props.append(pipl_property("hstm", data))
    if "enable" in desc:
        props.append(pipl_property("enbl", c_string(desc["enable"])))
    if "host" in desc:
        props.append(pipl_property("host", code(desc["host"])))
    return struct.pack("<hii", 1, 0, len(props)) + b"".join(props)


# ---- AETE ---------------------------------------------------------------------------------------

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_enumerations(aete):
    """The enumerations with the values of shared files read in."""
    enums = []
    for e in aete.get("enumerations", []):
        if "valuesFrom" in e:
            with open(os.path.join(ROOT, e["valuesFrom"]), encoding="utf-8") as f:
                e = {"type": e["type"], "values": json.load(f)}
        enums.append(e)
    return enums


def build_aete(desc):
    aete = dict(desc["aete"])
    aete["enumerations"] = load_enumerations(aete)
    enum_types = {e["type"] for e in aete.get("enumerations", [])}
    suite = aete["suite"]
    event = aete["event"]
    out = b"\0\0" + bytes([1, 0]) + i16(aete.get("language", 0)) + i16(aete.get("script", 0))
    out += i16(1)
    out += pascal(suite["vendor"]) + pascal(suite.get("description", "")) + code(suite["id"])
    out += i16(suite.get("level", 1)) + i16(suite.get("version", 1))
    out += i16(1)
    out += pascal(event["name"]) + pascal(event.get("description", ""))
    out += code(event["class"]) + code(event["id"])
    out += code(event.get("replyType", "null")) + b"\0" + u16(integer(event.get("replyFlags", 0)))
    out += code(event.get("directType", "#ImR")) + b"\0"
    out += u16(integer(event.get("directFlags", FLAG_OPTIONAL)))
    params = aete.get("parameters", [])
    out += i16(len(params))
    for p in params:
        ptype = TYPES.get(p["type"], p["type"])
        flags = FLAG_OPTIONAL | (FLAG_ENUMERATED if ptype in enum_types else 0)
        out += pascal(p["name"]) + code(p["key"]) + code(ptype) + pascal(p.get("description", ""))
        out += u16(integer(p.get("flags", flags)))
    out += i16(0) + i16(0)  # no classes, no comparison operators
    enums = aete.get("enumerations", [])
    out += i16(len(enums))
    for e in enums:
        out += code(e["type"]) + i16(len(e["values"]))
        for v in e["values"]:
            out += pascal(v["name"]) + code(v["key"]) + pascal(v.get("description", ""))
    return out


# ---- resource script ----------------------------------------------------------------------------

def rc_path(path):
    return '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    json_path, outdir = argv[1], os.path.abspath(argv[2])
    with open(json_path, encoding="utf-8") as f:
        desc = json.load(f)
    try:
        pipl = build_pipl(desc)
        aete = build_aete(desc) if "aete" in desc else None
    except (DescriptionError, KeyError) as e:
        sys.stderr.write("mkresources: %s: %s\n" % (json_path, e))
        return 1
    os.makedirs(outdir, exist_ok=True)
    rid = int(desc.get("resourceId", 16000))
    write_file(os.path.join(outdir, "pipl.bin"), pipl)
    lines = ["// Generated by tools/mkresources.py from %s; do not edit." % os.path.basename(json_path),
             "%d PiPL %s" % (rid, rc_path(os.path.join(outdir, "pipl.bin")))]
    if aete is not None:
        write_file(os.path.join(outdir, "aete.bin"), aete)
        aete_id = int(desc.get("terminology", {}).get("id", rid))
        lines.append("%d AETE %s" % (aete_id, rc_path(os.path.join(outdir, "aete.bin"))))
    write_file(os.path.join(outdir, "module.rc"), ("\n".join(lines) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
