// How a folder's run is prepared: which drives make its files go one at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "support/temp_dir.h"

using namespace measure;
using testsupport::TempDir;

namespace {

// The real files, with the drive behind both ends made up.
class DrivesMadeUp : public PosixFileSystem {
public:
    explicit DrivesMadeUp(Disk disk) : disk_(std::move(disk)) {}
    DriveEnd lookUpDrive(int) override { return {.kind = EndKind::Disks, .disks = {disk_}}; }

private:
    Disk disk_;
};

// A spinning disk loses by seeking between files in flight; a virtual machine's virtio disk says
// it spins whatever its host has, and is not believed.
TEST(TreePreparation, OnlyADiskThatReallySpinsTakesItsFilesOneAtATime) {
    struct Case {
        Bus bus;
        std::optional<bool> rotational;
        bool oneAtATime;
    } cases[] = {
        {Bus::Ata, true, true},     {Bus::Usb, true, true},    {Bus::Scsi, true, true},
        {Bus::Virtio, true, false}, {Bus::Nvme, false, false}, {Bus::Ata, std::nullopt, false},
    };
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/sub");
    testsupport::writeFile(dir / "tree/sub/file", "x");
    for (const Case& c : cases) {
        DrivesMadeUp files(Disk{.name = "sda", .bus = c.bus, .rotational = c.rotational});
        const Preparation prepared = prepareTransfer({dir / "tree", dir / "copy"}, files);
        ASSERT_TRUE(prepared.request) << describe(c.bus);
        ASSERT_TRUE(prepared.request->inFlight);
        EXPECT_EQ(prepared.request->inFlight->oneAtATime(), c.oneAtATime) << describe(c.bus);
        ASSERT_TRUE(prepared.request->tree);
        EXPECT_EQ(prepared.request->tree->files, 1u);
    }
}

}  // namespace
