#!/usr/bin/env python3
"""Writes a copy of a resource description with the shared 'GLty' blend-mode enumeration added
to its AETE enumerations, ahead of the filter's own.

usage: withglueenum.py <resources.json> <glty_enum.json> <output.json>
"""
import json
import sys


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    with open(argv[2], encoding="utf-8") as f:
        glue_values = json.load(f)
    aete = spec["aete"]
    own = [e for e in aete.get("enumerations", []) if e.get("type") != "GLty"]
    aete["enumerations"] = [{"type": "GLty", "values": glue_values}] + own
    with open(argv[3], "w", encoding="utf-8") as f:
        json.dump(spec, f, indent=2)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
