# Writes the bytes of EINGABE as a C++ array into AUSGABE (the program's icon).
file(READ "${EINGABE}" hex HEX)
string(LENGTH "${hex}" laenge)
math(EXPR groesse "${laenge} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${AUSGABE}" "// Generated from ${EINGABE}; do not edit.\n#include <cstddef>\nnamespace zn::icon_erzeugt {\nextern const unsigned char daten[] = {${bytes}};\nextern const std::size_t groesse = ${groesse};\n}\n")
