# Common compile settings for every Sidora target.
add_library(sidora_options INTERFACE)
target_compile_options(sidora_options INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  -Wno-unused-parameter)
if(SIDORA_WERROR)
  target_compile_options(sidora_options INTERFACE -Werror)
endif()
if(SIDORA_SANITIZE)
  target_compile_options(sidora_options INTERFACE -fsanitize=address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(sidora_options INTERFACE -fsanitize=address,undefined)
endif()
if(SIDORA_TSAN)
  target_compile_options(sidora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(sidora_options INTERFACE -fsanitize=thread)
endif()
if(SIDORA_FUZZ)
  # Every library carries the fuzzer's coverage instrumentation, so that the
  # fuzz targets can link the real libraries.
  target_compile_options(sidora_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -g)
  target_link_options(sidora_options INTERFACE -fsanitize=address,undefined)
  # clang rejects qpdf's JSON.hh (11.x) in C++20: its nested JSON_array,
  # which holds a std::vector<JSON>, defaults its virtual destructor while
  # JSON is still incomplete, and clang instantiates the vector's constexpr
  # destructor right there (GCC waits). The fuzz build reads a copy of the
  # header whose destructor is defined, the same, after the class.
  find_file(SIDORA_QPDF_JSON_HH qpdf/JSON.hh)
  if(SIDORA_QPDF_JSON_HH)
    file(READ ${SIDORA_QPDF_JSON_HH} _json)
    set(_defaulted "virtual ~JSON_array() = default;")
    string(FIND "${_json}" "${_defaulted}" _at)
    if(NOT _at EQUAL -1)
      string(SUBSTRING "${_json}" 0 ${_at} _head)
      string(SUBSTRING "${_json}" ${_at} -1 _tail)
      string(REPLACE "${_defaulted}" "virtual ~JSON_array();" _tail "${_tail}")
      string(FIND "${_tail}" "\n};\n" _end)
      if(NOT _end EQUAL -1)
        math(EXPR _end "${_end} + 4")
        string(SUBSTRING "${_tail}" 0 ${_end} _class)
        string(SUBSTRING "${_tail}" ${_end} -1 _rest)
        set(_shim "${CMAKE_BINARY_DIR}/fuzz-include")
        file(WRITE ${_shim}/qpdf/JSON.hh
          "${_head}${_class}\ninline JSON::JSON_array::~JSON_array() = default;\n${_rest}")
        target_include_directories(sidora_options SYSTEM BEFORE INTERFACE ${_shim})
      endif()
    endif()
  endif()
endif()
target_compile_definitions(sidora_options INTERFACE SIDORA_VERSION="${PROJECT_VERSION}")

# Debian's hardening flags (dpkg-buildflags with every hardening feature:
# fortified string functions, stack protector, format checks, read-only
# relocations bound at start), for the package. Only the hardening parts:
# the optimisation and debug levels stay the build type's.
if(SIDORA_HARDENING)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    list(FILTER _flags EXCLUDE REGEX "^-O[0-9s]?$|^-g$|^-ffile-prefix-map=")
    if(_kind STREQUAL "LDFLAGS")
      target_link_options(sidora_options INTERFACE ${_flags})
    else()
      target_compile_options(sidora_options INTERFACE ${_flags})
    endif()
  endforeach()
endif()
