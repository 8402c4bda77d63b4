# The arena's tests check the guard when the arena has it.
if(VAROVM_GUARD_ARENA)
  target_compile_definitions(test_core PRIVATE VAROVM_ARENAGUARD=1)
endif()
