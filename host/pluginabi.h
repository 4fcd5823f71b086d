// The filter plug-in host interface as hosts exchange it in memory: types, records, callbacks, constants.
#pragma once

#include <cstddef>
#include <cstdint>

// Every host callback and the entry point are cdecl. On x64 the keyword is accepted and ignored;
// on x86 it keeps the caller-cleans-up convention whatever the compiler's default.
#if defined(_WIN32)
#define QM_CDECL __cdecl
#else
#define QM_CDECL
#endif

// ---- primitive types ---------------------------------------------------------------------------

typedef uint8_t Boolean;  // one byte, non-zero is true
// 16.16 means the value times 65536: 1.5 is stored as 98304 (0x00018000) and 72.0 as 4718592.
typedef int32_t Fixed;    // 16.16 fixed point
// A 16-bit result code; the result codes below use 0 for success and negative numbers for errors,
// with coercedParamErr as the one positive value.
typedef int16_t OSErr;

// A four-character code is the characters read big-endian, so its bytes in memory are reversed.
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    // Each character is cast to uint8_t before the shift, so a byte of 0x80 or above is not
    // sign-extended into the higher bytes where char is signed; code[4], the terminator, is never
    // read.
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// A Handle points at a pointer-sized cell that holds the data's address: *h is the data.
typedef char** Handle;

// The text is not zero-terminated: a 10-character string has 10 in byte 0 and its characters in
// bytes 1 to 10.
typedef unsigned char Str255[256];  // length byte, then up to 255 characters

// Pointer-sized, so it is 4 bytes on x86 and 8 on x64; memory.cpp converts it to and from its own
// BufferId with static_cast.
typedef intptr_t BufferID;

// These are only declared, never defined, so the reader and writer states are opaque and are only
// handed back to the descriptor procedures.
struct PIReadDescriptorState;
struct PIWriteDescriptorState;
typedef PIReadDescriptorState* PIReadDescriptor;
typedef PIWriteDescriptorState* PIWriteDescriptor;

struct PIDescriptorSimpleReference;  // passed through by pointer only
struct PSPixelMask;                  // passed through by pointer only

// Four bytes with no alignment need, so backColor and foreColor take 4 bytes each in FilterRecord,
// at 136 and 140 on x64.
typedef uint8_t FilterColor[4];

// ---- small structures (natural alignment) --------------------------------------------------------

// The interface's order is vertical first, unlike Windows' POINT and RECT.
struct Point {
    int16_t v;
    int16_t h;
};

// Four int16 fields make 8 bytes with 2-byte alignment, so a Rect can follow an int16 field
// directly, as filterRect follows planes.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Three uint16 components make 6 bytes, which is why maxSpace, after the two colours, needs 2
// bytes of padding.
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// The 32-bit counterpart of Point, still vertical first; BigDocumentStruct holds its sizes and
// positions in this form.
struct VPoint {
    int32_t v;
    int32_t h;
};

// piecestage.cpp takes width as right - left and height as bottom - top, and loops while y <
// bottom, so bottom and right are exclusive.
struct VRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// Ten Fixed values and no pointers: 40 bytes on both targets.
struct PlugInMonitor {
    Fixed gamma;
    Fixed redX;
    Fixed redY;
    Fixed greenX;
    Fixed greenY;
    Fixed blueX;
    Fixed blueY;
    Fixed whiteX;
    Fixed whiteY;
    Fixed ambient;
};

// A single pointer, 4 bytes on x86 and 8 on x64.
struct PlatformData {
    void* hwnd;  // the host's window: parent for our dialogs
};

// Only int32 members, so one layout fits both targets: 4 + 8 + 4 x 16 + 2 x 8 = 92 bytes.
struct BigDocumentStruct {
    // An int32 flag rather than a Boolean, which is why imageSize32 starts at 4.
    int32_t PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint floatCoord32;
    VPoint wholeSize32;
};

// ---- handle and buffer suites --------------------------------------------------------------------

typedef Handle(QM_CDECL* NewPIHandleProc)(int32_t size);
typedef void(QM_CDECL* DisposePIHandleProc)(Handle h);
typedef int32_t(QM_CDECL* GetPIHandleSizeProc)(Handle h);
typedef OSErr(QM_CDECL* SetPIHandleSizeProc)(Handle h, int32_t newSize);
typedef void*(QM_CDECL* LockPIHandleProc)(Handle h, Boolean moveHigh);
typedef void(QM_CDECL* UnlockPIHandleProc)(Handle h);
typedef void(QM_CDECL* RecoverSpaceProc)(int32_t size);
typedef void(QM_CDECL* DisposeRegularHandleProc)(Handle h);

// numHandleProcs is followed by eight procedure pointers, the count that currentHandleProcsCount
// gives; the checks below pin each field's place in this order.
struct HandleProcs {
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandleProc disposeRegularHandleProc;
};

// allocHostBuffer counts only a zero result as success, and only then locks the returned id to get
// an address.
typedef OSErr(QM_CDECL* AllocateBufferProc)(int32_t size, BufferID* bufferID);
// allocHostBuffer passes 1 for moveHigh and takes a null return as a failed lock, after which it
// frees the buffer again.
typedef void*(QM_CDECL* LockBufferProc)(BufferID bufferID, Boolean moveHigh);
// freeHostBuffer calls unlockProc before freeProc on a host-allocated block.
typedef void(QM_CDECL* UnlockBufferProc)(BufferID bufferID);
typedef void(QM_CDECL* FreeBufferProc)(BufferID bufferID);
typedef int32_t(QM_CDECL* BufferSpaceProc)(void);

// memory.cpp tests allocateProc and lockProc before allocating, and unlockProc and freeProc before
// each call, so it copes with any of them being null.
struct BufferProcs {
    int16_t bufferProcsVersion;
    int16_t numBufferProcs;
    AllocateBufferProc allocateProc;
    LockBufferProc lockProc;
    UnlockBufferProc unlockProc;
    FreeBufferProc freeProc;
    BufferSpaceProc spaceProc;
};

// ---- descriptor (scripting) suites ---------------------------------------------------------------
// Floating-point values always travel by pointer, never as a double argument.

typedef PIReadDescriptor(QM_CDECL* OpenReadDescriptorProc)(Handle descriptor, uint32_t* keyArray);
typedef OSErr(QM_CDECL* CloseReadDescriptorProc)(PIReadDescriptor rd);
// Returns a one-byte Boolean and passes the key, its type and its flags back through pointers.
typedef Boolean(QM_CDECL* GetKeyProc)(PIReadDescriptor rd, uint32_t* key, uint32_t* type,
                                      int32_t* flags);
