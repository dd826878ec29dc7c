#pragma once
// The folder trees the bench copies: made once per row, incompressible and never sparse, and
// before every run made cold (written back, every file's pages dropped) and its metadata walked,
// as the program walks it before its copy, so that every contender starts equally warm.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct TreeShape {
    std::uint64_t files = 0;
    std::uint64_t fileBytes = 0;
    std::string name() const;  // "10,000 × 16 KiB"
    std::uint64_t bytes() const { return files * fileBytes; }
};

class SourceTree {
public:
    // Makes the tree at `root` (which must not exist): two levels of ten folders, the files spread
    // evenly over the hundred at the bottom. Throws std::runtime_error when it cannot.
    SourceTree(std::string root, TreeShape shape);
    SourceTree(const SourceTree&) = delete;
    SourceTree& operator=(const SourceTree&) = delete;
    ~SourceTree();  // removes it

    const std::string& root() const { return root_; }
    const TreeShape& shape() const { return shape_; }
    // Written back and out of the page cache, file by file.
    void dropPages() const;

private:
    std::string root_;
    TreeShape shape_;
    std::vector<std::string> files_;
};

// Reads every folder's entries and stats every entry below `root`, not following links: what the
// program does before its copy. Returns the number of entries.
std::uint64_t walkMetadata(const std::string& root);

// Removes a tree the bench made (a copy), links never followed; nothing when there is none.
void removeTree(const std::string& path);

// The names in `folder` that start with the program's hidden prefix of a copy being made.
std::vector<std::string> pendingCopies(const std::string& folder);

}  // namespace bench
