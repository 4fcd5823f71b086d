// Rectangle conversions and arithmetic, clock dates and the small numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "host/clock.h"
#include "host/rects.h"
#include "host/smallmath.h"
#include "platform/platform.h"

namespace {

// top, left, bottom, right, as the fields are declared.
void expectRect(VRect actual, VRect expected, const char* name) {
  EXPECT_EQ(actual.top, expected.top) << name;
  EXPECT_EQ(actual.left, expected.left) << name;
  EXPECT_EQ(actual.bottom, expected.bottom) << name;
  EXPECT_EQ(actual.right, expected.right) << name;
}

TEST(Rects, WindowsRectHasTheLayoutOfRect) {
  // Four 4-byte fields in the order left, top, right, bottom.
  EXPECT_EQ(offsetof(WindowsRect, left), 0u);
  EXPECT_EQ(offsetof(WindowsRect, top), 4u);
  EXPECT_EQ(offsetof(WindowsRect, right), 8u);
  EXPECT_EQ(offsetof(WindowsRect, bottom), 12u);
}

TEST(Rects, ConstructorsTakeTheirDocumentedOrder) {
  // makeVRect takes left, top, right, bottom: (1, 2, 3, 4) becomes top 2, left 1, bottom 4, right
  // 3.
  expectRect(makeVRect(1, 2, 3, 4), VRect{2, 1, 4, 3}, "makeVRect left-top-right-bottom");
  VRect v{};
  setVRect(&v, 1, 2, 3, 4);
  expectRect(v, VRect{2, 1, 4, 3}, "setVRect");
  // A null target is passed only to check that the call returns.
  setVRect(nullptr, 1, 2, 3, 4);

  Rect r{};
  // Same argument order as makeVRect; 70000 does not fit a 16-bit field and wraps to 70000 - 65536
  // = 4464.
  setShortRect(&r, 1, 2, 3, 70000);
  expectRect(shortRectToVRect(r), VRect{2, 1, 70000 - 65536, 3}, "setShortRect truncates");

  // Arguments run top, left, bottom, right, each wrapped modulo 65536: -40000 + 65536 = 25536 and
  // 32768 - 65536 = -32768.
  const Rect packed = packShortRect(70000, -40000, 32768, 5);
  EXPECT_EQ(packed.top, 4464);
  EXPECT_EQ(packed.left, 25536);
  EXPECT_EQ(packed.bottom, -32768);
  EXPECT_EQ(packed.right, 5);
}

TEST(Rects, ConversionsKeepTheCorners) {
  // Brace order follows the layout: left 10, top 20, right 30, bottom 40.
  const WindowsRect windows{10, 20, 30, 40};
  expectRect(windowsRectToVRect(windows), VRect{20, 10, 40, 30}, "windows to VRect");
  // A round trip through the 16-bit Rect must keep every corner.
  expectRect(shortRectToVRect(windowsRectToShortRect(windows)), VRect{20, 10, 40, 30},
             "windows to Rect");
  const WindowsRect back = vRectToWindowsRect(VRect{20, 10, 40, 30});
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.right, 30);
  EXPECT_EQ(back.bottom, 40);
  // Rect braces are top, left, bottom, right.
  const WindowsRect fromShort = shortRectToWindowsRect(Rect{-1, -2, 3, 4});
  EXPECT_EQ(fromShort.left, -2);
  EXPECT_EQ(fromShort.top, -1);
  EXPECT_EQ(fromShort.right, 4);
  EXPECT_EQ(fromShort.bottom, 3);
}

TEST(Rects, EmptinessAndEquality) {
  struct Row {
    const char* name;
    VRect rect;
    bool empty;
  } rows[] = {
      {"ordinary", {0, 0, 1, 1}, false},
      {"zero width", {0, 5, 10, 5}, true},
      {"zero height", {3, 0, 3, 10}, true},
      {"inverted", {10, 10, 0, 0}, true},
  };
  // Zero or negative width or height counts as empty, so an inverted rectangle is empty too.
  for (const Row& row : rows) EXPECT_EQ(isRectEmpty(row.rect), row.empty) << row.name;
  EXPECT_TRUE(rectsEqual(VRect{1, 2, 3, 4}, VRect{1, 2, 3, 4}));
  EXPECT_FALSE(rectsEqual(VRect{1, 2, 3, 4}, VRect{1, 2, 3, 5}));
}

