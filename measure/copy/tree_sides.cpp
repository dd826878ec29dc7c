// Each side of a tree's copy alone: its files read into nowhere, and the same folders and files'
// sizes written, flushed and removed again.
#include <cerrno>

#include "measure/copy/tree_copy.h"
#include "measure/copy/tree_engine.h"
#include "measure/copy/tree_remove.h"

namespace measure {

CopyResult readTreeAlone(const Source& top, const CopyControl& control, const TreeOptions& options) {
    return withoutThrowing([&] {
        CopyResult result;
        // A null options.calls means the real system calls; a caller that passes its own has them
        // used for the whole walk.
        TreeWork work(TreeJob::ReadAlone, control, options.calls ? *options.calls : CopyCalls::real(),
                      options.totalBytes);
        // The -1 stands for the copy side: there is no folder to make anything in.
        walkTree(work, top, -1, filesInFlight(options));
        work.into(result);
        // A failure or a stop has by now been turned into a failedStep by into(), so a stopped
        // read does not count as copied.
        result.copied = result.failedStep == CopyStep::None;
        return result;
    });
}

CopyResult writeTreeAlone(const Source& top, const Destination& destination, IncompressibleData& data,
                          const CopyControl& control, const TreeOptions& options) {
    return withoutThrowing([&] {
        CopyCalls& calls = options.calls ? *options.calls : CopyCalls::real();
        CopyResult result;
        if (destination.folder() < 0) {
            const int error = destination.unreachableError();
            // Where the destination gives no error number, ENOENT stands in, so this failure never
            // carries 0.
            return result.endAt(CopyStep::CreateDestination, error ? error : ENOENT);
        }
        HiddenTree tree;  // removed however this ends
        if (!tree.make(destination.folder())) return result.endAt(CopyStep::CreateDestination, errno);
        result.temporaryName = true;
        // Declared after the hidden tree and so destroyed before it: the tree is removed only once
        // the work is gone.
        TreeWork work(TreeJob::WriteAlone, control, calls, options.totalBytes, &data);
        walkTree(work, top, tree.fd(), filesInFlight(options));
        work.into(result);
        if (result.failedStep != CopyStep::None) return result;
        // Written bytes count as on the drive only once this flush succeeds; until then onDrive is
        // left alone.
        if (calls.syncFileSystem(tree.fd()) != 0) return result.endAt(CopyStep::Flush, errno);
        result.onDrive = result.bytes;
        if (control.progress) control.progress(result.bytes, options.totalBytes);
        result.copied = true;
        return result;
    });
}

}  // namespace measure
