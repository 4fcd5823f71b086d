// The qhost command line: apply a module to an image file (or the built-in sample).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "qhost/cliextensions.h"
#include "qhost/host.h"
#include "qhost/imagefile.h"

namespace qhost {

struct CommandLine {
    std::string module;
    std::string input;   // empty: the built-in sample
    std::string output;  // empty: qhost-result.png (qhost-result.tif for 32-bit documents)
    std::string before;  // also write the document as the module got it
    ReadOptions read;
    HostOptions host;
    std::string mask;    // a PNG file or "ellipse"
    int32_t processors = 0;
    int32_t runs = 1;
    bool about = false;
    bool timing = false;
    bool log = false;
    bool help = false;
    ExtensionOptions extensions;
};

bool parseCommandLine(const std::vector<std::string>& args, CommandLine* command, std::string* error);
std::string usageText();

// Runs the command; returns the process exit code: 0 when Start succeeded, 1 when the run failed,
// 2 when the command could not be carried out (module, files).
int runCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err);

}  // namespace qhost
