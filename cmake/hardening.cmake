# The hardening Debian gives its own packages: what `dpkg-buildflags` returns with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, so that the flags follow the distribution, and from
# the list below whatever that dpkg does not know yet (Debian 12's has neither stack clash nor
# branch protection) or all of it without dpkg. Only the hardening flags are taken: the build
# type already chooses -O and -g, and the warnings are the project's own.
# Sanitizer builds go without: ASan and UBSan check more than these do, and an overflow that
# glibc's fortified functions catch first ends in "buffer overflow detected" instead of ASan's
# report of where it was; and ThreadSanitizer intercepts memcpy and read, not their fortified
# __memcpy_chk and __read_chk, so it would miss what those touch.
if(TRANSFER_SPEED_SANITIZE OR TRANSFER_SPEED_SANITIZE_THREAD)
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

# Each flag stands for a feature; a feature dpkg already gives is not given twice. Level 3 of
# _FORTIFY_SOURCE also checks sizes known only at run time, where the compiler can tell them.
check_cxx_source_compiles("
  #if !__has_builtin(__builtin_dynamic_object_size)
  #error no dynamic object sizes
  #endif
  int main() {}" HAVE_DYNAMIC_OBJECT_SIZE)
if(HAVE_DYNAMIC_OBJECT_SIZE)
  set(fortify_level 3)
else()
  set(fortify_level 2)
endif()
set(hardening_compile_fallback -D_FORTIFY_SOURCE=${fortify_level} -fstack-protector-strong -fstack-clash-protection
    -fcf-protection -Werror=format-security)
set(hardening_link_fallback -Wl,-z,relro -Wl,-z,now)
set(hardening_feature_pattern
    "^(-D_FORTIFY_SOURCE|-fstack-protector|-fstack-clash-protection|-fcf-protection|-mbranch-protection|-Werror=format-security|-Wl,-z,relro|-Wl,-z,now)")

set(hardening_compile "")
set(hardening_link "")
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX "${hardening_feature_pattern}")
    if(kind STREQUAL LDFLAGS)
      list(APPEND hardening_link ${flags})
    else()
      list(APPEND hardening_compile ${flags})
    endif()
  endforeach()
endif()

# The flag's feature, e.g. -fstack-protector for -fstack-protector-strong.
function(hardening_feature flag out)
  string(REGEX MATCH "${hardening_feature_pattern}" feature "${flag}")
  set(${out} ${feature} PARENT_SCOPE)
endfunction()
foreach(kind compile link)
  set(given "")
  foreach(flag IN LISTS hardening_${kind})
    hardening_feature(${flag} feature)
    list(APPEND given ${feature})
  endforeach()
  foreach(flag IN LISTS hardening_${kind}_fallback)
    hardening_feature(${flag} feature)
    if(NOT feature IN_LIST given)
      # Not every architecture has every one (-fcf-protection is x86's).
      string(MAKE_C_IDENTIFIER "HAVE${flag}" have)
      if(kind STREQUAL link)
        check_linker_flag(CXX ${flag} ${have})
      else()
        check_cxx_compiler_flag(${flag} ${have})
      endif()
      if(${have})
        list(APPEND hardening_${kind} ${flag})
      endif()
    endif()
  endforeach()
endforeach()

# _FORTIFY_SOURCE needs optimisation, which a Debug build has not; and it is undefined first
# where the compiler defines it itself, as Ubuntu's does.
set(fortify ${hardening_compile})
list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
list(FILTER hardening_compile EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
if(fortify)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;${fortify}>")
endif()
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

list(JOIN fortify " " fortify_text)
list(JOIN hardening_compile " " compile_text)
list(JOIN hardening_link " " link_text)
message(STATUS "Hardening: ${fortify_text} ${compile_text} -fPIE; linking: ${link_text} -pie")
