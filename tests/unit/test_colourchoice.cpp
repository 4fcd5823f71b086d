// Choosing a colour: the host's colour services with a stand-in procedure, and on Windows the
// system colour dialog when the host offers none.
#include <gtest/gtest.h>

#include <string>

#include "dialog/colourchoice.h"
#include "dialog/dialogs.h"
#include "host/hostrecord.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Records what the fake colour services procedure received: how many times it was called, a copy
// of the info block, the decoded prompt, and the error code it returns.
struct ServicesCall {
  int calls = 0;
  ColorServicesInfo seen{};
  std::string prompt;
  OSErr answer = 0;
};
// The procedure receives only the info pointer, so what it records goes into this global. Each
// test resets the global before use.
ServicesCall gServices;

// Answers with the components 255, 0, 128 and returns the configured error. It writes the colour
// even when it reports failure, so the failure case checks that the caller ignores the written
// colour.
OSErr QM_CDECL fakeColourServices(ColorServicesInfo* info) {
  ++gServices.calls;
  gServices.seen = *info;
  const Str255& p = *info->selectorParameter.pickerPrompt;
  // The prompt is a length-prefixed string: byte 0 holds the count, and the characters follow.
  // With a null prompt, the test expects an empty string here.
  gServices.prompt.assign(reinterpret_cast<const char*>(p + 1), p[0]);
  info->colorComponents[0] = 255;
  info->colorComponents[1] = 0;
  info->colorComponents[2] = 128;
  return gServices.answer;
}

// The host is given the high byte of each 16-bit channel: 0x1234 becomes 0x12. Its 8-bit answer is
// stored times 256. The call returns 1 on success, 0 when the host fails (leaving the colour
// unchanged), and -1 when there is no services procedure.
TEST(ColourChoice, HostServicesAskWithTheHighBytesAndStoreTheAnswerTimes256) {
  gServices = ServicesCall{};
  RGBColor colour{0x1234, 0xABCD, 0x00FF};
  EXPECT_EQ(chooseColorWithHost(fakeColourServices, "Choose the tint color.", &colour), 1);
  EXPECT_EQ(gServices.seen.infoSize, static_cast<int32_t>(sizeof(ColorServicesInfo)));
  EXPECT_EQ(gServices.seen.selector, plugIncolorServicesChooseColor);
  EXPECT_EQ(gServices.seen.sourceSpace, 0);
  EXPECT_EQ(gServices.seen.resultSpace, 0);
  EXPECT_EQ(gServices.seen.colorComponents[0], 0x12);
  EXPECT_EQ(gServices.seen.colorComponents[1], 0xAB);
  EXPECT_EQ(gServices.seen.colorComponents[2], 0x00);
  EXPECT_EQ(gServices.prompt, "Choose the tint color.");
  EXPECT_EQ(colour.red, 255 * 256);
  EXPECT_EQ(colour.green, 0);
  EXPECT_EQ(colour.blue, 128 * 256);

  // A failing host leaves the colour as it was; without services the caller falls back.
  gServices.answer = -1;
  const RGBColor before{1, 2, 3};
  colour = before;
  EXPECT_EQ(chooseColorWithHost(fakeColourServices, nullptr, &colour), 0);
  EXPECT_EQ(colour.red, before.red);
  EXPECT_EQ(colour.blue, before.blue);
  EXPECT_EQ(gServices.prompt, "");
  EXPECT_EQ(chooseColorWithHost(nullptr, "x", &colour), -1);

  // The high byte of each channel is packed with red lowest: 0xFF, 0x80, 0x01 becomes 0x0180FF.
  // Unpacking gives each byte times 256.
  EXPECT_EQ(windowsColourValue(RGBColor{0xFF01, 0x80FF, 0x0100}), 0x0180FFu);
  const RGBColor back = colourFromWindowsValue(0x0180FF);
  EXPECT_EQ(back.red, 0xFF00);
  EXPECT_EQ(back.green, 0x8000);
  EXPECT_EQ(back.blue, 0x0100);
}

#if defined(_WIN32)
// Holds the title of the first standard dialog the hook sees. It stays empty if no system dialog
// opened.
std::string gOpenedTitle;

// On the first activation of a "#32770" dialog-class window, the hook records the title and posts
// a Cancel click, so the modal dialog closes by itself.
LRESULT CALLBACK cancelColourDialog(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gOpenedTitle.empty()) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char cls[16] = {}, title[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (std::string(cls) == "#32770") {
      gOpenedTitle = title;
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ColourChoice, WithoutHostServicesTheSystemDialogOpens) {
  // With no host record, the choice must fall back to the system dialog. The global state is saved
  // and restored so that later tests are not affected.
  const ModuleState saved = gModule;
  gModule.record = nullptr;
  gOpenedTitle.clear();
  HHOOK hook = SetWindowsHookExA(WH_CBT, cancelColourDialog, nullptr, GetCurrentThreadId());
  RGBColor colour{100, 200, 300};
  const bool chosen = chooseDialogColor(nullptr, &colour, "Choose the tint color.");
  UnhookWindowsHookEx(hook);
  gModule = saved;
  EXPECT_FALSE(chosen);
  EXPECT_FALSE(gOpenedTitle.empty());
  // The cancelled dialog must leave the colour as it was.
  EXPECT_EQ(colour.green, 200);
}

// A host that offers colour services answers alone: its colour, or its failure, and no system
// dialog either way.
TEST(ColourChoice, HostServicesAnswerWithoutTheSystemDialog) {
  const ModuleState saved = gModule;
  FilterRecord record{};
  record.colorServices = fakeColourServices;
  gModule.record = &record;
  // Both a successful host and a failing host must be called exactly once, and neither may open a
  // dialog.
  for (OSErr answer : {OSErr{0}, OSErr{-1}}) {
    SCOPED_TRACE(answer);
    gServices = ServicesCall{};
    gServices.answer = answer;
    gOpenedTitle.clear();
    HHOOK hook = SetWindowsHookExA(WH_CBT, cancelColourDialog, nullptr, GetCurrentThreadId());
    RGBColor colour{100, 200, 300};
    const bool chosen = chooseDialogColor(nullptr, &colour, "Choose the tint color.");
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(gServices.calls, 1);
    EXPECT_TRUE(gOpenedTitle.empty());
    EXPECT_EQ(chosen, answer == 0);
    EXPECT_EQ(colour.red, answer == 0 ? 255 * 256 : 100);
    EXPECT_EQ(colour.green, answer == 0 ? 0 : 200);
    EXPECT_EQ(colour.blue, answer == 0 ? 128 * 256 : 300);
  }
  gModule = saved;
}
#endif

}  // namespace
