# mvsale_add_test(<name> SOURCES <files...> LIBS <targets...> [BACKENDS])
#
# Builds tst_<name> from the given sources with Qt Test. Without BACKENDS the
# test runs once. With BACKENDS it runs twice: "<name>_sqlite" on the embedded
# edition and "<name>_postgres" against the PostgreSQL server that ./test
# starts (its address arrives through MVSALE_PG_HOST / MVSALE_PG_PORT /
# MVSALE_PG_USER in the environment).
function(mvsale_add_test name)
  cmake_parse_arguments(T "BACKENDS" "" "SOURCES;LIBS" ${ARGN})
  set(target tst_${name})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} mvtestsupport Qt6::Test)
  set(common_env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MVSALE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_BACKENDS)
    add_test(NAME ${name}_sqlite COMMAND ${target})
    set_tests_properties(${name}_sqlite PROPERTIES ENVIRONMENT "${common_env};MVSALE_TEST_BACKEND=sqlite")
    add_test(NAME ${name}_postgres COMMAND ${target})
    set_tests_properties(${name}_postgres PROPERTIES ENVIRONMENT "${common_env};MVSALE_TEST_BACKEND=postgres"
                                                     LABELS postgres)
  else()
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${common_env}")
  endif()
endfunction()
