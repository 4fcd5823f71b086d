// What each filter's main dialog shows as the user works it: what a control draws stays inside
// its own rectangle (the memory-dot thumbnail, the status line), the preview's frame, the
// tooltips of the icon-only buttons and the colour chooser's prompts. Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qhost/host.h"
#include "qhost/system.h"
#include "tests/e2e/dialogdriver.h"

namespace {

using namespace dialogdriver;

struct LookIds {
  FilterDialog filter;
  int reset, random, statusLine;
  std::vector<std::pair<int, std::string>> swatchPrompts;
};

const LookIds kLooks[] = {
    {{"orvella", "Orvella", 37, 86, "0007", 100}, 17, 72, 76,
     {{7, "Choose the filter color."}, {9, "Choose the tint color."}}},
    {{"nimbrel", "Nimbrel", 6, 21, "0001", 200}, 115, 23, 35, {}},
    {{"merrowin", "Merrowin 2", 37, 86, "0019", 100}, 98, 72, 76, {{7, "Color"}, {120, "Glitter"}}},
    {{"sombrant", "Sombrant", 65, 81, "0017", 100}, 29, 72, 76,
     {{7, "Choose the vignette color."}, {9, "Choose the sepia color."}}},
};

constexpr uint32_t kBackground = 0xE2E2E2;

// What the screen shows of the dialog's client area.
struct Shot {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

Shot capture(HWND dialog, bool repaintFirst) {
  if (repaintFirst) RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(300);
  Shot s;
  qhost::captureWindowClient(dialog, &s.w, &s.h, &s.rgb);
  return s;
}

// The first pixel of the rectangle (clipped to the shots) where two shots differ, as text;
// empty when they agree.
std::string firstDifference(const Shot& a, const Shot& b, RECT r) {
  if (a.w != b.w || a.h != b.h || a.w == 0) return "shots of different sizes";
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, a.h); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, a.w); ++x)
      if (a.at(x, y) != b.at(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %06X against %06X", x, y, a.at(x, y), b.at(x, y));
        return text;
      }
  return "";
}

RECT grown(RECT r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

bool holds(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The rectangles of the dialog's controls other than the one given.
std::vector<RECT> otherControls(HWND dialog, int except) {
  std::vector<RECT> rects;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) != except) rects.push_back(itemRect(dialog, GetDlgCtrlID(c)));
  return rects;
}

// The first pixel of the strip of rows under the rectangle, outside every other control, that
// is not the dialog's background; empty when there is none.
std::string strayPixelBelow(const Shot& s, RECT r, int rows, const std::vector<RECT>& others) {
  for (int y = r.bottom; y < std::min<int>(r.bottom + rows, s.h); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, s.w); ++x) {
      bool covered = false;
      for (const RECT& o : others) covered = covered || holds(o, x, y);
      if (!covered && s.at(x, y) != kBackground) {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d): %06X", x, y, s.at(x, y));
        return text;
      }
    }
  return "";
}

// A temporary folder of the test's own, so that every memory dot starts empty and the opening
// settings go into the first dot.
struct FreshTempFolder {
  std::string folder, previous;
  bool hadPrevious = false;
  FreshTempFolder() {
    char base[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetTempPathA(sizeof base, base);
    GetTempFileNameA(base, "qml", 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    folder = name;
    char old[MAX_PATH] = {};
    hadPrevious = GetEnvironmentVariableA("TMP", old, sizeof old) > 0;
    previous = old;
    SetEnvironmentVariableA("TMP", (folder + "\\").c_str());
  }
  ~FreshTempFolder() {
    SetEnvironmentVariableA("TMP", hadPrevious ? previous.c_str() : nullptr);
    removeTree(folder);
  }
  static void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(path + "\\" + name);
        else
          DeleteFileA((path + "\\" + name).c_str());
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
  }
};

POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void moveTo(HWND dialog, POINT p) { SendMessageA(dialog, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y)); }

