# The SSE2, AVX2 and AVX-512 forms of the lane code are built wherever the
# target is x86-64; elsewhere, or with the option off, only the portable form.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(kirune_x86_default ON)
else()
  set(kirune_x86_default OFF)
endif()
option(KIRUNE_X86_SIMD "AVX2 and AVX-512 forms of the lane code" ${kirune_x86_default})

# kirune_simd_sources(<target> <avx2|avx512> <file>...)
#
# Adds files that are compiled for one instruction set and called only where
# the processor has it (simd/simd_path.h chooses). Such a file includes the
# lane code, whose functions all have internal linkage, so nothing it emits
# can stand in, at link time, for a function another file needs with fewer
# instructions; tests/simd/wide_code_test.py checks the objects. Nothing is
# added where the forms are not built.
function(kirune_simd_sources target isa)
  if(NOT KIRUNE_X86_SIMD)
    return()
  endif()
  if(isa STREQUAL "avx2")
    set(flags "-mavx2")
  elseif(isa STREQUAL "avx512")
    set(flags "-mavx512f;-mprefer-vector-width=512")
  else()
    message(FATAL_ERROR "kirune_simd_sources: unknown instruction set ${isa}")
  endif()
  if(WIN32)
    # Wide registers spilled to a stack that is only 16-byte aligned.
    list(APPEND flags "-Wa,-muse-unaligned-vector-move")
  endif()
  target_sources(${target} PRIVATE ${ARGN})
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${flags})
endfunction()
