# The build-identity test modules (build_module.cpp), each made beside the
# test program given as `beside` (where load_own_module looks): of this
# build, of another build, and of none; where a module may link with a
# function left for the loader to find, also one of this build that needs a
# function nothing provides. Each binds at load, as the program's modules.
function(brenwick_add_build_modules beside)
  set(kinds own other nameless)
  if(NOT WIN32)
    list(APPEND kinds unresolved)
  endif()
  foreach(kind ${kinds})
    set(target ${beside}_${kind}_build_module)
    add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/tests/unit/support/build_module.cpp)
    target_link_libraries(${target} PRIVATE brenwick_common)
    string(TOUPPER ${kind} upper)
    target_compile_definitions(${target} PRIVATE BRENWICK_TEST_${upper}_BUILD)
    brenwick_module_binds_at_load(${target})
    set_target_properties(${target} PROPERTIES PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:${beside}>
      RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:${beside}>)
    add_dependencies(${beside} ${target})
  endforeach()
endfunction()