// A press and release of the right button; the dot's command arrives as a posted message.
void rightClickAt(HWND dialog, POINT p) {
  SendMessageA(dialog, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(dialog, WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  Sleep(200);
  SendMessageA(dialog, WM_NULL, 0, 0);
}

void leftClickAt(HWND dialog, POINT p) {
  clickAt(dialog, p.x, p.y);
  Sleep(200);
  SendMessageA(dialog, WM_NULL, 0, 0);
}

// The opening settings' picture in the thumbnail, shown again by hovering its dot and taken away
// by a right-click that empties the dot: the picture stays inside the frame, what the dialog
// draws on the way equals a fresh paint, and the rows under the frame stay the background. The
// preview's frame shows all four edges.
TEST(MainDialogLook, DotThumbnailStaysInItsFrame) {
  for (const LookIds& look : kLooks) {
    const FilterDialog& f = look.filter;
    SCOPED_TRACE(f.module);
    FreshTempFolder temp;
    DialogRun run(f);
    Shot opened, hovered, hoveredRepainted, emptied, emptiedRepainted;
    RECT frame{}, preview{};
    std::vector<RECT> others;
    run.run(f, [&](HWND dialog) {
      // The pointer away from the dialog, whose dots it would otherwise hover.
      SetCursorPos(0, 0);
      Sleep(500);
      moveTo(dialog, centreOf(itemRect(dialog, 121)));  // the opening settings' dot
      frame = itemRect(dialog, 119);
      preview = itemRect(dialog, 18);
      others = otherControls(dialog, 119);
      opened = capture(dialog, true);
      moveTo(dialog, centreOf(itemRect(dialog, 122)));  // an empty dot: no picture
      moveTo(dialog, centreOf(itemRect(dialog, 121)));  // the opening settings' dot
      hovered = capture(dialog, false);
      hoveredRepainted = capture(dialog, true);
      rightClickAt(dialog, centreOf(itemRect(dialog, 121)));
      emptied = capture(dialog, false);
      emptiedRepainted = capture(dialog, true);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_GT(opened.w, 0);
    EXPECT_EQ(strayPixelBelow(opened, frame, 8, others), "");
    EXPECT_EQ(firstDifference(hovered, hoveredRepainted, grown(frame, 14)), "");
    EXPECT_EQ(strayPixelBelow(emptied, frame, 8, others), "");
    EXPECT_EQ(firstDifference(emptied, emptiedRepainted, grown(frame, 14)), "");
    // A picture was shown, and it is gone.
    EXPECT_NE(firstDifference(opened, emptied, frame), "");

    // The frame one pixel inside the control on every side, white inside it.
    const POINT mid = centreOf(preview);
    EXPECT_EQ(opened.at(preview.left + 1, mid.y), 0u);
    EXPECT_EQ(opened.at(mid.x, preview.top + 1), 0u);
    EXPECT_EQ(opened.at(preview.right - 2, mid.y), 0u);
    EXPECT_EQ(opened.at(mid.x, preview.bottom - 2), 0u);
    EXPECT_EQ(opened.at(preview.right - 3, preview.top + 3), 0xFFFFFFu);
    EXPECT_EQ(opened.at(preview.left + 3, preview.bottom - 3), 0xFFFFFFu);
  }
}

// Random settings, then plain settings, then a dot recalled: the status line as the dialog
// leaves it is what a fresh paint shows (no piece of an earlier text, the recalled dot's name).
TEST(MainDialogLook, StatusLineShowsTheLastTextWhole) {
  for (const LookIds& look : kLooks) {
    const FilterDialog& f = look.filter;
    SCOPED_TRACE(f.module);
    FreshTempFolder temp;
    DialogRun run(f);
    Shot plain, plainRepainted, recalled, recalledRepainted;
    RECT status{};
    run.run(f, [&](HWND dialog) {
      SetCursorPos(0, 0);
      Sleep(300);
      status = itemRect(dialog, look.statusLine);
      command(dialog, look.random);
      command(dialog, look.reset);
      plain = capture(dialog, false);
      plainRepainted = capture(dialog, true);
      leftClickAt(dialog, centreOf(itemRect(dialog, 121)));  // the opening settings' dot
      recalled = capture(dialog, false);
      recalledRepainted = capture(dialog, true);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    const RECT around{status.left, status.top - 6, status.right, status.bottom + 6};
    EXPECT_EQ(firstDifference(plain, plainRepainted, around), "");
    EXPECT_EQ(firstDifference(recalled, recalledRepainted, around), "");
    // The texts differ, and so do their pictures.
    EXPECT_NE(firstDifference(plain, recalled, status), "");
  }
}

struct ToolTipSearch {
  HWND owner, found;
};

BOOL CALLBACK findToolTip(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<ToolTipSearch*>(l);
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  if (std::string(name) == "tooltips_class32" && GetWindow(w, GW_OWNER) == s->owner) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The dialog's tooltip control: a top-level window of the tooltip class that the dialog owns.
HWND toolTipOf(HWND dialog) {
  ToolTipSearch search{dialog, nullptr};
  EnumWindows(findToolTip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string narrow(const wchar_t* text) {
  char out[256] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

// One tooltip control per dialog with a short text for every button that shows only an icon
// (and the About icon); the colour chooser of each swatch is asked with the swatch's label.
TEST(MainDialogLook, IconButtonsHaveTooltipsSwatchesTheirPrompts) {
  for (const LookIds& look : kLooks) {
    const FilterDialog& f = look.filter;
    SCOPED_TRACE(f.module);
    DialogRun run(f);
    HWND tip = nullptr;
    LRESULT count = -1;
    std::map<int, std::string> tools;  // control id: text
    std::vector<int> iconOnly;
    run.run(f, [&](HWND dialog) {
      tip = toolTipOf(dialog);
      if (tip) {
        count = SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          wchar_t text[128] = {};
          TTTOOLINFOW tool{};
          tool.cbSize = sizeof tool;
          tool.lpszText = text;
          if (!SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool)))
            continue;
          const int id = (tool.uFlags & TTF_IDISHWND) ? GetDlgCtrlID(reinterpret_cast<HWND>(tool.uId))
                                                      : static_cast<int>(tool.uId);
          tools[id] = narrow(text);
        }
      }
      for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char name[32] = {};
        GetClassNameA(c, name, sizeof name);
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        const bool iconButton = !lstrcmpiA(name, "Button") && (style & BS_ICON);
        const bool iconStatic = !lstrcmpiA(name, "Static") && (style & SS_TYPEMASK) == SS_ICON;
        if (iconButton || iconStatic) iconOnly.push_back(GetDlgCtrlID(c));
      }
      for (const auto& swatch : look.swatchPrompts) command(dialog, swatch.first);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(iconOnly.empty());
    EXPECT_EQ(count, static_cast<LRESULT>(iconOnly.size()));
    for (int id : iconOnly) {
      ASSERT_EQ(tools.count(id), 1u) << "no tooltip for " << id;
      EXPECT_FALSE(tools[id].empty()) << id;
      EXPECT_LE(tools[id].size(), 24u) << id;  // short
    }
    EXPECT_EQ(tools[look.reset], "Reset");
    EXPECT_EQ(tools[look.random], "Random settings");

    std::vector<std::string> expected;
    for (const auto& swatch : look.swatchPrompts) expected.push_back(swatch.second);
    EXPECT_EQ(run.host->colorPrompts, expected);
  }
}

}  // namespace
#endif
