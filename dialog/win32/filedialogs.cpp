// The system's open and save dialogs with the framework's filters, one at a time, centred over
// their owner; the presets open dialog carries a panel with the selected file's picture.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "dialog/dialogs.h"
#include "dialog/filefilters.h"
#include "dialog/win32/controldraw.h"
#include "dialog/win32/messagedialog.h"
#include "files/thumbnail.h"

namespace {

constexpr DWORD kPathChars = 260;
constexpr int kThumbnailArea = 123;
const char* const kThumbnailTemplate = "FANCY_OPEN4";
bool gFileDialogBusy = false;

// The dialog's rectangle centred over its parent's (the desktop's without one), kept at
// non-negative coordinates.
void centreOnParent(HWND window) {
  RECT box, area;
  HWND parent = GetParent(window);
  GetWindowRect(parent ? parent : GetDesktopWindow(), &area);
  GetWindowRect(window, &box);
  const LONG w = box.right - box.left, h = box.bottom - box.top;
  LONG x = area.left + (area.right - area.left - w) / 2;
  LONG y = area.top + (area.bottom - area.top - h) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Explorer-style dialogs call the hook for their child dialog; the frame is its parent.
UINT_PTR CALLBACK centringHook(HWND child, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) centreOnParent(GetParent(child));
  return 0;
}

VRect thumbnailArea(HWND child) {
  const RECT r = dialogItemRect(child, kThumbnailArea);
  return VRect{r.top, r.left, r.bottom, r.right};
}

// The presets panel: the thumbnail area (an invisible placeholder, so that nothing paints over
// the picture) shows the thumbnail image, which follows the file selected in the list.
UINT_PTR CALLBACK thumbnailHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      centreOnParent(GetParent(child));
      SetWindowLongPtrA(child, GWLP_USERDATA, lParam);
      return 0;
    case WM_PAINT: {
      // Validated first: the picture is drawn through the window's own device context.
      PAINTSTRUCT paint;
      BeginPaint(child, &paint);
      EndPaint(child, &paint);
      if (GetDlgItem(child, kThumbnailArea)) drawThumbnail(child, thumbnailArea(child));
      return 1;
    }
    case WM_NOTIFY: {
      const OFNOTIFYA* note = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (!note || note->hdr.code != CDN_SELCHANGE || !GetDlgItem(child, kThumbnailArea)) return 0;
      char path[kPathChars];
      const LRESULT length = SendMessageA(GetParent(child), CDM_GETFILEPATH, sizeof path,
                                          reinterpret_cast<LPARAM>(path));
      if (length > 0 && length <= static_cast<LRESULT>(sizeof path))
        previewSettingsThumbnail(path, child, thumbnailArea(child));
      return 0;
    }
  }
  return 0;
}

int runFileDialog(char* file, char* fileTitle, char* folder, int type, const char* title, void* window,
                  bool saving) {
  if (gFileDialogBusy || !file) return 0;
  if (!saving) file[0] = 0;
  const FileFilter filter = fileDialogFilter(type, saving);
  char filterText[256];
  const bool hasFilter = writeFileFilter(filter, filterText, sizeof filterText);
  char extension[16];
  defaultExtension(filter, extension, sizeof extension);

  OPENFILENAMEA record;
  std::memset(&record, 0, sizeof record);
  record.lStructSize = sizeof record;  // the layout of this architecture, or the dialog refuses
  // Owned by the main dialog (the active window when the caller has none at hand), so that the
  // main dialog cannot be ended while a file dialog runs inside one of its commands.
  record.hwndOwner = window ? static_cast<HWND>(window) : GetActiveWindow();
  record.lpstrFilter = hasFilter ? filterText : nullptr;
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = kPathChars;
  record.lpstrFileTitle = fileTitle;
  record.nMaxFileTitle = fileTitle ? kPathChars : 0;
  record.lpstrInitialDir = folder && folder[0] ? folder : nullptr;
  record.lpstrTitle = title;
  record.lpstrDefExt = extension[0] ? extension : nullptr;
  record.lpfnHook = centringHook;
  record.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLEHOOK |
                 (saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  // The presets panel starts from the placeholder; without its template the dialog is the plain
  // one.
  if (!saving && type == kPresetFilesDialog) resetThumbnailImage();
  if (!saving && type == kPresetFilesDialog &&
      FindResourceA(dialogModule(), kThumbnailTemplate, RT_DIALOG)) {
    record.hInstance = dialogModule();
    record.lpTemplateName = kThumbnailTemplate;
    record.lpfnHook = thumbnailHook;
    record.Flags |= OFN_ENABLETEMPLATE;
  }

  gFileDialogBusy = true;
  const BOOL chosen = saving ? GetSaveFileNameA(&record) : GetOpenFileNameA(&record);
  gFileDialogBusy = false;
  if (!chosen) return 0;
  if (folder) {
    std::memcpy(folder, file, kPathChars);
    folder[kPathChars - 1] = 0;
    // With a title buffer the folder keeps only the folder, with its trailing separator.
    if (fileTitle && record.nFileOffset < kPathChars) folder[record.nFileOffset] = 0;
  }
  return 1;
}

}  // namespace

int openFileDialog(char* file, char* fileTitle, char* folder, int type, const char* title, void* window) {
  return runFileDialog(file, fileTitle, folder, type, title, window, false);
}

int saveFileDialog(char* file, char* fileTitle, char* folder, int type, const char* title, void* window) {
  return runFileDialog(file, fileTitle, folder, type, title, window, true);
}
