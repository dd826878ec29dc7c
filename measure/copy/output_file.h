#pragma once
// A file the program writes beside the copy (the course as CSV, its chart, a picture saved from
// the window), written as carefully as the copy itself: through its folder's handle, into a
// file of its own, flushed, and only then renamed over the name. That file is unnamed
// (O_TMPFILE) until it is written, so that a run killed meanwhile leaves nothing in the folder;
// it gets a hidden name only for the moment of the swap. Where the folder cannot hold unnamed
// files (FUSE, NFS, SMB, vfat) it is made under its hidden name at once, with
// O_EXCL|O_NOFOLLOW. An existing regular file there is replaced as a whole, never written
// through or truncated (its other names keep their data); a link there is replaced, never
// followed; a folder, device, FIFO or socket there is refused and left as it is.
#include <string>
#include <string_view>

#include "measure/copy/destination.h"
#include "measure/copy/run_files.h"
#include "measure/copy/unique_fd.h"

namespace measure {

enum class OutputStep {
    None,
    Refused,  // nothing to write at the name: see OutputRefusal
    Create,   // the hidden file could not be made in the folder (or the folder opened)
    Write,
    Flush,
    Name,  // renaming it over the name; something that may not be replaced appeared there
};

// Why a name cannot take an output at all; said before anything else of the run happens.
enum class OutputRefusal {
    None,
    NoName,        // an empty path, or one that ends in '/'
    NotAFile,      // a folder, device, FIFO or socket at the name
    PartOfTheRun,  // the run's source or destination, or the same file as either
    History,       // the history of runs, or a file SQLite makes beside it
    OthersLink,    // a link on the way that another user could have put there (measure/copy/path_walk.h)
};

struct OutputError {
    OutputStep step = OutputStep::None;
    int error = 0;  // errno, 0 where there is none
    OutputRefusal refusal = OutputRefusal::None;
    explicit operator bool() const { return step != OutputStep::None; }
};

class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();  // a hidden file not yet renamed goes, while it is still the one made here

    const std::string& path() const { return where_.path(); }
    // The folder held and the name in it, which tell two paths of one output apart from two
    // outputs; the folder's identity is zero where it cannot be opened.
    FileIdentity folder() const;
    const std::string& name() const { return where_.name(); }

    // Refuses a name that cannot take the file (see OutputRefusal); an error of step Refused.
    OutputError check(const RunFiles& run) const;
    // Makes the file, unnamed where the folder allows it: a folder that cannot take the file
    // says so now.
    OutputError create();
    // Writes the bytes into the file, flushes it, gives it a hidden name where it has none yet
    // and renames it over the name. On failure nothing is left of it and the name is as it was.
    OutputError commit(std::string_view bytes);

private:
    OutputError failed(OutputStep step, int error);
    OutputError createHidden();
    OutputError linkHidden();
    OutputError place();
    bool isMine(const std::string& name) const;

    Destination where_;
    UniqueFd fd_;
    std::string temporary_;  // the hidden name while the file has it; empty while it is unnamed
    FileIdentity mine_;
};

// Checks, creates and commits in one: for a file written at once (the window's saves).
OutputError writeOutputFile(const std::string& path, std::string_view bytes, const RunFiles& run = {});

// "出力ファイルを作成する: No space left on device", as a copy's failure is said.
std::string outputFailureDetail(const OutputError& error);
// Short codes for scripts: "create_output", "write_output", ...; "not_a_file", "part_of_the_run",
// "history", ...
const char* describe(OutputStep step);
const char* describe(OutputRefusal refusal);

}  // namespace measure
