// Each filter's main dialog as a person uses it: a real Start with the dialog asked for, and a
// driver thread that finds the dialog and works its controls. Windows builds only.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"
#include "qhost/module.h"
#include "qhost/system.h"
#include "tests/e2e/dialogdriver.h"

namespace {

using namespace dialogdriver;

const FilterDialog kFilters[] = {
    {"orvella", "Orvella", 37, 86, "0007", 100},
    {"nimbrel", "Nimbrel", 6, 21, "0001", 200},
    {"merrowin", "Merrowin 2", 37, 86, "0019", 100},
    {"sombrant", "Sombrant", 65, 81, "0017", 100},
};

// Whether the module carries its main dialog's template.
bool hasDialogTemplate(const FilterDialog& f) {
  HMODULE m = LoadLibraryExA(qhost::moduleBesideExecutable(f.module).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return false;
  const bool found = FindResourceA(m, "DISSOLVESANSPARAM", MAKEINTRESOURCEA(5)) != nullptr;
  FreeLibrary(m);
  return found;
}

TEST(MainDialog, OkKeepsAMovedSliderCancelKeepsTheBlock) {
  for (const FilterDialog& f : kFilters) {
    SCOPED_TRACE(f.module);
    if (!hasDialogTemplate(f)) {
      ADD_FAILURE() << f.module << " has no DISSOLVESANSPARAM template";
      continue;
    }
    {
      DialogRun run(f);
      std::string shown;
      run.run(f, [&](HWND dialog) {
        const RECT r = itemRect(dialog, f.slider);
        clickAt(dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        shown = itemText(dialog, f.edit);
        command(dialog, 3, true);
      });
      ASSERT_EQ(run.driverFailure, "");
      EXPECT_EQ(run.report.startResult, 0);
      const DescriptorValue* v = findKey(run.written, f.key);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(std::to_string(static_cast<int>(numberOf(*v))), shown);
    }
    // Cancel after changes leaves the same block as Cancel right away.
    std::vector<uint8_t> untouched;
    {
      DialogRun run(f);
      run.run(f, [&](HWND dialog) { command(dialog, 2, true); });
      ASSERT_EQ(run.driverFailure, "");
      EXPECT_EQ(run.report.startResult, userCanceledErr);
      untouched = run.blockAfter;
    }
    {
      DialogRun run(f);
      run.run(f, [&](HWND dialog) {
        const RECT r = itemRect(dialog, f.slider);
        clickAt(dialog, r.right - 9, (r.top + r.bottom) / 2);
        SetDlgItemTextA(dialog, f.edit, "3");
        command(dialog, 2, true);
      });
      ASSERT_EQ(run.driverFailure, "");
      EXPECT_EQ(run.report.startResult, userCanceledErr);
      ASSERT_FALSE(untouched.empty());
      EXPECT_TRUE(run.blockAfter == untouched);
    }
  }
}

// Merrowin's new-seed button draws a seed of 0..2047; Sombrant takes its centre from a click in
// the preview.
TEST(MainDialog, NewSeedAndCentreClick) {
  {
    const FilterDialog& f = kFilters[2];
    DialogRun run(f);
    run.run(f, [&](HWND dialog) {
      command(dialog, 75);
      command(dialog, 3, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    EXPECT_EQ(run.report.startResult, 0);
    const DescriptorValue* seed = findKey(run.written, "0016");
    ASSERT_NE(seed, nullptr);
    EXPECT_GE(numberOf(*seed), 0);
    EXPECT_LE(numberOf(*seed), 2047);
    EXPECT_NE(numberOf(*seed), 1841);  // the default (a new draw equals it once in 2048)
  }
  {
    const FilterDialog& f = kFilters[3];
    DialogRun run(f);
    RECT preview{};
    run.run(f, [&](HWND dialog) {
      preview = itemRect(dialog, 18);
      Sleep(300);
      // The 320 x 200 document fits the preview at 100 %, centred in the control: 80 left and
      // 50 above its centre is a quarter of the way in, both ways.
      clickAt(dialog, (preview.left + preview.right) / 2 - 80, (preview.top + preview.bottom) / 2 - 50);
      command(dialog, 3, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    const DescriptorValue* x = findKey(run.written, "0019");
    const DescriptorValue* y = findKey(run.written, "0020");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NEAR(numberOf(*x), 0.25, 0.01);
    EXPECT_NEAR(numberOf(*y), 0.25, 0.01);
  }
}

// The picture inside Merrowin's preview control, as the screen shows it.
std::vector<uint8_t> previewOnScreen(HWND dialog, const RECT& preview) {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb, inside;
  if (!qhost::captureWindowClient(dialog, &w, &h, &rgb)) return inside;
  for (int y = preview.top + 3; y < preview.bottom - 3 && y < h; ++y)
    for (int x = preview.left + 3; x < preview.right - 3 && x < w; ++x)
      inside.insert(inside.end(), &rgb[(static_cast<size_t>(y) * w + x) * 3],
                    &rgb[(static_cast<size_t>(y) * w + x) * 3] + 3);
  return inside;
}

// A press on Merrowin's whole-image preview moves the ripple centre there (the scripting keys
// record it) and the preview changes; Undo brings the centre before the press back: after one
// press the opening centre, after two the first press's centre, with its preview exactly.
TEST(MainDialog, MerrowinCentrePressAndUndo) {
  const FilterDialog& f = kFilters[2];
  const struct {
    const char* name;
    int presses;
    double x, y;  // the centre recorded at OK
  } cases[] = {
      {"one press, Undo", 1, 0.5, 0.2},
      {"two presses, Undo", 2, 0.25, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A small document keeps the renders short in the x86 lane.
    DialogRun run(f, patternDocument(160, 100));
    std::vector<uint8_t> opening, first, second, undone;
    run.run(f, [&](HWND dialog) {
      const RECT preview = itemRect(dialog, 18);
      Sleep(800);
      RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      Sleep(300);
      opening = previewOnScreen(dialog, preview);
      // The 160 x 100 document fits the preview at 100 %, centred in the control: 40 and 25
      // pixels from its centre are a quarter of the way in from the nearer edges.
      const int cx = (preview.left + preview.right) / 2, cy = (preview.top + preview.bottom) / 2;
      clickAt(dialog, cx - 40, cy - 25);
      first = previewOnScreen(dialog, preview);
      if (c.presses == 2) {
        clickAt(dialog, cx + 40, cy + 25);
        second = previewOnScreen(dialog, preview);
      }
      command(dialog, 74);
      undone = previewOnScreen(dialog, preview);
      command(dialog, 3, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    EXPECT_EQ(run.report.startResult, 0);
    ASSERT_FALSE(opening.empty());
    EXPECT_TRUE(first != opening) << "the press changes the preview";
    const DescriptorValue* x = findKey(run.written, "0017");
    const DescriptorValue* y = findKey(run.written, "0018");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NEAR(numberOf(*x), c.x, 0.01);
    EXPECT_NEAR(numberOf(*y), c.y, 0.01);
    if (c.presses == 2) {
      EXPECT_TRUE(second != first);
      EXPECT_TRUE(undone == first) << "Undo shows the first press's preview again";
    } else {
      EXPECT_TRUE(undone != first);
    }
  }
}

// Orvella's tint swatch through the system colour dialog (a host without colour services), and
// Merrowin's light from a drag on its direction pad.
TEST(MainDialog, SwatchColourAndPadDirection) {
  {
    const FilterDialog& f = kFilters[0];
    qhost::HostOptions noColourServices;
    noColourServices.colorServices = false;
    DialogRun run(f, patternDocument(320, 200), noColourServices);
    bool chooserFound = false;
    run.run(f, [&](HWND dialog) {
      command(dialog, 9, true);
      HWND chooser = nullptr;
      for (int i = 0; i < 200 && !chooser; ++i) {
        HWND w = FindWindowA("#32770", nullptr);
        if (w && w != dialog && GetDlgItem(w, 706)) chooser = w;
        else Sleep(50);
      }
      chooserFound = chooser != nullptr;
      if (chooser) {
        SetDlgItemTextA(chooser, 706, "200");
        SetDlgItemTextA(chooser, 707, "40");
        SetDlgItemTextA(chooser, 708, "120");
        SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
        for (int i = 0; i < 100 && IsWindow(chooser); ++i) Sleep(20);
      }
      command(dialog, 3, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_TRUE(chooserFound);
    const char* keys[3] = {"0004", "0005", "0006"};
    const int expected[3] = {200, 40, 120};
    for (int i = 0; i < 3; ++i) {
      const DescriptorValue* v = findKey(run.written, keys[i]);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(numberOf(*v), expected[i]) << keys[i];
    }
  }
  {
    const FilterDialog& f = kFilters[2];
    DialogRun run(f);
    run.run(f, [&](HWND dialog) {
      const RECT r = itemRect(dialog, 150);
      const double s = (r.right - r.left) / 85.0;
      clickAt(dialog, r.right - 1, static_cast<int>(r.top + 41 * s));
      command(dialog, 3, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    const DescriptorValue* x = findKey(run.written, "0023");
    const DescriptorValue* z = findKey(run.written, "0025");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_NEAR(numberOf(*x), 1.0, 0.01);
    EXPECT_NEAR(numberOf(*z), 0.0, 0.01);
  }
}

// The test filter's dialog: one slider, the blend combo, the next-blend and Undo buttons.
const FilterDialog kTestFilter{"passthrough", "Passthrough", 37, 86, "0001", 100};

int32_t advanceCalls(const Host& host) {
  return *static_cast<const volatile int32_t*>(&host.advanceStateCalls);
}

TEST(MainDialog, SliderDragsTypingUndoAndBlendModes) {
  DialogRun run(kTestFilter);
  std::vector<std::string> dragged, expected, undone;
  std::string typed;
  LRESULT names = 0, afterNext = -1;
  run.run(kTestFilter, [&](HWND dialog) {
    const RECT r = itemRect(dialog, 37);
    const int y = (r.top + r.bottom) / 2;
    for (int x : {r.left + 5, (r.left + r.right) / 2, r.right - 9}) {
      clickAt(dialog, x, y);
      dragged.push_back(itemText(dialog, 86));
      int v = (x - 4 - r.left - 1) * 100 / (r.right - r.left - 14);
      expected.push_back(std::to_string(v < 0 ? 0 : v > 100 ? 100 : v));
    }
    command(dialog, 29);
    undone.push_back(itemText(dialog, 86));
    command(dialog, 29);
    undone.push_back(itemText(dialog, 86));
    SetDlgItemTextA(dialog, 86, "250");
    Sleep(1600);  // the re-render reads the controls
    typed = itemText(dialog, 86);
    names = SendDlgItemMessageA(dialog, 73, CB_GETCOUNT, 0, 0);
    SendDlgItemMessageA(dialog, 73, CB_SETCURSEL, 68, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(73, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, 73)));
    command(dialog, 6);
    afterNext = SendDlgItemMessageA(dialog, 73, CB_GETCURSEL, 0, 0);
    command(dialog, 3, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  EXPECT_EQ(run.report.startResult, 0);
  EXPECT_EQ(dragged, expected);
  EXPECT_EQ(expected.front(), "0");
  EXPECT_EQ(expected.back(), "100");
  ASSERT_EQ(undone.size(), 2u);
  EXPECT_EQ(undone[0], expected[1]);
  EXPECT_EQ(undone[1], expected[2]);
  EXPECT_EQ(typed, "100");
  EXPECT_EQ(names, 69);
  EXPECT_EQ(afterNext, 0);  // mode 69 is followed by mode 1
  const DescriptorValue* amount = findKey(run.written, "0001");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(numberOf(*amount), 100);
}

TEST(MainDialog, TypingRendersThePreviewOnceAfterASecond) {
  DialogRun run(kTestFilter);
  int32_t perPass = 0, passes = -1;
  double firstAfter = -1;
  run.run(kTestFilter, [&](HWND dialog) {
    Sleep(300);
    const int32_t before = advanceCalls(*run.host);
    command(dialog, 6);  // one command, one preview pass
    perPass = advanceCalls(*run.host) - before;
    const int32_t start = advanceCalls(*run.host);
    SetDlgItemTextA(dialog, 86, "1");
    SetDlgItemTextA(dialog, 86, "12");
    Sleep(500);
    SetDlgItemTextA(dialog, 86, "123");
    const double typedAt = secondsNow();
    while (secondsNow() - typedAt < 2.5) {
      if (firstAfter < 0 && advanceCalls(*run.host) != start) firstAfter = secondsNow() - typedAt;
      Sleep(5);
    }
    passes = perPass > 0 ? (advanceCalls(*run.host) - start) / perPass : -1;
    command(dialog, 2, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_GT(perPass, 0);
  EXPECT_EQ(passes, 1);
  EXPECT_GE(firstAfter, 0.9);
  EXPECT_LE(firstAfter, 1.5);
}

// What the screen shows: the background grey, the swatch's colour and the thumb where the
// slider's geometry puts it for the value 50.
TEST(MainDialog, CaptureShowsBackgroundSwatchAndThumb) {
  DialogRun run(kTestFilter);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  RECT slider{}, swatch{};
  run.run(kTestFilter, [&](HWND dialog) {
    Sleep(800);
    slider = itemRect(dialog, 37);
    swatch = itemRect(dialog, 7);
    qhost::captureWindowClient(dialog, &w, &h, &rgb);
    command(dialog, 2, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_GT(w, 0);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  EXPECT_EQ(pixel(3, h - 3), 0xE2E2E2u);
  EXPECT_EQ(pixel((swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2), 0x1280F0u);
  const double s = (slider.bottom - slider.top) / 13.0;
  const int x0 = static_cast<int>(slider.left + s), x1 = static_cast<int>(slider.right - 13 * s);
  const int expectedLeft = (x1 - x0) * 50 / 100 + x0;
  const int y = (slider.top + slider.bottom) / 2;
  int found = -1;
  for (int x = slider.left; x < slider.right && found < 0; ++x)
    if (pixel(x, y) == 0x505050u) found = x;
  EXPECT_NEAR(found, expectedLeft, 1);
}

// Red, green, blue and white quadrants at 100 %: the screen shows each colour where it lies in
// the image, which a swapped channel order, a picture off centre or unpadded rows would spoil.
TEST(MainDialogPreview, CaptureShowsTheQuadrantsInPlace) {
  DialogRun run(kTestFilter, quadrantDocument(200, 150));
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  RECT preview{};
  std::string zoomText;
  run.run(kTestFilter, [&](HWND dialog) {
    Sleep(800);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Sleep(300);
    preview = itemRect(dialog, 18);
    zoomText = itemText(dialog, 34);
    qhost::captureWindowClient(dialog, &w, &h, &rgb);
    command(dialog, 2, true);
  });
  ASSERT_EQ(run.driverFailure, "");
  ASSERT_GT(w, 0);
  EXPECT_EQ(zoomText, "100%");
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  };
  const int left = (preview.left + preview.right - 200) / 2;
  const int top = (preview.top + preview.bottom - 150) / 2;
  const uint32_t expected[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int q = 0; q < 4; ++q) {
    const int x0 = left + (q & 1) * 100, y0 = top + (q >> 1) * 75;
    // Each quadrant's corners and middle, one pixel inside its edges.
    for (int x : {x0, x0 + 50, x0 + 99})
      for (int y : {y0, y0 + 37, y0 + 74})
        EXPECT_EQ(pixel(x, y), expected[q]) << "quadrant " << q << " at " << x - left << "," << y - top;
  }
  // White around the picture inside the frame, black on the frame.
  EXPECT_EQ(pixel(left - 5, top + 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(preview.left + 1, preview.top + 20), 0x000000u);
}

// The zoom buttons over a large image, and with an image smaller than the preview.
TEST(MainDialogPreview, ZoomButtonsFollowTheZoom) {
  struct Shown {
    std::string text;
    bool in, out, hundred;
  };
  auto shown = [](HWND dialog) {
    return Shown{itemText(dialog, 34), IsWindowEnabled(GetDlgItem(dialog, 32)) != FALSE,
                 IsWindowEnabled(GetDlgItem(dialog, 33)) != FALSE,
                 IsWindowEnabled(GetDlgItem(dialog, 34)) != FALSE};
  };
  {
    DialogRun run(kTestFilter, patternDocument(2000, 1500));
    Shown opened, zoomedIn, whole;
    RECT preview{};
    run.run(kTestFilter, [&](HWND dialog) {
      Sleep(300);
      preview = itemRect(dialog, 18);
      opened = shown(dialog);
      command(dialog, 32);
      zoomedIn = shown(dialog);
      command(dialog, 34);
      whole = shown(dialog);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    // The largest zoom: the smallest whole factor at which 2000 x 1500 fits the preview's inside.
    const int innerW = preview.right - preview.left - 4, innerH = preview.bottom - preview.top - 4;
    const int z = std::max((2000 + innerW - 1) / innerW, (1500 + innerH - 1) / innerH);
    ASSERT_GE(z, 3);
    EXPECT_EQ(opened.text, std::to_string(100 / z) + "%");
    EXPECT_TRUE(opened.in);
    EXPECT_FALSE(opened.out);
    EXPECT_TRUE(opened.hundred);
    EXPECT_EQ(zoomedIn.text, std::to_string(100 / (z - 1)) + "%");
    EXPECT_TRUE(zoomedIn.in);
    EXPECT_TRUE(zoomedIn.out);
    EXPECT_EQ(whole.text, "100%");
    EXPECT_FALSE(whole.in);
    EXPECT_TRUE(whole.out);
  }
  {
    DialogRun run(kTestFilter, patternDocument(100, 100));
    Shown opened;
    run.run(kTestFilter, [&](HWND dialog) {
      opened = shown(dialog);
      command(dialog, 2, true);
    });
    ASSERT_EQ(run.driverFailure, "");
    EXPECT_EQ(opened.text, "100%");
    EXPECT_FALSE(opened.in);
    EXPECT_FALSE(opened.out);
    EXPECT_FALSE(opened.hundred);
  }
}

// The About and Info boxes of every filter: their own templates and pictures, no owner (the main
// dialog stays usable), closed by their buttons and by the end of the main dialog.
struct PopupIds {
  const FilterDialog& filter;
  int info, website;
};
const PopupIds kPopups[] = {
    {kFilters[0], 116, 5}, {kFilters[1], 116, 5}, {kFilters[2], 27, 2}, {kFilters[3], 146, 5}};

// The share of the item's pixels on the screen that are not white.
double inkedShare(HWND box, int id) {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  if (!qhost::captureWindowClient(box, &w, &h, &rgb)) return -1;
  const RECT r = itemRect(box, id);
  int inked = 0, all = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, w); ++x, ++all) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      inked += p[0] < 240 || p[1] < 240 || p[2] < 240;
    }
  return all ? static_cast<double>(inked) / all : -1;
}

bool waitUntilGone(HWND window) {
  for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(30);
  return !IsWindow(window);
}

TEST(PopupBoxes, AboutBoxShowsItsPicturesAndItsButtonsEndIt) {
  for (const PopupIds& p : kPopups) {
    SCOPED_TRACE(p.filter.module);
    DialogRun run(p.filter);
    HWND box = nullptr, owner = nullptr;
    std::string website;
    double picture = -1, text = -1;
    bool closed = false;
    std::thread driver([&] {
      box = waitForDialog("About");
      if (!box) return;
      owner = GetWindow(box, GW_OWNER);
      website = itemText(box, p.website);
      Sleep(500);
      picture = inkedShare(box, 222);
      text = inkedShare(box, 223);
      command(box, IDOK, true);
      closed = waitUntilGone(box);
    });
    EXPECT_EQ(qhost::callAbout(*run.host), 0);
    driver.join();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(website, "Website");
    EXPECT_GT(picture, 0.95);  // the picture covers its placeholder
    EXPECT_GT(text, 0.02);     // dark letters on white
    EXPECT_LT(text, 0.5);
    EXPECT_TRUE(closed);
  }
}

TEST(PopupBoxes, InfoBoxOpensOnceAndClosesWithTheMainDialog) {
  for (const PopupIds& p : kPopups) {
    SCOPED_TRACE(p.filter.module);
    DialogRun run(p.filter);
    HWND first = nullptr, second = nullptr;
    double band = -1;
    bool closedByItsButton = false, mainStayed = false, secondOpened = false, closedWithMain = false;
    run.run(p.filter, [&](HWND dialog) {
      command(dialog, p.info, true);
      first = waitForDialog("Info");
      if (!first) return;
      Sleep(500);
      band = inkedShare(first, 1);
      command(first, IDCANCEL, true);
      closedByItsButton = waitUntilGone(first);
      mainStayed = IsWindowVisible(dialog) != FALSE;
      command(dialog, p.info, true);
      second = waitForDialog("Info");
      // A second click while it is open opens no second box.
      command(dialog, p.info, true);
      Sleep(300);
      secondOpened = second && FindWindowExA(nullptr, second, "#32770", "Info") == nullptr;
      command(dialog, 2, true);
      closedWithMain = second && waitUntilGone(second);
    });
    ASSERT_EQ(run.driverFailure, "");
    ASSERT_NE(first, nullptr);
    EXPECT_GT(band, 0.2);  // the picture's band and its lines of text
    EXPECT_TRUE(closedByItsButton);
    EXPECT_TRUE(mainStayed);
    EXPECT_TRUE(secondOpened);
    EXPECT_TRUE(closedWithMain);
    EXPECT_EQ(run.report.startResult, userCanceledErr);
  }
}

}  // namespace
#endif
