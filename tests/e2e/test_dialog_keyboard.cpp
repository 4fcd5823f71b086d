// Each filter's main dialog as it reads and as the keyboard works it: value boxes that show
// their widest number whole, rows of one height, Tab in reading order, Enter as OK and Escape as
// Cancel from any control, and the dialog's place over the host's window. Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/dialogdriver.h"

namespace {

using namespace dialogdriver;

// A slider's range where it is not 0..100.
struct Range {
  int edit, minimum, maximum;
};

struct FilterLayout {
  FilterDialog dialog;
  std::vector<int> sliders;
  std::vector<Range> ranges;
};

const FilterLayout kLayouts[] = {
    {{"orvella", "Orvella", 37, 86, "0007", 100},
     {37, 39, 41, 43, 47, 51, 55, 59, 61, 63, 65, 67},
     {}},
    {{"nimbrel", "Nimbrel", 6, 21, "0001", 200}, {6, 10, 13, 36, 41}, {{21, 0, 200}, {37, 0, 250}}},
    {{"merrowin", "Merrowin 2", 37, 86, "0019", 100},
     {37, 57, 39, 103, 55, 12, 51, 59, 63, 65, 61, 152},
     {{153, -90, 90}}},
    {{"sombrant", "Sombrant", 65, 81, "0017", 100},
     {37, 57, 59, 39, 51, 55, 65, 103},
     {{104, -100, 100}}},
};

std::string className(HWND w) {
  char name[32] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

HWND focusOf(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Pixels to dialog units of the dialog's own font, as Windows mapped the template.
int unitsOf(HWND dialog, int pixels) {
  RECT four{0, 0, 4, 4};
  MapDialogRect(dialog, &four);
  for (int u = 0; u < 2000; ++u)
    if (MulDiv(u, four.right, 4) == pixels) return u;
  return -1;
}

// The widest text of the whole numbers in a range, in the box's font.
struct Widest {
  std::string text;
  int width = 0;
};
Widest widestValue(HDC dc, int minimum, int maximum) {
  Widest w;
  for (int v = minimum; v <= maximum; ++v) {
    const std::string text = std::to_string(v);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (size.cx > w.width) w = Widest{text, static_cast<int>(size.cx)};
  }
  return w;
}

// Every value box shows the widest number of its range inside its margins (the formatting
// rectangle) at the dialog's scale under this system and at the scales 1.0 and 1.166, one line
// high and centred top to bottom; every slider of a filter is as high as the others.
TEST(MainDialogLayout, ValueBoxesShowTheirWidestNumberWholeAndCentred) {
  for (const FilterLayout& layout : kLayouts) {
    const FilterDialog& f = layout.dialog;
    SCOPED_TRACE(f.module);
    DialogRun run(f);
    int boxes = 0;
    std::vector<int> sliderHeights;
    run.run(f, [&](HWND dialog) {
      for (HWND box = GetWindow(dialog, GW_CHILD); box; box = GetWindow(box, GW_HWNDNEXT)) {
        if (className(box) != "Edit") continue;
        const int id = GetDlgCtrlID(box);
        SCOPED_TRACE(testing::Message() << "value box " << id);
        ++boxes;
        int minimum = 0, maximum = 100;
        for (const Range& r : layout.ranges)
          if (r.edit == id) minimum = r.minimum, maximum = r.maximum;
        HDC dc = GetDC(box);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(box, WM_GETFONT, 0, 0)));
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        const Widest widest = widestValue(dc, minimum, maximum);
        SelectObject(dc, old);
        ReleaseDC(box, dc);
        RECT format{}, client{}, outer{};
        SendMessageA(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        GetClientRect(box, &client);
        GetWindowRect(box, &outer);
        // Inside the margins, here.
        const int formatWidth = format.right - format.left;
        EXPECT_LE(widest.width, formatWidth) << '"' << widest.text << '"';
        // At other units of the dialog font (6 pixels to 4 units across, Windows' own at scale
        // 1.0, and 7, Wine's 1.166 with its stand-in faces) the box is as much narrower or wider;
        // its margins stay.
        const int width = outer.right - outer.left;
        const int units = unitsOf(dialog, width);
        ASSERT_GT(units, 0);
        for (int pixelsPer4 : {6, 7}) {
          const int narrower = width - MulDiv(units, pixelsPer4, 4);
          EXPECT_LE(widest.width, formatWidth - narrower) << '"' << widest.text << "\" at " << pixelsPer4
                                                          << " pixels to 4 units";
        }
        // One line inside the client area, as much room above as below (within a pixel).
        EXPECT_GE(format.top, client.top);
        const int above = format.top - client.top;
        const int below = client.bottom - (format.top + metrics.tmHeight);
        EXPECT_GE(below, 0) << "font height " << metrics.tmHeight << ", box " << client.bottom;
        EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
      }
      for (int id : layout.sliders) {
        const RECT r = itemRect(dialog, id);
        sliderHeights.push_back(r.bottom - r.top);
      }
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    EXPECT_EQ(boxes, static_cast<int>(layout.sliders.size()));  // one box beside each slider
    ASSERT_FALSE(sliderHeights.empty());
    EXPECT_GT(sliderHeights[0], 0);
    for (int h : sliderHeights) EXPECT_EQ(h, sliderHeights[0]);
  }
}

enum class Role { value, command, ok, cancel };

Role roleOf(HWND control) {
  const int id = GetDlgCtrlID(control);
  if (id == 3) return Role::ok;
  if (id == 2) return Role::cancel;
  if (className(control) != "Button") return Role::value;  // edit and combo boxes
  const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_AUTOCHECKBOX || type == BS_OWNERDRAW ? Role::value : Role::command;
}

// Tab from the control that has the focus when the dialog opens: the first value control, then
// every value control and then every command in reading order (rows top to bottom, left to right
// in a row), OK, Cancel, and round to the first again, missing no control that takes Tab.
TEST(MainDialogKeyboard, TabFollowsTheLayoutFromTheFirstValueControl) {
  for (const FilterLayout& layout : kLayouts) {
    const FilterDialog& f = layout.dialog;
    SCOPED_TRACE(f.module);
    DialogRun run(f);
    std::vector<HWND> walk;
    std::vector<RECT> rects;
    std::vector<Role> roles;
    int tabStops = 0;
    run.run(f, [&](HWND dialog) {
      Sleep(200);
      HWND start = focusOf(dialog);
      for (HWND h = start; h && walk.size() < 200;) {
        walk.push_back(h);
        RECT r{};
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        rects.push_back(r);
        roles.push_back(roleOf(h));
        h = GetNextDlgTabItem(dialog, h, FALSE);
        if (h == start) break;
      }
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        tabStops += (style & WS_TABSTOP) && (style & WS_VISIBLE) && IsWindowEnabled(c);
      }
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_GE(walk.size(), 4u);
    EXPECT_EQ(static_cast<int>(walk.size()), tabStops);
    EXPECT_EQ(roles.front(), Role::value);
    EXPECT_EQ(roles[roles.size() - 2], Role::ok);
    EXPECT_EQ(roles.back(), Role::cancel);
    for (size_t i = 1; i < walk.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "step " << i << ": control " << GetDlgCtrlID(walk[i - 1]) << " to "
                                      << GetDlgCtrlID(walk[i]));
      EXPECT_LE(static_cast<int>(roles[i - 1]), static_cast<int>(roles[i]));
      if (roles[i] != roles[i - 1] || roles[i] == Role::ok || roles[i] == Role::cancel) continue;
      const RECT& a = rects[i - 1];
      const RECT& b = rects[i];
      const int centreA = a.top + a.bottom, centreB = b.top + b.bottom;  // doubled
      const int height = std::min(a.bottom - a.top, b.bottom - b.top);
      if (std::abs(centreB - centreA) <= height)
        EXPECT_GT(b.left, a.left) << "in one row";
      else
        EXPECT_GT(centreB, centreA) << "rows downwards";
    }
  }
}

void postKey(HWND target, WPARAM key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Enter ends the dialog with OK and Escape with Cancel, from a value box with a number typed
// into it and from the command buttons, Cancel included.
TEST(MainDialogKeyboard, EnterIsOkAndEscapeIsCancelWhereverTheFocusIs) {
  struct Case {
    const char* name;
    int focus;  // -1: the slider's value box
    WPARAM key;
    bool ok;
  };
  const Case cases[] = {
      {"Enter in the value box", -1, VK_RETURN, true},
      {"Enter on Cancel", 2, VK_RETURN, true},
      {"Escape in the value box", -1, VK_ESCAPE, false},
  };
  for (const FilterLayout& layout : kLayouts) {
    const FilterDialog& f = layout.dialog;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << f.module << ": " << c.name);
      DialogRun run(f);
      HWND focused = nullptr, wanted = nullptr;
      run.run(f, [&](HWND dialog) {
        wanted = GetDlgItem(dialog, c.focus < 0 ? f.edit : c.focus);
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(wanted), TRUE);
        for (int i = 0; i < 100 && (focused = focusOf(dialog)) != wanted; ++i) Sleep(30);
        if (c.focus < 0)
          for (char ch : std::string("42")) PostMessageA(wanted, WM_CHAR, static_cast<WPARAM>(ch), 1);
        postKey(wanted, c.key);
        for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(30);
        if (IsWindow(dialog)) command(dialog, 2, true);
      });
      ASSERT_EQ(run.driverFailure, "");
      EXPECT_EQ(focused, wanted);
      EXPECT_EQ(run.report.startResult, c.ok ? 0 : userCanceledErr);
      if (c.ok && c.focus < 0) {
        const DescriptorValue* v = findKey(run.written, f.key);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(numberOf(*v), 42);
      }
    }
  }
}

// Sombrant's check boxes carry their captions: a click on the words toggles the box.
TEST(MainDialogKeyboard, CheckBoxCaptionsTakeTheClick) {
  const FilterDialog& f = kLayouts[3].dialog;
  DialogRun run(f);
  std::string caption;
  LRESULT before = -1, after = -1;
  run.run(f, [&](HWND dialog) {
    HWND box = GetDlgItem(dialog, 105);
    char text[64] = {};
    GetWindowTextA(box, text, sizeof text);
    caption = text;
    RECT r{};
    GetClientRect(box, &r);
    const LPARAM onTheWords = MAKELPARAM(r.right * 2 / 3, r.bottom / 2);
    before = SendMessageA(box, BM_GETCHECK, 0, 0);
    SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, onTheWords);
    SendMessageA(box, WM_LBUTTONUP, 0, onTheWords);
    after = SendMessageA(box, BM_GETCHECK, 0, 0);
    command(dialog, 3, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  EXPECT_EQ(caption, "Center vignette");
  EXPECT_EQ(before, BST_UNCHECKED);
  EXPECT_EQ(after, BST_CHECKED);
  const DescriptorValue* v = findKey(run.written, "0016");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->boolean);
}

// The dialog opens centred across the host window's client area and a third of the way down
// its free height (kept on the screen).
TEST(MainDialogLayout, OpensCentredAThirdDownOverTheHostWindow) {
  for (const FilterLayout& layout : kLayouts) {
    const FilterDialog& f = layout.dialog;
    SCOPED_TRACE(f.module);
    DialogRun run(f);
    HWND host = static_cast<HWND>(run.host->window);
    SetWindowPos(host, nullptr, 10, 20, 1240, 980, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT area{}, box{};
    GetClientRect(host, &area);
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&area), 2);
    run.run(f, [&](HWND dialog) {
      GetWindowRect(dialog, &box);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    const int w = box.right - box.left, h = box.bottom - box.top;
    int x = area.left + std::max<int>(0, area.right - area.left - w) / 2 - GetSystemMetrics(SM_CXSIZE);
    int y = area.top + std::max<int>(0, area.bottom - area.top - h) / 3;
    if (x + w > GetSystemMetrics(SM_CXSCREEN)) x = std::max(0, GetSystemMetrics(SM_CXSCREEN) - w);
    if (y + h > GetSystemMetrics(SM_CYSCREEN)) y = std::max(0, GetSystemMetrics(SM_CYSCREEN) - h);
    EXPECT_EQ(box.left, x);
    EXPECT_EQ(box.top, y);
  }
}

}  // namespace
#endif
