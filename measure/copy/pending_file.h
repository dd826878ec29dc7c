#pragma once
// The file a run makes in the destination's folder, from its creation until it is the finished
// copy under its name. Until then, however the run ends, it is taken away again: an unnamed file
// (O_TMPFILE) vanishes with its descriptor; one under a hidden temporary name, where the folder
// cannot hold unnamed files, is removed only while that name still refers to it.
#include <memory>
#include <string>

#include <sys/types.h>

#include "measure/copy/copy_calls.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/destination.h"
#include "measure/copy/discarded_copy.h"
#include "measure/copy/hidden_names.h"
#include "measure/copy/unique_fd.h"

namespace measure {

// The hidden name a file is made under where the destination's folder cannot hold unnamed files
// (FUSE and network file systems): this prefix and a random suffix, in the same folder.
inline constexpr const char* kTemporaryNamePrefix = ".transfer-speed-";

// A hidden name for a file in the making: the prefix and eight random letters and digits. Made
// with O_EXCL, and tried again with another where it is taken.
std::string hiddenTemporaryName();

class PendingFile {
public:
    // The file's way of being made, its identity, and a failure's step and errno go into `result`.
    PendingFile(const Destination& destination, CopyCalls& calls, CopyResult& result);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Creates the file with these permission bits (less the umask). A file that is to get the
    // destination's name needs it free; one that never gets it does not. False with the step
    // and errno in the result.
    bool create(mode_t mode, bool nameMustBeFree = true);
    int fd() const;
    // Names the flushed file and closes it; false with the step and errno in the result. Every
    // way of naming fails on a name that anything has taken meanwhile.
    bool name();
    // Hands the flushed file over without a name, its hidden name (where it has one) with it, to
    // be let go by its holder; null with the step and errno in the result where the folder cannot
    // be held for that name. The file is never closed here: it is read back through it.
    std::shared_ptr<const DiscardedCopy> discard();

private:
    int createTemporary(mode_t mode);
    bool isTheFile(const std::string& name) const;
    bool failAt(CopyStep step, int error);

    const Destination& destination_;
    CopyCalls& calls_;
    CopyResult& result_;
    UniqueFd fd_;
    std::string temporary_;  // the hidden name while the file has it
    HeldHiddenName held_;    // the hidden name it was made under, said where a stop leaves the copy
};

}  // namespace measure
