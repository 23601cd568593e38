# Kivora's own code builds with warnings on; the presets and CI make them errors. A plain build
# leaves them warnings, as packagers building with other compilers expect.
# A build folder configured before the option existed was built with -Werror and keeps it.
if(NOT DEFINED CACHE{KIVORA_WERROR} AND EXISTS ${CMAKE_BINARY_DIR}/CMakeCache.txt)
  set(kivora_werror_default ON)
else()
  set(kivora_werror_default OFF)
endif()
option(KIVORA_WERROR "Treat compiler warnings as errors in Kivora's own code" ${kivora_werror_default})
function(kivora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${KIVORA_WERROR}>:-Werror>
    -Wno-missing-field-initializers)
endfunction()

# Sanitizer builds pass their flags through KIVORA_SANITIZE (e.g. "address,undefined").
set(KIVORA_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(KIVORA_SANITIZE)
  add_compile_options(-fsanitize=${KIVORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KIVORA_SANITIZE})
endif()

# Collects the sources of a folder tree; new files are picked up on the next build.
function(kivora_sources out dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
