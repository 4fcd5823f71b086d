// The pass-through module's PiPL and AETE as tools/mkresources.py writes them: natively the
// generated files, on Windows the resources inside the loaded .8bf that qhost reads its entry from.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qhost/module.h"
#include "qhost/resources.h"

namespace {

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty vector instead of
// an error, so a missing file only shows up later as a parse failure or a size check.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds the parsed PiPL, but keeps the AETE as raw bytes, which the Aete test then parses itself.
struct Resources {
    qhost::PiplInfo pipl;
    std::vector<uint8_t> aete;
};

// Both resources of the pass-through module, wherever this build keeps them.
bool loadResources(Resources* out, std::string* error) {
#if defined(_WIN32)
    qhost::Module module;
    // The .8bf is looked for beside the test executable, and qhost reads its PiPL and AETE while
    // loading it.
    if (!qhost::loadModule(&module, qhost::moduleBesideExecutable("passthrough"), error)) return false;
    if (!module.hasPipl) {
        *error = "no PiPL";
        // The module is unloaded on this early return as well, so no failure path leaves it
        // loaded.
        qhost::unloadModule(&module);
        return false;
    }
    // Both resources are copied out of the module before unloadModule releases it below.
    out->pipl = module.pipl;
    out->aete = module.aete;
    // Checked before unloading: qhost must have found an entry point, and found it under the name
    // the PiPL gives.
    const bool entryFound = module.entry != nullptr && module.entryName == "PluginMain";
    qhost::unloadModule(&module);
    // The copies in out are already filled, but the call still fails when the entry was not
    // reached through the PiPL.
    if (!entryFound) *error = "entry point not found through the PiPL";
    return entryFound;
#else
    // QHOST_TEST_RESOURCES is the build-defined folder that holds the generated pipl.bin and
    // aete.bin.
    const std::string dir = QHOST_TEST_RESOURCES;
    std::vector<uint8_t> pipl = readBytes(dir + "/pipl.bin");
    out->aete = readBytes(dir + "/aete.bin");
    return qhost::parsePipl(pipl.data(), pipl.size(), &out->pipl, error);
#endif
}

TEST(PassthroughResources, Pipl) {
    Resources res;
    std::string error;
    ASSERT_TRUE(loadResources(&res, &error)) << error;
    const qhost::PiplInfo& p = res.pipl;
    EXPECT_EQ(p.kind, fourCharCode("8BFM"));
    EXPECT_EQ(p.version, 0x00040000);
    EXPECT_EQ(p.name, "Passthrough");
    EXPECT_EQ(p.category, "Quillmark");
    EXPECT_EQ(p.entryX86, "PluginMain");
    EXPECT_EQ(p.entryX64, "PluginMain");
    EXPECT_EQ(p.hostSignature, fourCharCode("8BIM"));
    // An empty property list would pass this loop without checking anything.
    for (const qhost::PiplProperty& property : p.properties) EXPECT_EQ(property.vendor, fourCharCode("8BIM"));
    // grey 0x40 and RGB 0x10 in byte 0, grey16 0x20 and RGB48 0x10 in byte 1, RGB96 0x80 and
    // grey32 0x40 in byte 2.
    ASSERT_GE(p.modes.size(), 3u);
    // The three bytes are the OR of the bits named above: 0x40|0x10 = 0x50, 0x20|0x10 = 0x30 and
    // 0x80|0x40 = 0xC0.
    EXPECT_EQ(p.modes[0], 0x50);
    EXPECT_EQ(p.modes[1], 0x30);
    EXPECT_EQ(p.modes[2], 0xC0);
    // These answers fit reading mode m as bit 0x80 >> (m % 8) of byte m / 8. For example, mode 10
    // is 0x20 in byte 1 and mode 17 is 0x40 in byte 2.
    for (int16_t mode : {1, 3, 10, 11, 16, 17}) EXPECT_TRUE(qhost::piplSupportsMode(p, mode)) << mode;
    // By the same reading these bits are clear: mode 9 is 0x40 and mode 12 is 0x08 of byte 1, and
    // neither is in 0x30.
    for (int16_t mode : {0, 2, 4, 7, 9, 12}) EXPECT_FALSE(qhost::piplSupportsMode(p, mode)) << mode;
    ASSERT_TRUE(p.hasFilterCaseInfo);
    // Filter cases are numbered from 1 and stored from index 0. Only cases 1, 2, 4 and 5 expect 1
    // in both checked fields, and the other three expect 0.
    for (int c = 1; c <= 7; ++c) {
        const bool supported = c == 1 || c == 2 || c == 4 || c == 5;
        EXPECT_EQ(p.filterCaseInfo[c - 1][0], supported ? 1 : 0) << "case " << c;
        EXPECT_EQ(p.filterCaseInfo[c - 1][1], supported ? 1 : 0) << "case " << c;
    }
    ASSERT_TRUE(p.hasTerminology);
    EXPECT_EQ(p.terminologyClass, fourCharCode("QVpt"));
    EXPECT_EQ(p.terminologyEvent, fourCharCode("QVpt"));
    EXPECT_EQ(p.terminologyId, 16000);
    EXPECT_EQ(p.terminologyScope, "Quillmark Passthrough");
    EXPECT_EQ(p.enableExpression,
              "in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, RGB96Mode, Gray32Mode)");
}

TEST(PassthroughResources, PiplBytesAreLittleEndianWithReversedCodes) {
#if defined(_WIN32)
    // The Windows build reads the resources from the loaded module instead of from pipl.bin.
    GTEST_SKIP() << "the raw file is checked on the native build";
#else
    std::vector<uint8_t> b = readBytes(std::string(QHOST_TEST_RESOURCES) + "/pipl.bin");
    // 26 bytes cover the header through the first property's length field, which is the same
    // layout the damaged-resource test builds by hand.
    ASSERT_GE(b.size(), 26u);
    // The signature is a little-endian 16-bit 1 (bytes 1, 0), followed by a 32-bit zero version.
    const std::vector<uint8_t> head = {1, 0, 0, 0, 0, 0};  // signature 1, version 0
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), head);
    // Bytes 6 to 9 hold the property count, so the first property's vendor and key begin at byte
    // 10.
    EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 18), "MIB8dnik");  // '8BIM' 'kind' reversed
    EXPECT_EQ(b.size() % 2, 0u);
