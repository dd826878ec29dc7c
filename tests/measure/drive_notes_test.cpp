// What the drives behind the ends say of a run: each end's drive in its record and JSON, and the
// notes on a USB 3 device on a USB 2 link, a narrowed link, and a copy near its link's limit,
// from a scripted look-up (this machine's own drives have no such links).
#include <gtest/gtest.h>

#include "measure/report/record_json.h"
#include "measure/text/messages.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

// A disk on a link with the given payload; its text as the drive line says it.
DriveEnd onLink(const char* name, double payload, const char* text, bool usb3OnUsb2 = false, bool narrowed = false) {
    Disk disk{.name = name, .bus = Bus::Usb};
    disk.link = Link{.bitsPerSecond = payload,
                     .payloadBitsPerSecond = payload,
                     .text = text,
                     .usb3DeviceOnUsb2 = usb3OnUsb2,
                     .narrowed = narrowed};
    return {.kind = EndKind::Disks, .disks = {disk}, .fileSystem = "ext4"};
}

struct DriveNotes : ::testing::Test, RunParts {
    TempDir dir;
    void SetUp() override {
        window.source = dir / "source.bin";
        window.destination = dir / "copy.bin";
        writeFile(window.source, patternBytes(10 << 20));  // 10 MiB in 0.8 s: 104.86 Mbps
    }
    // The codes of the drive notes of one run with these ends' drives.
    std::vector<std::string> notesWith(const DriveEnd& source, const DriveEnd& destination, RunRecord* kept = nullptr) {
        ::unlink(window.destination.c_str());
        clock.span(0.8);
        int looked = 0;
        files.drives = [&](int) { return looked++ == 0 ? source : destination; };
        const RunRecord record = runOnce();
        std::vector<std::string> codes;
        for (const RunNote& note : record.notes) codes.push_back(note.code + ": " + note.text);
        if (kept) *kept = record;
        return codes;
    }
};

}  // namespace

TEST_F(DriveNotes, EachEndsLinkIsSaidWhereItMatters) {
    const DriveEnd fast = onLink("nvme0n1", 25e9, "PCIe 3.0 ×4");
    const std::string usb2 =
        std::string("usb2_link: 注意: 転送先は USB 3 の機器ですが、USB 2.0 (480 Mbps) で接続されています");
    struct Case {
        const char* what;
        DriveEnd source, destination;
        std::vector<std::string> notes;
    } cases[] = {
        {"both links far faster than the copy", fast, fast, {}},
        {"nothing known of either", {}, {}, {}},
        // 12 Mb/s full speed carries about 9.7 Mb/s: the copy's 104 Mb/s is at or above it.
        {"a USB 1.1 source",
         onLink("sdb", 9.728e6, "12 Mbps"),
         fast,
         {"link_limits: 注意: 転送速度は転送元の接続 (12 Mbps) の上限に近づいています"}},
        {"a link of which the copy reaches 80 %",
         fast,
         onLink("sdc", 104.8576e6 / 0.8, "1 Gbps"),
         {"link_limits: 注意: 転送速度は転送先の接続 (1 Gbps) の上限に近づいています"}},
        {"a link of which the copy reaches less", fast, onLink("sdc", 104.8576e6 / 0.79, "1 Gbps"), {}},
        {"a USB 3 stick in a USB 2 port", fast, onLink("sdc", 426e6, "480 Mbps", true), {usb2}},
        {"an NVMe drive on two of its four lanes",
         onLink("nvme0n1", 15.75e9, "PCIe 3.0 ×2 / ×4", false, true),
         fast,
         {"narrowed_link: 注意: 転送元の接続 (PCIe 3.0 ×2 / ×4) は機器が対応する速さより遅くなっています"}},
    };
    for (const Case& c : cases) EXPECT_EQ(notesWith(c.source, c.destination), c.notes) << c.what;
}

TEST_F(DriveNotes, TheRecordAndItsJsonNameBothEndsAndAFailedCopyStillDoes) {
    RunRecord record;
    const DriveEnd memory{.kind = EndKind::Memory, .fileSystem = "tmpfs"};
    notesWith(onLink("sdb", 426e6, "480 Mbps"), memory, &record);
    ASSERT_TRUE(record.sourceDrive && record.destinationDrive);
    const auto json = recordJson(record);
    EXPECT_EQ(json["drives"]["source"][0]["name"], "sdb");
    EXPECT_EQ(json["drives"]["source"][0]["link_text"], "480 Mbps");
    EXPECT_EQ(json["drives"]["source"][0]["link_payload_bits_per_second"], 426e6);
    EXPECT_EQ(json["drives"]["destination"][0]["kind"], "memory");
    EXPECT_EQ(json["drives"]["destination"][0]["file_system"], "tmpfs");

    files.failCopy = true;
    notesWith(onLink("sdb", 9.728e6, "12 Mbps"), memory, &record);
    EXPECT_EQ(record.outcome, Outcome::CopyFailed);
    EXPECT_TRUE(record.sourceDrive && record.destinationDrive);  // looked up for a failure too
    EXPECT_TRUE(record.notes.empty());                           // no rate to come near any limit
}
