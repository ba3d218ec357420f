// karven-sample ROOT [--data-sets N] [--records N] [--seed N] [--tables A,B,...]
#include "SampleGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: karven-sample ROOT [--data-sets N] [--records N] [--seed N] "
                         "[--tables RACN,PERS,...]\n");
    return 2;
}

// The text must be a number to its end: an empty string and "12x" are refused. A value too big for
// strtoull comes back as the largest one, which the limits for data sets and records turn down.
// out is overwritten even when the result is false.
bool number(const char* text, unsigned long long max, unsigned long long& out)
{
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text && *end == '\0' && out <= max;
}

} // namespace

int main(int argc, char** argv)
{
    karven::SampleOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long long v = 0;
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return usage();
            const char* value = argv[++i];
            // A refused number fails its condition and the chain runs on to the last else, so
            // "--records abc" ends in usage() like an unknown option.
            if (arg == "--data-sets" && number(value, 999, v))
                options.dataSets = int(v);
            else if (arg == "--records" && number(value, 500000000ull, v))
                options.records = uint32_t(v);
            else if (arg == "--seed" && number(value, ~0ull, v))
                options.seed = v;
            else if (arg == "--tables") {
                std::string list = value;
                // "RACN,,PERS" gives two names: the empty piece is skipped. Without a further
                // comma the minimum gives the list's length, so start passes the end and the loop
                // stops.
                for (size_t start = 0; start <= list.size();) {
                    const size_t comma = std::min(list.find(',', start), list.size());
                    if (comma > start)
                        options.tables.push_back(list.substr(start, comma - start));
                    start = comma + 1;
                }
            } else
                return usage();
        } else if (options.root.empty()) {
            options.root = arg;
        } else {
            return usage();
        }
    }
    if (options.root.empty())
        return usage();
    if (auto s = karven::generateSample(options); !s) {
        std::fprintf(stderr, "karven-sample: %s\n", s.message().c_str());
        return 1;
    }
    return 0;
}
