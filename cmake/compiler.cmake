find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Designated initializers that leave members at their defaults are the
# intended way to name only the values that apply.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
# GCC 12 reports false overlaps inside std::string's own copies once inlined at
# -O2 and above (GCC bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(HOLVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Every test runs in a process of its own, thousands of them a run: linked
  # position-independent, a sanitizer build spent about half of each start
  # relocating its own data (a million relocations a program). Release
  # builds stay position-independent.
  add_link_options(-no-pie)
  # Sixty-odd sanitizer programs link the whole engine each: LLVM's linker
  # takes a third of the time of the default one.
  add_link_options(-fuse-ld=lld)
  # The libraries compile eight sources to a unit, as the test programs do:
  # with the sanitizers, most of a source's compile time goes to what the
  # headers it shares with its neighbours generate. A name at a source's
  # namespace scope must therefore differ from those of its neighbours.
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# The ThreadSanitizer build (scripts/configure tsan): the server and its tests only.
option(HOLVANE_TSAN "Build with ThreadSanitizer" OFF)
if(HOLVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
