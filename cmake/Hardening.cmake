# The usual hardening of a distribution's binaries, for the optimised
# builds that are installed and packaged: a stack protector, fortified C
# library calls, position-independent executables, and a read-only
# relocation table bound at start (RELRO and BIND_NOW). Debug builds keep
# plain code for the debugger and the sanitizers; fortification needs
# optimisation anyway.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(darudazo_hardened_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)

set(darudazo_hardening_flags -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "darudazo_has${flag}" darudazo_flag_variable)
  check_cxx_compiler_flag(${flag} ${darudazo_flag_variable})
  if(${darudazo_flag_variable})
    list(APPEND darudazo_hardening_flags ${flag})
  endif()
endforeach()
# A compiler that already defines _FORTIFY_SOURCE would warn about a second
# definition; the level is set here, once.
list(APPEND darudazo_hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)

add_compile_options("$<${darudazo_hardened_configs}:${darudazo_hardening_flags}>")
add_link_options("$<${darudazo_hardened_configs}:-Wl,-z,relro,-z,now>")
