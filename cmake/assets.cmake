# The asset table: every file of the page folder packed into one brotli stream each,
# with a generated perfect-hash lookup. ZN_UI_ORDNER is the folder whose files become
# the table; the page build (tools/seite/bauen.mjs, esbuild) writes it from ui/, the
# pictures in ui/a and the npm font packages; the origins the page opens addresses on come
# from the deployment settings of konfiguration.cmake (generiert/herkunft.json).
# A test build may pack a ready folder instead (the window tests' own page).
set(ZN_UI_FERTIG "" CACHE PATH "ready page folder to pack instead of building ui/")

if(ZN_UI_FERTIG)
  set(ZN_UI_ORDNER "${ZN_UI_FERTIG}")
  file(GLOB_RECURSE ZN_UI_STEMPEL CONFIGURE_DEPENDS "${ZN_UI_FERTIG}/*")
else()
  set(ZN_UI_ORDNER "${CMAKE_BINARY_DIR}/ui")
  # The deployment origins the page opens addresses on, from cmake/konfiguration.cmake.
  set(ZN_UI_HERKUNFT ${CMAKE_BINARY_DIR}/generiert/herkunft.json)
  file(CONFIGURE OUTPUT ${ZN_UI_HERKUNFT} CONTENT [=[{
  "webseite": "@ZN_WEBSEITE@",
  "acp": "@ZN_ACP@",
  "sternwacht": "@ZN_STERNWACHT@",
  "discord_einladung": "@ZN_DISCORD_EINLADUNG@",
  "discord_web": "@ZN_DISCORD_WEB@",
  "steam_store": "@ZN_STEAM_STORE@",
  "nanos_web": "@ZN_NANOS_WEB@"
}
]=] @ONLY)
  find_program(ZN_NODE node REQUIRED)
  file(GLOB_RECURSE ZN_UI_QUELLEN CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/ui/*" "${CMAKE_SOURCE_DIR}/tools/seite/*")
  set(ZN_UI_STEMPEL ${CMAKE_BINARY_DIR}/generiert/ui.stempel)
  add_custom_command(
    OUTPUT ${ZN_UI_STEMPEL}
    COMMAND ${ZN_NODE} "${CMAKE_SOURCE_DIR}/tools/seite/bauen.mjs" "${ZN_UI_ORDNER}" "${ZN_UI_HERKUNFT}"
    COMMAND ${CMAKE_COMMAND} -E touch ${ZN_UI_STEMPEL}
    DEPENDS ${ZN_UI_QUELLEN} "${CMAKE_SOURCE_DIR}/package-lock.json" ${ZN_UI_HERKUNFT}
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
add_library(zn_assets STATIC ${ZN_ASSETS_CPP} src/laufzeit/assets.cpp)
target_include_directories(zn_assets PUBLIC src)
target_link_libraries(zn_assets PUBLIC PkgConfig::BROTLI)
