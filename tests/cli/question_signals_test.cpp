// The overwrite question's signals: none is lost however close to the wait it comes, and what
// the program had before comes back.
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include "cli/question_signals.h"

using cli::QuestionSignals;

namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

bool isDefault(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

}  // namespace

TEST(QuestionSignals, ASignalJustBeforeTheWaitEndsItAndIsTheAnswer) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGRTMIN}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(isDefault(signal));
        Pipe nothingTyped;  // only the signal can end this wait
        int received = -1;
        {
            QuestionSignals signals(received);
            ::raise(signal);  // after the question is printed, before the wait begins
            EXPECT_FALSE(signals.awaitInput(nothingTyped.ends[0]));
        }
        EXPECT_EQ(received, signal);
        EXPECT_TRUE(isDefault(signal));  // a second signal ends the program the usual way
    }
}

TEST(QuestionSignals, AnAnswerTypedEndsTheWaitWithNoSignal) {
    Pipe typed;
    ASSERT_EQ(::write(typed.ends[1], "y\n", 2), 2);
    int received = -1;
    {
        QuestionSignals signals(received);
        EXPECT_TRUE(signals.awaitInput(typed.ends[0]));
    }
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(isDefault(SIGINT));
}
