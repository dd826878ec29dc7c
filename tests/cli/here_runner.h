#pragma once
// A runner that runs each step of a run here and now, with no signals: for the command's tests
// that are about what it prints and keeps, not about stopping.
#include "cli/signal_runner.h"

namespace clitest {

class Here : public cli::Runner, public measure::MeasureRunner {
public:
    measure::RunRecord perform(const Job& job, std::uint64_t) override { return job(*this); }
    int signal() const override { return 0; }
};

}  // namespace clitest
