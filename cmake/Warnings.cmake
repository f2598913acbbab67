# Every target of the project gets the same strict warnings; a warning is an error.
function(t5dsp_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Werror)
endfunction()

# Test and benchmark code gets the same warnings except the conversion family,
# which only adds casts to literal tables there.
function(t5dsp_test_warnings target)
  # gtest macros expand to if/else, so an unbraced EXPECT under an if is fine.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-dangling-else -Werror)
endfunction()
