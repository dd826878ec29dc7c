/*
 * Carries out a measurement's file operations, mostly by handing each call to a free function or
 * to the Source or Destination it is given. The class's own state is drives_, which lookUpDrive
 * alone uses.
 */
#pragma once
// The file operations on Linux system calls.
#include "measure/system/file_system.h"

namespace measure {

class PosixFileSystem : public FileSystem {
public:
    SizeLookup lookUpSize(const std::string& path) override;
    SourceLookup lookUpSource(const std::string& path) override;
    Source openSource(const std::string& path) override;
    // Ask this before deleteDestination: where both names lead to one file, deleting would take
    // the source. False can also mean that an end could not be examined.
    bool isSameFile(const Source& source, const Destination& destination) override;
    DestinationEntry lookUpDestination(const Destination& destination) override;
    bool deleteDestination(const Destination& destination) override;
    void dropCachedPages(const Source& source) override;
    CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control) override;
    CopyResult copyDiscarded(const Source& source, const Destination& destination, const CopyControl& control,
                             std::shared_ptr<const DiscardedCopy>& kept) override;
    CopyResult readAlone(const Source& source, const CopyControl& control) override;
    CopyResult writeAlone(const Destination& destination, std::uint64_t bytes, IncompressibleData& data,
                          const CopyControl& control) override;
    DriveEnd lookUpDrive(int fd) override { return drives_.lookUp(fd); }

private:
    SystemDrives drives_;
};

}  // namespace measure
