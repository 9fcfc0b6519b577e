# mvsale_add_test(<name> SOURCES <files...> LIBS <targets...> [BACKENDS])
#
# Builds tst_<name> from the given sources with Qt Test. Without BACKENDS the
# test runs once. With BACKENDS it runs twice: "<name>_sqlite" on the embedded
# edition and "<name>_postgres" against the PostgreSQL server that ./test
# starts (its address arrives through MVSALE_PG_HOST / MVSALE_PG_PORT /
# MVSALE_PG_USER in the environment).
#
# The tests named in MVSALE_SANITIZER_TESTS also belong to the sanitizer pass
# (./test --sanitize; always in CI): their runs (on both editions) carry the
# label "sanitize", and the target mvsale-sanitizer-pass builds just them, so
# the instrumented build in build/asan compiles no more than it runs. The pass
# holds the libraries without windows, the windows whose teardown and
# editing are intricate enough to hide memory faults (the template designer,
# the note entry window) and the import dialog, where outside files come in.
set(MVSALE_SANITIZER_TESTS
    money textutil base64 clock
    inifile startup searchfilter wanlookup accountsets accountsetfile tdm dataset dberror reconnect codecase saverace
    imcode quickcodes workbook importer hostileworkbooks excelimport rowcheck
    printing_expression printing_smalltobig printing_template printing_layout printing_shippedtemplates
    printing_ui
    notestore notelinemodel sxchbill)
add_custom_target(mvsale-sanitizer-pass)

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
  if(name IN_LIST MVSALE_SANITIZER_TESTS)
    add_dependencies(mvsale-sanitizer-pass ${target})
    if(T_BACKENDS)
      set_property(TEST ${name}_sqlite ${name}_postgres APPEND PROPERTY LABELS sanitize)
    else()
      set_property(TEST ${name} APPEND PROPERTY LABELS sanitize)
    endif()
  endif()
endfunction()