typedef OSErr(QM_CDECL* GetIntegerProc)(PIReadDescriptor rd, int32_t* value);
typedef OSErr(QM_CDECL* GetFloatProc)(PIReadDescriptor rd, double* value);
typedef OSErr(QM_CDECL* GetUnitFloatProc)(PIReadDescriptor rd, uint32_t* unit, double* value);
typedef OSErr(QM_CDECL* GetBooleanProc)(PIReadDescriptor rd, Boolean* value);
typedef OSErr(QM_CDECL* GetTextProc)(PIReadDescriptor rd, Handle* text);
typedef OSErr(QM_CDECL* GetAliasProc)(PIReadDescriptor rd, Handle* alias);
// The value is a four-character code; paramtable turns such codes into 1-based indices with
// enumIndexOf, where 0 means not found.
typedef OSErr(QM_CDECL* GetEnumeratedProc)(PIReadDescriptor rd, uint32_t* value);
typedef OSErr(QM_CDECL* GetClassProc)(PIReadDescriptor rd, uint32_t* type);
typedef OSErr(QM_CDECL* GetSimpleReferenceProc)(PIReadDescriptor rd,
                                                PIDescriptorSimpleReference* ref);
typedef OSErr(QM_CDECL* GetObjectProc)(PIReadDescriptor rd, uint32_t* type, Handle* object);
typedef OSErr(QM_CDECL* GetCountProc)(PIReadDescriptor rd, uint32_t* count);
// Fills a Str255 the caller supplies, length byte first.
typedef OSErr(QM_CDECL* GetStringProc)(PIReadDescriptor rd, Str255* text);
// Its bounds go by value, while the pinned float variants take theirs through const pointers.
typedef OSErr(QM_CDECL* GetPinnedIntegerProc)(PIReadDescriptor rd, int32_t min, int32_t max,
                                              int32_t* value);
typedef OSErr(QM_CDECL* GetPinnedFloatProc)(PIReadDescriptor rd, const double* min,
                                            const double* max, double* value);
typedef OSErr(QM_CDECL* GetPinnedUnitFloatProc)(PIReadDescriptor rd, const double* min,
                                                const double* max, uint32_t* unit, double* value);

// Eighteen procedures, the number currentReadDescriptorProcsCount gives, in this fixed order.
struct ReadDescriptorProcs {
    int16_t readDescriptorProcsVersion;
    int16_t numReadDescriptorProcs;
    OpenReadDescriptorProc openReadDescriptorProc;
    CloseReadDescriptorProc closeReadDescriptorProc;
    GetKeyProc getKeyProc;
    GetIntegerProc getIntegerProc;
    GetFloatProc getFloatProc;
    GetUnitFloatProc getUnitFloatProc;
    GetBooleanProc getBooleanProc;
    GetTextProc getTextProc;
    GetAliasProc getAliasProc;
    GetEnumeratedProc getEnumeratedProc;
    GetClassProc getClassProc;
    GetSimpleReferenceProc getSimpleReferenceProc;
    GetObjectProc getObjectProc;
    GetCountProc getCountProc;
    GetStringProc getStringProc;
    GetPinnedIntegerProc getPinnedIntegerProc;
    GetPinnedFloatProc getPinnedFloatProc;
    GetPinnedUnitFloatProc getPinnedUnitFloatProc;
};

// Takes no arguments; CloseWriteDescriptorProc hands the finished descriptor back as a Handle
// through its out parameter.
typedef PIWriteDescriptor(QM_CDECL* OpenWriteDescriptorProc)(void);
typedef OSErr(QM_CDECL* CloseWriteDescriptorProc)(PIWriteDescriptor wd, Handle* newDescriptor);
// After the writer, every put takes the key; integers, booleans, counts and codes then go by
// value.
typedef OSErr(QM_CDECL* PutIntegerProc)(PIWriteDescriptor wd, uint32_t key, int32_t value);
typedef OSErr(QM_CDECL* PutFloatProc)(PIWriteDescriptor wd, uint32_t key, const double* value);
typedef OSErr(QM_CDECL* PutUnitFloatProc)(PIWriteDescriptor wd, uint32_t key, uint32_t unit,
                                          const double* value);
typedef OSErr(QM_CDECL* PutBooleanProc)(PIWriteDescriptor wd, uint32_t key, Boolean value);
typedef OSErr(QM_CDECL* PutTextProc)(PIWriteDescriptor wd, uint32_t key, Handle text);
typedef OSErr(QM_CDECL* PutAliasProc)(PIWriteDescriptor wd, uint32_t key, Handle alias);
// The enumeration's type comes before its value, the same pair writeParamsToDescriptor passes to
// putDescriptorEnum.
typedef OSErr(QM_CDECL* PutEnumeratedProc)(PIWriteDescriptor wd, uint32_t key, uint32_t type,
                                           uint32_t value);
typedef OSErr(QM_CDECL* PutClassProc)(PIWriteDescriptor wd, uint32_t key, uint32_t type);
typedef OSErr(QM_CDECL* PutSimpleReferenceProc)(PIWriteDescriptor wd, uint32_t key,
                                                const PIDescriptorSimpleReference* ref);
typedef OSErr(QM_CDECL* PutObjectProc)(PIWriteDescriptor wd, uint32_t key, uint32_t type,
                                       Handle object);
typedef OSErr(QM_CDECL* PutCountProc)(PIWriteDescriptor wd, uint32_t key, uint32_t count);
// The string goes by const pointer to a Str255, so its length comes from its first byte.
typedef OSErr(QM_CDECL* PutStringProc)(PIWriteDescriptor wd, uint32_t key, const Str255* text);
typedef OSErr(QM_CDECL* PutScopedClassProc)(PIWriteDescriptor wd, uint32_t key, uint32_t type);
typedef OSErr(QM_CDECL* PutScopedObjectProc)(PIWriteDescriptor wd, uint32_t key, uint32_t type,
                                             Handle object);

// Sixteen procedures, matching currentWriteDescriptorProcsCount.
struct WriteDescriptorProcs {
    int16_t writeDescriptorProcsVersion;
    int16_t numWriteDescriptorProcs;
    OpenWriteDescriptorProc openWriteDescriptorProc;
    CloseWriteDescriptorProc closeWriteDescriptorProc;
    PutIntegerProc putIntegerProc;
    PutFloatProc putFloatProc;
    PutUnitFloatProc putUnitFloatProc;
    PutBooleanProc putBooleanProc;
    PutTextProc putTextProc;
    PutAliasProc putAliasProc;
    PutEnumeratedProc putEnumeratedProc;
    PutClassProc putClassProc;
    PutSimpleReferenceProc putSimpleReferenceProc;
    PutObjectProc putObjectProc;
    PutCountProc putCountProc;
    PutStringProc putStringProc;
    PutScopedClassProc putScopedClassProc;
    PutScopedObjectProc putScopedObjectProc;
};

