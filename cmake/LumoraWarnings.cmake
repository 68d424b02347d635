# Project code is held to -Wall -Wextra with no warnings; third-party headers
# come in as system includes and do not count.
function(lumora_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
