# Warnings are errors in Kivora's own code.
function(kivora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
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
