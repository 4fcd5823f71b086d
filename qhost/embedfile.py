#!/usr/bin/env python3
"""Writes a C++ source that holds a file's bytes as a constant array (for the built-in sample)."""
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: embedfile.py <input> <output.cpp> <symbol>")
    source, target, symbol = sys.argv[1:]
    data = open(source, "rb").read()
    lines = ["// Generated from %s by qhost/embedfile.py; do not edit." % source.replace("\\", "/").split("/")[-1],
             "#include <cstddef>", "#include <cstdint>", "", "namespace qhost {",
             "extern const uint8_t %s[];" % symbol,
             "extern const size_t %sSize;" % symbol,
             "const uint8_t %s[] = {" % symbol]
    for i in range(0, len(data), 24):
        lines.append(",".join(str(b) for b in data[i:i + 24]) + ",")
    lines.append("};")
    lines.append("const size_t %sSize = %d;" % (symbol, len(data)))
    lines.append("}  // namespace qhost")
    text = "\n".join(lines) + "\n"
    with open(target, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
