#pragma once
// Generates a sample KARVEN installation: common tables in the root and data-set folders
// with the tables a transfer reads, filled with plausible Slovenian bookkeeping data in
// code page 852. Deterministic for a given seed. See README.md for the layout.

#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace karven {

struct SampleOptions
{
    std::string root;       // created when missing
    int dataSets = 3;       // data-set folders
    uint32_t records = 100; // records of RACN.DBF per data set; other tables scale with it
    uint64_t seed = 1;
    std::vector<std::string> tables; // only these (e.g. "RACN"); empty for all
};

// Folder names of the first `count` data sets: FIRMA24.P, FIRMA25.P, DRUGA25.G, ...
std::vector<std::string> dataSetNames(int count);

// Writes the installation; fails with a clear message when a file cannot be written.
platform::Status generateSample(const SampleOptions& options);

} // namespace karven
