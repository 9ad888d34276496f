# cmake -DIN=<page.in> -DOUT=<page> -DPROJECT_VERSION=<x.y.z> -P configure_page.cmake
# Puts the version into a translated manual page, as configure_file does for the English one
# at configure time; the translation is made at build time. The page is written every time,
# so that it is newer than what it was made from.
file(READ "${IN}" page)
string(CONFIGURE "${page}" page @ONLY)
file(WRITE "${OUT}" "${page}")
