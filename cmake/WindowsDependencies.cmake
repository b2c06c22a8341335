# The Windows build's dependencies: static libraries that scripts/build-windows cross-built into
# CW_WINDOWS_PREFIX, under the same target names pkg-config gives the Linux build.
function(cw_static_dependency target header library)
  find_path(${target}_INCLUDE ${header} REQUIRED)
  find_library(${target}_LIBRARY ${library} REQUIRED)
  add_library(PkgConfig::${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(PkgConfig::${target} INTERFACE ${${target}_INCLUDE})
  target_link_libraries(PkgConfig::${target} INTERFACE ${${target}_LIBRARY} ${ARGN})
endfunction()

set(ZLIB_USE_STATIC_LIBS ON)
cw_static_dependency(EXPAT expat.h libexpat.a)
target_compile_definitions(PkgConfig::EXPAT INTERFACE XML_STATIC)
cw_static_dependency(LIBDEFLATE libdeflate.h libdeflate.a)
find_package(ZLIB REQUIRED)
cw_static_dependency(LIBZIP zip.h libzip.a ZLIB::ZLIB bcrypt advapi32)
target_compile_definitions(PkgConfig::LIBZIP INTERFACE ZIP_STATIC)
