# The asset table: every file of the page folder packed into one brotli stream each,
# with a generated perfect-hash lookup. ZN_UI_ORDNER is the folder whose files become
# the table.
set(ZN_UI_ORDNER "${CMAKE_SOURCE_DIR}/ui" CACHE PATH "folder whose files become the asset table")

add_executable(zn-assets-packen tools/assets/packen.cpp)
target_link_libraries(zn-assets-packen PRIVATE PkgConfig::BROTLI)
target_include_directories(zn-assets-packen PRIVATE ${CMAKE_SOURCE_DIR}/src)
# The packer runs at build time; it needs no sanitizer.
target_compile_options(zn-assets-packen PRIVATE -fno-sanitize=all)
target_link_options(zn-assets-packen PRIVATE -fno-sanitize=all)

file(GLOB_RECURSE ZN_UI_DATEIEN CONFIGURE_DEPENDS "${ZN_UI_ORDNER}/*")
set(ZN_ASSETS_CPP ${CMAKE_BINARY_DIR}/generiert/assets_tabelle.cpp)
add_custom_command(
  OUTPUT ${ZN_ASSETS_CPP}
  COMMAND zn-assets-packen "${ZN_UI_ORDNER}" ${ZN_ASSETS_CPP}
  DEPENDS zn-assets-packen ${ZN_UI_DATEIEN}
  COMMENT "Packing the page assets"
  VERBATIM)
add_library(zn_assets STATIC ${ZN_ASSETS_CPP} src/main/assets.cpp)
target_include_directories(zn_assets PUBLIC src)
target_link_libraries(zn_assets PUBLIC PkgConfig::BROTLI)