struct PIDescriptorParameters {
    int16_t descriptorParametersVersion;
    // playInfo and recordInfo take the plugInDialog values listed below, 0 to 2 each.
    int16_t playInfo;
    int16_t recordInfo;
    // The descriptor as a Handle: the type OpenReadDescriptorProc takes and
    // CloseWriteDescriptorProc returns.
    Handle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

// ---- basic suite ---------------------------------------------------------------------------------
// Only kept and handed back to the host; the modules never acquire suites through it.

typedef int32_t(QM_CDECL* SPAcquireSuiteProc)(const char* name, int32_t version,
                                               const void** suite);
typedef int32_t(QM_CDECL* SPReleaseSuiteProc)(const char* name, int32_t version);
// Read as one byte so a host returning a wider truth value is still understood.
typedef Boolean(QM_CDECL* SPIsEqualProc)(const char* token1, const char* token2);
// The size goes as size_t, so it is 4 bytes on x86 and 8 on x64, and the block comes back through
// an out pointer.
typedef int32_t(QM_CDECL* SPAllocateBlockProc)(size_t size, void** block);
typedef int32_t(QM_CDECL* SPFreeBlockProc)(void* block);
typedef int32_t(QM_CDECL* SPReallocateBlockProc)(void* block, size_t newSize, void** newBlock);
typedef int32_t(QM_CDECL* SPUndefinedProc)(void);

// Seven procedure pointers with no version or count header.
struct SPBasicSuite {
    SPAcquireSuiteProc acquireSuite;
    SPReleaseSuiteProc releaseSuite;
    SPIsEqualProc isEqual;
    SPAllocateBlockProc allocateBlock;
    SPFreeBlockProc freeBlock;
    SPReallocateBlockProc reallocateBlock;
    SPUndefinedProc undefined;
};

// ---- selector 0 record ---------------------------------------------------------------------------

struct AboutRecord {
    PlatformData* platformData;
    SPBasicSuite* sSPBasic;
    void* plugInRef;
    // On x64, 3 x 8 + 244 = 268 bytes round up to 272, a multiple of the pointer alignment; on
    // x86, 3 x 4 + 244 is exactly 256.
    uint8_t reserved[244];  // with tail padding: 256 bytes on x86, 272 on x64
};

// ---- colour services and pixel maps --------------------------------------------------------------

struct ColorServicesInfo {
    int32_t infoSize;  // sizeof(ColorServicesInfo) of the calling architecture
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    Boolean resultGamutInfoValid;
    Boolean resultInGamut;
    // The fields before it take 4 + 2 + 2 + 2 + 1 + 1 = 12 bytes; on x64 the pointer is aligned up
    // to 16, while on x86 it stays at 12.
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    // Four int16 values, 8 bytes, after the two pointers: at 16 + 2 x 8 = 32 on x64 and 12 + 2 x 4
    // = 20 on x86.
    int16_t colorComponents[4];
    void* reserved;
    // The union is as wide as its widest member, a pointer, so it ends the record at 32 + 4 = 36
    // on x86 and 48 + 8 = 56 on x64.
    union {
        Str255* pickerPrompt;
        Point* globalSamplePoint;
        int32_t specialColorID;
    } selectorParameter;
};

// The int32 fields through planeBytes end at 36, where baseAddr sits on x86; on x64 the pointer is
// aligned up to 40.
struct PSPixelMap {
    int32_t version;
    VRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    PSPixelMask* mat;
    PSPixelMask* masks;
    // After three pointers: 36 + 3 x 4 = 48 on x86 and 40 + 3 x 8 = 64 on x64.
    int32_t maskPhaseRow;
    int32_t maskPhaseCol;
};

// ---- FilterRecord callbacks ----------------------------------------------------------------------

typedef Boolean(QM_CDECL* TestAbortProc)(void);
typedef void(QM_CDECL* ProgressProc)(int32_t done, int32_t total);
// The data argument is pointer-sized, so it can carry an address on either target.
typedef void(QM_CDECL* HostProc)(int16_t selector, intptr_t data);
typedef void(QM_CDECL* ProcessEventProc)(void* event);
// dstRow comes before dstCol, the same vertical-first order as Point and Rect.
typedef OSErr(QM_CDECL* DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect,
                                           int32_t dstRow, int32_t dstCol,
                                           void* platformContext);
typedef OSErr(QM_CDECL* AdvanceStateProc)(void);
typedef OSErr(QM_CDECL* GetPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                                         intptr_t* simpleProperty, Handle* complexProperty);
typedef OSErr(QM_CDECL* ColorServicesProc)(ColorServicesInfo* info);

// Entry point: `block` is an AboutRecord* for selector 0 and a FilterRecord* for 1..5.
typedef void(QM_CDECL* PluginMainProc)(int16_t selector, void* block, intptr_t* data,
                                       int16_t* result);

// ---- FilterRecord --------------------------------------------------------------------------------
// Packed to 4 on x86 and x64 alike: on x64 its 8-byte pointers are only 4-aligned.

#pragma pack(push, 4)
struct FilterRecord {
    // Each offset below follows from pack 4: serial ends at 4, so on x64 abortProc starts there
    // instead of at 8.
    int32_t serial;
    TestAbortProc abortProc;
    // On x64 abortProc takes bytes 4 to 11, so progressProc is at 12 and parameters at 20.
    ProgressProc progressProc;
    Handle parameters;
    Point imageSize;
    // imageSize is 4 bytes, so planes follows at 20 on x86 and 32 on x64.
    int16_t planes;
    // Rect needs only 2-byte alignment, so it follows planes directly, at 22 and 34.
    Rect filterRect;
    RGBColor background;
    RGBColor foreground;
    // The two 6-byte colours end at 42 on x86 and 54 on x64; an int32 aligns to 4, so maxSpace is
    // at 44 and 56.
    int32_t maxSpace;
    int32_t bufferSpace;
    // A 16-bit rectangle; BigDocumentStruct carries a 32-bit inRect32 beside it.
    Rect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    Rect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    // outHiPlane ends at 76 on x86 and 88 on x64, both multiples of 4, so no padding comes before
    // this pointer.
    void* inData;
    int32_t inRowBytes;
    // copyStagedOutput returns without copying when this is null, and otherwise writes the
    // finished rows here.
    void* outData;
    // copyStagedOutput steps through outData by this stride, writing row y at y x outRowBytes.
    int32_t outRowBytes;
    // Three one-byte Booleans take 112 to 114 on x64; maskRect needs 2-byte alignment and starts
    // at 116, leaving one byte of padding.
    Boolean isFloating;
    Boolean haveMask;
    Boolean autoMask;
    Rect maskRect;
    // 116 + 8 = 124 on x64: pack 4 leaves this pointer 4-aligned, where natural alignment would
    // have moved it to 128.
    void* maskData;
    int32_t maskRowBytes;
    FilterColor backColor;
    FilterColor foreColor;
    uint32_t hostSig;
    // At 148 on x64 and 4-aligned like every pointer in the record; it ends at 156, where
    // imageMode begins.
    HostProc hostProcs;
    int16_t imageMode;
    // imageMode ends at 130 on x86 and 158 on x64; Fixed is an int32 and aligns to 4, giving 132
    // and 160.
    Fixed imageHRes;
    Fixed imageVRes;
    Point floatCoord;
    Point wholeSize;
    // Forty bytes from 148 on x86 and 176 on x64, so platformData follows at 188 and 216.
    PlugInMonitor monitor;
    PlatformData* platformData;
    // Points to a BufferProcs suite as defined above; it sits at 192 on x86 and 224 on x64.
    BufferProcs* bufferProcs;
    void* resourceProcs;
    ProcessEventProc processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    // handleProcs ends at 264 on x64; this Boolean and the next take one byte each, so wantLayout
    // follows at 266 with no padding.
    Boolean supportsDummyChannels;
    Boolean supportsAlternateLayouts;
    int16_t wantLayout;
    // Takes the filterCase values defined below, 1 to 7.
    int16_t filterCase;
    int16_t dummyPlaneValue;
    // dummyPlaneValue ends at 220 on x86 and 272 on x64, both already 4-aligned.
    void* premiereHook;
    AdvanceStateProc advanceState;
    Boolean supportsAbsolute;
    Boolean wantsAbsolute;
    // The two Booleans before it end at 230 on x86 and 290 on x64; 4-alignment moves this pointer
    // to 232 and 292.
    GetPropertyProc getPropertyObsolete;
    Boolean cannotUndo;
    Boolean supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    // samplingSupport and reservedByte end at 310 on x64, so inputRate is aligned up to 312.
    uint8_t samplingSupport;
    uint8_t reservedByte;
    Fixed inputRate;
    Fixed maskRate;
    // inputRate and maskRate take 312 to 319 on x64, so this pointer is at 320.
    ColorServicesProc colorServices;
    // Nineteen int16 counts follow, five each for in, out and abs and four for dummy planes: bytes
    // 328 to 365 on x64 and 260 to 297 on x86.
    int16_t inLayerPlanes;
    int16_t inTransparencyMask;
    int16_t inLayerMasks;
    int16_t inInvertedLayerMasks;
    int16_t inNonLayerPlanes;
    int16_t outLayerPlanes;
    int16_t outTransparencyMask;
    int16_t outLayerMasks;
    int16_t outInvertedLayerMasks;
    int16_t outNonLayerPlanes;
    int16_t absLayerPlanes;
    int16_t absTransparencyMask;
    int16_t absLayerMasks;
    int16_t absInvertedLayerMasks;
    int16_t absNonLayerPlanes;
    int16_t inPreDummyPlanes;
    int16_t inPostDummyPlanes;
    int16_t outPreDummyPlanes;
    int16_t outPostDummyPlanes;
    // The int16 run ends at 298 on x86 and 366 on x64; 4-alignment starts this int32 at 300 and
    // 368.
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    // The four int32 values before it end at 384 on x64, so this pointer needs no padding.
    void* imageServicesProcs;
    void* propertyProcs;
    // Four groups of height, width and origin, 8 bytes each: bytes 400 to 431 on x64 and 324 to
    // 355 on x86.
    int16_t inTileHeight;
    int16_t inTileWidth;
    Point inTileOrigin;
    int16_t absTileHeight;
    int16_t absTileWidth;
    Point absTileOrigin;
    int16_t outTileHeight;
    int16_t outTileWidth;
    Point outTileOrigin;
    int16_t maskTileHeight;
    int16_t maskTileWidth;
    Point maskTileOrigin;
    // At 432 on x64, straight after the tile groups, with no padding under pack 4.
    PIDescriptorParameters* descriptorParameters;
    // A Str255 is length-prefixed, so a message written here carries its length in the first byte,
    // not a terminator.
    Str255* errorString;
    void* channelPortProcs;
    void* documentInfo;
    SPBasicSuite* sSPBasic;
    void* plugInRef;
    // At 480 on x64; the Handle after it starts at 484, only 4-aligned under the pack.
    int32_t depth;
    Handle iCCprofileData;
    // 484 + 8 = 492 on x64 and 384 + 4 = 388 on x86.
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;  // an int32, not a Boolean
    int32_t hasImageScrap;      // older hosts end before this field and leave it zero
    // At 400 on x86 and 504 on x64; its end, 404 or 512, is filterRecordMinimumSize, the offset of
    // reserved.
    BigDocumentStruct* bigDocumentData;
    // Room for the fields newer hosts add. A host may allocate the record only through
    // bigDocumentData, so the modules never read this tail and never copy a record by value;
    // a stand-in host zeroes it.
    uint8_t reserved[512];
};
#pragma pack(pop)

// The smallest record a host may hand over.
inline constexpr size_t filterRecordMinimumSize = offsetof(FilterRecord, reserved);

// ---- constants -----------------------------------------------------------------------------------

// Result codes. A positive result tells the host the module has already shown its own message.
inline constexpr OSErr noErr = 0;
inline constexpr OSErr readErr = -19;
inline constexpr OSErr writErr = -20;
inline constexpr OSErr openErr = -23;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr nilHandleErr = -109;
inline constexpr OSErr userCanceledErr = -128;
// The filter errors sit at -30100 and -30101 and the host error at -30900, far from the small
// system codes above.
inline constexpr OSErr filterBadParameters = -30100;
inline constexpr OSErr filterBadMode = -30101;
inline constexpr OSErr errPlugInHostInsufficient = -30900;
inline constexpr OSErr coercedParamErr = 2;

// Entry-point selectors.
inline constexpr int16_t filterSelectorAbout = 0;
inline constexpr int16_t filterSelectorParameters = 1;
inline constexpr int16_t filterSelectorPrepare = 2;
inline constexpr int16_t filterSelectorStart = 3;
inline constexpr int16_t filterSelectorContinue = 4;
inline constexpr int16_t filterSelectorFinish = 5;

// imageMode values.
inline constexpr int16_t plugInModeBitmap = 0;
// The modes run from 0 to 17 with no gaps, and each fits the int16 imageMode field.
inline constexpr int16_t plugInModeGrayScale = 1;
inline constexpr int16_t plugInModeIndexedColor = 2;
inline constexpr int16_t plugInModeRGBColor = 3;
inline constexpr int16_t plugInModeCMYKColor = 4;
inline constexpr int16_t plugInModeHSLColor = 5;
inline constexpr int16_t plugInModeHSBColor = 6;
inline constexpr int16_t plugInModeMultichannel = 7;
inline constexpr int16_t plugInModeDuotone = 8;
inline constexpr int16_t plugInModeLabColor = 9;
inline constexpr int16_t plugInModeGray16 = 10;
inline constexpr int16_t plugInModeRGB48 = 11;
inline constexpr int16_t plugInModeLab48 = 12;
inline constexpr int16_t plugInModeCMYK64 = 13;
inline constexpr int16_t plugInModeDeepMultichannel = 14;
inline constexpr int16_t plugInModeDuotone16 = 15;
inline constexpr int16_t plugInModeRGB96 = 16;
inline constexpr int16_t plugInModeGray32 = 17;

// filterCase values.
inline constexpr int16_t filterCaseFlatImageNoSelection = 1;
// The cases start at 1, so a filterCase of 0 matches none of them.
inline constexpr int16_t filterCaseFlatImageWithSelection = 2;
inline constexpr int16_t filterCaseFloatingSelection = 3;
inline constexpr int16_t filterCaseEditableTransparencyNoSelection = 4;
inline constexpr int16_t filterCaseEditableTransparencyWithSelection = 5;
inline constexpr int16_t filterCaseProtectedTransparencyNoSelection = 6;
inline constexpr int16_t filterCaseProtectedTransparencyWithSelection = 7;

// inputPadding / outputPadding / maskPadding: these, or a constant value 0..255.
inline constexpr int16_t plugInWantsEdgeReplication = -1;
// Negative, so they cannot collide with the constant pad values 0 to 255.
inline constexpr int16_t plugInDoesNotWantPadding = -2;
inline constexpr int16_t plugInWantsErrorOnBoundsException = -3;

// samplingSupport values.
inline constexpr uint8_t hostDoesNotSupportSampling = 0;
// These are uint8_t because samplingSupport in FilterRecord is a single byte.
inline constexpr uint8_t hostSupportsIntegralSampling = 1;
inline constexpr uint8_t hostSupportsFractionalSampling = 2;

// Suite versions and procedure counts as hosts fill them in.
inline constexpr int16_t currentHandleProcsVersion = 1;
// Each count equals the procedure fields of its suite: 8 in HandleProcs, 5 in BufferProcs, 18 in
// ReadDescriptorProcs and 16 in WriteDescriptorProcs.
inline constexpr int16_t currentHandleProcsCount = 8;
inline constexpr int16_t currentBufferProcsVersion = 2;
inline constexpr int16_t currentBufferProcsCount = 5;
inline constexpr int16_t currentDescriptorParametersVersion = 0;
inline constexpr int16_t currentReadDescriptorProcsVersion = 0;
inline constexpr int16_t currentReadDescriptorProcsCount = 18;
inline constexpr int16_t currentWriteDescriptorProcsVersion = 0;
inline constexpr int16_t currentWriteDescriptorProcsCount = 16;

// PIDescriptorParameters.playInfo values.
inline constexpr int16_t plugInDialogDontDisplay = 0;
// Written to playInfo of PIDescriptorParameters, an int16.
inline constexpr int16_t plugInDialogDisplay = 1;
inline constexpr int16_t plugInDialogSilent = 2;

// PIDescriptorParameters.recordInfo values.
inline constexpr int16_t plugInDialogOptional = 0;
// The same numbers, 0 to 2, as playInfo, but for the separate recordInfo field.
inline constexpr int16_t plugInDialogRequired = 1;
inline constexpr int16_t plugInDialogNone = 2;

// Descriptor value types.
inline constexpr uint32_t typeInteger = fourCharCode("long");
// Each is fourCharCode evaluated at compile time, so its value is the four characters read
// big-endian; paramtable.h names 'long', 'doub' and 'bool' as what its parameter types are written
// as.
inline constexpr uint32_t typeFloat = fourCharCode("doub");
inline constexpr uint32_t typeUnitFloat = fourCharCode("UntF");
inline constexpr uint32_t typeBoolean = fourCharCode("bool");
inline constexpr uint32_t typeText = fourCharCode("TEXT");
inline constexpr uint32_t typeEnumerated = fourCharCode("enum");
inline constexpr uint32_t typeType = fourCharCode("type");
inline constexpr uint32_t typeAlias = fourCharCode("alis");
inline constexpr uint32_t typeObject = fourCharCode("Objc");
inline constexpr uint32_t typeNull = fourCharCode("null");

// ColorServicesInfo.selector values.
inline constexpr int16_t plugIncolorServicesChooseColor = 0;
// Written into ColorServicesInfo.selector.
inline constexpr int16_t plugIncolorServicesConvertColor = 1;
inline constexpr int16_t plugIncolorServicesSamplePoint = 2;
inline constexpr int16_t plugIncolorServicesGetSpecialColor = 3;

// ColorServicesInfo.sourceSpace / resultSpace values.
inline constexpr int16_t plugIncolorServicesChosenSpace = -1;
// -1 sits just below the concrete spaces 0 to 6.
inline constexpr int16_t plugIncolorServicesRGBSpace = 0;
inline constexpr int16_t plugIncolorServicesHSBSpace = 1;
inline constexpr int16_t plugIncolorServicesCMYKSpace = 2;
inline constexpr int16_t plugIncolorServicesLabSpace = 3;
inline constexpr int16_t plugIncolorServicesGraySpace = 4;
inline constexpr int16_t plugIncolorServicesHSLSpace = 5;
inline constexpr int16_t plugIncolorServicesXYZSpace = 6;

// ---- layout checks -------------------------------------------------------------------------------
// Checked in every translation unit so a wrong layout cannot build on any target.

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "only 32- and 64-bit targets");
// Pins the byte order fourCharCode produces: '8' = 0x38 lands in the most significant byte and 'M'
// = 0x4D in the least.
static_assert(fourCharCode("8BIM") == 0x3842494D, "four-character codes read big-endian");

