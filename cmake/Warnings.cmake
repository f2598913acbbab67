# Every target of the project gets the same strict warnings. With T5DSP_WERROR
# (on in scripts/build and CI) a warning is an error; a plain build leaves it
# off, because compilers we do not test with report false positives of their own
# (GCC 12 at -O3 reports -Wrestrict inside std::string).
option(T5DSP_WERROR "Treat warnings as errors" OFF)
if(T5DSP_WERROR)
  set(T5DSP_WERROR_FLAG -Werror)
endif()

function(t5dsp_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual ${T5DSP_WERROR_FLAG})
endfunction()

# Test and benchmark code gets the same warnings except the conversion family,
# which only adds casts to literal tables there.
function(t5dsp_test_warnings target)
  # gtest macros expand to if/else, so an unbraced EXPECT under an if is fine.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-dangling-else ${T5DSP_WERROR_FLAG})
endfunction()
