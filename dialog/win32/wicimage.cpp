// Pictures of the module's resources decoded through Windows Imaging Component.
#include <windows.h>
#include <wincodec.h>

#include <cstdlib>
#include <cstring>

#include "dialog/bitmapdraw.h"
#include "dialog/picturescale.h"
#include "dialog/wicimage.h"
#include "host/hostrecord.h"
#include "imaging/pyramidimage.h"

namespace {

// The published identifiers, written out here so that no SDK library has to supply them.
const GUID kImagingFactoryClass = {0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
const GUID kImagingFactoryInterface = {0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};
// Asked of the frame and of the converter, so that both come back as plain bitmap sources.
const GUID kBitmapSourceInterface = {0x00000120, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
// The one pixel format every DIB path takes; measureBgrSource rejects any other with E_FAIL.
const GUID kPixelFormat32bppBgr = {0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0E}};

constexpr DWORD kApartmentWithoutDde = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

// Releases through the interface and nulls the pointer, so a second call, or a call on a null
// pointer, does nothing.
template <typename T>
void release(T** p) {
  if (*p) (*p)->Release();
  *p = nullptr;
}

IWICImagingFactory* factoryOf(WicImageLoader* loader) {
  return static_cast<IWICImagingFactory*>(loader->factory);
}

// Deletes the GDI bitmap the loader owns and clears the field; used before a new bitmap takes its
// place and at final clean-up.
void dropBitmap(WicImageLoader* loader) {
  if (loader->bitmap) DeleteObject(static_cast<HBITMAP>(loader->bitmap));
  loader->bitmap = nullptr;
}

// Releases through a typed local copy because release needs an interface pointer, then clears the
// loader's untyped field.
void releaseSource(WicImageLoader* loader) {
  IWICBitmapSource* source = static_cast<IWICBitmapSource*>(loader->source);
  release(&source);
  loader->source = nullptr;
}

// Stored in the loader, so the scale plan gets the running system's major version from
// queryOsVersion.
uint32_t osMajorVersionNow() { return queryOsVersion().majorVersion; }

// The converter over a scaler over the loader's source, set up by the scale plan.
HRESULT prepareScaledSource(WicImageLoader* loader, uint32_t width, uint32_t height,
                            bool ownResamplingAllowed, IWICBitmapSource** result,
                            bool* resampleAfterwards) {
  *result = nullptr;
  *resampleAfterwards = false;
  IWICBitmapSource* source = static_cast<IWICBitmapSource*>(loader->source);
  UINT w = 0, h = 0;
  // The source's own size comes first, because the scale plan needs it.
  HRESULT hr = source->GetSize(&w, &h);
  if (FAILED(hr)) return hr;
  // The plan gives the scaler's size and interpolation mode, and says whether resampleSourceToDib
  // still has to shrink the result.
  const PictureScalePlan plan = planPictureScale(w, h, width, height, loader->osMajorVersion,
                                                 ownResamplingAllowed);
  IWICBitmapScaler* scaler = nullptr;
  IWICFormatConverter* converter = nullptr;
  hr = factoryOf(loader)->CreateBitmapScaler(&scaler);
  // Each step runs only when every earlier one succeeded, so the HRESULT returned is that of the
  // first failure.
  if (SUCCEEDED(hr))
    hr = scaler->Initialize(source, plan.width, plan.height,
                            static_cast<WICBitmapInterpolationMode>(plan.interpolation));
  if (SUCCEEDED(hr)) hr = factoryOf(loader)->CreateFormatConverter(&converter);
  if (SUCCEEDED(hr))
    hr = converter->Initialize(scaler, kPixelFormat32bppBgr, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(hr))
    hr = converter->QueryInterface(kBitmapSourceInterface, reinterpret_cast<void**>(result));
  release(&converter);
  release(&scaler);
  // resampleAfterwards is set only on success; on failure the caller sees false and a null result.
  if (SUCCEEDED(hr)) *resampleAfterwards = plan.resampleAfterwards;
  return hr;
}

// Reads a 32-bit BGR source's size and checks its format and buffer layout.
HRESULT measureBgrSource(IWICBitmapSource* source, UINT* w, UINT* h, uint32_t* stride,
                         uint32_t* bytes) {
  WICPixelFormatGUID format;
  HRESULT hr = source->GetPixelFormat(&format);
  if (FAILED(hr)) return hr;
  // The GUIDs are compared byte by byte, and any other format gives E_FAIL.
  if (std::memcmp(&format, &kPixelFormat32bppBgr, sizeof format) != 0) return E_FAIL;
  hr = source->GetSize(w, h);
  if (FAILED(hr)) return hr;
  return bgrxBufferLayout(*w, *h, stride, bytes);
}

// The loader's bitmap becomes a top-down 32-bit DIB section holding the source's pixels.
HRESULT createDibFromSource(WicImageLoader* loader, IWICBitmapSource* source) {
  UINT w = 0, h = 0;
  uint32_t stride = 0, bytes = 0;
  HRESULT hr = measureBgrSource(source, &w, &h, &stride, &bytes);
  if (FAILED(hr)) return hr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  // A negative height makes the DIB top-down, in the same row order that CopyPixels writes.
  info.bmiHeader.biHeight = -static_cast<LONG>(h);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The screen DC only supplies the device for CreateDIBSection and is released right after.
  HDC screen = GetDC(nullptr);
  if (!screen) return E_FAIL;
  // The old bitmap is dropped before the new section is made, so after any failure from here on
  // the loader has no bitmap.
  dropBitmap(loader);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!section || !bits) {
    if (section) DeleteObject(section);
    return E_FAIL;
  }
  // A null rectangle copies the whole source, straight into the section's memory.
  hr = source->CopyPixels(nullptr, stride, bytes, static_cast<BYTE*>(bits));
  if (FAILED(hr)) {
    DeleteObject(section);
    return hr;
  }
  // The loader now owns the section, and dropBitmap frees it.
  loader->bitmap = section;
  return S_OK;
}

// Shrinking on systems before version 10: the framework's own resampling to width x height.
HRESULT resampleSourceToDib(WicImageLoader* loader, IWICBitmapSource* source, uint32_t width,
                            uint32_t height) {
  UINT w = 0, h = 0;
  uint32_t stride = 0, bytes = 0;
  HRESULT hr = measureBgrSource(source, &w, &h, &stride, &bytes);
  if (FAILED(hr)) return hr;
  // At least one byte is asked for, so a zero buffer size still gets a non-null block and is not
  // taken for a failed allocation.
  BYTE* pixels = static_cast<BYTE*>(std::malloc(bytes ? bytes : 1));
  if (!pixels) return E_OUTOFMEMORY;
  hr = source->CopyPixels(nullptr, stride, bytes, pixels);
  if (SUCCEEDED(hr)) {
    PyramidImage* scaled = resampleBgrxPixels(pixels, static_cast<int32_t>(w),
                                              static_cast<int32_t>(h), static_cast<int32_t>(width),
                                              static_cast<int32_t>(height));
    HBITMAP bitmap = scaled ? static_cast<HBITMAP>(createBitmapFromImage(scaled)) : nullptr;
    // The resampled image is needed only to build the bitmap, and it is deleted whether or not
    // that worked.
    deletePyramidImage(&scaled);
    if (bitmap) {
      // Unlike createDibFromSource, the old bitmap is replaced only once a new one exists.
      dropBitmap(loader);
      loader->bitmap = bitmap;
    } else {
      hr = E_FAIL;
    }
  }
  std::free(pixels);
  return hr;
}

}  // namespace

