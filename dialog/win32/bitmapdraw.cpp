// Windows bitmaps made from framework images and images drawn resampled into windows.
#include <windows.h>

#include "dialog/bitmapdraw.h"
#include "files/bitmapconvert.h"
#include "host/memory.h"
#include "imaging/pyramidimage.h"

namespace {

// Each field is copied one by one into the GDI header. The caller's BITMAPINFO starts zeroed, so
// anything past the header stays 0.
void fillBitmapHeader(const DibHeaderFields& fields, BITMAPINFOHEADER* header) {
  header->biSize = fields.size;
  header->biWidth = fields.width;
  header->biHeight = fields.height;
  header->biPlanes = fields.planes;
  header->biBitCount = fields.bitCount;
  header->biCompression = fields.compression;
  header->biSizeImage = fields.sizeImage;
  header->biXPelsPerMeter = fields.xPelsPerMeter;
  header->biYPelsPerMeter = fields.yPelsPerMeter;
  header->biClrUsed = fields.clrUsed;
  header->biClrImportant = fields.clrImportant;
}

// Copies a bitmap at its own size to (x, y) of a device context.
void blitBitmap(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop) {
  BITMAP info;
  // GetObjectA fails for a handle that is not a bitmap. Its width and height set the blit's size,
  // so the bitmap is copied whole and unscaled.
  if (!dc || !bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return;
  // The previous object goes back in before DeleteDC, so the bitmap is not left selected into a
  // context that is being destroyed. The caller keeps ownership of the bitmap and deletes it.
  HGDIOBJ previous = SelectObject(source, bitmap);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, rop);
  SelectObject(source, previous);
  DeleteDC(source);
}

}  // namespace

void* createBitmapFromImage(const PyramidImage* image) {
  DibLayout layout;
  // The layout sizes the buffer and the row fill. If it fails, null is returned before any memory
  // is taken.
  if (!describeImageDib(image, 0, &layout)) return nullptr;
  uint8_t* bits = static_cast<uint8_t*>(allocMemory(layout.bufferBytes));
  if (!bits) return nullptr;
  imageToDibBits(image, 0, bits, layout.rowFill);
  BITMAPINFO info = {};
  fillBitmapHeader(layout.header, &info.bmiHeader);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = nullptr;
  if (screen) {
    // CBM_INIT copies the bits into the new bitmap, which is why the buffer can be freed straight
    // after. Without a screen DC the result stays null.
    bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
  }
  // The buffer is freed on every path once it exists, including when no screen DC was obtained.
  freeMemoryOf(&bits);
  // The caller owns the returned HBITMAP and must delete it with DeleteObject.
  return bitmap;
}

void drawImageResampledToDc(void* dc, PyramidImage* image, VRect rect) {
  // Only RGBA8 images make bitmaps; skip the resampling for any other.
  if (!dc || !hasImageTiles(image) || image->format != kFormatRgba8) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  // Resampled even at the image's own size, so every picture goes through one path.
  PyramidImage* scaled =
      newPyramidImage(image->owner, width, height, image->format, kEdgeClamp, false);
  if (!scaled) return;
  // The whole level-0 source is mapped onto the whole target. A 200 x 100 image drawn into a 50 x
  // 50 rect is therefore squeezed into that square, and the shape is not kept.
  resampleImageRect(image, levelRect(image, 0), scaled, levelRect(scaled, 0));
  HBITMAP bitmap = static_cast<HBITMAP>(createBitmapFromImage(scaled));
  if (bitmap) {
    blitBitmap(static_cast<HDC>(dc), rect.left, rect.top, bitmap, SRCCOPY);
    DeleteObject(bitmap);
  }
  deletePyramidImage(&scaled);
}

void drawImageResampled(void* window, PyramidImage* image, VRect rect) {
  // This is checked before GetDC, so an image without tiles never takes a device context.
  if (!window || !hasImageTiles(image)) return;
  HWND hwnd = static_cast<HWND>(window);
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  drawImageResampledToDc(dc, image, rect);
  ReleaseDC(hwnd, dc);
}
