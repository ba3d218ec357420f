// dbfcopy SOURCE DEST [EXPRESSION]
// Copies a table with only its visible records (deleted ones left out) for which the xBase
// expression holds, all of them without one. Prints the records kept and read; on bad
// input prints the engine's error text and exits with 1.
#include "xbase/Expression.h"
#include "xbase/Table.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: dbfcopy SOURCE DEST [EXPRESSION]\n");
        return 2;
    }
    auto table = xbase::Table::open(argv[1]);
    if (!table) {
        std::fprintf(stderr, "%s\n", table.status().message().c_str());
        return 1;
    }
    if (argc == 4) {
        if (auto s = (*table)->setQuery(argv[3]); !s) {
            std::string detail;
            (void)xbase::Expression::compile(argv[3], (*table)->fields(), &detail);
            std::fprintf(stderr, "%s\n(%s)\n", s.message().c_str(), detail.c_str());
            return 1;
        }
    }
    xbase::CopyCounts counts;
    if (auto s = (*table)->copyVisibleTo(argv[2], {}, &counts); !s) {
        std::fprintf(stderr, "%s\n", s.message().c_str());
        return 1;
    }
    std::printf("%llu records kept of %llu read\n", static_cast<unsigned long long>(counts.kept),
                static_cast<unsigned long long>(counts.read));
    return 0;
}
