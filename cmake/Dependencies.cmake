# Third-party libraries wrapped as interface targets.
find_package(PkgConfig REQUIRED)

# wxWidgets: CMake 3.25's FindwxWidgets has no imported target.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv)
add_library(sidora_wx INTERFACE)
target_include_directories(sidora_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(sidora_wx INTERFACE ${wxWidgets_DEFINITIONS})
separate_arguments(_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(sidora_wx INTERFACE ${_wx_cxx_flags})
target_link_libraries(sidora_wx INTERFACE ${wxWidgets_LIBRARIES})

pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)

find_package(Threads REQUIRED)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# ISA-L's deflate encoder writes the page PNGs.
pkg_check_modules(LIBISAL REQUIRED IMPORTED_TARGET libisal)
