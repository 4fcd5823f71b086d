// Parsing and running the qhost command line.
#include "qhost/cli.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qhost/module.h"
#include "qhost/profiles.h"
#include "qhost/system.h"

namespace qhost {
namespace {

// Base 0 lets strtoll take decimal, 0x hexadecimal or leading-zero octal, so "010" gives 8. errno
// is cleared first because strtoll only sets it on overflow. Empty text, trailing characters and
// values outside low..high are rejected, and *value is left untouched.
bool parseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

// Needs exactly four comma-separated integers. Each of the first three parts must end at a comma,
// and the fourth must have none. "0,0,10" fails at i=2, where no comma is found; "0,0,10,20,5"
// fails at i=3, where one is.
bool parseRect(const std::string& text, VRect* rect) {
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = text.find(',', start);
        if ((i < 3) != (comma != std::string::npos)) return false;
        std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!parseInt(part, INT32_MIN, INT32_MAX, &v[i])) return false;
        start = comma + 1;
    }
    *rect = VRect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                  static_cast<int32_t>(v[3])};
    // The rectangle is written even when it is rejected. Zero or negative height or width, such as
    // bottom equal to top, returns false.
    return rect->bottom > rect->top && rect->right > rect->left;
}

// The text is split at its first comma, so "1,2,3" fails because "2,3" is not an integer. The
// vertical value comes first, as the usage text says.
bool parsePoint(const std::string& text, VPoint* point) {
    const size_t comma = text.find(',');
    int64_t v, h;
    if (comma == std::string::npos || !parseInt(text.substr(0, comma), INT32_MIN, INT32_MAX, &v) ||
        !parseInt(text.substr(comma + 1), INT32_MIN, INT32_MAX, &h))
        return false;
    *point = VPoint{static_cast<int32_t>(v), static_cast<int32_t>(h)};
    return true;
}

const char* modeName(const Document& doc) {
    // One colour plane is grey; any other count is named as RGB.
    return doc.colorPlanes == 1 ? (doc.hasAlpha ? "grey+alpha" : "grey") : (doc.hasAlpha ? "RGBA" : "RGB");
}

// Prints the rectangle in the order --rect takes: top, left, bottom, right.
std::string rectText(const VRect& r) {
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Prints only the entries from the given indices on, so each run lists only its own records. Rates
// are 16.16 fixed point, so 65536 prints as 1.
void printLog(const Host& host, size_t firstAdvance, size_t firstProgress, std::FILE* out) {
    for (size_t i = firstAdvance; i < host.advanceLog.size(); ++i) {
        const AdvanceRecord& a = host.advanceLog[i];
        std::fprintf(out,
                     "%s: in %s planes %d-%d rate %.4g pad %d rowBytes %d%s; out %s planes %d-%d pad %d "
                     "rowBytes %d%s; mask %s rate %.4g pad %d%s; result %d\n",
                     a.hostLoop ? "delivery" : "advanceState", rectText(a.inRect).c_str(), a.inLoPlane,
                     a.inHiPlane, a.inputRate / 65536.0, a.inputPadding, a.inRowBytes, a.inData ? "" : " (none)",
                     rectText(a.outRect).c_str(), a.outLoPlane, a.outHiPlane, a.outputPadding, a.outRowBytes,
                     a.outData ? "" : " (none)", rectText(a.maskRect).c_str(), a.maskRate / 65536.0, a.maskPadding,
                     a.maskData ? "" : " (none)", a.result);
    }
    for (size_t i = firstProgress; i < host.progressLog.size(); ++i)
        std::fprintf(out, "progress %d/%d\n", host.progressLog[i].first, host.progressLog[i].second);
}

// The word "ellipse" is taken before any file of that name. A file is read as 8-bit grey, must
// match the image's size, and its first sample per pixel is copied into doc->mask in row-major
// order.
bool loadMask(const std::string& source, Document* doc, std::string* error) {
    if (source == "ellipse") {
        makeEllipseMask(*doc);
        return true;
    }
    ReadOptions options;
    options.depth = 8;
    options.grey = true;
    Document mask;
    if (!readImageFile(source, options, &mask, error)) return false;
    if (mask.width != doc->width || mask.height != doc->height) {
        *error = "the mask is " + std::to_string(mask.width) + " x " + std::to_string(mask.height) +
                 ", the image " + std::to_string(doc->width) + " x " + std::to_string(doc->height);
        return false;
    }
    // The pixel count is taken in size_t so width times height is not computed in int32_t.
    doc->mask.resize(static_cast<size_t>(doc->width) * doc->height);
    for (int32_t y = 0; y < doc->height; ++y)
        for (int32_t x = 0; x < doc->width; ++x)
            doc->mask[static_cast<size_t>(y) * doc->width + x] = *sampleAddress(mask, x, y, 0);
    return true;
}

}  // namespace

