// What a Windows reparse point makes of a name, told by its tag alone: a rule every build can test.
#pragma once
#include <cstdint>

enum ReparsePointKind : int {
  // A file whose data a file-system filter serves in place (a cloud placeholder of a synced
  // folder, a deduplicated or compressed file): a plain file to whoever reads or replaces it.
  kReparseDataFile,
  // A name surrogate (symbolic link, junction, mount point): the name leads to another one.
  kReparseLink,
  // A socket, or a pipe or device of the Linux subsystem: no file to read or replace.
  kReparseSpecialFile,
};

constexpr uint32_t kReparseTagNameSurrogateBit = 0x20000000u;

constexpr ReparsePointKind reparsePointKind(uint32_t tag) {
  return (tag & kReparseTagNameSurrogateBit) ? kReparseLink
         : tag == 0x80000023u || tag == 0x80000024u || tag == 0x80000025u || tag == 0x80000026u
             ? kReparseSpecialFile  // AF_UNIX, LX_FIFO, LX_CHR, LX_BLK
             : kReparseDataFile;
}
