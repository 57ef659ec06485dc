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
endif()
target_compile_definitions(sidora_options INTERFACE SIDORA_VERSION="${PROJECT_VERSION}")
