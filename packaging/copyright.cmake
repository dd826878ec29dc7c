# The package's copyright file, in Debian's machine-readable format, written from LICENSE so
# that the two cannot differ: its copyright line, and the licence's text (MIT's, which Debian
# calls Expat) as the format wants it, each line indented and each empty line a ".".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(Permission .*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line 'Copyright (c) …' followed by the licence's text")
endif()
set(holders ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text "${text}")
set(TRANSFER_SPEED_COPYRIGHT ${CMAKE_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${TRANSFER_SPEED_COPYRIGHT} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${holders}
License: Expat
 ${text}
")
