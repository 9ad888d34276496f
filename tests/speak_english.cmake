# Included by ctest before it runs any test (see tests/CMakeLists.txt).
set(ENV{LANGUAGE} "en")
