// --metrics and --metrics-label: the file every run writes, however it ends, with the figures the
// JSON has, in bytes; what a usage mistake writes (nothing); a file that cannot be written; and
// Prometheus's own checker on every file the real program writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stop_token>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/options.h"
#include "program.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = std::size_t(10) << 20;

// Each step here; with `stopWith`, the step `stopAt` is stopped as a signal would stop it, and
// `afterEach` runs once each step has returned.
class Runner : public cli::Runner, public measure::MeasureRunner {
public:
    int stopWith = 0;
    measure::RunStep stopAt = measure::RunStep::Copy;
    std::function<void(measure::RunStep)> afterEach;
    measure::RunRecord perform(const Job& job, std::uint64_t) override { return job(*this); }
    measure::Measurement run(const Step& measure, measure::RunStep step) override {
        std::stop_source stop;
        if (stopWith != 0 && step == stopAt) {
            stop.request_stop();
            signal_ = stopWith;
        }
        const measure::Measurement measurement = measure(measure::CopyControl{stop.get_token(), {}, nullptr, {}});
        if (afterEach) afterEach(step);
        return measurement;
    }
    int signal() const override { return signal_; }

private:
    int signal_ = 0;
};

measure::DriveEnd stick() {
    measure::Disk disk{.name = "sdb", .vendor = "SanDisk", .model = "Ultra", .bus = measure::Bus::Usb};
    disk.link = measure::Link{.bitsPerSecond = 480e6, .payloadBitsPerSecond = 3.84e8, .text = "480 Mbps"};
    return {.kind = measure::EndKind::Disks, .disks = {disk}, .fileSystem = "vfat"};
}

struct Scene {
    TempDir dir;
    std::istringstream in;
    std::ostringstream out, err;
    cli::Console console{in, out, err};
    FaultFiles files;
    ScriptedClock clock;
    Runner runner;
    cli::MeasureOptions options;
    std::string bytes = patternBytes(kSize);

    Scene() {
        files.drives = [](int) { return measure::DriveEnd{}; };
        options.source = dir / "source.bin";
        options.destination = dir / "copy.bin";
        options.metrics = dir / "run.prom";
        options.noHistory = true;
        writeFile(options.source, bytes);
        clock.span(0.8);
    }
    int run() { return cli::measureCommand(options, console, files, clock, runner); }
    // Clock readings for `steps` timed steps of 0.8 s each.
    void timedSteps(int steps) {
        clock.readings.clear();
        for (int step = 0; step < steps; ++step)
            clock.readings.insert(clock.readings.end(),
                                  {45000.5 + step, 45000.5 + step + 0.8 * ScriptedClock::kSecond});
    }
};

