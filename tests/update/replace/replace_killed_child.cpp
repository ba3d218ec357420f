// One replacement of program files, stopped by SIGKILL after a given step: what a power cut
// or a killed process leaves behind.
//
//   replace_killed_child PROGRAM_FOLDER STEP NAME SIZE SHA256 [NAME SIZE SHA256]...
//
// STEP counts the steps done (0: the journal is written, nothing renamed); -1 never stops.

#include "tovo/update/replace/FileReplacement.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 3) % 3 != 0)
        return 2;
    const int stopAfter = std::stoi(argv[2]);
    std::vector<tovo::ReplacedFile> files;
    for (int k = 3; k + 2 < argc; k += 3)
        files.push_back({argv[k], std::stoll(argv[k + 1]), argv[k + 2]});
    tovo::FileReplacement replacement(argv[1], files);
    replacement.afterStep = [stopAfter](int done) {
        if (done == stopAfter)
            std::raise(SIGKILL);
    };
    const platform::Status status = replacement.run();
    if (!status)
        std::fprintf(stderr, "%s\n", status.message().c_str());
    return status ? 0 : 1;
}
