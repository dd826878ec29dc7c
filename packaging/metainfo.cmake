# The software centres' metadata, with screenshots only where the build is told where they are
# published: an address that was guessed would show a broken picture. Included by the install
# rules and by the package tests, which validate both forms.
set(TRANSFER_SPEED_ID io.github.transfer_speed.TransferSpeed)
set(TRANSFER_SPEED_SCREENSHOT_BASE "" CACHE STRING
    "Address the screenshots in docs/ are published under (ending in /); none are listed when empty")

# Writes the metadata to `output`, listing the screenshots under `base` when it is not empty.
function(transfer_speed_metainfo output base)
  set(TRANSFER_SPEED_SCREENSHOTS "")
  if(base)
    string(CONCAT TRANSFER_SPEED_SCREENSHOTS
      "  <screenshots>\n"
      "    <screenshot type=\"default\">\n"
      "      <caption>The window, waiting for a source and a destination</caption>\n"
      "      <caption xml:lang=\"ja\">転送元と転送先を待つウィンドウ</caption>\n"
      "      <image>${base}window.png</image>\n"
      "    </screenshot>\n"
      "    <screenshot>\n"
      "      <caption>A copy's details: its course beside the last one, its drives, checks and history</caption>\n"
      "      <caption xml:lang=\"ja\">コピーの詳細: 同じドライブでの前回と並べた推移、ドライブ、検証、履歴</caption>\n"
      "      <image>${base}chart-window.png</image>\n"
      "    </screenshot>\n"
      "  </screenshots>\n\n")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/resources/${TRANSFER_SPEED_ID}.metainfo.xml.in ${output} @ONLY)
endfunction()

set(TRANSFER_SPEED_METAINFO ${CMAKE_BINARY_DIR}/metainfo/${TRANSFER_SPEED_ID}.metainfo.xml)
transfer_speed_metainfo(${TRANSFER_SPEED_METAINFO} "${TRANSFER_SPEED_SCREENSHOT_BASE}")
