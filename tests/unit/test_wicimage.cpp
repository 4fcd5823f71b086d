// A real picture of a built module decoded through Windows Imaging Component: at its own size
// it matches libjpeg's decoding of the same bytes; shrunk by the system's scaler or by the
// framework's own resampling it keeps its colours; a missing resource gives no bitmap.
#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "dialog/wicimage.h"
#include "test_pyramid_util.h"

namespace {

constexpr int32_t kAboutPicture = 261;  // Orvella's About picture, 400 x 240

// bgrx holds 4 bytes per pixel, in blue, green, red, unused order.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> bgrx;  // rows from the top
};

// The module beside the test executable is loaded as data only, so its resources can be read
// without running its code; the executable's path is cut after its last slash or backslash.
HMODULE loadModuleAsData(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return LoadLibraryExW((dir + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Any bitmap is read back as 32-bit rows, and the negative height asks GetDIBits for the rows from
// the top. A null or unreadable handle gives an empty Pixels.
Pixels bitmapPixels(HBITMAP bitmap) {
  Pixels p;
  BITMAP info;
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return p;
  p.width = info.bmWidth, p.height = info.bmHeight;
  BITMAPINFO request = {};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = p.width;
  request.bmiHeader.biHeight = -p.height;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  p.bgrx.resize(size_t(p.width) * p.height * 4);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, p.height, p.bgrx.data(), &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return p;
}

// Decodes the same JPEG resource with libjpeg to give the reference pixels. An absent resource
// gives an empty Pixels.
Pixels libjpegPixels(HMODULE module, int32_t id) {
  Pixels p;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), "JPEG");
  if (!found) return p;
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, SizeofResource(module, found));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  p.width = cinfo.output_width, p.height = cinfo.output_height;
  std::vector<uint8_t> row(size_t(p.width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    // libjpeg's RGB order is swapped to blue, green, red, with 0 in the fourth byte.
    for (int x = 0; x < p.width; ++x)
      p.bgrx.insert(p.bgrx.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 0});
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return p;
}

// The mean of each colour channel over the whole picture.
void meanColour(const Pixels& p, double mean[3]) {
  mean[0] = mean[1] = mean[2] = 0;
  for (size_t i = 0; i < p.bgrx.size(); i += 4)
    for (int c = 0; c < 3; ++c) mean[c] += p.bgrx[i + c];
  for (int c = 0; c < 3; ++c) mean[c] /= double(p.width) * p.height;
}

void expectSameColours(const Pixels& a, const Pixels& b, double tolerance) {
  double ma[3], mb[3];
  meanColour(a, ma);
  meanColour(b, mb);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(ma[c], mb[c], tolerance) << "channel " << c;
}

// Handed to the loader as its version query, so the older-systems test runs with major version 6.
uint32_t version6() { return 6; }

class WicPicture : public testing::Test {
 protected:
  // Every test needs the module and the libjpeg reference, so the fixture stops at once if the
  // module cannot be loaded or the decoded picture is not 400 pixels wide.
  void SetUp() override {
    module_ = loadModuleAsData(L"orvella.8bf");
    ASSERT_NE(module_, nullptr) << "orvella.8bf is built beside the tests";
    reference_ = libjpegPixels(module_, kAboutPicture);
    ASSERT_EQ(reference_.width, 400);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  Pixels reference_;
};

// A requested size of 0 by 0 keeps the picture's own size. The pixels are then compared one by
// one, allowing a difference of at most 1 per channel.
TEST_F(WicPicture, AtItsOwnSizeMatchesLibjpeg) {
  HBITMAP bitmap = static_cast<HBITMAP>(loadResourceBitmap(kAboutPicture, "JPEG", module_, 0, 0));
  ASSERT_NE(bitmap, nullptr);
  const Pixels p = bitmapPixels(bitmap);
  DeleteObject(bitmap);
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 240);
  int worst = 0;
  for (size_t i = 0; i < p.bgrx.size(); i += 4)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p.bgrx[i + c] - reference_.bgrx[i + c]));
  EXPECT_LE(worst, 1) << "stored without chroma subsampling, both decoders agree";
}

// Without a filter run (as for the About selector) every system version scales with its own scaler.
TEST_F(WicPicture, ShrinkingAndEnlargingKeepTheColours) {
  // Resampling changes single pixels, so only channel means are compared, within 3. The sizes
  // cover halving, a changed aspect ratio and doubling.
  for (const auto& size : {std::pair<int, int>{200, 120}, {400, 60}, {800, 480}}) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        loadResourceBitmap(kAboutPicture, "JPEG", module_, size.first, size.second));
    ASSERT_NE(bitmap, nullptr);
    const Pixels p = bitmapPixels(bitmap);
    DeleteObject(bitmap);
    EXPECT_EQ(p.width, size.first);
    EXPECT_EQ(p.height, size.second);
    expectSameColours(p, reference_, 3.0);
  }
}

TEST_F(WicPicture, OlderSystemsShrinkWithTheFrameworksOwnResampling) {
  ImageOpHost host;
  // COM must be initialised on this thread before the imaging factory can be created from its
  // class and interface identifiers.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IUnknown* factory = nullptr;
  const GUID factoryClass = {0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
  const GUID factoryInterface = {0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(factoryClass, nullptr, CLSCTX_INPROC_SERVER,
                                         factoryInterface, reinterpret_cast<void**>(&factory))));
  WicImageLoader loader = {nullptr, nullptr, factory, version6};
  // On success the loader holds both the bitmap and the decoder source, and each must be released
  // before the factory and COM.
  EXPECT_EQ(decodeResourceToDib(&loader, kAboutPicture, "JPEG", module_, 100, 60), S_OK);
  const Pixels p = bitmapPixels(static_cast<HBITMAP>(loader.bitmap));
  EXPECT_EQ(p.width, 100);
  EXPECT_EQ(p.height, 60);
  expectSameColours(p, reference_, 3.0);
  if (loader.bitmap) DeleteObject(static_cast<HBITMAP>(loader.bitmap));
  if (loader.source) static_cast<IUnknown*>(loader.source)->Release();
  factory->Release();
  CoUninitialize();
}

TEST_F(WicPicture, AMissingResourceGivesNoBitmap) {
  // An unknown id and an unknown resource type both give a null bitmap.
  EXPECT_EQ(loadResourceBitmap(9999, "JPEG", module_, 10, 10), nullptr);
  EXPECT_EQ(loadResourceBitmap(kAboutPicture, "PNGX", module_, 10, 10), nullptr);
}

TEST(OsVersion, IsReadFromTheSystem) {
  // queryOsVersion must report a major version of at least 5 and a nonzero build number.
  const OsVersion v = queryOsVersion();
  EXPECT_GE(v.majorVersion, 5u);
  EXPECT_GT(v.buildNumber, 0u);
}

}  // namespace
#endif