#endif
}

TEST(PassthroughResources, Aete) {
    Resources res;
    std::string error;
    ASSERT_TRUE(loadResources(&res, &error)) << error;
    qhost::AeteInfo a;
    ASSERT_TRUE(qhost::parseAete(res.aete.data(), res.aete.size(), &a, &error)) << error;
    EXPECT_EQ(a.majorVersion, 1);
    EXPECT_EQ(a.minorVersion, 0);
    EXPECT_EQ(a.suiteId, fourCharCode("QVpt"));
    EXPECT_EQ(a.eventName, "Passthrough");
    EXPECT_EQ(a.eventClass, fourCharCode("QVpt"));
    EXPECT_EQ(a.eventId, fourCharCode("QVpt"));
    EXPECT_EQ(a.replyType, fourCharCode("null"));
    EXPECT_EQ(a.directType, fourCharCode("#ImR"));
    struct Row {
        const char* name;
        const char* key;
        const char* type;
        uint16_t flags;
    };
    const Row rows[] = {
        {"Amount", "0001", "long", 0x8000}, {"Strength", "0002", "doub", 0x8000}, {"Enabled", "0003", "bool", 0x8000},
        {"Mode", "0004", "QPmd", 0xA000},   {"Label", "0005", "TEXT", 0x8000},
    };
    // The counts must match before the loop indexes parameters by the positions in rows.
    ASSERT_EQ(a.parameters.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        char key[5], type[5];
        // Copying five characters takes each four-letter literal together with its terminating
        // null.
        std::copy(rows[i].key, rows[i].key + 5, key);
        std::copy(rows[i].type, rows[i].type + 5, type);
        EXPECT_EQ(a.parameters[i].name, rows[i].name);
        EXPECT_EQ(a.parameters[i].key, fourCharCode(key));
        EXPECT_EQ(a.parameters[i].type, fourCharCode(type));
        EXPECT_EQ(a.parameters[i].flags, rows[i].flags);
    }
    // The enumeration's type is the same QPmd code that the Mode parameter names as its type.
    ASSERT_EQ(a.enumerations.size(), 1u);
    EXPECT_EQ(a.enumerations[0].type, fourCharCode("QPmd"));
    ASSERT_EQ(a.enumerations[0].values.size(), 2u);
    EXPECT_EQ(a.enumerations[0].values[0].name, "Plain");
    EXPECT_EQ(a.enumerations[0].values[1].key, fourCharCode("QPfn"));
}

TEST(PiplReader, RefusesDamagedResources) {
    // The bytes are the header, a count of one, vendor and key, four zero bytes and a length of
    // 255, but nothing follows the length field.
    std::vector<uint8_t> b = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0,          // one property
                              'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0,
                              0xFF, 0, 0, 0};                        // 255 bytes that are not there
    qhost::PiplInfo info;
    std::string error;
    EXPECT_FALSE(qhost::parsePipl(b.data(), b.size(), &info, &error));
    // Setting the count to zero and passing only the first 10 bytes leaves just the header and
    // count, which must parse.
    b[6] = 0;  // no properties: a valid, empty resource
    EXPECT_TRUE(qhost::parsePipl(b.data(), 10, &info, &error));
    // A signature of 2 is refused even though the rest of the bytes are unchanged.
    b[0] = 2;
    EXPECT_FALSE(qhost::parsePipl(b.data(), 10, &info, &error));
}

}  // namespace
