// qhost: applies a filter module to an image file the way a paint program would.
#include <cstdio>

#include "qhost/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qhost::CommandLine command;
    std::string error;
    if (!qhost::parseCommandLine(args, &command, &error)) {
        std::fprintf(stderr, "qhost: %s\n\n%s", error.c_str(), qhost::usageText().c_str());
        return 2;
    }
    if (command.help) {
        std::fputs(qhost::usageText().c_str(), stdout);
        return 0;
    }
    return qhost::runCommandLine(command, stdout, stderr);
}