OsVersion queryOsVersion() {
  OsVersion version = {};
  // RtlGetVersion is looked up at run time in ntdll; any failure along the way leaves every field
  // zero.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (!ntdll) return version;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  RtlGetVersionFn getVersion =
      reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (!getVersion) return version;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // A nonzero status is a failure, and the fields are then left zero.
  if (getVersion(&info) != 0) return version;
  version.majorVersion = info.dwMajorVersion;
  version.minorVersion = info.dwMinorVersion;
  version.buildNumber = info.dwBuildNumber;
  version.platformId = info.dwPlatformId;
  return version;
}

int32_t decodeResourceToDib(WicImageLoader* loader, int32_t id, const char* typeName, void* module,
                            int32_t width, int32_t height) {
  HMODULE instance = static_cast<HMODULE>(module);
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), typeName);
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = found ? SizeofResource(instance, found) : 0;
  // A missing, unloadable or empty resource gives E_FAIL before any COM object is made.
  if (!bytes || size == 0) return E_FAIL;

  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICBitmapSource* converted = nullptr;
  bool resampleAfterwards = false;
  HRESULT hr = factoryOf(loader)->CreateStream(&stream);
  // The stream reads the resource's bytes in place rather than from a copy.
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(static_cast<BYTE*>(bytes), size);
  if (SUCCEEDED(hr))
    hr = factoryOf(loader)->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad,
                                                   &decoder);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(hr)) {
    // Any earlier source is released before the new one is stored. loader->source stays set after
    // return, so loadResourceBitmap can read the frame's own size.
    releaseSource(loader);
    IWICBitmapSource* source = nullptr;
    hr = frame->QueryInterface(kBitmapSourceInterface, reinterpret_cast<void**>(&source));
    loader->source = source;
  }
  // The framework's resampling runs on the scheduler, which works inside a filter run only; outside
  // one (the About selector) the system's scaler does the shrinking.
  const bool ownResamplingAllowed = gModule.parameters != nullptr;
  if (SUCCEEDED(hr))
    hr = prepareScaledSource(loader, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             ownResamplingAllowed, &converted, &resampleAfterwards);
  if (SUCCEEDED(hr))
    hr = resampleAfterwards ? resampleSourceToDib(loader, converted, static_cast<uint32_t>(width),
                                                  static_cast<uint32_t>(height))
                            : createDibFromSource(loader, converted);
  FreeResource(loaded);
  release(&stream);
  release(&converted);
  release(&decoder);
  release(&frame);
  // The HRESULT is returned as it stands, negative on failure.
  return hr;
}

