# Third-party libraries wrapped as interface targets.
find_package(PkgConfig REQUIRED)

# wxWidgets: CMake 3.25's FindwxWidgets has no imported target. Two
# interface targets: sidora_wx_base (the base library only: strings, files,
# threads, configuration; anything of the toolkit's core library fails to
# link against it) for the libraries that need no window, and sidora_wx (the
# whole toolkit in use) for the window classes.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
set(_wx_base_libraries ${wxWidgets_LIBRARIES})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base html adv)
separate_arguments(_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
foreach(_target sidora_wx_base sidora_wx)
  add_library(${_target} INTERFACE)
  target_include_directories(${_target} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${_target} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${_target} INTERFACE ${_wx_cxx_flags})
endforeach()
target_link_libraries(sidora_wx_base INTERFACE ${_wx_base_libraries})
target_link_libraries(sidora_wx INTERFACE ${wxWidgets_LIBRARIES})

pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
# poppler's own object model (the library poppler-cpp renders with): the
# proof that two pages render the same reads documents with it.
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)

find_package(Threads REQUIRED)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# sidora-cli images reads JPEG files too.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# ISA-L's deflate encoder writes the page PNGs.
pkg_check_modules(LIBISAL REQUIRED IMPORTED_TARGET libisal)
# The tests re-save documents with qpdf, as users' tools do, to show that
# pages still proved the same are rendered once.
pkg_check_modules(LIBQPDF REQUIRED IMPORTED_TARGET libqpdf)
# sidora-cli reads its batch manifests and writes all its JSON with
# nlohmann-json.
find_package(nlohmann_json 3 REQUIRED)
