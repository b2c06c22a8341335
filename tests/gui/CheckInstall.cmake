# Installs the build into a fresh folder and checks that the programs, the files they find beside
# themselves (the guide among them), the links in bin, the manual page, the desktop entry and the
# icons are where a desktop expects them.
# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(program_dir ${PREFIX}/libexec/calderwick)
foreach(file calderwick calderwick-convert HAND-M.CUR drag.ico
        "Samples/Quarterly Sales.xlsx" "Samples/Project Schedule.xlsx" "Samples/Inventory.xls"
        guide/index.html guide/window.png)
  if(NOT EXISTS "${program_dir}/${file}")
    message(FATAL_ERROR "missing beside the program: ${file}")
  endif()
endforeach()

foreach(program calderwick calderwick-convert)
  if(NOT IS_SYMLINK ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} is not a link")
  endif()
  file(REAL_PATH ${PREFIX}/bin/${program} target)
  file(REAL_PATH ${program_dir}/${program} expected)
  if(NOT target STREQUAL expected)
    message(FATAL_ERROR "bin/${program} leads to ${target}, not ${expected}")
  endif()
endforeach()

file(READ ${PREFIX}/share/applications/calderwick.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Calderwick" "Exec=calderwick" "Icon=calderwick")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/share/man/man1/calderwick-convert.1)
  message(FATAL_ERROR "missing the manual page of calderwick-convert")
endif()
foreach(size 16 32 48 256)
  if(NOT EXISTS ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/calderwick.png)
    message(FATAL_ERROR "missing icon ${size}x${size}")
  endif()
endforeach()
message(STATUS "installation complete in ${PREFIX}")
