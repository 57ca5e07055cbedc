# Third-party libraries. Debian 12 packages, plus SDL3, miniaudio.h and the stb headers, which
# scripts/bootstrap.sh builds or unpacks into a prefix outside the checkout.

set(KELVANE_DEPS_PREFIX "$ENV{KELVANE_DEPS_PREFIX}")
if(NOT KELVANE_DEPS_PREFIX)
  set(KELVANE_DEPS_PREFIX /opt/kelvane-deps)
endif()
set(KELVANE_DEPS_DIR "${KELVANE_DEPS_PREFIX}/current" CACHE PATH "Prefix made by scripts/bootstrap.sh")
list(PREPEND CMAKE_PREFIX_PATH "${KELVANE_DEPS_DIR}")

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SDL3 CONFIG REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_package(pugixml CONFIG REQUIRED)
find_package(tinyobjloader CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(GTest)
find_package(benchmark QUIET)

find_path(KELVANE_MINIAUDIO_INCLUDE miniaudio.h PATHS "${KELVANE_DEPS_DIR}/include" NO_DEFAULT_PATH REQUIRED)
find_path(KELVANE_STB_INCLUDE stb/stb_image_resize2.h PATHS "${KELVANE_DEPS_DIR}/include" NO_DEFAULT_PATH REQUIRED)
find_path(KELVANE_PORTMIDI_INCLUDE portmidi.h REQUIRED)
find_library(KELVANE_PORTMIDI_LIB portmidi REQUIRED)
# Virtual output ports came with PortMidi 2; older ones (Debian 12 has 217) lack the calls.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_INCLUDES ${KELVANE_PORTMIDI_INCLUDE})
set(CMAKE_REQUIRED_LIBRARIES ${KELVANE_PORTMIDI_LIB})
check_symbol_exists(Pm_CreateVirtualOutput portmidi.h OSTREL_HAVE_PM_VIRTUAL)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)
find_path(KELVANE_OSCPACK_INCLUDE oscpack/osc/OscTypes.h REQUIRED)
find_library(KELVANE_OSCPACK_LIB oscpack REQUIRED)
# Debian ships libtess2 without a header; framework/graphics declares its C API itself.
find_library(KELVANE_TESS2_LIB NAMES tess2-tulip-5.4 libtess2-tulip-5.4.so REQUIRED)

add_library(kelvane_deps INTERFACE)
add_library(kelvane::deps ALIAS kelvane_deps)
target_include_directories(kelvane_deps SYSTEM INTERFACE
  "${KELVANE_DEPS_DIR}/include" "${KELVANE_PORTMIDI_INCLUDE}" "${KELVANE_OSCPACK_INCLUDE}/oscpack")
target_link_libraries(kelvane_deps INTERFACE
  SDL3::SDL3 Freetype::Freetype PkgConfig::HARFBUZZ pugixml::pugixml tinyobjloader::tinyobjloader glm::glm
  ${KELVANE_PORTMIDI_LIB} ${KELVANE_OSCPACK_LIB} ${KELVANE_TESS2_LIB} Threads::Threads ${CMAKE_DL_LIBS})
if(OSTREL_HAVE_PM_VIRTUAL)
  target_compile_definitions(kelvane_deps INTERFACE OSTREL_HAVE_PM_VIRTUAL=1)
endif()
