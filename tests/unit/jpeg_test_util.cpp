// Pictures made by libjpeg itself: colour spaces and scan scripts the framework's encoder never
// writes, and hostile pictures spliced from them.
#include "jpeg_test_util.h"

#include <jpeglib.h>

namespace {

// Rewinds the temporary file the encoder wrote into and reads it back whole in 4096-byte chunks.
// Closing it also removes it, as std::tmpfile files are deleted on close.
Bytes readBack(FILE* file) {
  Bytes bytes;
  std::rewind(file);
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// Offsets of the segments of the given marker, and where each SOS's entropy-coded data ends.
struct Segment {
  // start is the offset of the marker's 0xFF. end is one past the segment, and for an SOS it is
  // one past its entropy-coded data too.
  size_t start, end;
};
std::vector<Segment> segmentsOf(const Bytes& jpeg, int wanted) {
  std::vector<Segment> found;
  // Starts after the two SOI bytes. The walk stops at EOI, at a non-0xFF byte where a marker
  // should be, or when fewer than four bytes remain. Example: a DQT at 2 with length bytes 00 43
  // ends at 2 + 2 + 67 = 71.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int marker = jpeg[at + 1];
    if (marker == 0xD9) break;
    size_t end = at + 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    if (marker == 0xDA) {
      // The data runs to the next marker that is neither a stuffed zero nor a restart.
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    }
    if (marker == wanted) found.push_back({at, end});
    at = end;
  }
  return found;
}

// A gradient picture compressed by the library with its defaults, or with the given scan script.
Bytes compressWithLibrary(int width, int height, int components, const std::vector<jpeg_scan_info>& script) {
  FILE* file = std::tmpfile();
  if (!file) return Bytes();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // jpeg_set_defaults resets the scan script, so the script is installed after it. Only the
  // vector's pointer is stored, so the vector must outlive jpeg_finish_compress.
  jpeg_set_defaults(&cinfo);
  if (!script.empty()) {
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width * components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width * components; ++x)
      row[static_cast<size_t>(x)] = static_cast<JSAMPLE>((x * 5 + cinfo.next_scanline * 3) & 255);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return readBack(file);
}

}  // namespace

Bytes libraryJpeg(int width, int height, int components) {
  return compressWithLibrary(width, height, components, {});
}

Bytes progressiveJpeg(int width, int height, int scans) {
  // One DC scan plus 63 AC scans per component gives at most 190. A count outside 2..190 gives
  // empty bytes.
  if (scans < 2 || scans > 1 + 3 * 63) return Bytes();
  std::vector<jpeg_scan_info> script(static_cast<size_t>(scans));
  // Fields are the component count, the component indices, Ss, Se, Ah and Al. This scan codes
  // coefficient 0 of all three components at full precision.
  script[0] = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
  for (int i = 1; i < scans; ++i) {
    // Progressive AC scans hold one component each. For example, i = 63 gives component 0,
    // coefficient 63, and i = 64 gives component 1, coefficient 1.
    const int component = (i - 1) / 63;
    const int coefficient = 1 + (i - 1) % 63;
    script[static_cast<size_t>(i)] = {1, {component, 0, 0, 0}, coefficient, coefficient, 0, 0};
  }
  return compressWithLibrary(width, height, 3, script);
}

Bytes withRepeatedScan(const Bytes& jpeg, int scan, int times) {
  const std::vector<Segment> scans = segmentsOf(jpeg, 0xDA);
  if (scan < 0 || static_cast<size_t>(scan) >= scans.size()) return Bytes();
  const Segment s = scans[static_cast<size_t>(scan)];
  // Copies the file up to the end of the chosen scan's data, then times copies of its header and
  // data, then the rest. With times = 2 the scan appears three times; 0 or less leaves a plain
  // copy.
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.end));
  for (int i = 0; i < times; ++i)
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.start),
               jpeg.begin() + static_cast<std::ptrdiff_t>(s.end));
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(s.end), jpeg.end());
  return out;
}

Bytes withFrameSize(const Bytes& jpeg, int width, int height) {
  Bytes out = jpeg;
  // Offsets are found in the input, and out has the same layout byte for byte.
  for (int marker : {0xC0, 0xC1, 0xC2}) {
    for (const Segment& s : segmentsOf(jpeg, marker)) {
      // length (2), precision (1), height (2), width (2)
      out[s.start + 5] = static_cast<uint8_t>(height >> 8);
      out[s.start + 6] = static_cast<uint8_t>(height);
      out[s.start + 7] = static_cast<uint8_t>(width >> 8);
      out[s.start + 8] = static_cast<uint8_t>(width);
    }
  }
  return out;
}