// Each check takes the expected value for both targets and picks it by pointer size, which the
// assert above limits to 4 or 8; the message names the type and field.
#define QM_ABI_OFFSET(type, field, x86, x64)                                                      \
    static_assert(offsetof(type, field) == (sizeof(void*) == 8 ? (x64) : (x86)),                 \
                  "offset of " #type "." #field)
#define QM_ABI_SIZE(type, x86, x64)                                                               \
    static_assert(sizeof(type) == (sizeof(void*) == 8 ? (x64) : (x86)), "size of " #type)

// Types with no pointers have one size on every target.
QM_ABI_SIZE(Point, 4, 4);
QM_ABI_SIZE(Rect, 8, 8);
QM_ABI_SIZE(RGBColor, 6, 6);
QM_ABI_SIZE(VPoint, 8, 8);
QM_ABI_SIZE(VRect, 16, 16);
QM_ABI_SIZE(PlugInMonitor, 40, 40);
QM_ABI_SIZE(PlatformData, 4, 8);
// 256 bytes: the length byte plus 255 characters.
QM_ABI_SIZE(Str255, 256, 256);

QM_ABI_SIZE(BigDocumentStruct, 92, 92);
QM_ABI_OFFSET(BigDocumentStruct, imageSize32, 4, 4);
QM_ABI_OFFSET(BigDocumentStruct, filterRect32, 12, 12);
QM_ABI_OFFSET(BigDocumentStruct, inRect32, 28, 28);
QM_ABI_OFFSET(BigDocumentStruct, outRect32, 44, 44);
QM_ABI_OFFSET(BigDocumentStruct, maskRect32, 60, 60);
QM_ABI_OFFSET(BigDocumentStruct, floatCoord32, 76, 76);
QM_ABI_OFFSET(BigDocumentStruct, wholeSize32, 84, 84);

// Two int16 fields make a 4-byte header, then eight pointers: 4 + 8 x 4 = 36 on x86; on x64
// newProc is aligned to 8, so 8 + 8 x 8 = 72.
QM_ABI_SIZE(HandleProcs, 36, 72);
QM_ABI_OFFSET(HandleProcs, numHandleProcs, 2, 2);
QM_ABI_OFFSET(HandleProcs, newProc, 4, 8);
QM_ABI_OFFSET(HandleProcs, disposeProc, 8, 16);
QM_ABI_OFFSET(HandleProcs, getSizeProc, 12, 24);
QM_ABI_OFFSET(HandleProcs, setSizeProc, 16, 32);
QM_ABI_OFFSET(HandleProcs, lockProc, 20, 40);
QM_ABI_OFFSET(HandleProcs, unlockProc, 24, 48);
QM_ABI_OFFSET(HandleProcs, recoverSpaceProc, 28, 56);
QM_ABI_OFFSET(HandleProcs, disposeRegularHandleProc, 32, 64);

// The same pattern with five pointers: 4 + 5 x 4 = 24 and 8 + 5 x 8 = 48.
QM_ABI_SIZE(BufferProcs, 24, 48);
QM_ABI_OFFSET(BufferProcs, numBufferProcs, 2, 2);
QM_ABI_OFFSET(BufferProcs, allocateProc, 4, 8);
QM_ABI_OFFSET(BufferProcs, lockProc, 8, 16);
QM_ABI_OFFSET(BufferProcs, unlockProc, 12, 24);
QM_ABI_OFFSET(BufferProcs, freeProc, 16, 32);
QM_ABI_OFFSET(BufferProcs, spaceProc, 20, 40);

// The three int16 fields end at 6, the Handle aligns to 8 on both targets, and two pointers
// follow: 8 + 3 x 4 = 20 and 8 + 3 x 8 = 32.
QM_ABI_SIZE(PIDescriptorParameters, 20, 32);
QM_ABI_OFFSET(PIDescriptorParameters, playInfo, 2, 2);
QM_ABI_OFFSET(PIDescriptorParameters, recordInfo, 4, 4);
QM_ABI_OFFSET(PIDescriptorParameters, descriptor, 8, 8);
QM_ABI_OFFSET(PIDescriptorParameters, writeDescriptorProcs, 12, 16);
QM_ABI_OFFSET(PIDescriptorParameters, readDescriptorProcs, 16, 24);

// 4 + 18 x 4 = 76 on x86 and 8 + 18 x 8 = 152 on x64.
QM_ABI_SIZE(ReadDescriptorProcs, 76, 152);
QM_ABI_OFFSET(ReadDescriptorProcs, numReadDescriptorProcs, 2, 2);
QM_ABI_OFFSET(ReadDescriptorProcs, openReadDescriptorProc, 4, 8);
QM_ABI_OFFSET(ReadDescriptorProcs, closeReadDescriptorProc, 8, 16);
QM_ABI_OFFSET(ReadDescriptorProcs, getKeyProc, 12, 24);
QM_ABI_OFFSET(ReadDescriptorProcs, getIntegerProc, 16, 32);
QM_ABI_OFFSET(ReadDescriptorProcs, getFloatProc, 20, 40);
QM_ABI_OFFSET(ReadDescriptorProcs, getUnitFloatProc, 24, 48);
QM_ABI_OFFSET(ReadDescriptorProcs, getBooleanProc, 28, 56);
QM_ABI_OFFSET(ReadDescriptorProcs, getTextProc, 32, 64);
QM_ABI_OFFSET(ReadDescriptorProcs, getAliasProc, 36, 72);
QM_ABI_OFFSET(ReadDescriptorProcs, getEnumeratedProc, 40, 80);
QM_ABI_OFFSET(ReadDescriptorProcs, getClassProc, 44, 88);
QM_ABI_OFFSET(ReadDescriptorProcs, getSimpleReferenceProc, 48, 96);
QM_ABI_OFFSET(ReadDescriptorProcs, getObjectProc, 52, 104);
QM_ABI_OFFSET(ReadDescriptorProcs, getCountProc, 56, 112);
QM_ABI_OFFSET(ReadDescriptorProcs, getStringProc, 60, 120);
QM_ABI_OFFSET(ReadDescriptorProcs, getPinnedIntegerProc, 64, 128);
QM_ABI_OFFSET(ReadDescriptorProcs, getPinnedFloatProc, 68, 136);
QM_ABI_OFFSET(ReadDescriptorProcs, getPinnedUnitFloatProc, 72, 144);

// 4 + 16 x 4 = 68 and 8 + 16 x 8 = 136.
QM_ABI_SIZE(WriteDescriptorProcs, 68, 136);
QM_ABI_OFFSET(WriteDescriptorProcs, numWriteDescriptorProcs, 2, 2);
QM_ABI_OFFSET(WriteDescriptorProcs, openWriteDescriptorProc, 4, 8);
QM_ABI_OFFSET(WriteDescriptorProcs, closeWriteDescriptorProc, 8, 16);
QM_ABI_OFFSET(WriteDescriptorProcs, putIntegerProc, 12, 24);
QM_ABI_OFFSET(WriteDescriptorProcs, putFloatProc, 16, 32);
QM_ABI_OFFSET(WriteDescriptorProcs, putUnitFloatProc, 20, 40);
QM_ABI_OFFSET(WriteDescriptorProcs, putBooleanProc, 24, 48);
QM_ABI_OFFSET(WriteDescriptorProcs, putTextProc, 28, 56);
QM_ABI_OFFSET(WriteDescriptorProcs, putAliasProc, 32, 64);
QM_ABI_OFFSET(WriteDescriptorProcs, putEnumeratedProc, 36, 72);
QM_ABI_OFFSET(WriteDescriptorProcs, putClassProc, 40, 80);
QM_ABI_OFFSET(WriteDescriptorProcs, putSimpleReferenceProc, 44, 88);
QM_ABI_OFFSET(WriteDescriptorProcs, putObjectProc, 48, 96);
QM_ABI_OFFSET(WriteDescriptorProcs, putCountProc, 52, 104);
QM_ABI_OFFSET(WriteDescriptorProcs, putStringProc, 56, 112);
QM_ABI_OFFSET(WriteDescriptorProcs, putScopedClassProc, 60, 120);
QM_ABI_OFFSET(WriteDescriptorProcs, putScopedObjectProc, 64, 128);

// 7 x 4 = 28 and 7 x 8 = 56, with no header.
QM_ABI_SIZE(SPBasicSuite, 28, 56);

QM_ABI_SIZE(AboutRecord, 256, 272);
QM_ABI_OFFSET(AboutRecord, platformData, 0, 0);
QM_ABI_OFFSET(AboutRecord, sSPBasic, 4, 8);
QM_ABI_OFFSET(AboutRecord, plugInRef, 8, 16);

QM_ABI_SIZE(ColorServicesInfo, 36, 56);
QM_ABI_OFFSET(ColorServicesInfo, selector, 4, 4);
QM_ABI_OFFSET(ColorServicesInfo, sourceSpace, 6, 6);
QM_ABI_OFFSET(ColorServicesInfo, resultSpace, 8, 8);
QM_ABI_OFFSET(ColorServicesInfo, resultGamutInfoValid, 10, 10);
QM_ABI_OFFSET(ColorServicesInfo, resultInGamut, 11, 11);
QM_ABI_OFFSET(ColorServicesInfo, reservedSourceSpaceInfo, 12, 16);
QM_ABI_OFFSET(ColorServicesInfo, reservedResultSpaceInfo, 16, 24);
QM_ABI_OFFSET(ColorServicesInfo, colorComponents, 20, 32);
QM_ABI_OFFSET(ColorServicesInfo, reserved, 28, 40);
QM_ABI_OFFSET(ColorServicesInfo, selectorParameter, 32, 48);

QM_ABI_OFFSET(PSPixelMap, bounds, 4, 4);
QM_ABI_OFFSET(PSPixelMap, imageMode, 20, 20);
QM_ABI_OFFSET(PSPixelMap, rowBytes, 24, 24);
QM_ABI_OFFSET(PSPixelMap, colBytes, 28, 28);
QM_ABI_OFFSET(PSPixelMap, planeBytes, 32, 32);
QM_ABI_OFFSET(PSPixelMap, baseAddr, 36, 40);
QM_ABI_OFFSET(PSPixelMap, mat, 40, 48);
QM_ABI_OFFSET(PSPixelMap, masks, 44, 56);
QM_ABI_OFFSET(PSPixelMap, maskPhaseRow, 48, 64);
QM_ABI_OFFSET(PSPixelMap, maskPhaseCol, 52, 68);

// Every field of the record is pinned, so a field that is added, removed or resized fails the
// build at the first offset it moves.
QM_ABI_OFFSET(FilterRecord, serial, 0, 0);
QM_ABI_OFFSET(FilterRecord, abortProc, 4, 4);
QM_ABI_OFFSET(FilterRecord, progressProc, 8, 12);
QM_ABI_OFFSET(FilterRecord, parameters, 12, 20);
QM_ABI_OFFSET(FilterRecord, imageSize, 16, 28);
QM_ABI_OFFSET(FilterRecord, planes, 20, 32);
QM_ABI_OFFSET(FilterRecord, filterRect, 22, 34);
QM_ABI_OFFSET(FilterRecord, background, 30, 42);
QM_ABI_OFFSET(FilterRecord, foreground, 36, 48);
QM_ABI_OFFSET(FilterRecord, maxSpace, 44, 56);
QM_ABI_OFFSET(FilterRecord, bufferSpace, 48, 60);
QM_ABI_OFFSET(FilterRecord, inRect, 52, 64);
QM_ABI_OFFSET(FilterRecord, inLoPlane, 60, 72);
QM_ABI_OFFSET(FilterRecord, inHiPlane, 62, 74);
QM_ABI_OFFSET(FilterRecord, outRect, 64, 76);
QM_ABI_OFFSET(FilterRecord, outLoPlane, 72, 84);
QM_ABI_OFFSET(FilterRecord, outHiPlane, 74, 86);
QM_ABI_OFFSET(FilterRecord, inData, 76, 88);
QM_ABI_OFFSET(FilterRecord, inRowBytes, 80, 96);
QM_ABI_OFFSET(FilterRecord, outData, 84, 100);
QM_ABI_OFFSET(FilterRecord, outRowBytes, 88, 108);
QM_ABI_OFFSET(FilterRecord, isFloating, 92, 112);
QM_ABI_OFFSET(FilterRecord, haveMask, 93, 113);
QM_ABI_OFFSET(FilterRecord, autoMask, 94, 114);
QM_ABI_OFFSET(FilterRecord, maskRect, 96, 116);
QM_ABI_OFFSET(FilterRecord, maskData, 104, 124);
QM_ABI_OFFSET(FilterRecord, maskRowBytes, 108, 132);
QM_ABI_OFFSET(FilterRecord, backColor, 112, 136);
QM_ABI_OFFSET(FilterRecord, foreColor, 116, 140);
QM_ABI_OFFSET(FilterRecord, hostSig, 120, 144);
QM_ABI_OFFSET(FilterRecord, hostProcs, 124, 148);
QM_ABI_OFFSET(FilterRecord, imageMode, 128, 156);
QM_ABI_OFFSET(FilterRecord, imageHRes, 132, 160);
QM_ABI_OFFSET(FilterRecord, imageVRes, 136, 164);
QM_ABI_OFFSET(FilterRecord, floatCoord, 140, 168);
QM_ABI_OFFSET(FilterRecord, wholeSize, 144, 172);
QM_ABI_OFFSET(FilterRecord, monitor, 148, 176);
QM_ABI_OFFSET(FilterRecord, platformData, 188, 216);
QM_ABI_OFFSET(FilterRecord, bufferProcs, 192, 224);
QM_ABI_OFFSET(FilterRecord, resourceProcs, 196, 232);
QM_ABI_OFFSET(FilterRecord, processEvent, 200, 240);
QM_ABI_OFFSET(FilterRecord, displayPixels, 204, 248);
QM_ABI_OFFSET(FilterRecord, handleProcs, 208, 256);
QM_ABI_OFFSET(FilterRecord, supportsDummyChannels, 212, 264);
QM_ABI_OFFSET(FilterRecord, supportsAlternateLayouts, 213, 265);
QM_ABI_OFFSET(FilterRecord, wantLayout, 214, 266);
QM_ABI_OFFSET(FilterRecord, filterCase, 216, 268);
QM_ABI_OFFSET(FilterRecord, dummyPlaneValue, 218, 270);
QM_ABI_OFFSET(FilterRecord, premiereHook, 220, 272);
QM_ABI_OFFSET(FilterRecord, advanceState, 224, 280);
QM_ABI_OFFSET(FilterRecord, supportsAbsolute, 228, 288);
QM_ABI_OFFSET(FilterRecord, wantsAbsolute, 229, 289);
QM_ABI_OFFSET(FilterRecord, getPropertyObsolete, 232, 292);
QM_ABI_OFFSET(FilterRecord, cannotUndo, 236, 300);
QM_ABI_OFFSET(FilterRecord, supportsPadding, 237, 301);
QM_ABI_OFFSET(FilterRecord, inputPadding, 238, 302);
QM_ABI_OFFSET(FilterRecord, outputPadding, 240, 304);
QM_ABI_OFFSET(FilterRecord, maskPadding, 242, 306);
QM_ABI_OFFSET(FilterRecord, samplingSupport, 244, 308);
QM_ABI_OFFSET(FilterRecord, reservedByte, 245, 309);
QM_ABI_OFFSET(FilterRecord, inputRate, 248, 312);
QM_ABI_OFFSET(FilterRecord, maskRate, 252, 316);
QM_ABI_OFFSET(FilterRecord, colorServices, 256, 320);
QM_ABI_OFFSET(FilterRecord, inLayerPlanes, 260, 328);
QM_ABI_OFFSET(FilterRecord, inTransparencyMask, 262, 330);
QM_ABI_OFFSET(FilterRecord, inLayerMasks, 264, 332);
QM_ABI_OFFSET(FilterRecord, inInvertedLayerMasks, 266, 334);
QM_ABI_OFFSET(FilterRecord, inNonLayerPlanes, 268, 336);
QM_ABI_OFFSET(FilterRecord, outLayerPlanes, 270, 338);
QM_ABI_OFFSET(FilterRecord, outTransparencyMask, 272, 340);
QM_ABI_OFFSET(FilterRecord, outLayerMasks, 274, 342);
QM_ABI_OFFSET(FilterRecord, outInvertedLayerMasks, 276, 344);
QM_ABI_OFFSET(FilterRecord, outNonLayerPlanes, 278, 346);
QM_ABI_OFFSET(FilterRecord, absLayerPlanes, 280, 348);
QM_ABI_OFFSET(FilterRecord, absTransparencyMask, 282, 350);
QM_ABI_OFFSET(FilterRecord, absLayerMasks, 284, 352);
QM_ABI_OFFSET(FilterRecord, absInvertedLayerMasks, 286, 354);
QM_ABI_OFFSET(FilterRecord, absNonLayerPlanes, 288, 356);
QM_ABI_OFFSET(FilterRecord, inPreDummyPlanes, 290, 358);
QM_ABI_OFFSET(FilterRecord, inPostDummyPlanes, 292, 360);
QM_ABI_OFFSET(FilterRecord, outPreDummyPlanes, 294, 362);
QM_ABI_OFFSET(FilterRecord, outPostDummyPlanes, 296, 364);
QM_ABI_OFFSET(FilterRecord, inColumnBytes, 300, 368);
QM_ABI_OFFSET(FilterRecord, inPlaneBytes, 304, 372);
QM_ABI_OFFSET(FilterRecord, outColumnBytes, 308, 376);
QM_ABI_OFFSET(FilterRecord, outPlaneBytes, 312, 380);
QM_ABI_OFFSET(FilterRecord, imageServicesProcs, 316, 384);
QM_ABI_OFFSET(FilterRecord, propertyProcs, 320, 392);
QM_ABI_OFFSET(FilterRecord, inTileHeight, 324, 400);
QM_ABI_OFFSET(FilterRecord, inTileWidth, 326, 402);
QM_ABI_OFFSET(FilterRecord, inTileOrigin, 328, 404);
QM_ABI_OFFSET(FilterRecord, absTileHeight, 332, 408);
QM_ABI_OFFSET(FilterRecord, absTileWidth, 334, 410);
QM_ABI_OFFSET(FilterRecord, absTileOrigin, 336, 412);
QM_ABI_OFFSET(FilterRecord, outTileHeight, 340, 416);
QM_ABI_OFFSET(FilterRecord, outTileWidth, 342, 418);
QM_ABI_OFFSET(FilterRecord, outTileOrigin, 344, 420);
QM_ABI_OFFSET(FilterRecord, maskTileHeight, 348, 424);
QM_ABI_OFFSET(FilterRecord, maskTileWidth, 350, 426);
QM_ABI_OFFSET(FilterRecord, maskTileOrigin, 352, 428);
QM_ABI_OFFSET(FilterRecord, descriptorParameters, 356, 432);
QM_ABI_OFFSET(FilterRecord, errorString, 360, 440);
QM_ABI_OFFSET(FilterRecord, channelPortProcs, 364, 448);
QM_ABI_OFFSET(FilterRecord, documentInfo, 368, 456);
QM_ABI_OFFSET(FilterRecord, sSPBasic, 372, 464);
QM_ABI_OFFSET(FilterRecord, plugInRef, 376, 472);
QM_ABI_OFFSET(FilterRecord, depth, 380, 480);
QM_ABI_OFFSET(FilterRecord, iCCprofileData, 384, 484);
QM_ABI_OFFSET(FilterRecord, iCCprofileSize, 388, 492);
QM_ABI_OFFSET(FilterRecord, canUseICCProfiles, 392, 496);
QM_ABI_OFFSET(FilterRecord, hasImageScrap, 396, 500);
QM_ABI_OFFSET(FilterRecord, bigDocumentData, 400, 504);
QM_ABI_OFFSET(FilterRecord, reserved, 404, 512);
// filterRecordMinimumSize is the offset of reserved, so this restates the last check as the size a
// host must provide.
static_assert(filterRecordMinimumSize == (sizeof(void*) == 8 ? 512u : 404u),
              "a host's record ends after bigDocumentData");

#undef QM_ABI_OFFSET
#undef QM_ABI_SIZE
