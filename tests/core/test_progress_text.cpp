// The figures of the phase line: one format for every phase.

#include "tovo/core/ProgressText.h"

#include <gtest/gtest.h>

namespace {

// A megabyte is 1,000,000 bytes, written with a decimal comma: 72'800'000 gives 72,8, while
// 310'400'000 loses its decimal.
TEST(ProgressText, FiguresHaveOneFormat)
{
    EXPECT_EQ(tovo::megabytesText(72'800'000), "72,8");
    EXPECT_EQ(tovo::megabytesText(310'400'000), "310");
    EXPECT_EQ(tovo::megabytesText(0), "0,0");
    EXPECT_EQ(tovo::copyingLine("RACN.DBF", 4, 12), "Kopiranje: RACN.DBF (4 od 12)");
    EXPECT_EQ(tovo::packingLine(310'000'000, 980'000'000), "Stiskanje: 310 od 980 MB");
    // The 35'000'000 bytes left at 2'100'000 a second take 16.7 s, shown as 17.
    EXPECT_EQ(tovo::sendingLine(35'000'000, 70'000'000, 2'100'000),
              "Pošiljanje: 35,0 od 70,0 MB, 2,1 MB/s, še približno 17 s");
    // A speed of 0 leaves out both rate and time.
    EXPECT_EQ(tovo::sendingLine(0, 70'000'000, 0), "Pošiljanje: 0,0 od 70,0 MB");
    EXPECT_EQ(tovo::retryLine(14), "Ponovni poskus čez 14 s");
}

} // namespace
