# Compiler flags shared by every target of the project.

if(KELVANE_SANITIZE AND KELVANE_TSAN)
  message(FATAL_ERROR "KELVANE_SANITIZE and KELVANE_TSAN cannot be combined")
endif()
if(KELVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELVANE_FUZZ needs clang (libFuzzer)")
  endif()
  # Every library gets coverage and sanitizer checks; only the fuzzer programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KELVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(kelvane_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # No fused multiply-add behind the code's back: the audio pass renders bit for bit the same
  # samples whichever way its loops are arranged or vectorised.
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  if(KELVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