// Fixed option text, then the extension options, then one line per known profile.
std::string usageText() {
    std::string text =
        "usage: qhost [options] <module> [input] [output]\n"
        "Applies a filter module to an image file as a paint program would. Without an input, or\n"
        "with \"-\" or \"--sample\", the built-in sample picture is filtered. Inputs: PNG (8/16-bit,\n"
        "grey or RGB, with or without alpha), TIFF (8/16-bit or 32-bit float). The output's\n"
        "extension chooses PNG or TIFF (default qhost-result.png, .tif for 32-bit documents).\n"
        "\n"
        "  --depth 8|16|32       document depth (default: the file's own)\n"
        "  --grey                mix the picture down to grey\n"
        "  --alpha               add an opaque transparency plane when the picture has none\n"
        "  --filter-case N       filterCase to report (default 1, 2, 4 or 5 from the document)\n"
        "  --mask FILE|ellipse   a selection: a grey PNG of the image's size, or an ellipse\n"
        "  --rect T,L,B,R        filter rectangle (default the whole image)\n"
        "  --float-coord V,H     floatCoord to report (default the filter rectangle's top-left)\n"
        "  --padding N           extra bytes at the end of every delivered row\n"
        "  --processors N        processor count the system reports to the module (its workers)\n"
        "  --no-advance-state    a host without advanceState\n"
        "  --image-mode N        imageMode to report (e.g. 7 multichannel)\n"
        "  --host-sig XXXX       host signature (default 8BIM)\n"
        "  --runs N              run N times on the same blocks (the result feeds the next run)\n"
        "  --about               call the module's About first\n"
        "  --timing              print Start's wall time, megapixels per second and the calling\n"
        "                        thread's processor time\n"
        "  --before FILE         also write the document as the module got it\n"
        "  --log                 print every advanceState delivery and progress report\n"
        "  --help                this text\n";
    text += kExtensionUsage;
    text += "  --profile NAME        serve the module as another host does; the other options,\n"
            "                        before or after it, change what the profile sets:\n";
    for (const HostProfile& profile : hostProfiles())
        text += "                          " + std::string(profile.name) + ": " + profile.description + "\n";
    return text;
}

