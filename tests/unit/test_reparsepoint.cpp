// Which Windows reparse points the file layer takes for links, for plain files or for neither.
#include <gtest/gtest.h>

#include "platform/reparsepoint.h"

namespace {

// Each row pairs a tag with the kind reparsePointKind must give it. Three kinds occur: links, data
// files and special files. The row marked as an unknown third-party tag expects kReparseDataFile,
// so a tag missing from the table is taken as a plain file, not a link.
TEST(ReparsePoints, OnlyNameSurrogatesAreLinks) {
  const struct {
    const char* name;
    uint32_t tag;
    ReparsePointKind kind;
  } rows[] = {
      {"symbolic link", 0xA000000Cu, kReparseLink},
      {"junction (mount point)", 0xA0000003u, kReparseLink},
      {"Linux subsystem symbolic link", 0xA000001Du, kReparseLink},
      {"other name surrogate", 0x20000099u, kReparseLink},
      {"cloud placeholder", 0x9000001Au, kReparseDataFile},
      {"cloud placeholder, variant 1", 0x9000101Au, kReparseDataFile},
      {"cloud placeholder, variant F", 0x9000F01Au, kReparseDataFile},
      {"OneDrive", 0x80000021u, kReparseDataFile},
      {"deduplicated", 0x80000013u, kReparseDataFile},
      {"compressed (WOF)", 0x80000017u, kReparseDataFile},
      {"hierarchical storage", 0xC0000004u, kReparseDataFile},
      {"single-instance store", 0x80000007u, kReparseDataFile},
      {"unknown third-party tag", 0x0000BEEFu, kReparseDataFile},
      {"socket", 0x80000023u, kReparseSpecialFile},
      {"Linux subsystem pipe", 0x80000024u, kReparseSpecialFile},
      {"Linux subsystem character device", 0x80000025u, kReparseSpecialFile},
      {"Linux subsystem block device", 0x80000026u, kReparseSpecialFile},
  };
  // The row's name goes into the failure message, so a mismatch reports which tag failed.
  // EXPECT_EQ does not stop the loop, so every row is checked.
  for (const auto& row : rows) EXPECT_EQ(reparsePointKind(row.tag), row.kind) << row.name;
}

}  // namespace