void* loadResourceBitmap(int32_t id, const char* typeName, void* module, int32_t width,
                         int32_t height) {
  // An apartment this thread already entered in another mode is used as it is, and is then not
  // ours to leave.
  const HRESULT com = CoInitializeEx(nullptr, kApartmentWithoutDde);
  // RPC_E_CHANGED_MODE goes on in the thread's existing apartment; any other failure gives a null
  // bitmap.
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return nullptr;
  // The loader starts with no factory, source or bitmap, and only the version query is filled in.
  WicImageLoader loader = {nullptr, nullptr, nullptr, osMajorVersionNow};
  IWICImagingFactory* factory = nullptr;
  HBITMAP result = nullptr;
  if (SUCCEEDED(CoCreateInstance(kImagingFactoryClass, nullptr, CLSCTX_INPROC_SERVER,
                                 kImagingFactoryInterface, reinterpret_cast<void**>(&factory)))) {
    loader.factory = factory;
    // The HRESULT is not checked here: success is judged by whether a bitmap came out.
    decodeResourceToDib(&loader, id, typeName, module, width, height);
    if (loader.bitmap) {
      int w = width, h = height;
      // A width of 0 copies at the decoded frame's own size; for example, a 64 x 48 frame gives a
      // 64 x 48 copy.
      if (width == 0 && loader.source) {
        UINT sw = 0, sh = 0;
        static_cast<IWICBitmapSource*>(loader.source)->GetSize(&sw, &sh);
        w = static_cast<int>(sw), h = static_cast<int>(sh);
      }
      // CopyImage makes a separate bitmap, so the loader's own can be deleted below; the caller
      // owns the result.
      result = static_cast<HBITMAP>(
          CopyImage(static_cast<HBITMAP>(loader.bitmap), IMAGE_BITMAP, w, h, 0));
    }
  }
  release(&factory);
  releaseSource(&loader);
  dropBitmap(&loader);
  // Only a successful CoInitializeEx (S_OK or S_FALSE) is balanced; a thread that was already in
  // another mode is left as it was.
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
