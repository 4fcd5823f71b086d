// Descriptor procedures of the stand-in host over values kept in host handles.
#include "qhost/descriptorstore.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

namespace qhost {
namespace {

// Reading state behind a PIReadDescriptor token. Every value is parsed once at open, and getKey
// then walks through them in file order.
struct Reader {
    std::vector<DescriptorValue> values;
    size_t next = 0;      // the value getKey delivers next
    size_t current = 0;   // the value the getters read
};

// Writing state behind a PIWriteDescriptor token. Values collect in put order and become a handle
// only at closeWrite.
struct Writer {
    std::vector<DescriptorValue> values;
};

// The callbacks carry no context: they serve the store attached last.
DescriptorStore* gStore = nullptr;
// Supplies the handle procedures that read and create descriptor handles. It is replaced together
// with gStore by each attachDescriptorStore.
Host* gHost = nullptr;

// Spells a four-character code high byte first, so 0x41424344 gives "ABCD". Bytes are copied as
// they are, including unprintable ones.
std::string codeText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

// The inverse of codeText. It fails only on length, so callers passing four-character substrings
// can ignore its result.
bool parseCode(const std::string& text, uint32_t* code) {
    if (text.size() != 4) return false;
    *code = 0;
    for (char c : text) *code = (*code << 8) | static_cast<uint8_t>(c);
    return true;
}

// A number as a 32-bit integer the same way on every platform: truncated toward zero, held to
// the integer range, and 0 for what is not a number.
int32_t integerOf(double v) {
    // Only NaN compares unequal to itself. The two range tests come before the cast because
    // casting an out-of-range double to int32_t is undefined: 3e9 gives INT32_MAX and -2.7 gives
    // -2.
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Integer text; false when it is not one. Values beyond 32 bits are held to the range.
bool parseInteger(const std::string& text, int32_t* value) {
    if (text.empty()) return false;
    // Cleared so that an ERANGE seen afterwards comes from this strtoll call alone.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be read, so "12x" fails. On overflow strtoll returns its own extreme
    // with ERANGE. That case, and any value past 32 bits, is pinned by sign: "5000000000" gives
    // INT32_MAX.
    if (*end != 0) return false;
    *value = errno == ERANGE || v > INT32_MAX ? (v < 0 ? INT32_MIN : INT32_MAX) : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
    return true;
}

// Number text, with "nan", "inf" and "-inf" read here: not every C library's strtod knows them.
bool parseNumber(const std::string& text, double* value) {
    std::string lower;
    // The lowercased copy is used only to match the special words; strtod below still reads the
    // original text.
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool negative = !lower.empty() && lower[0] == '-';
    // One leading sign is dropped before matching, so "+NaN", "-inf" and "Infinity" all match. The
    // sign is kept only for infinity.
    const std::string body = lower.substr(!lower.empty() && (lower[0] == '-' || lower[0] == '+') ? 1 : 0);
    if (body == "nan") {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (body == "inf" || body == "infinity") {
        *value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // Without this check empty text would pass, because strtod consumes nothing and leaves end on
    // the terminator.
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // Trailing characters fail: "1.5" passes but "1.5e" stops at the 'e'.
    return *end == 0;
}

// Writes the three special values as words parseNumber reads back. Every other value gets 17
// significant digits, enough for any double to parse back to the same value.
std::string numberText(double v) {
    if (v != v) return "nan";
    if (v == std::numeric_limits<double>::infinity()) return "inf";
    if (v == -std::numeric_limits<double>::infinity()) return "-inf";
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// Returns the value the last getKey selected, or the first value before any getKey. It is null for
// a null token or an empty descriptor.
const DescriptorValue* currentValue(PIReadDescriptor token) {
    Reader* r = reinterpret_cast<Reader*>(token);
    if (!r || r->current >= r->values.size()) return nullptr;
    return &r->values[r->current];
}

// The handle's bytes, sized by the host's getSizeProc. A null handle, a null master pointer or a
// missing size procedure all give empty text.
std::string handleText(const Host& host, Handle h) {
    if (!h || !*h) return std::string();
    int32_t size = host.handleProcs.getSizeProc ? host.handleProcs.getSizeProc(h) : 0;
    return std::string(*h, *h + (size > 0 ? size : 0));
}

// Keeps the module's zero-terminated key list for the stats; a null list leaves it empty. It then
// parses the whole descriptor. On a parse error the unique_ptr frees the reader and null is
// returned, so readersOpened counts only readers handed out.
PIReadDescriptor QM_CDECL openRead(Handle descriptor, uint32_t* keys) {
    gStore->stats.lastKeyList.clear();
    for (uint32_t* k = keys; k && *k; ++k) gStore->stats.lastKeyList.push_back(*k);
    std::unique_ptr<Reader> reader(new Reader);
    std::string error;
    if (!parseDescriptor(handleText(*gHost, descriptor), &reader->values, &error)) return nullptr;
    gStore->stats.readersOpened++;
    return reinterpret_cast<PIReadDescriptor>(reader.release());
}

// Closes are counted apart from opens, so the two counts can be compared after a run.
OSErr QM_CDECL closeRead(PIReadDescriptor token) {
    delete reinterpret_cast<Reader*>(token);
    gStore->stats.readersClosed++;
    return noErr;
}

// Hands out one value per call in file order, always with flags 0, and returns 0 once all are
// given. The value it selects is the one the getters read, so each getter call must follow the
// getKey for its key.
Boolean QM_CDECL getKey(PIReadDescriptor token, uint32_t* key, uint32_t* type, int32_t* flags) {
    Reader* r = reinterpret_cast<Reader*>(token);
    if (!r || r->next >= r->values.size()) return 0;
    r->current = r->next++;
    *key = r->values[r->current].key;
    *type = r->values[r->current].type;
    if (flags) *flags = 0;
    return 1;
}

// An integer value is read directly and a float through integerOf, so 2.9 reads as 2. Any other
// type gives paramErr and leaves *value as it was.
OSErr QM_CDECL getInteger(PIReadDescriptor token, int32_t* value) {
    const DescriptorValue* v = currentValue(token);
    if (!v) return paramErr;
    if (v->type == typeInteger) *value = v->integer;
    else if (v->type == typeFloat) *value = integerOf(v->number);
    else return paramErr;
    return noErr;
}

// Integers widen exactly to double; other types give paramErr.
OSErr QM_CDECL getFloat(PIReadDescriptor token, double* value) {
    const DescriptorValue* v = currentValue(token);
    if (!v) return paramErr;
    if (v->type == typeFloat) *value = v->number;
    else if (v->type == typeInteger) *value = v->integer;
    else return paramErr;
    return noErr;
}

// No unit is kept, so the unit reads as 0 and the number comes from getFloat.
OSErr QM_CDECL getUnitFloat(PIReadDescriptor token, uint32_t* unit, double* value) {
    if (unit) *unit = 0;
    return getFloat(token, value);
}

OSErr QM_CDECL getBoolean(PIReadDescriptor token, Boolean* value) {
    const DescriptorValue* v = currentValue(token);
    if (!v || v->type != typeBoolean) return paramErr;
    *value = v->boolean ? 1 : 0;
    return noErr;
}

OSErr QM_CDECL getEnumerated(PIReadDescriptor token, uint32_t* value) {
    const DescriptorValue* v = currentValue(token);
    if (!v || v->type != typeEnumerated) return paramErr;
    *value = v->enumValue;
    return noErr;
}

// Writes a Pascal string: a length byte, then at most 255 bytes. Longer text is cut at 255, and no
// terminator is added.
OSErr QM_CDECL getString(PIReadDescriptor token, Str255* text) {
    const DescriptorValue* v = currentValue(token);
    if (!v || v->type != typeText) return paramErr;
    size_t n = v->text.size() < 255 ? v->text.size() : 255;
    (*text)[0] = static_cast<unsigned char>(n);
    std::memcpy(&(*text)[1], v->text.data(), n);
    return noErr;
}

// A value out of range is replaced by the nearer bound and coercedParamErr is returned: with lo 0
// and hi 100, 150 becomes 100. A read error is passed back unchanged, with no pinning.
OSErr QM_CDECL getPinnedInteger(PIReadDescriptor token, int32_t lo, int32_t hi, int32_t* value) {
    OSErr e = getInteger(token, value);
    if (e == noErr && (*value < lo || *value > hi)) {
        *value = *value < lo ? lo : hi;
        return coercedParamErr;
    }
    return e;
}

// Same as getPinnedInteger for floats. Both bound pointers are dereferenced, so both must be
// non-null.
OSErr QM_CDECL getPinnedFloat(PIReadDescriptor token, const double* lo, const double* hi, double* value) {
    OSErr e = getFloat(token, value);
    if (e == noErr && (*value < *lo || *value > *hi)) {
        *value = *value < *lo ? *lo : *hi;
        return coercedParamErr;
    }
    return e;
}

// Each writer is a fresh heap object, freed again by closeWrite.
PIWriteDescriptor QM_CDECL openWrite() {
    gStore->stats.writersOpened++;
    return reinterpret_cast<PIWriteDescriptor>(new Writer);
}

// The unique_ptr deletes the writer on every return. The collected values become a new handle only
// when an out pointer is given.
OSErr QM_CDECL closeWrite(PIWriteDescriptor token, Handle* descriptor) {
    std::unique_ptr<Writer> writer(reinterpret_cast<Writer*>(token));
    gStore->stats.writersClosed++;
    if (descriptor) *descriptor = makeDescriptor(*gHost, writer->values);
    return noErr;
}

// Shared by every put procedure. It appends in call order, so a repeated key is kept as a second
// value.
void put(PIWriteDescriptor token, const DescriptorValue& v) { reinterpret_cast<Writer*>(token)->values.push_back(v); }

OSErr QM_CDECL putInteger(PIWriteDescriptor token, uint32_t key, int32_t value) {
    DescriptorValue v;
    v.key = key, v.type = typeInteger, v.integer = value;
    put(token, v);
    return noErr;
}
OSErr QM_CDECL putFloat(PIWriteDescriptor token, uint32_t key, const double* value) {
    DescriptorValue v;
    v.key = key, v.type = typeFloat, v.number = *value;
    put(token, v);
    return noErr;
}
// The unit code is dropped; the value is stored as a plain float and reads back with unit 0.
OSErr QM_CDECL putUnitFloat(PIWriteDescriptor token, uint32_t key, uint32_t, const double* value) {
    return putFloat(token, key, value);
}
OSErr QM_CDECL putBoolean(PIWriteDescriptor token, uint32_t key, Boolean value) {
    DescriptorValue v;
    v.key = key, v.type = typeBoolean, v.boolean = value != 0;
    put(token, v);
    return noErr;
}
OSErr QM_CDECL putEnumerated(PIWriteDescriptor token, uint32_t key, uint32_t type, uint32_t value) {
    DescriptorValue v;
    v.key = key, v.type = typeEnumerated, v.enumType = type, v.enumValue = value;
    put(token, v);
    return noErr;
}
// Copies exactly as many bytes as the length byte says, so zero bytes inside the text are kept.
OSErr QM_CDECL putString(PIWriteDescriptor token, uint32_t key, const Str255* text) {
    DescriptorValue v;
    v.key = key, v.type = typeText;
    v.text.assign(reinterpret_cast<const char*>(&(*text)[1]), (*text)[0]);
    put(token, v);
    return noErr;
}

}  // namespace

// The tables are zeroed before filling, so any slot not assigned here is null. The parameters
// point into the store itself, so the store must stay at this address while the host uses it. The
// globals are replaced, so the callbacks serve only the latest store and host.
void attachDescriptorStore(Host& host, DescriptorStore& store, int16_t playInfo, int16_t recordInfo) {
    gStore = &store;
    gHost = &host;
    ReadDescriptorProcs& r = store.readProcs;
    r = ReadDescriptorProcs{};
    r.readDescriptorProcsVersion = 0;
    r.numReadDescriptorProcs = 18;
    r.openReadDescriptorProc = openRead;
    r.closeReadDescriptorProc = closeRead;
    r.getKeyProc = getKey;
    r.getIntegerProc = getInteger;
    r.getFloatProc = getFloat;
    r.getUnitFloatProc = getUnitFloat;
    r.getBooleanProc = getBoolean;
    r.getEnumeratedProc = getEnumerated;
    r.getStringProc = getString;
    r.getPinnedIntegerProc = getPinnedInteger;
    r.getPinnedFloatProc = getPinnedFloat;
    WriteDescriptorProcs& w = store.writeProcs;
    w = WriteDescriptorProcs{};
    w.writeDescriptorProcsVersion = 0;
    w.numWriteDescriptorProcs = 16;
    w.openWriteDescriptorProc = openWrite;
    w.closeWriteDescriptorProc = closeWrite;
    w.putIntegerProc = putInteger;
    w.putFloatProc = putFloat;
    w.putUnitFloatProc = putUnitFloat;
    w.putBooleanProc = putBoolean;
    w.putEnumeratedProc = putEnumerated;
    w.putStringProc = putString;
    store.parameters.descriptorParametersVersion = 0;
    store.parameters.playInfo = playInfo;
    store.parameters.recordInfo = recordInfo;
    // Nothing is played until setPlayedDescriptor gives a handle.
    store.parameters.descriptor = nullptr;
    store.parameters.readDescriptorProcs = &store.readProcs;
    store.parameters.writeDescriptorProcs = &store.writeProcs;
    host.descriptorParameters = &store.parameters;
    // prepareRecord zeroes the record and sets this pointer again from host.descriptorParameters,
    // and only when the scriptingRecord option is on.
    if (host.record) host.record->descriptorParameters = &store.parameters;
}

// The handle is sized to the text. An empty list gives a zero-size handle with nothing copied, and
// a null from newProc is returned as is.
Handle makeDescriptor(Host& host, const std::vector<DescriptorValue>& values) {
    const std::string text = formatDescriptor(values);
    Handle h = host.handleProcs.newProc(static_cast<int32_t>(text.size()));
    if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

void setPlayedDescriptor(DescriptorStore& store, Handle descriptor) { store.parameters.descriptor = descriptor; }

// Parse errors are dropped here. The result holds the lines before the first bad one, because
// parseDescriptor appends each line as it goes.
std::vector<DescriptorValue> descriptorValues(const Host& host, Handle descriptor) {
    std::vector<DescriptorValue> values;
    std::string error;
    parseDescriptor(handleText(host, descriptor), &values, &error);
    return values;
}

// Newlines and backslashes in text are escaped, so every value, text included, stays on one line
// that parseDescriptor can split.
std::string formatDescriptor(const std::vector<DescriptorValue>& values) {
    std::ostringstream out;
    out.precision(17);
    for (const DescriptorValue& v : values) {
        out << codeText(v.key) << ' ' << codeText(v.type) << ' ';
        if (v.type == typeInteger) out << v.integer;
        else if (v.type == typeFloat) out << numberText(v.number);
        else if (v.type == typeBoolean) out << (v.boolean ? "true" : "false");
        else if (v.type == typeEnumerated) out << codeText(v.enumType) << ' ' << codeText(v.enumValue);
        else {
            // A newline is written as backslash-n and a backslash is doubled; parseDescriptor
            // undoes both.
            for (char c : v.text) {
                if (c == '\n') out << "\\n";
                else if (c == '\\') out << "\\\\";
                else out << c;
            }
        }
        out << '\n';
    }
    return out.str();
}

// Each line has a fixed layout: key in columns 0-3, a space, type in 5-8, a space, then the value
// from column 10. The first bad line stops parsing with a message, and values keeps the lines
// before it.
bool parseDescriptor(const std::string& text, std::vector<DescriptorValue>* values, std::string* error) {
    values->clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Files written on Windows end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A line of exactly ten characters is valid, which gives an empty text value.
        if (line.size() < 10 || line[4] != ' ' || line[9] != ' ') {
            *error = "malformed descriptor line: " + line;
            return false;
        }
        DescriptorValue v;
        // Both substrings have four characters, so parseCode cannot fail here.
        parseCode(line.substr(0, 4), &v.key);
        parseCode(line.substr(5, 4), &v.type);
        const std::string rest = line.substr(10);
        if (v.type == typeInteger) {
            if (!parseInteger(rest, &v.integer)) {
                *error = "malformed integer: " + line;
                return false;
            }
        }
        else if (v.type == typeFloat) {
            if (!parseNumber(rest, &v.number)) {
                *error = "malformed number: " + line;
                return false;
            }
        }
        else if (v.type == typeBoolean) {
            if (rest != "true" && rest != "false") {
                *error = "malformed boolean (true or false): " + line;
                return false;
            }
            v.boolean = rest == "true";
        }
        else if (v.type == typeEnumerated) {
            // The enumeration needs exactly nine characters: the type code, one separator
            // character, then the value code.
            if (rest.size() != 9 || !parseCode(rest.substr(0, 4), &v.enumType) || !parseCode(rest.substr(5, 4), &v.enumValue)) {
                *error = "malformed enumeration: " + line;
                return false;
            }
        } else if (v.type == typeText) {
            // A backslash followed by n gives a newline; followed by any other character it gives
            // that character. A lone trailing backslash is kept as it is.
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    v.text += rest[i + 1] == 'n' ? '\n' : rest[i + 1];
                    ++i;
                } else {
                    v.text += rest[i];
                }
            }
        } else {
            *error = "unknown descriptor type: " + line;
            return false;
        }
        values->push_back(v);
    }
    return true;
}

// The key is the four characters before the first '='; the rest, further '=' signs included, is
// the value. Kinds are tried in order: integer, number, true/false, TYPE:CODE, then text. So "7"
// is an integer, "3000000000", "1.5" and "nan" are numbers, and an empty value is empty text.
bool parseScriptedValue(const std::string& assignment, DescriptorValue* value, std::string* error) {
    size_t eq = assignment.find('=');
    if (eq != 4) {
        *error = "expected KEY=VALUE with a four-character key: " + assignment;
        return false;
    }
    *value = DescriptorValue();
    parseCode(assignment.substr(0, 4), &value->key);
    const std::string v = assignment.substr(5);
    char* end = nullptr;
    // Integers beyond 32 bits are kept as numbers: the module reads them as it reads any float.
    errno = 0;
    const long long integer = std::strtoll(v.c_str(), &end, 10);
    // The text must be fully read with no ERANGE and must fit in 32 bits; otherwise it falls
    // through to parseNumber.
    if (!v.empty() && *end == 0 && errno == 0 && integer >= INT32_MIN && integer <= INT32_MAX) {
        value->type = typeInteger;
        value->integer = static_cast<int32_t>(integer);
        return true;
    }
    double number = 0;
    if (parseNumber(v, &number)) {
        value->type = typeFloat;
        value->number = number;
        return true;
    }
    if (v == "true" || v == "false") {
        value->type = typeBoolean;
        value->boolean = v == "true";
        return true;
    }
    // Exactly nine characters with the colon at index 4; anything else is text.
    if (v.size() == 9 && v[4] == ':') {
        value->type = typeEnumerated;
        parseCode(v.substr(0, 4), &value->enumType);
        parseCode(v.substr(5, 4), &value->enumValue);
        return true;
    }
    value->type = typeText;
    value->text = v;
    return true;
}

}  // namespace qhost
