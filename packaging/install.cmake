# What `cmake --install` puts where, and so what the Debian package holds. The launcher,
# the metadata for software centres and the icons are all named by the application's id.
include(GNUInstallDirs)

set(TRANSFER_SPEED_ID io.github.transfer_speed.TransferSpeed)

# The program: the window, or without it the command-line program.
if(TARGET transfer-speed)
  install(TARGETS transfer-speed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TRANSFER_SPEED_WINDOW)
  set(resources ${CMAKE_SOURCE_DIR}/resources)
  install(FILES ${resources}/${TRANSFER_SPEED_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  include(${CMAKE_SOURCE_DIR}/packaging/metainfo.cmake)
  install(FILES ${TRANSFER_SPEED_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The window's own 32 x 32 icon, and the same picture drawn at the other sizes (make_icon.py).
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${resources}/MAINICON.png DESTINATION ${icons}/32x32/apps RENAME ${TRANSFER_SPEED_ID}.png)
  foreach(size 16 24 48 64 128 256)
    install(FILES ${resources}/icons/${size}x${size}.png
            DESTINATION ${icons}/${size}x${size}/apps RENAME ${TRANSFER_SPEED_ID}.png)
  endforeach()
  install(FILES ${resources}/icons/scalable.svg DESTINATION ${icons}/scalable/apps RENAME ${TRANSFER_SPEED_ID}.svg)
endif()

# The manual page of the command line, compressed as Debian wants it; -n leaves out the
# name and time stamp, so that the same page always gives the same bytes.
set(TRANSFER_SPEED_MANUAL ${CMAKE_SOURCE_DIR}/cli/transfer-speed.1)
if(EXISTS ${TRANSFER_SPEED_MANUAL})
  set(manual_gz ${CMAKE_BINARY_DIR}/man/transfer-speed.1.gz)
  add_custom_command(OUTPUT ${manual_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${TRANSFER_SPEED_MANUAL} ${manual_gz}
    DEPENDS ${TRANSFER_SPEED_MANUAL}
    VERBATIM)
  add_custom_target(transfer-speed-manual ALL DEPENDS ${manual_gz})
  install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
