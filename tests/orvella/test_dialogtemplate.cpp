// The main-dialog template of the built module, laid out by Windows, puts every control where
// Orvella's layout table says (within a pixel, after the dialog font's base units).
#if defined(_WIN32)
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogtables.h"

namespace {

struct Created {
  HWND dialog = nullptr;
  double unitX = 0, unitY = 0;  // pixels per dialog unit
};

INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

HMODULE loadModule() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return LoadLibraryW((dir + L"orvella.8bf").c_str());
}

TEST(OrvellaDialogTemplate, ControlsLieWhereTheLayoutTablePutsThem) {
  HMODULE module = loadModule();
  ASSERT_NE(module, nullptr) << "orvella.8bf is built beside the tests";
  HWND dialog = CreateDialogParamA(module, "DISSOLVESANSPARAM", nullptr, quietProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT units = {0, 0, 400, 800};
  MapDialogRect(dialog, &units);
  // Windows lays out the 8-point dialog font at 6 x 13 base units on 96 dpi; other systems (Wine)
  // may use other units, which scale the whole layout.
  const double sx = units.right / 400.0 / 1.5, sy = units.bottom / 800.0 / 1.625;

  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_NEAR(client.right / sx, 950, 1.0);
  EXPECT_NEAR(client.bottom / sy, 632, 1.0);

  int checked = 0;
  for (int id = 1; id <= 150; ++id) {
    WindowsRect want{};
    if (!controlRect(id, &want) || want.top >= 632) continue;
    HWND item = GetDlgItem(dialog, id);
    if (controlInfo(id).kind < 0 && id != 18 && id != 34) {
      EXPECT_EQ(item, nullptr) << id;
      continue;
    }
    ASSERT_NE(item, nullptr) << "control " << id;
    RECT got;
    GetWindowRect(item, &got);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
    SCOPED_TRACE(testing::Message() << "control " << id);
    EXPECT_NEAR(got.left / sx, want.left, 1.25);
    EXPECT_NEAR(got.top / sy, want.top, 1.25);
    ++checked;
    // An icon static takes its icon's size; a combo box's height includes its drop-down list.
    const int32_t kind = controlInfo(id).kind;
    if (kind == 18) continue;
    EXPECT_NEAR(got.right / sx, want.right, 1.25);
    if (kind != 13) EXPECT_NEAR(got.bottom / sy, want.bottom, 1.25);
  }
  EXPECT_GT(checked, 60);
  DestroyWindow(dialog);
  FreeLibrary(module);
}

}  // namespace
#endif
