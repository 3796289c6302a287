# Warnings are errors on our own code only; third-party headers come in as SYSTEM includes.
function(plivet_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()