TEST(Rects, Intersection) {
  // Each side is the inner one: top max(0, 5) = 5, left max(0, -5) = 0, bottom min(10, 20) = 10,
  // right min(10, 8) = 8.
  const VRect overlap = intersectRects(VRect{0, 0, 10, 10}, VRect{5, -5, 20, 8});
  expectRect(overlap, VRect{5, 0, 10, 8}, "overlapping");
  const VRect disjoint = intersectRects(VRect{0, 0, 10, 10}, VRect{20, 20, 30, 30});
  // Without overlap the sides still come from max and min, leaving top 20 below bottom 10, which
  // isRectEmpty then reports as empty.
  expectRect(disjoint, VRect{20, 20, 10, 10}, "disjoint is not normalised");
  EXPECT_TRUE(isRectEmpty(disjoint));
  // Rectangles that only share an edge give a zero-width result.
  EXPECT_TRUE(isRectEmpty(intersectRects(VRect{0, 0, 10, 10}, VRect{0, 10, 10, 20})));
}

TEST(Rects, OffsetInsetAndOrigin) {
  // The first amount, 10, moves left and right; the second, -1, moves top and bottom.
  expectRect(offsetRect(VRect{1, 2, 3, 4}, 10, -1), VRect{0, 12, 2, 14}, "offset");
  VRect inset{0, 0, 10, 20};
  // The horizontal amount comes first: 3 off left and right, 2 off top and bottom.
  insetRect(&inset, 3, 2);
  expectRect(inset, VRect{2, 3, 8, 17}, "inset");
  insetRect(&inset, -3, -2);
  expectRect(inset, VRect{0, 0, 10, 20}, "negative inset grows");
  // Keeps the size of 10 by 20 and moves the top-left corner to 0, 0.
  expectRect(rectAtOrigin(VRect{5, 7, 15, 27}), VRect{0, 0, 10, 20}, "at origin");
}

TEST(Rects, ScaleDividesEachCoordinate) {
  struct Row {
    const char* name;
    VRect rect;
    int32_t num, den;
    VRect result;
  } rows[] = {
      {"one third", {10, 20, 30, 40}, 1, 3, {3, 6, 10, 13}},
      {"zero denominator counts as one", {10, 20, 30, 40}, 2, 0, {20, 40, 60, 80}},
      {"negative truncates toward zero", {-10, -20, 0, 5}, 1, 3, {-3, -6, 0, 1}},
      {"no overflow in the product", {0, 0, 2000000000, 1000000000}, 2, 4,
       {0, 0, 1000000000, 500000000}},
  };
  for (const Row& row : rows) {
    VRect rect = row.rect;
    // Each coordinate becomes coordinate * num / den truncated toward zero: 20 / 3 = 6 and -20 / 3
    // = -6. The last row's product, 4000000000, exceeds int32_t, so its expected values need a
    // wider intermediate.
    scaleRect(&rect, row.num, row.den);
    expectRect(rect, row.result, row.name);
  }
}

TEST(Rects, CenterAndPlaceInAFrame) {
  struct Row {
    const char* name;
    VRect rect, frame;
    VRect centred, placed;
  } rows[] = {
      {"5x5 in 10x10", {0, 0, 5, 5}, {0, 0, 10, 10}, {3, 3, 8, 8}, {0, 0, 5, 5}},
      {"larger than the frame", {0, 0, 20, 30}, {10, 10, 20, 20}, {5, 0, 25, 30},
       {10, 10, 20, 20}},
      {"offset frame", {100, 100, 104, 106}, {10, 20, 20, 40}, {13, 27, 17, 33},
       {10, 20, 14, 26}},
  };
  for (const Row& row : rows) {
    // Centring splits the spare room in half, an odd 5 giving 3 above and 3 to the left, and a
    // rectangle larger than its frame gets a negative margin, (10 - 20) / 2 = -5. placeRectAt
    // keeps the size and moves the top-left to the frame's.
    expectRect(centerRect(row.rect, row.frame), row.centred, row.name);
    expectRect(placeRectAt(row.rect, row.frame), row.placed, row.name);
  }
}