// The samples of an exposition, "name{labels}" → value.
std::map<std::string, double> samplesOf(const std::string& text) {
    std::map<std::string, double> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

// The gauges' names, sorted, each once.
std::vector<std::string> namesOf(const std::map<std::string, double>& samples) {
    std::vector<std::string> names;
    for (const auto& [series, value] : samples)
        if (names.empty() || names.back() != series.substr(0, series.find('{')))
            names.push_back(series.substr(0, series.find('{')));
    return names;
}

double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// promtool's exit status and all it said of the file.
std::pair<int, std::string> promtoolCheck(const std::string& file) {
    std::string said;
    FILE* pipe = ::popen(("promtool check metrics < '" + file + "' 2>&1").c_str(), "r");
    if (!pipe) return {-1, "popen failed"};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

bool havePromtool() { return std::system("command -v promtool >/dev/null 2>&1") == 0; }

}  // namespace

// Refused, failed, declined, stopped: each writes success 0 and the time under its labels, and
// only the figures it has; a copy writes success 1 and its figures.
TEST(Metrics, EveryWayARunEndsWritesTheFile) {
    enum class Figures { None, BytesAlone, Copy };
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        int status;
        Figures figures;
        std::optional<double> verifyEqual{};
    };
    const Case cases[] = {
        {"copied", [](Scene&) {}, 0, Figures::Copy},
        {"copied and read back equal", [](Scene& s) { s.options.verify = true; }, 0, Figures::Copy, 1},
        {"source missing", [](Scene& s) { fs::remove(s.options.source); }, 1, Figures::None},
        {"answered no",
         [](Scene& s) {
             writeFile(s.options.destination, "already here");
             s.console.inIsTerminal = true;
             s.in.str("n\n");
         },
         1, Figures::None},
        {"copy failed", [](Scene& s) { s.files.failCopy = true; }, 1, Figures::None},
        {"too fast to time", [](Scene& s) { s.clock.span(0); }, 1, Figures::BytesAlone},
        {"stopped", [](Scene& s) { s.runner.stopWith = SIGINT; }, 130, Figures::None},
        {"a course file refused before the copy", [](Scene& s) { s.options.samples = s.options.source; }, 1,
         Figures::None},
        // The copy stands in both, with its figures; it was not found equal.
        {"read back different",
         [](Scene& s) {
             s.options.verify = true;
             s.runner.afterEach = [&s](measure::RunStep step) {
                 if (step != measure::RunStep::Copy) return;
                 const int fd = ::open(s.options.destination.c_str(), O_WRONLY);
                 [[maybe_unused]] const ssize_t n = ::pwrite(fd, "X", 1, 1000);
                 ::close(fd);
             };
         },
         1, Figures::Copy, 0},
        {"stopped during the check",
         [](Scene& s) {
             s.options.verify = true;
             s.runner.stopWith = SIGTERM;
             s.runner.stopAt = measure::RunStep::Verify;
         },
         128 + SIGTERM, Figures::Copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.options.metricLabels = {{"site", "lab"}};
        c.arrange(scene);
        const double before = now();
        EXPECT_EQ(scene.run(), c.status) << scene.err.str();
        const std::string text = readFile(scene.options.metrics);
        const auto samples = samplesOf(text);
        // Every series has the run's labels, then the user's: the drives unknown here, the
        // destination's file system known however early the run ended.
        const std::string own = samples.begin()->first.substr(samples.begin()->first.find('{'));
        EXPECT_TRUE(std::regex_match(
            own, std::regex(R"(\{source_drive="",destination_drive="",destination_fs="[^"]+",site="lab"\})")))
            << own;
        for (const auto& [series, value] : samples) EXPECT_EQ(series.substr(series.find('{')), own) << series;
        EXPECT_EQ(samples.at("transfer_speed_success" + own), c.status == 0 ? 1 : 0);
        const double at = samples.at("transfer_speed_last_run_timestamp_seconds" + own);
        EXPECT_GE(at, before - 1);
        EXPECT_LE(at, now() + 1);
        std::vector<std::string> expected{"transfer_speed_last_run_timestamp_seconds", "transfer_speed_success"};
        if (c.figures == Figures::BytesAlone) expected.push_back("transfer_speed_copied_bytes");
        if (c.figures == Figures::Copy)
            expected.insert(expected.end(), {"transfer_speed_bytes_per_second", "transfer_speed_copied_bytes",
                                             "transfer_speed_duration_seconds", "transfer_speed_stall_seconds",
                                             "transfer_speed_sustained_bytes_per_second"});
        if (c.verifyEqual) expected.push_back("transfer_speed_verify_equal");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesOf(samples), expected) << text;
        if (c.figures != Figures::None) {
            EXPECT_DOUBLE_EQ(samples.at("transfer_speed_copied_bytes" + own), double(kSize));
        }
        if (c.verifyEqual) {
            EXPECT_EQ(samples.at("transfer_speed_verify_equal" + own), *c.verifyEqual);
        }
        // Only the file itself is left of it: its hidden file took the name.
        for (const std::string& name : namesIn(scene.dir.path())) EXPECT_NE(name[0], '.') << name;
    }
}

// The copy's figures as the JSON has them, over 8; each side alone, the check and the links
// where the run has them; the drives named by vendor and model, never by their link or port.
TEST(Metrics, TheFiguresAreTheJsonsInBytesAndTheDrivesAreTheirLabels) {
    Scene scene;
    scene.options.json = scene.options.split = scene.options.verify = true;
    scene.files.drives = [](int) { return stick(); };
    scene.timedSteps(3);  // reading alone, writing alone, the copy
    ASSERT_EQ(scene.run(), 0) << scene.err.str();
    const auto report = nlohmann::json::parse(scene.out.str());
    const auto samples = samplesOf(readFile(scene.options.metrics));
    // The file system as its mount says it, where the drive was looked up.
    const std::string own =
        "source_drive=\"SanDisk Ultra\",destination_drive=\"SanDisk Ultra\",destination_fs=\"vfat\"";
    const auto at = [&](const std::string& name, const std::string& extra = "") {
        const auto found = samples.find(name + "{" + extra + own + "}");
        if (found == samples.end()) ADD_FAILURE() << name << " missing from " << readFile(scene.options.metrics);
        return found == samples.end() ? -1.0 : found->second;
    };
    const auto& run = report["runs"][0];
    EXPECT_DOUBLE_EQ(at("transfer_speed_bytes_per_second"), double(run["bits_per_second"]) / 8);
    EXPECT_DOUBLE_EQ(at("transfer_speed_bytes_per_second"), kSize / 0.8);
    EXPECT_DOUBLE_EQ(at("transfer_speed_duration_seconds"), double(run["seconds"]));
    EXPECT_DOUBLE_EQ(at("transfer_speed_copied_bytes"), double(run["bytes"]));
    EXPECT_DOUBLE_EQ(at("transfer_speed_sustained_bytes_per_second"), double(run["bits_per_second"]) / 8);
    EXPECT_DOUBLE_EQ(at("transfer_speed_stall_seconds"), 0);
    EXPECT_DOUBLE_EQ(at("transfer_speed_read_alone_bytes_per_second"),
                     double(report["read_alone"]["bits_per_second"]) / 8);
    EXPECT_DOUBLE_EQ(at("transfer_speed_write_alone_bytes_per_second"),
                     double(report["write_alone"]["bits_per_second"]) / 8);
    EXPECT_DOUBLE_EQ(at("transfer_speed_verify_equal"), 1);
    EXPECT_DOUBLE_EQ(at("transfer_speed_link_bytes_per_second", "end=\"source\","), 6e7);
    EXPECT_DOUBLE_EQ(at("transfer_speed_link_bytes_per_second", "end=\"destination\","), 6e7);
    EXPECT_DOUBLE_EQ(at("transfer_speed_success"), 1);
    EXPECT_EQ(samples.size(), 12u) << readFile(scene.options.metrics);  // nothing else: no count of runs for one
}

// Three runs: the figures are those of the run whose rate is the median, and the count is said.
TEST(Metrics, RepeatedRunsGiveTheMedianRunsFigures) {
    Scene scene;
    scene.options.repeat = 3;
    constexpr double s = ScriptedClock::kSecond;
    scene.clock.readings = {45000.5, 45000.5 + 0.4 * s, 45001.5, 45001.5 + 1.6 * s, 45002.5, 45002.5 + 0.8 * s};
    ASSERT_EQ(scene.run(), 0) << scene.err.str();
    auto samples = samplesOf(readFile(scene.options.metrics));
    const std::string own = samples.begin()->first.substr(samples.begin()->first.find('{'));
    EXPECT_DOUBLE_EQ(samples["transfer_speed_duration_seconds" + own], 0.8);
    EXPECT_DOUBLE_EQ(samples["transfer_speed_bytes_per_second" + own], kSize / 0.8);
    EXPECT_EQ(samples["transfer_speed_runs" + own], 3);
    EXPECT_EQ(samples["transfer_speed_success" + own], 1);

    // A later run that fails: the runs measured still give their median, and the command failed.
    Scene failing;
    failing.options.repeat = 3;
    failing.clock.readings = {45000.5, 45000.5 + 0.4 * s, 45001.5, 45001.5 + 1.6 * s};
    failing.files.beforeCopy = [&failing, copies = 0]() mutable {
        if (++copies == 3) failing.files.failCopy = true;
    };
    EXPECT_EQ(failing.run(), 1);
    samples = samplesOf(readFile(failing.options.metrics));
    EXPECT_DOUBLE_EQ(samples["transfer_speed_duration_seconds" + own], 1.6);  // the slower of the two
    EXPECT_EQ(samples["transfer_speed_runs" + own], 2);
    EXPECT_EQ(samples["transfer_speed_success" + own], 0);
}

// A name that may not take the file is refused before anything is touched, as a course file's is;
// one the folder cannot take after the run is said, kept in the JSON and makes the status 1,
// while the copy and its figures stand.
TEST(Metrics, AFileThatCannotBeWrittenIsSaidAndTheCopyStands) {
    Scene refused;
    refused.options.yes = true;
    writeFile(refused.options.destination, "the old copy");
    refused.options.metrics = refused.options.destination;
    EXPECT_EQ(refused.run(), 1);
    EXPECT_NE(refused.err.str().find("ERROR: 出力ファイルを書き込めません: " + refused.options.destination),
              std::string::npos)
        << refused.err.str();
    EXPECT_EQ(readFile(refused.options.destination), "the old copy");

    TmpfsMount small("64k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here (root only)";
    writeFile(small / "filler", std::string(small.freeBytes(), 'x'));  // room for names, not for bytes
    Scene scene;
    scene.options.json = true;
    scene.options.metrics = small / "run.prom";
    EXPECT_EQ(scene.run(), 1);
    EXPECT_NE(scene.err.str().find("ERROR: メトリクスを書き込めませんでした: " + scene.options.metrics +
                                   "\n出力ファイルに書き込む: ドライブの空き容量が足りません\n"),
              std::string::npos)
        << scene.err.str();
    const auto report = nlohmann::json::parse(scene.out.str());
    EXPECT_EQ(report["outcome"], "copied");
    EXPECT_EQ(report["exit_status"], 1);
    ASSERT_EQ(report["output_errors"].size(), 1u);
    EXPECT_EQ(report["output_errors"][0]["path"], scene.options.metrics);
    EXPECT_EQ(report["output_errors"][0]["step"], "write_output");
    EXPECT_TRUE(readFile(scene.options.destination) == scene.bytes);
    EXPECT_EQ(namesIn(small.path()), std::vector<std::string>{"filler"});
}

// On the real program: a mistake in the labels or the names is a usage error that writes nothing.
TEST(Metrics, AUsageMistakeWritesNothing) {
    TempDir dir;
    writeFile(dir / "a.bin", patternBytes(1 << 20));
    const std::string prom = dir / "run.prom";
    const std::vector<std::string> cases[] = {
        {"--metrics", prom, "--metrics-label", "2nd=x"},
        {"--metrics", prom, "--metrics-label", "rack-1=x"},
        {"--metrics", prom, "--metrics-label", "__name__=x"},
        {"--metrics", prom, "--metrics-label", "instance=x"},
        {"--metrics", prom, "--metrics-label", "end=x"},
        {"--metrics", prom, "--metrics-label", "destination_fs=x"},
        {"--metrics", prom, "--metrics-label", "novalue"},
        {"--metrics", prom, "--metrics-label", "site=\xff"},
        {"--metrics", prom, "--metrics-label", "site=a", "--metrics-label", "site=b"},
        {"--metrics-label", "site=a"},
        {"--metrics", ""},
        {"--metrics", prom, "--samples", prom},
        {"--metrics", prom, "--chart", dir / "./run.prom"},
        {"--repeat", "2", "--metrics", dir / "run-2.prom", "--samples", dir / "run.prom"},
    };
    for (std::vector<std::string> arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        arguments.insert(arguments.end(), {dir / "a.bin", dir / "b.bin"});
        const clitest::Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 2) << ended.err;
        EXPECT_NE(ended.err.find("詳しくは 'transfer-speed --help'"), std::string::npos) << ended.err;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.bin"});
    }
}

// A mistake elsewhere on a command line with --metrics still ends in success 0 there, over the
// last good run's 1; the status stays 2, and no file an argument names is ever replaced by it.
TEST(Metrics, AUsageMistakeOfTheOtherOptionsWritesSuccessZero) {
    TempDir dir;
    const std::string source = dir / "a.bin", prom = dir / "check.prom";
    writeFile(source, patternBytes(1 << 20));
    const std::vector<std::string> cases[] = {
        {"--repeat", "0", source, dir / "b.bin"},
        {"--no-such-option", source, dir / "b.bin"},
        {source},
        {source, dir / "b.bin", dir / "c.bin"},
    };
    for (const std::vector<std::string>& paths : cases) {
        SCOPED_TRACE(testing::PrintToString(paths));
        writeFile(prom, "transfer_speed_success{check=\"nightly\"} 1\n");
        std::vector<std::string> arguments{"--metrics", prom, "--metrics-label", "check=nightly"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        const clitest::Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, 2) << ended.err;
        const auto samples = samplesOf(readFile(prom));
        const auto success = samples.find(
            R"(transfer_speed_success{source_drive="",destination_drive="",destination_fs="",check="nightly"})");
        ASSERT_NE(success, samples.end()) << readFile(prom) << ended.err;
        EXPECT_EQ(success->second, 0);
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bin", "check.prom"}));
    }
    // Named as the source, the metrics file takes nothing from it.
    const clitest::Ended ended = clitest::run({"--repeat", "0", "--metrics", source, source, dir / "b.bin"});
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(readFile(source), patternBytes(1 << 20));
    EXPECT_NE(ended.err.find("ERROR: "), std::string::npos) << ended.err;
}

// Prometheus's own checker, lint included, takes every file the program writes without a word.
TEST(Metrics, PromtoolAcceptsEveryFileTheProgramWrites) {
    if (!havePromtool()) GTEST_SKIP() << "promtool is not installed (Debian's prometheus package has it)";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // before the metrics file, the source and the destination
        const char* source;
        const char* shown;  // in the file
    };
    const Case cases[] = {
        {"a copy", {}, "a.bin", "transfer_speed_bytes_per_second{"},
        {"a failed run", {}, "missing.bin", "transfer_speed_success{source_drive=\"\""},
        {"each side alone and the check", {"--split", "--verify"}, "a.bin", "transfer_speed_verify_equal{"},
        {"repeated", {"--repeat", "2"}, "a.bin", "transfer_speed_runs{"},
        {"labels in every kind of character",
         {"--metrics-label", "quote=say \"hi\"", "--metrics-label", "path=C:\\temp\\", "--metrics-label", "site=東京 ü",
          "--metrics-label", "lines=one\ntwo", "--metrics-label", "empty="},
         "a.bin",
         "quote=\"say \\\"hi\\\"\",path=\"C:\\\\temp\\\\\",site=\"東京 ü\",lines=\"one\\ntwo\",empty=\"\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "a.bin", patternBytes(4 << 20));
        std::vector<std::string> arguments{"--no-history", "--metrics", dir / "run.prom"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {dir / c.source, dir / "b.bin"});
        const clitest::Ended ended = clitest::run(arguments);
        EXPECT_EQ(ended.status, std::string(c.source) == "a.bin" ? 0 : 1) << ended.err;
        const std::string text = readFile(dir / "run.prom");
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        const auto [status, said] = promtoolCheck(dir / "run.prom");
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "") << text;
    }
}

// Each label as given, in its order: the value is all after the first "=", and may be empty.
TEST(Metrics, LabelsAreParsedInTheirOrder) {
    const char* argv[] = {
        "transfer-speed", "--metrics-label",        "site=lab", "--metrics", "run.prom", "--metrics-label",
        "query=a=b",      "--metrics-label=empty=", "from",     "to"};
    std::ostringstream out, err;
    const auto parsed = cli::parseOptions(int(std::size(argv)), argv, out, err);
    ASSERT_TRUE(std::holds_alternative<cli::MeasureOptions>(parsed)) << err.str();
    const cli::MeasureOptions& options = std::get<cli::MeasureOptions>(parsed);
    EXPECT_EQ(options.metrics, "run.prom");
    std::vector<std::string> labels;
    for (const measure::MetricLabel& label : options.metricLabels) labels.push_back(label.name + "|" + label.value);
    EXPECT_EQ(labels, (std::vector<std::string>{"site|lab", "query|a=b", "empty|"}));
    EXPECT_EQ(options.source + " " + options.destination, "from to");
}
