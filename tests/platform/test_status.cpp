// The one error type below the window: success, failure with its text, and cancellation.

#include "platform/Status.h"

#include <gtest/gtest.h>

namespace {

using platform::Result;
using platform::Status;

// Cancellation is not ok either but carries no text, so a caller that shows messages has to ask
// isCancelled() before it shows one.
TEST(Status, EachKindSaysWhatItIs)
{
    const Status success;
    const Status failure = Status::error("Datoteke ni mogoče prebrati.");
    const Status cancelled = Status::cancelled();

    EXPECT_TRUE(success.ok());
    EXPECT_FALSE(success.isCancelled());
    EXPECT_TRUE(success.message().empty());

    EXPECT_FALSE(failure.ok());
    EXPECT_FALSE(failure.isCancelled());
    EXPECT_EQ(failure.message(), "Datoteke ni mogoče prebrati.");

    EXPECT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_TRUE(cancelled.message().empty());
}

// A value or a Status converts to a Result by itself. The value may be read only after ok(), hence
// the assertion before the *.
TEST(Result, CarriesAValueOrTheStatusWithoutOne)
{
    const Result<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, 7);

    const Result<int> failed = Status::error("ni");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.status().message(), "ni");

    const Result<int> cancelled = Status::cancelled();
    EXPECT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.status().isCancelled());
}

TEST(Result, BuiltFromASuccessfulStatusItIsAProgrammingError)
{
#ifdef NDEBUG
    // Without assertions it still never passes for a value.
    const Result<int> broken = Status();
    // A success without a value is turned into a failure with a text of its own, so a caller that
    // tests ok() never reaches for a value that is not there.
    EXPECT_FALSE(broken.ok());
    EXPECT_FALSE(broken.status().ok());
    EXPECT_FALSE(broken.status().message().empty());
#elif GTEST_HAS_DEATH_TEST
    // The assertion ends the process, so the block runs in a child process and its error output is
    // searched for this text.
    EXPECT_DEATH(
        {
            const Result<int> broken = Status();
            (void)broken;
        },
        "a Result needs a value");
#else
    GTEST_SKIP() << "no death tests here";
#endif
}

} // namespace
