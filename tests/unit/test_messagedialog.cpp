// The message dialogs' placeholder texts and placement; on Windows the dialogs themselves, opened
// from the templates and answered through their own message loop.
#include <gtest/gtest.h>

#include <string>

#include "dialog/dialogs.h"
#include "dialog/messagetext.h"

#if defined(_WIN32)
#include <windows.h>

#include "dialog/win32/messagedialog.h"
#endif

namespace {

// The buffer is filled with 0x7f before expansion, so a missing terminator makes the find fail.
// Only the text up to the first NUL is returned. The default capacity is one more than
// kMessageTextMax.
std::string expanded(const char* text, size_t capacity = kMessageTextMax + 1) {
  std::string out(capacity, '\x7f');
  expandPlaceholders(text, out.data(), capacity);
  EXPECT_LT(out.find('\0'), capacity) << "not terminated";
  return out.c_str();
}

TEST(MessagePlaceholders, ExpandEachMarkerOnceAndStayInBounds) {
  const std::string longValue(300, 'p');
  const char* values[] = {"file", "42", "^0", nullptr};
  // The fourth value is null, so "^3" is left as typed. Markers past the count, such as "^4", also
  // stay as they are.
  setMessagePlaceholders(values, 4);
  const struct {
    const char* text;
    std::string expected;
  } rows[] = {
      {"Error ^1 in ^0", "Error 42 in file"},
      {"^2 stays as typed", "^0 stays as typed"},  // a marker inside a value is not expanded again
      {"^3 is empty", "^3 is empty"},
      {"^4 ^ ^^0 end^", "^4 ^ ^file end^"},
      {"", ""},
  };
  // A lone caret and a trailing caret are copied. In "^^0" the first caret is copied and the
  // marker after it is expanded.
  for (const auto& row : rows) EXPECT_EQ(expanded(row.text), row.expected) << row.text;

  const char* emptyOne[] = {"file"};  // fewer texts than markers: the rest are empty
  setMessagePlaceholders(emptyOne, 1);
  // An unsupplied marker stays as typed rather than becoming empty.
  EXPECT_EQ(expanded("Error ^1 in ^0"), "Error ^1 in file");

  const char* longOnes[] = {longValue.c_str(), longValue.c_str()};
  setMessagePlaceholders(longOnes, 2);
  EXPECT_EQ(expanded("a^0b^1c"), "a" + longValue + "b" + longValue + "c");
  // A capacity of 11 holds "a", nine value characters and the terminator, so the "b" is dropped.
  EXPECT_EQ(expanded("a^0b", 11), "a" + longValue.substr(0, 9));  // cut at the buffer's end
  // Six values of 300 characters each make 1800 characters. That is more than the 1499 characters
  // that fit before the terminator, so the text is cut at that point.
  EXPECT_EQ(expanded("^0^0^0^0^0^0", 1500), std::string(1499, 'p'));

  const std::string tooLong(5000, 'q');
  const char* huge[] = {tooLong.c_str()};
  setMessagePlaceholders(huge, 1);
  // A value longer than kMessageTextMax is stored cut down to that length.
  EXPECT_EQ(std::string(messagePlaceholder(0)).size(), kMessageTextMax);
  // Clearing the values leaves every marker as typed.
  setMessagePlaceholders(nullptr, 0);
  EXPECT_EQ(expanded("^0"), "^0");
}

TEST(MessageDialogPlacement, CentredAcrossAThirdDownAndKeptOnScreen) {
  const struct {
    int32_t areaLeft, areaWidth, width, height;
    bool systemMenu;
    int32_t x, y;
  } rows[] = {
      {100, 1000, 300, 200, true, 430, 33},   // 100 + 350 - 20; (300 - 200) / 3 down
      {100, 1000, 300, 200, false, 436, 33},  // two thirds of the button: 20 - 6
      {0, 200, 300, 200, true, -20, 33},      // wider than the area: at its left, less the button
      {1500, 400, 300, 400, true, 1300, 0},   // past the screen's right edge
  };
  for (const auto& row : rows) {
    // The arguments are the area's left, top, width and height (300), the dialog's size, a button
    // width of 20, the system menu flag, and a 1600 × 1200 screen. The last row starts at 1500 +
    // 50 − 20 = 1530, but it is pulled back to 1600 − 300 = 1300. Its negative third, (300 − 400)
    // / 3, becomes 0.
    const DialogPlacement p = centredPlacement(row.areaLeft, 0, row.areaWidth, 300, row.width,
                                               row.height, 20, row.systemMenu, 1600, 1200);
    EXPECT_EQ(p.x, row.x) << row.areaLeft << " " << row.width;
    EXPECT_EQ(p.y, row.y) << row.areaLeft << " " << row.width;
  }
}

#if defined(_WIN32)
// Reads a message dialog as it is activated and presses its default button.
struct Answered {
  std::string title, text;
  // missingRect records what dialogItemRect gives for an item the dialog does not have.
  RECT textRect{}, missingRect{};
};
// The hook procedure gets no context of its own, so it reports through this global.
Answered gAnswered;

LRESULT CALLBACK answerDialog(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    // Only the first activated window of this class is read and answered. Any later activation
    // passes straight through.
    if (std::string(cls) != "#32770" || !gAnswered.title.empty())  // the dialog, once
      return CallNextHookEx(nullptr, code, wParam, lParam);
    char title[256] = {}, text[1600] = {};
    GetWindowTextA(window, title, sizeof title);
    // Item 99 holds the message text.
    GetDlgItemTextA(window, 99, text, sizeof text);
    gAnswered.title = title;
    gAnswered.text = text;
    gAnswered.textRect = dialogItemRect(window, 99);
    gAnswered.missingRect = dialogItemRect(window, 4321);
    // DM_GETDEFID gives DC_HASDEFID in its high word when a default button exists. Otherwise no
    // button id is used.
    const LRESULT def = SendMessageA(window, DM_GETDEFID, 0, 0);
    const WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    // The click is posted rather than sent, so the dialog's own message loop handles it once
    // activation returns. That closes the dialog with that button's answer.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int showAnswered(const char* name, const char* const* values, int count) {
  gAnswered = Answered{};
  // The hook covers only this thread, which is where showMessageDialog runs its modal loop.
  HHOOK hook = SetWindowsHookExA(WH_CBT, answerDialog, nullptr, GetCurrentThreadId());
  const int result = showMessageDialog(name, values, count);
  // The hook is removed once the dialog returns, so windows opened later are not answered.
  UnhookWindowsHookEx(hook);
  return result;
}

TEST(MessageDialogWindow, RefusalsShowTheirTextAndAnswerWithTheirButton) {
  EXPECT_EQ(showAnswered("REFUSAL2", nullptr, 0), 1);
  EXPECT_EQ(gAnswered.title, "Plug-in error");
  EXPECT_EQ(gAnswered.text,
            "The filter cannot run because your paint program does not support enough of the "
            "Photoshop 3.0 plug-in standard.");
  EXPECT_GT(gAnswered.textRect.right, gAnswered.textRect.left);
  EXPECT_EQ(gAnswered.missingRect.left, -1);
  EXPECT_EQ(gAnswered.missingRect.bottom, -1);
  EXPECT_EQ(showAnswered("REFUSAL1", nullptr, 0), 1);
  EXPECT_EQ(gAnswered.text, "The filter cannot run.");
  // No window activates, so the hook never fills in the title.
  EXPECT_EQ(showAnswered("REFUSAL3", nullptr, 0), -1);  // no such template: nothing opens
  EXPECT_EQ(gAnswered.title, "");
}

TEST(MessageDialogWindow, PlaceholdersAreFilledAsTheDialogOpens) {
  const std::string path(300, 'x');
  const char* values[] = {path.c_str(), "42"};
  EXPECT_EQ(showAnswered("SORRY3", values, 2), 1);
  EXPECT_EQ(gAnswered.title, "Error");
  // The 300-character value is not cut, and the template joins the two values with a newline.
  EXPECT_EQ(gAnswered.text, path + "\n42");
}
#endif

}  // namespace
