#!/bin/sh
# Each part includes only what lies below it: the core none of its front ends, and within the
# core, text nothing else of it, copy and course neither the other nor run, drive only text and
# copy (its descriptors), run nothing of history. The front ends stay apart from each other. Says every include that breaks this, and fails on any.
top=${1:?the source folder}
cd "$top" || exit 2
status=0
refuse() {  # folders, then the include pattern they may not use
    folders=$1
    pattern=$2
    found=$(grep -rnE "#include *\"($pattern)/" $folders 2>/dev/null)
    if [ -n "$found" ]; then
        echo "$found"
        status=1
    fi
}
refuse "measure" "cli|window|app|bench"
refuse "measure/text" "measure/(copy|course|run)"
refuse "measure/copy" "measure/(course|drive|run|history)"
refuse "measure/course" "measure/(copy|drive|run|history)"
refuse "measure/drive" "measure/(course|run|history)"
refuse "measure/run" "measure/history"
refuse "cli" "window"
refuse "window" "cli"
exit $status