TEST(Rects, MoveIntoBoundsNeverResizes) {
  const VRect bounds{0, 0, 100, 100};
  struct Row {
    const char* name;
    VRect rect;
    VRect result;
  } rows[] = {
      {"left of the bounds", {0, -5, 10, 5}, {0, 0, 10, 10}},
      {"inside already", {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"beyond right and bottom", {95, 90, 105, 110}, {90, 80, 100, 100}},
      {"above", {-7, 50, 3, 60}, {0, 50, 10, 60}},
      {"wider than the bounds", {0, 0, 10, 200}, {0, -100, 10, 100}},
      {"taller than the bounds", {-50, 0, 150, 10}, {-100, 0, 100, 10}},
  };
  // A rectangle is shifted, never resized; when it is wider or taller than the bounds its right or
  // bottom edge ends up on the bounds, so 200 wide becomes -100..100.
  for (const Row& row : rows) expectRect(moveRectIntoBounds(row.rect, bounds), row.result, row.name);
}

TEST(Clock, UtcDateFromFileTime) {
  struct Row {
    const char* name;
    int64_t fileTime;
    UtcDateTime date;
  } rows[] = {
      {"file time origin", 0, {1601, 1, 1, 0, 0, 0}},
      {"unix epoch", 116444736000000000LL, {1970, 1, 1, 0, 0, 0}},
      {"one tick before the unix epoch", 116444735999999999LL, {1969, 12, 31, 23, 59, 59}},
      {"leap day 2000", 125963012960000000LL, {2000, 2, 29, 12, 34, 56}},
      {"day after leap day 2000", 125963424000000000LL, {2000, 3, 1, 0, 0, 0}},
      {"1900 has no leap day", 94405823990000000LL, {1900, 2, 28, 23, 59, 59}},
      {"and goes on to March", 94405824000000000LL, {1900, 3, 1, 0, 0, 0}},
      {"32-bit seconds roll over", 137919572480000000LL, {2038, 1, 19, 3, 14, 8}},
      {"end of 2100", 157784543999999999LL, {2100, 12, 31, 23, 59, 59}},
  };
  // fileTime counts 100-nanosecond ticks; the Unix-origin row is 11644473600 seconds times
  // 10000000. The rows check both sides of leap days, the century rule, and a value past 32-bit
  // seconds.
  for (const Row& row : rows) {
    const UtcDateTime d = utcDateFromFileTime(row.fileTime);
    EXPECT_EQ(d.year, row.date.year) << row.name;
    EXPECT_EQ(d.month, row.date.month) << row.name;
    EXPECT_EQ(d.day, row.date.day) << row.name;
    EXPECT_EQ(d.hour, row.date.hour) << row.name;
    EXPECT_EQ(d.minute, row.date.minute) << row.name;
    EXPECT_EQ(d.second, row.date.second) << row.name;
  }
}

bool sameDate(const UtcDateTime& a, const UtcDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// True when the date is that of some calendar second in [first, last], shifted by offset.
bool dateWithin(const UtcDateTime& date, int64_t first, int64_t last, int64_t offset) {
  const int64_t epochSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01
  // Unix seconds become file time by adding epochSeconds and multiplying by 10000000 ticks per
  // second.
  for (int64_t s = first; s <= last; ++s) {
    if (sameDate(date, utcDateFromFileTime((s + offset + epochSeconds) * 10000000LL))) return true;
  }
  return false;
}

TEST(Clock, CurrentReadingsAgreeWithTheCalendarClock) {
  uint32_t low = 0;
  // Read here as whole seconds from the Unix origin, with the low 32 bits also written through the
  // pointer.
  const int64_t before = getCurrentTime(&low);
  EXPECT_EQ(low, uint32_t(before));
  const UtcDateTime now = currentUtcDateTime();
  const UtcDateTime tenDaysOn = utcDateAfterSeconds(10 * 86400);
  const UtcDateTime unchanged = utcDateAfterSeconds(0);
  // The same count cut to 32 bits, so it must fall between the two readings around it.
  const uint32_t seconds = currentTimeSeconds();
  const int64_t after = getCurrentTime(nullptr);
  EXPECT_GE(seconds, uint32_t(before));
  EXPECT_LE(seconds, uint32_t(after));
  // The calendar clock may trail the finer file-time clock by a tick.
  EXPECT_TRUE(dateWithin(now, before, after + 1, 0));
  // The ten-day reading must match a second of the window moved by 864000.
  EXPECT_TRUE(dateWithin(tenDaysOn, before, after + 1, 10 * 86400));
  EXPECT_TRUE(dateWithin(unchanged, before, after + 1, 0));
}

TEST(SmallMath, SquareRootAndNanTests) {
  // Exact equality with the double root rounded to float.
  EXPECT_EQ(squareRoot(2.0f), float(std::sqrt(2.0)));
  EXPECT_EQ(squareRoot(0.0f), 0.0f);
  EXPECT_TRUE(std::isnan(squareRoot(-1.0f)));

  const float nanF = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(isNanFloat(nanF));
  EXPECT_FALSE(isNanFloat(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(isNanFloat(1.0f));
  EXPECT_TRUE(isNanDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(isNanDouble(1e300));  // becomes infinity as a float
}

}  // namespace
