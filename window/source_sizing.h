#pragma once
// The size of the source the user chose, looked up beside the window's thread: a folder's is
// counted by a walk of its whole tree, which may take long on a large tree or a slow share. Only
// the newest choice is told; a lookup that a newer choice overtook is asked to stop, and its
// answer goes to no one.
#include <QObject>
#include <map>
#include <string>
#include <thread>

#include "measure/run/source_size.h"
#include "measure/system/file_system.h"

class SourceSizing : public QObject {
    Q_OBJECT

public:
    explicit SourceSizing(measure::FileSystem& files, QObject* parent = nullptr);
    // Every lookup still under way is asked to stop and waited for: none outlives `files`.
    ~SourceSizing() override;

    // Looks up `path` on a thread of its own; `found` follows on this object's thread.
    void lookUp(const std::string& path);
    // The lookup under way is no longer wanted (a run looks up its source itself).
    void drop();
    // A lookup is under way whose answer will be told.
    bool busy() const { return waited_ != 0; }
    // A lookup's thread is still there, its answer told or not.
    bool running() const { return !lookups_.empty(); }

signals:
    void found(const measure::ChosenSize& size);

private:
    void answered(unsigned number, const measure::ChosenSize& size);

    measure::FileSystem& files_;
    std::map<unsigned, std::jthread> lookups_;  // by number, until each has answered
    unsigned last_ = 0;                         // the number of the newest lookup
    unsigned waited_ = 0;                       // the one whose answer is told; 0: none
};