namespace {

// One pass over the arguments, the host's options starting from base; the profiles named, in
// their order, go to *profiles.
bool parseArguments(const std::vector<std::string>& args, const HostOptions& base, CommandLine* command,
                    std::vector<std::string>* profiles, std::string* error) {
    *command = CommandLine{};
    // Every field is reset, and only the host options start from base. On the second pass, this is
    // how the profiles' presets take effect.
    command->host = base;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value by advancing i, so the loop does not read that
        // value again as an option.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        auto number = [&](int64_t low, int64_t high, int64_t* out) {
            std::string text;
            if (!value(&text)) return false;
            if (!parseInt(text, low, high, out)) {
                *error = "bad value for " + a + ": " + text;
                return false;
            }
            return true;
        };
        int64_t n = 0;
        std::string text;
        if (a == "--help" || a == "-h") {
            command->help = true;
        } else if (a == "--depth") {
            // The range check rejects non-numbers and extremes, and the next check allows only the
            // three depths.
            if (!number(8, 32, &n)) return false;
            if (n != 8 && n != 16 && n != 32) {
                *error = "--depth takes 8, 16 or 32";
                return false;
            }
            command->read.depth = static_cast<int32_t>(n);
        } else if (a == "--grey" || a == "--gray") {
            command->read.grey = true;
        } else if (a == "--alpha") {
            command->read.alpha = true;
        } else if (a == "--filter-case") {
            if (!number(1, 7, &n)) return false;
            command->host.filterCase = static_cast<int16_t>(n);
        } else if (a == "--mask") {
            if (!value(&command->mask)) return false;
        } else if (a == "--rect") {
            if (!value(&text)) return false;
            if (!parseRect(text, &command->host.filterRect)) {
                *error = "--rect takes top,left,bottom,right of a non-empty rectangle";
                return false;
            }
            command->host.hasFilterRect = true;
        } else if (a == "--float-coord") {
            VPoint point;
            if (!value(&text)) return false;
            if (!parsePoint(text, &point)) {
                *error = "--float-coord takes vertical,horizontal";
                return false;
            }
            command->host.floatCoord = point;
        } else if (a == "--padding") {
            // The padding can be at most 1048576 bytes per row.
            if (!number(0, 1 << 20, &n)) return false;
            command->host.rowPadding = static_cast<int32_t>(n);
        } else if (a == "--processors") {
            if (!number(1, 1024, &n)) return false;
            command->processors = static_cast<int32_t>(n);
        } else if (a == "--no-advance-state") {
            command->host.advanceState = false;
        } else if (a == "--image-mode") {
            if (!number(0, 32767, &n)) return false;
            command->host.imageMode = static_cast<int16_t>(n);
        } else if (a == "--host-sig") {
            if (!value(&text)) return false;
            if (text.size() != 4) {
                *error = "--host-sig takes four characters";
                return false;
            }
            // A four-character code is built from a terminated copy.
            char code[5] = {text[0], text[1], text[2], text[3], 0};
            command->host.hostSig = fourCharCode(code);
        } else if (a == "--runs") {
            if (!number(1, 1000000, &n)) return false;
            command->runs = static_cast<int32_t>(n);
        } else if (a == "--about") {
            command->about = true;
        } else if (a == "--timing") {
            command->timing = true;
        } else if (a == "--before") {
            if (!value(&command->before)) return false;
        } else if (a == "--log") {
            command->log = true;
        } else if (a == "--profile") {
            // The name is only checked here, against a throwaway options set; parseCommandLine
            // applies the profiles afterwards.
            if (!value(&text)) return false;
            HostOptions known;
            if (!applyHostProfile(text, &known)) {
                *error = "unknown profile " + text + " (qhost --help lists them)";
                return false;
            }
            profiles->push_back(text);
        } else if (a == "--sample" || a == "-") {
            positional.push_back("");
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            // Options of later features are offered to the extension hook first.
            int taken = parseExtensionOption(args, &i, &command->extensions, error);
            if (taken < 0) return false;
            if (taken == 0) {
                *error = "unknown option " + a;
                return false;
            }
        } else {
            // Anything not caught above is positional, including a single-dash word other than
            // "-h" and "-".
            positional.push_back(a);
        }
    }
    // Help skips the positional checks, so qhost --help needs no module.
    if (command->help) return true;
    if (positional.empty() || positional[0].empty()) {
        *error = "no module given";
        return false;
    }
    if (positional.size() > 3) {
        *error = "too many arguments";
        return false;
    }
    // Positionals are module, input and output in that order; missing ones stay empty, which means
    // the defaults.
    command->module = positional[0];
    if (positional.size() > 1) command->input = positional[1];
    if (positional.size() > 2) command->output = positional[2];
    return true;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& args, CommandLine* command, std::string* error) {
    // The profiles are the presets the other options change, wherever those stand on the line:
    // a second pass starts from the profiles' options.
    std::vector<std::string> profiles;
    // With "--padding 4 --profile P", the first pass sets padding 4 on defaults. The second starts
    // from P's options and sets padding 4 again, so the explicit option wins wherever it stands.
    if (!parseArguments(args, HostOptions{}, command, &profiles, error)) return false;
    if (profiles.empty()) return true;
    HostOptions preset;
    // Each profile is applied to the same preset in the order given.
    for (const std::string& name : profiles) applyHostProfile(name, &preset);
    std::vector<std::string> again;
    // The second pass rebuilds the whole command, and the profiles it finds again are discarded.
    return parseArguments(args, preset, command, &again, error);
}

int runCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err) {
    // The processor count is set before the module loads, so the module sees it. A count of 0
    // keeps the system's own.
    if (command.processors > 0) setProcessorCount(command.processors);
    std::string error;
    Module module;
    if (!loadModule(&module, command.module, &error)) {
        std::fprintf(err, "qhost: %s\n", error.c_str());
        return 2;
    }
    const std::string moduleName = baseName(command.module);

    Document doc;
    bool loaded = command.input.empty() ? loadSamplePicture(command.read, &doc, &error)
                                        : readImageFile(command.input, command.read, &doc, &error);
    if (!loaded || (!command.mask.empty() && !loadMask(command.mask, &doc, &error))) {
        std::fprintf(err, "qhost: %s\n", error.c_str());
        // The module is unloaded on this path too, as it was loaded first.
        unloadModule(&module);
        return 2;
    }

    int exitCode = 0;
    {
        // The host lives in this scope, so it is destroyed before the output is written and the
        // module unloaded.
        Host host(&module, &doc, command.host);
        if (command.about) std::fprintf(out, "%s: About result %d\n", moduleName.c_str(), callAbout(host));
        // The before-file is written after About but before any run, so it holds the document as
        // the module first receives it.
        if (!command.before.empty() && !writeImageFile(command.before, doc, &error)) {
            std::fprintf(err, "qhost: %s\n", error.c_str());
            exitCode = 2;
        }
        if (exitCode == 0 && !beforeRuns(host, command.extensions, &error)) {
            std::fprintf(err, "qhost: %s\n", error.c_str());
            exitCode = 2;
        }
        RunReport report;
        // Each run filters the same document in place, so the next run starts from the result. The
        // loop stops after the first failing run or any exit-2 error.
        for (int32_t run = 1; run <= command.runs && exitCode == 0; ++run) {
            // The log sizes are recorded first so that printLog shows only this run's records.
            const size_t firstAdvance = host.advanceLog.size(), firstProgress = host.progressLog.size();
            report = runFilter(host);
            // A 4000 x 3000 document is 12 megapixels; a 100 ms Start then prints 120
            // megapixels/s.
            const double megapixels = static_cast<double>(doc.width) * doc.height / 1e6;
            std::fprintf(out, "%s: %d x %d %d-bit %s, result %d, Start %.1f ms", moduleName.c_str(), doc.width,
                         doc.height, doc.depth, modeName(doc), report.result, report.startMilliseconds);
            if (command.runs > 1) std::fprintf(out, " (run %d)", run);
            std::fprintf(out, "\n");
            // Timing is skipped when the Start time is not positive, which avoids dividing by
            // zero.
            if (command.timing && report.startMilliseconds > 0) {
                std::fprintf(out, "timing: Start %.3f ms, %.2f megapixels/s", report.startMilliseconds,
                             megapixels / (report.startMilliseconds / 1000.0));
                if (report.startThreadMilliseconds >= 0)
                    std::fprintf(out, ", calling thread %.3f ms", report.startThreadMilliseconds);
                std::fprintf(out, "\n");
            }
            if (command.log) printLog(host, firstAdvance, firstProgress, out);
            // A run fails when Start was not reached or returned nonzero; exit code 1 also stops
            // further runs.
            if (!report.started || report.startResult != 0) {
                std::fprintf(out, "qhost: the run failed with result %d\n", report.result);
                exitCode = 1;
            }
        }
        // afterRuns still runs after a failed run (code 1), so the parameters and descriptor are
        // kept, but not after a code-2 error.
        if (exitCode != 2 && !afterRuns(host, report, command.extensions, &error)) {
            std::fprintf(err, "qhost: %s\n", error.c_str());
            exitCode = 2;
        }
        const std::string headless = headlessDialogLog(module);
        if (command.log && !headless.empty()) std::fprintf(out, "dialogs:\n%s", headless.c_str());
        if (command.log && !host.dialogLog.empty())
            std::fprintf(out, "dialogs answered:\n%s", host.dialogLog.c_str());
        LeakReport leaks = leakReport(host);
        // The memory line is printed when anything is left over, or always with --log.
        if (!leaks.clean() || command.log) std::fprintf(out, "memory: %s\n", describeLeaks(host).c_str());
    }
    // The document is written even after a failed run, so the output shows what the module left.
    if (exitCode != 2) {
        std::string output = command.output;
        if (output.empty()) output = doc.depth == 32 ? "qhost-result.tif" : "qhost-result.png";
        if (!writeImageFile(output, doc, &error)) {
            std::fprintf(err, "qhost: %s\n", error.c_str());
            exitCode = 2;
        }
    }
    // Unloaded last, after the host using it is gone.
    unloadModule(&module);
    return exitCode;
}

}  // namespace qhost
