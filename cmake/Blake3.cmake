# quillo-blake3: the BLAKE3 team's reference C library, compiled from the copy that
# Debian's librust-blake3-dev ships, as a static library. On x86-64 it carries the
# SSE2, SSE4.1, AVX2 and AVX-512 assembly kernels and picks one at run time from the
# CPU's features; elsewhere it uses NEON on AArch64 or the portable code.
#
# Set BLAKE3_C_SOURCE_DIR to use another copy of the library's c/ folder.
if(TARGET quillo-blake3)
  return()
endif()

if(NOT BLAKE3_C_SOURCE_DIR)
  file(GLOB _blake3_candidates LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
  list(SORT _blake3_candidates COMPARE NATURAL ORDER DESCENDING)
  list(GET _blake3_candidates 0 _blake3_newest)
  set(BLAKE3_C_SOURCE_DIR "${_blake3_newest}" CACHE PATH "The c/ folder of the BLAKE3 sources")
endif()
if(NOT EXISTS "${BLAKE3_C_SOURCE_DIR}/blake3.h")
  message(FATAL_ERROR "BLAKE3 sources not found (install librust-blake3-dev: scripts/setup.sh)")
endif()

set(_blake3_sources blake3.c blake3_dispatch.c blake3_portable.c)
set(_blake3_definitions "")
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _blake3_cpu)
if(_blake3_cpu MATCHES "^(x86_64|amd64)$" AND (UNIX OR MINGW))
  enable_language(ASM)
  if(WIN32)
    set(_blake3_abi windows_gnu)
  else()
    set(_blake3_abi unix)
  endif()
  foreach(kernel IN ITEMS sse2 sse41 avx2 avx512)
    list(APPEND _blake3_sources blake3_${kernel}_x86-64_${_blake3_abi}.S)
  endforeach()
elseif(_blake3_cpu MATCHES "^(aarch64|arm64)$")
  list(APPEND _blake3_sources blake3_neon.c)
else()
  list(APPEND _blake3_definitions BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512
       BLAKE3_USE_NEON=0)
endif()
list(TRANSFORM _blake3_sources PREPEND "${BLAKE3_C_SOURCE_DIR}/")

add_library(quillo-blake3 STATIC ${_blake3_sources})
target_include_directories(quillo-blake3 SYSTEM PUBLIC "${BLAKE3_C_SOURCE_DIR}")
target_compile_definitions(quillo-blake3 PRIVATE ${_blake3_definitions})
set_target_properties(quillo-blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
