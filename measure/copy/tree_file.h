#pragma once
// One file of a tree, in whichever thread it is in flight: opened by its folder's handle and
// checked to be a regular file, then copied (bytes, permission bits less the umask, modification
// time), read into nowhere, or stood in for by as many incompressible bytes. Each thread keeps
// what it moves data with from file to file: no buffer, pipe or method choice per file.
#include <cstddef>
#include <memory>
#include <optional>

#include "measure/copy/copy_methods.h"
#include "measure/copy/tree_work.h"

namespace measure {

class FileMover {
public:
    explicit FileMover(TreeWork& work);
    FileMover(const FileMover&) = delete;
    FileMover& operator=(const FileMover&) = delete;

    // Does the job's file; a failure or stop goes into the work.
    void handle(const FileJob& job);

private:
    bool copyData(int in, int out, std::uint64_t size, const std::string& path);
    bool writeData(int out, std::uint64_t size, const std::string& path);
    bool fallBack(int in, std::uint64_t done, int error, const std::string& path);
    char* buffer();

    TreeWork& work_;
    CopyMethod method_ = CopyMethod::Sendfile;
    std::unique_ptr<char[]> buffer_;
    UniqueFd nowhere_;
};

}  // namespace measure
