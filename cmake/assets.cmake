# The asset table: every file of the page folder packed into one brotli stream each,
# with a generated perfect-hash lookup. ZN_UI_ORDNER is the folder whose files become
# the table; the page build (tools/seite/bauen.mjs, esbuild) writes it from ui/, the
# pictures in ui/a and the npm font packages.
# A test build may pack a ready folder instead (the window tests' own page).
set(ZN_UI_FERTIG "" CACHE PATH "ready page folder to pack instead of building ui/")

if(ZN_UI_FERTIG)
  set(ZN_UI_ORDNER "${ZN_UI_FERTIG}")
  file(GLOB_RECURSE ZN_UI_STEMPEL CONFIGURE_DEPENDS "${ZN_UI_FERTIG}/*")
else()
  set(ZN_UI_ORDNER "${CMAKE_BINARY_DIR}/ui")
  find_program(ZN_NODE node REQUIRED)
  file(GLOB_RECURSE ZN_UI_QUELLEN CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ui/*" "${CMAKE_SOURCE_DIR}/tools/seite/*")
  # The origins the page opens come from the configuration (the stamp's name carries
  # them, so a changed origin builds the page again).
  string(MD5 ZN_UI_ORTE "${ZN_STERNWACHT} ${ZN_DISCORD_WEB}")
  set(ZN_UI_STEMPEL ${CMAKE_BINARY_DIR}/generiert/ui-${ZN_UI_ORTE}.stempel)
  add_custom_command(
    OUTPUT ${ZN_UI_STEMPEL}
    COMMAND ${CMAKE_COMMAND} -E env "ZN_STERNWACHT=${ZN_STERNWACHT}" "ZN_DISCORD_WEB=${ZN_DISCORD_WEB}"
            ${ZN_NODE} "${CMAKE_SOURCE_DIR}/tools/seite/bauen.mjs" "${ZN_UI_ORDNER}"
    COMMAND ${CMAKE_COMMAND} -E touch ${ZN_UI_STEMPEL}
    DEPENDS ${ZN_UI_QUELLEN} "${CMAKE_SOURCE_DIR}/package-lock.json"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Building the page (esbuild)"
    VERBATIM)
endif()

add_executable(zn-assets-packen tools/assets/packen.cpp)
target_link_libraries(zn-assets-packen PRIVATE PkgConfig::BROTLI)
target_include_directories(zn-assets-packen PRIVATE ${CMAKE_SOURCE_DIR}/src)
# The packer runs at build time; it needs no sanitizer.
target_compile_options(zn-assets-packen PRIVATE -fno-sanitize=all)
target_link_options(zn-assets-packen PRIVATE -fno-sanitize=all)

set(ZN_ASSETS_CPP ${CMAKE_BINARY_DIR}/generiert/assets_tabelle.cpp)
add_custom_command(
  OUTPUT ${ZN_ASSETS_CPP}
  COMMAND zn-assets-packen "${ZN_UI_ORDNER}" ${ZN_ASSETS_CPP}
  DEPENDS zn-assets-packen ${ZN_UI_STEMPEL}
  COMMENT "Packing the page assets"
  VERBATIM)
add_library(zn_assets STATIC ${ZN_ASSETS_CPP} src/main/assets.cpp)
target_include_directories(zn_assets PUBLIC src)
target_link_libraries(zn_assets PUBLIC PkgConfig::BROTLI)
