find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# BLAKE3: the official C implementation as Debian installs it with the Rust crate's
# sources. The folder carries the crate's version, so it is found by pattern.
file(GLOB ZN_BLAKE3_ORDNER LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(SORT ZN_BLAKE3_ORDNER COMPARE NATURAL ORDER DESCENDING)
list(GET ZN_BLAKE3_ORDNER 0 ZN_BLAKE3_C)
if(NOT EXISTS "${ZN_BLAKE3_C}/blake3.h")
  message(FATAL_ERROR "BLAKE3 C sources not found (Debian package librust-blake3-dev)")
endif()
message(STATUS "BLAKE3 from ${ZN_BLAKE3_C}")
add_library(zn_blake3 STATIC
  ${ZN_BLAKE3_C}/blake3.c ${ZN_BLAKE3_C}/blake3_dispatch.c ${ZN_BLAKE3_C}/blake3_portable.c
  ${ZN_BLAKE3_C}/blake3_sse2_x86-64_unix.S ${ZN_BLAKE3_C}/blake3_sse41_x86-64_unix.S
  ${ZN_BLAKE3_C}/blake3_avx2_x86-64_unix.S ${ZN_BLAKE3_C}/blake3_avx512_x86-64_unix.S)
target_include_directories(zn_blake3 SYSTEM PUBLIC ${ZN_BLAKE3_C})
set_target_properties(zn_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The upstream sources are not ours to warn about.
target_compile_options(zn_blake3 PRIVATE -w)
