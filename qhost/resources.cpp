// Reading PiPL and AETE resources; every read is bounds-checked since the bytes come from a file.
#include "qhost/resources.h"

#include <cstring>

#include "host/pluginabi.h"

namespace qhost {
namespace {

// Cursor over untrusted bytes. Once any read runs short, failed stays set and every later read
// yields zeros, so a caller can read a whole header and check failed once.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    bool failed = false;

    bool take(void* out, size_t n) {
        // Written as size - offset rather than offset + n, so a huge n cannot wrap around. This
        // relies on offset never exceeding size.
        if (failed || size - offset < n) {
            failed = true;
            // Zero-filling gives a short read a defined value: u32 with two bytes left returns 0.
            if (out) std::memset(out, 0, n);
            return false;
        }
        if (out) std::memcpy(out, data + offset, n);
        offset += n;
        return true;
    }
    // Little-endian values whatever the host's byte order.
    uint32_t u32() {
        uint8_t b[4];
        take(b, 4);
        // Bytes 0x34 0x12 0x00 0x00 give 0x1234.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint16_t u16() {
        uint8_t b[2];
        take(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint8_t u8() {
        uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    // A length byte followed by that many bytes, with no terminator. If the bytes run past the
    // end, failed is set and the string holds that many NULs.
    std::string pascal() {
        uint8_t n = u8();
        std::string s(n, '\0');
        if (n) take(&s[0], n);
        return s;
    }
};

// Out-of-range reads return 0 instead of failing, so a short property simply decodes as zero.
uint32_t readU32(const std::vector<uint8_t>& d, size_t at) {
    if (d.size() < at + 4) return 0;
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

// Reads up to a NUL or the end of the vector, so an unterminated string stops at the data's end.
std::string cString(const std::vector<uint8_t>& d, size_t at) {
    std::string s;
    for (size_t i = at; i < d.size() && d[i]; ++i) s += static_cast<char>(d[i]);
    return s;
}

std::string pascalString(const std::vector<uint8_t>& d) {
    if (d.empty()) return {};
    size_t n = d[0];
    // A length byte larger than the data is clamped: {5,'a','b'} gives "ab".
    if (n > d.size() - 1) n = d.size() - 1;
    return std::string(reinterpret_cast<const char*>(d.data() + 1), n);
}

}  // namespace

// Puts the most significant byte first: 0x41424344 gives "ABCD".
std::string fourCharText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

bool parsePipl(const uint8_t* data, size_t size, PiplInfo* info, std::string* error) {
    *info = PiplInfo{};
    Reader r{data, size};
    int16_t signature = static_cast<int16_t>(r.u16());
    int32_t version = static_cast<int32_t>(r.u32());
    int32_t count = static_cast<int32_t>(r.u32());
    // The cap of 10000 bounds the property loop. r.failed here means the resource is shorter than
    // its 10-byte header.
    if (r.failed || signature != 1 || version != 0 || count < 0 || count > 10000) {
        if (error) *error = "PiPL header is not signature 1, version 0";
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        PiplProperty p;
        p.vendor = r.u32();
        p.key = r.u32();
        p.id = static_cast<int32_t>(r.u32());
        int32_t length = static_cast<int32_t>(r.u32());
        // Checks the length against the bytes left before copying, so the assign below stays
        // inside data.
        if (r.failed || length < 0 || static_cast<size_t>(length) > size - r.offset) {
            if (error) *error = "PiPL property " + std::to_string(i) + " runs past the resource";
            return false;
        }
        p.data.assign(data + r.offset, data + r.offset + length);
        // Property data is padded to a multiple of four, so a length of 5 advances 8 bytes.
        // Padding cut off by the end of the resource is accepted, and the offset stops at size.
        size_t padded = (static_cast<size_t>(length) + 3) & ~size_t(3);
        r.offset += padded <= size - r.offset ? padded : size - r.offset;
        info->properties.push_back(std::move(p));
    }
    // A second pass decodes the known keys. A repeated key overwrites the earlier value, so the
    // last one wins, and unknown keys stay only in properties.
    for (const PiplProperty& p : info->properties) {
        if (p.key == fourCharCode("kind")) info->kind = readU32(p.data, 0);
        if (p.key == fourCharCode("vers")) info->version = static_cast<int32_t>(readU32(p.data, 0));
        if (p.key == fourCharCode("name")) info->name = pascalString(p.data);
        if (p.key == fourCharCode("catg")) info->category = pascalString(p.data);
        if (p.key == fourCharCode("wx86")) info->entryX86 = cString(p.data, 0);
        if (p.key == fourCharCode("8664")) info->entryX64 = cString(p.data, 0);
        if (p.key == fourCharCode("mode")) info->modes = p.data;
        if (p.key == fourCharCode("enbl")) info->enableExpression = cString(p.data, 0);
        if (p.key == fourCharCode("host")) info->hostSignature = readU32(p.data, 0);
        // 28 bytes fill seven rows of four bytes. Shorter data leaves hasFilterCaseInfo false.
        if (p.key == fourCharCode("fici") && p.data.size() >= 28) {
            info->hasFilterCaseInfo = true;
            for (int c = 0; c < 7; ++c)
                for (int k = 0; k < 4; ++k) info->filterCaseInfo[c][k] = p.data[4 * c + k];
        }
        if (p.key == fourCharCode("hstm") && p.data.size() >= 14) {
            info->hasTerminology = true;
            info->terminologyVersion = static_cast<int32_t>(readU32(p.data, 0));
            info->terminologyClass = readU32(p.data, 4);
            info->terminologyEvent = readU32(p.data, 8);
            // The id is a little-endian 16-bit value in bytes 12 and 13. The scope string starts
            // at byte 14 and may be empty.
            info->terminologyId = static_cast<int16_t>(p.data[12] | p.data[13] << 8);
            info->terminologyScope = cString(p.data, 14);
        }
    }
    return true;
}

const PiplProperty* findPiplProperty(const PiplInfo& info, uint32_t key) {
    for (const PiplProperty& p : info.properties)
        if (p.key == key) return &p;
    return nullptr;
}

bool piplSupportsMode(const PiplInfo& info, int16_t imageMode) {
    if (imageMode < 0) return false;
    // Mode i is bit i of the mask, taken from byte i/8 starting at the most significant bit. Mode
    // 3 tests 0x10 of byte 0, and mode 9 tests 0x40 of byte 1.
    size_t byte = static_cast<size_t>(imageMode) / 8;
    return byte < info.modes.size() && (info.modes[byte] & (0x80 >> (imageMode % 8))) != 0;
}

const std::string& piplEntryForThisBuild(const PiplInfo& info) {
    // 64-bit builds use the x64 entry and 32-bit builds the x86 entry. An empty string means the
    // PiPL names none.
    return sizeof(void*) == 8 ? info.entryX64 : info.entryX86;
}

bool parseAete(const uint8_t* data, size_t size, AeteInfo* info, std::string* error) {
    *info = AeteInfo{};
    Reader r{data, size};
    r.u16();  // reserved
    info->majorVersion = r.u8();
    info->minorVersion = r.u8();
    info->language = static_cast<int16_t>(r.u16());
    info->script = static_cast<int16_t>(r.u16());
    int16_t suites = static_cast<int16_t>(r.u16());
    // Only terminology with a single suite and a single event is accepted. A truncated header
    // reads zeros here, so it fails this check rather than the "ends early" one.
    if (suites != 1) {
        if (error) *error = "AETE suite count is not 1";
        return false;
    }
    info->suiteVendor = r.pascal();
    info->suiteDescription = r.pascal();
    info->suiteId = r.u32();
    info->suiteLevel = static_cast<int16_t>(r.u16());
    info->suiteVersion = static_cast<int16_t>(r.u16());
    int16_t events = static_cast<int16_t>(r.u16());
    if (events != 1) {
        if (error) *error = "AETE event count is not 1";
        return false;
    }
    info->eventName = r.pascal();
    info->eventDescription = r.pascal();
    info->eventClass = r.u32();
    info->eventId = r.u32();
    info->replyType = r.u32();
    // These single bytes are read and discarded; only the flags that follow them are kept.
    r.u8();
    info->replyFlags = r.u16();
    info->directType = r.u32();
    r.u8();
    info->directFlags = r.u16();
    int16_t parameters = static_cast<int16_t>(r.u16());
    // The loop stops as soon as a read fails, so a corrupt count cannot run through thousands of
    // zero-filled entries. A negative count reads nothing.
    for (int16_t i = 0; i < parameters && !r.failed; ++i) {
        AeteParameter p;
        p.name = r.pascal();
        p.key = r.u32();
        p.type = r.u32();
        p.description = r.pascal();
        p.flags = r.u16();
        info->parameters.push_back(std::move(p));
    }
    info->classCount = static_cast<int16_t>(r.u16());
    info->comparisonCount = static_cast<int16_t>(r.u16());
    // Any class or comparison operator rejects the resource, since neither is parsed.
    if (info->classCount != 0 || info->comparisonCount != 0) {
        if (error) *error = "AETE classes and comparison operators are not read";
        return false;
    }
    int16_t enumerations = static_cast<int16_t>(r.u16());
    for (int16_t i = 0; i < enumerations && !r.failed; ++i) {
        AeteEnumeration e;
        e.type = r.u32();
        int16_t values = static_cast<int16_t>(r.u16());
        for (int16_t k = 0; k < values && !r.failed; ++k) {
            AeteEnumValue v;
            v.name = r.pascal();
            v.key = r.u32();
            v.description = r.pascal();
            e.values.push_back(std::move(v));
        }
        info->enumerations.push_back(std::move(e));
    }
    // Checked after the loops, so a short read anywhere above is reported here once.
    if (r.failed) {
        if (error) *error = "AETE ends early";
        return false;
    }
    // The resource must end exactly after its last enumeration. Trailing bytes are rejected, and
    // their count is reported.
    if (r.offset != size) {
        if (error) *error = "AETE has " + std::to_string(size - r.offset) + " bytes after its last enumeration";
        return false;
    }
    return true;
}

}  // namespace qhost
