// Writes a filter's main-dialog template (DISSOLVESANSPARAM) as a resource script, made from the
// filter's own tables: what each control id is (controlInfo) and where it lies (controlRect,
// pixels at 96 dpi). The template is in dialog units of the dialog font, 8-point "MS Shell Dlg",
// whose base units on Windows at 96 dpi are 6 x 13 pixels: one unit is 1.5 pixels across and
// 1.625 pixels down, so every edge lands within a pixel of the table.
//
// usage: <filter>_dialogrc <out.rc>            writes the script
//        <filter>_dialogrc --check <file.rc> <artwork.rc>
//            exit 1 when the file differs from a fresh script, or when a bitmap, icon or picture
//            that the control table names is missing from the artwork's resource script
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogtables.h"

namespace {

constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
constexpr int kComboDrop = 200;  // pixels of drop-down list below a combo box
constexpr int kLastId = 199;

using Info = ControlInfo;
Info infoOf(int id) { return controlInfo(id); }

// The control's kind, with the edit box of a slider pair reported as 2.
int templateKind(int id) {
  const ControlInfo info = controlInfo(id);
  return (info.kind == 0 && info.editPartner == id) ? 2 : info.kind;
}

// The resources that the control table names and the artwork script lacks, one per line.
std::string missingArtwork(const std::string& artwork) {
  std::ostringstream missing;
  auto need = [&](int id, const char* type) {
    const std::string line = std::to_string(id) + " " + type + " ";
    if (id >= 0 && artwork.find("\n" + line) == std::string::npos)
      missing << "  " << id << " " << type << "\n";
  };
  for (int id = 0; id <= kLastId; ++id) {
    const Info info = infoOf(id);
    if (info.kind < 0 || info.primaryId != id) continue;
    need(info.skinBitmap, "BITMAP");
    need(info.secondBitmap, "BITMAP");
    need(info.disabledBitmap, "BITMAP");
    need(info.icon, "ICON");
    if (info.kind == 28) need(info.labelIndex, "JPEG");
  }
  return missing.str();
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pixels to dialog units, to the nearest unit; Windows maps back with MulDiv's rounding.
int unitsX(int px) { return (px * 4 + kBaseX / 2) / kBaseX; }
int unitsY(int px) { return (px * 8 + kBaseY / 2) / kBaseY; }

std::string placement(const WindowsRect& r, int extraHeight = 0) {
  const int x = unitsX(r.left), y = unitsY(r.top);
  std::ostringstream s;
  s << x << ", " << y << ", " << unitsX(r.right) - x << ", " << unitsY(r.bottom + extraHeight) - y;
  return s.str();
}

std::string controlLine(int id, int kind, const WindowsRect& r) {
  std::ostringstream s;
  const std::string at = placement(r);
  switch (kind) {
    case 2: s << "EDITTEXT " << id << ", " << at << ", ES_AUTOHSCROLL | WS_TABSTOP"; break;
    // A check box carries its caption, so that a click on the words toggles it too.
    case 3: {
      const int32_t label = controlInfo(id).labelIndex;
      s << "CONTROL \"" << (label > 0 ? parameterLabel(label) : "") << "\", " << id
        << ", \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, " << at;
      break;
    }
    case 4:
      if (id == 3) s << "DEFPUSHBUTTON \"OK\", 3, " << at;
      else s << "PUSHBUTTON \"" << (id == 2 ? "Cancel" : "") << "\", " << id << ", " << at;
      break;
    case 7: s << "CONTROL \"\", " << id << ", \"Button\", BS_PUSHBUTTON | BS_ICON | WS_TABSTOP, " << at; break;
    case 8: s << "CONTROL \"\", " << id << ", \"Button\", BS_OWNERDRAW | WS_TABSTOP, " << at; break;
    case 11:
    case 12:
    case 13:
      s << "COMBOBOX " << id << ", " << placement(r, kComboDrop)
        << ", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP";
      break;
    // The About icon: visible, without SS_NOTIFY, so that its clicks reach the dialog.
    case 18: s << "CONTROL 1, " << id << ", \"Static\", SS_ICON, " << at; break;
    // Everything the dialog paints and hit-tests itself: invisible placeholders.
    default: s << "CONTROL \"\", " << id << ", \"Static\", SS_LEFT | NOT WS_VISIBLE, " << at; break;
  }
  return s.str();
}

struct TemplateControl {
  int id, kind;
  WindowsRect rect;
};

// Whether Tab stops at a control of this kind, and whether it holds a value (as opposed to
// running a command).
bool takesTab(const TemplateControl& c) {
  switch (c.kind) {
    case 2: case 3: case 4: case 7: case 8: case 11: case 12: case 13: return true;
    default: return c.id == 34;
  }
}
bool holdsValue(const TemplateControl& c) {
  switch (c.kind) {
    case 2: case 3: case 8: case 11: case 12: case 13: return true;
    default: return false;
  }
}

// Reading order: rows from top to bottom, left to right within a row. A control whose vertical
// centre lies within half the smaller height of the row's first control shares its row (an edit
// box or a swatch sits a few pixels off its neighbours' centre line).
void sortReadingOrder(std::vector<TemplateControl>* controls) {
  auto centre = [](const TemplateControl& c) { return c.rect.top + c.rect.bottom; };  // doubled
  std::stable_sort(controls->begin(), controls->end(), [&](const TemplateControl& a, const TemplateControl& b) {
    return centre(a) < centre(b);
  });
  for (size_t start = 0; start < controls->size();) {
    const TemplateControl& first = (*controls)[start];
    size_t end = start + 1;
    while (end < controls->size()) {
      const TemplateControl& c = (*controls)[end];
      const int height = std::min(first.rect.bottom - first.rect.top, c.rect.bottom - c.rect.top);
      if (centre(c) - centre(first) > height) break;  // more than half the height apart
      ++end;
    }
    std::stable_sort(controls->begin() + static_cast<std::ptrdiff_t>(start),
                     controls->begin() + static_cast<std::ptrdiff_t>(end),
                     [](const TemplateControl& a, const TemplateControl& b) { return a.rect.left < b.rect.left; });
    start = end;
  }
}

std::string script() {
  WindowsRect whole{};
  controlRect(0, &whole);
  std::vector<TemplateControl> controls;
  for (int id = 1; id <= kLastId; ++id) {
    WindowsRect r{};
    if (!controlRect(id, &r)) continue;
    if (r.top >= whole.bottom || r.left >= whole.right || r.right <= r.left) continue;
    int kind = templateKind(id);
    if (id == 18) kind = -1;  // the preview: painted by the dialog
    if (kind < 0 && id != 18 && id != 34) continue;
    controls.push_back(TemplateControl{id, kind, r});
  }
  // The template's order is the Tab order: the value controls as they read, then the commands
  // as they read, then OK and Cancel; the controls Tab passes by follow in id order.
  std::vector<TemplateControl> values, commands, ends, rest;
  for (const TemplateControl& c : controls) {
    if (!takesTab(c)) rest.push_back(c);
    else if (c.id == 2 || c.id == 3) ends.push_back(c);
    else if (holdsValue(c)) values.push_back(c);
    else commands.push_back(c);
  }
  sortReadingOrder(&values);
  sortReadingOrder(&commands);
  std::sort(ends.begin(), ends.end(), [](const TemplateControl& a, const TemplateControl& b) { return a.id > b.id; });
  std::ostringstream s;
  s << "// Generated by tools/dialogrc from " << QM_DIALOG_CAPTION
    << "'s dialog tables (scripts/dialog-templates); do not edit.\n"
    << "#include <windows.h>\n\n"
    << "DISSOLVESANSPARAM DIALOGEX 0, 0, " << unitsX(whole.right - whole.left) << ", "
    << unitsY(whole.bottom - whole.top) << "\n"
    << "STYLE DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
    << "CAPTION \"" << QM_DIALOG_CAPTION << "\"\n"
    << "FONT 8, \"MS Shell Dlg\"\n"
    << "BEGIN\n";
  for (const auto* group : {&values, &commands, &ends, &rest}) {
    for (const TemplateControl& c : *group) {
      if (c.id == 34) {
        s << "  PUSHBUTTON \"100%\", 34, " << placement(c.rect) << "\n";
        continue;
      }
      s << "  " << controlLine(c.id, c.kind, c.rect) << "\n";
    }
  }
  s << "END\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s <out.rc> | --check <file.rc> <artwork.rc>\n", argv[0]);
    return 2;
  }
  const std::string text = script();
  if (check) {
    int status = 0;
    if (readFile(argv[2]) != text) {
      std::fprintf(stderr, "%s does not match the dialog tables; run scripts/dialog-templates\n", argv[2]);
      status = 1;
    }
    const std::string missing = missingArtwork("\n" + readFile(argv[3]));
    if (!missing.empty()) {
      std::fprintf(stderr, "%s lacks resources the control table names:\n%s", argv[3], missing.c_str());
      status = 1;
    }
    return status;
  }
  const char* path = argv[1];
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
