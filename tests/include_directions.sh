#!/bin/sh
# Each part includes only what lies below it. The core includes none of its front ends, and its
# rooms go up in this order, each including only the rooms named for it:
#   text     nothing else of the core
#   course   text
#   copy     text, course (the read-back records its course)
#   drive    text, copy (its descriptors)
#   system   text, copy, drive
#   run      text, course, copy, drive, system
#   report   text, course, copy, drive, system, run
#   history  every room below it
#   drive_check  text, course, copy (the whole drive filled, read back and judged)
# The front ends stay apart from each other. The build runs this before any room of the core
# compiles, and a test runs it too. Says every include that breaks this, and fails on any.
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
allow() {  # a room of the core, then the rooms it may include besides itself
    room=$1
    rooms=$2
    found=$(grep -rnE "#include *\"measure/" "measure/$room" 2>/dev/null |
        grep -vE "#include *\"measure/($room|$rooms)/")
    if [ -n "$found" ]; then
        echo "$found"
        status=1
    fi
}
refuse "measure" "cli|window|app|bench"
allow text ""
allow course "text"
allow copy "text|course"
allow drive "text|copy"
allow system "text|copy|drive"
allow run "text|course|copy|drive|system"
allow report "text|course|copy|drive|system|run"
allow history "text|course|copy|drive|system|run|report"
allow drive_check "text|course|copy"
# A room that is not in the list above has no rules yet: name it there before it holds code.
for folder in measure/*/; do
    case $folder in
        measure/text/ | measure/course/ | measure/copy/ | measure/drive/ | measure/system/ | \
            measure/run/ | measure/report/ | measure/history/ | measure/drive_check/) ;;
        *)
            echo "$folder: a room of the core without its place in tests/include_directions.sh"
            status=1
            ;;
    esac
done
refuse "cli" "window"
refuse "window" "cli"
exit $status
