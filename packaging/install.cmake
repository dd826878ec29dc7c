# What `cmake --install` puts where, and so what the Debian package holds. The launcher,
# the metadata for software centres and the icons are all named by the application's id.
include(GNUInstallDirs)

set(TRANSFER_SPEED_ID io.github.transfer_speed.TransferSpeed)

# Stripped (the package is), a program also loses what dh_strip takes from Debian's programs: the
# compilers' versions in .comment, and .note. The notes in .note.* stay: the build ID, and the
# properties that tell the kernel about the program's control flow protection.
function(transfer_speed_install_program target destination)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endfunction()

# The program, the command line; and the window's program it starts without arguments, in a
# folder of the package's own beside the other programs' internal ones.
if(TARGET transfer-speed)
  transfer_speed_install_program(transfer-speed ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET transfer-speed-window)
  transfer_speed_install_program(transfer-speed-window ${TRANSFER_SPEED_WINDOW_DIR})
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

# Compressed as Debian wants them; -n leaves out the name and time stamp, so that the same
# text always gives the same bytes.
function(transfer_speed_gzip target source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "mkdir -p \"$(dirname \"$2\")\" && gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The manual page of the command line.
set(TRANSFER_SPEED_MANUAL ${CMAKE_SOURCE_DIR}/cli/transfer-speed.1)
if(EXISTS ${TRANSFER_SPEED_MANUAL})
  transfer_speed_gzip(transfer-speed-manual ${TRANSFER_SPEED_MANUAL} ${CMAKE_BINARY_DIR}/man/transfer-speed.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/transfer-speed.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# Its Japanese page, which man shows under a Japanese locale (ja_JP.UTF-8 and the others).
set(TRANSFER_SPEED_MANUAL_JA ${CMAKE_SOURCE_DIR}/cli/transfer-speed.ja.1)
if(EXISTS ${TRANSFER_SPEED_MANUAL_JA})
  transfer_speed_gzip(transfer-speed-manual-ja ${TRANSFER_SPEED_MANUAL_JA} ${CMAKE_BINARY_DIR}/man/ja/transfer-speed.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/ja/transfer-speed.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
endif()

# The documents every Debian package has: the changelog (a native package's: changelog.gz)
# and the copyright.
transfer_speed_gzip(transfer-speed-changelog ${CMAKE_SOURCE_DIR}/packaging/changelog
                    ${CMAKE_BINARY_DIR}/doc/changelog.gz)
include(${CMAKE_CURRENT_LIST_DIR}/copyright.cmake)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${TRANSFER_SPEED_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The scheduled checks: a service and a daily timer for each check named in
# /etc/transfer-speed/checks/, installed but enabled by no one but the administrator; the
# examples of a check's configuration and of Prometheus's alert rules for its figures.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/transfer-speed-check@.service
              ${CMAKE_SOURCE_DIR}/packaging/systemd/transfer-speed-check@.timer
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/examples/check.conf
              ${CMAKE_SOURCE_DIR}/packaging/examples/transfer-speed.rules.yml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
