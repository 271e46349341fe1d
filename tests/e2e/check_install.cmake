# cmake --install into a fresh prefix must give a desktop what it needs to
# start the program: the executable, a desktop entry naming it, and the
# icon the entry names. Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(program "${PREFIX}/bin/otvetomer")
set(entry "${PREFIX}/share/applications/otvetomer.desktop")
set(icon "${PREFIX}/share/icons/hicolor/32x32/apps/otvetomer.png")
foreach(path IN ITEMS "${program}" "${entry}" "${icon}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not executable: ${program}")
endif()

file(STRINGS "${entry}" lines)
foreach(expected IN ITEMS "[Desktop Entry]" "Type=Application" "Exec=otvetomer" "Icon=otvetomer"
                          "Terminal=false")
  list(FIND lines "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${entry} lacks the line ${expected}")
  endif()
endforeach()
file(READ "${icon}" signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${icon} is no PNG image")
endif()
file(REMOVE_RECURSE "${PREFIX}")
