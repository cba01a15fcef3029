# The tests of the Windows build (included from tests/CMakeLists.txt).
#
# Test executables whose sources know no operating system are built as on
# Linux and run under Wine; the Windows-only tests live in windows/. Every
# other test executable is registered here as a disabled CTest test under a
# label that says why it does not run on Windows, so that ctest lists it
# ("Disabled") instead of leaving it out silently. scripts/test.sh --windows
# prints the table (build-win/windows-excluded.txt).

tallowmere_test(bounded_string_test SOURCES ${PROJECT_SOURCE_DIR}/tests/common/bounded_string_test.cc LIBS common)
tallowmere_test(wait_test SOURCES ${PROJECT_SOURCE_DIR}/tests/common/wait_test.cc LIBS common)
tallowmere_test(sync_test SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/sync_test.cc LIBS platform)
tallowmere_test(code_page_test SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/code_page_test.cc LIBS platform)
tallowmere_test(provider_text_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/provider/sql_text_test.cc ${PROJECT_SOURCE_DIR}/tests/provider/address_condition_test.cc
  LIBS provider)
tallowmere_test(logproc_report_definition_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/logproc/report_definition_test.cc LIBS statslog_logproc)
tallowmere_test(logproc_aggregation_test SOURCES ${PROJECT_SOURCE_DIR}/tests/logproc/aggregation_test.cc LIBS statslog_logproc)
tallowmere_test(stores_statement_text_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/stores/statement_text_test.cc ${PROJECT_SOURCE_DIR}/listprov/list_families.cc
          ${PROJECT_SOURCE_DIR}/smtpprov/smtp_families.cc
  LIBS stores provider common platform)

# Test support: the process's id and environment, scratch databases, and
# registry values in this process's own HKEY_LOCAL_MACHINE.
find_package(ODBC REQUIRED)
set(support ${PROJECT_SOURCE_DIR}/tests/support)
add_library(test_process STATIC ${support}/test_process_win32.cc)
target_include_directories(test_process PUBLIC ${PROJECT_SOURCE_DIR}/tests)
add_library(test_support STATIC ${support}/test_database.cc ${support}/test_database_win32.cc
                                ${CMAKE_CURRENT_LIST_DIR}/private_hklm.cc)
target_link_libraries(test_support PUBLIC ODBC::ODBC GTest::gtest test_process)

# The provider core on SQLite and the MariaDB test server, configured through
# the real registry calls.
set(provider_tests ${PROJECT_SOURCE_DIR}/tests/provider)
tallowmere_test(provider_settings_test
  SOURCES ${provider_tests}/settings_test.cc ${provider_tests}/logging_test.cc LIBS provider test_support)
tallowmere_test(provider_frame_test SOURCES ${provider_tests}/frame_test.cc LIBS provider test_support)
tallowmere_test(provider_injection_test SOURCES ${provider_tests}/injection_test.cc LIBS provider test_support)
tallowmere_test(provider_stress_test SOURCES ${provider_tests}/stress_test.cc LIBS provider test_support)

# The stores through their DLLs, on SQLite and the MariaDB test server,
# configured through this process's own HKEY_LOCAL_MACHINE.
set(stores ${PROJECT_SOURCE_DIR}/tests/stores)
add_library(store_test_support STATIC ${stores}/store_library.cc ${stores}/store_library_win32.cc
                                      ${stores}/store_fixture.cc)
target_link_libraries(store_test_support PUBLIC ODBC::ODBC GTest::gtest test_support)
target_include_directories(store_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(store_test_support PRIVATE
  TALLOWMERE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TALLOWMERE_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
tallowmere_test(stores_list_store_test SOURCES ${stores}/list_store_test.cc LIBS store_test_support)
tallowmere_test(stores_smtp_store_test SOURCES ${stores}/smtp_store_test.cc LIBS store_test_support)
tallowmere_test(store_hostile_input_test SOURCES ${PROJECT_SOURCE_DIR}/tests/hardening/store_hostile_input_test.cc
  LIBS store_test_support)
tallowmere_test(hardening_store_concurrency_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/hardening/store_concurrency_test.cc LIBS store_test_support)
foreach(test stores_list_store_test stores_smtp_store_test store_hostile_input_test
             hardening_store_concurrency_test)
  add_dependencies(${test} listprov smtpprov)
endforeach()

# The statistics store through its exports, with the mail root in this
# process's own HKEY_LOCAL_MACHINE.
find_package(nlohmann_json CONFIG REQUIRED)
add_library(stats_test_environment STATIC ${PROJECT_SOURCE_DIR}/tests/stats/stats_environment_win32.cc)
target_link_libraries(stats_test_environment PUBLIC test_support)
set(stats ${PROJECT_SOURCE_DIR}/tests/stats)
tallowmere_test(statslog_stats_test
  SOURCES ${stats}/period_key_test.cc ${stats}/stats_path_test.cc
          ${stats}/stats_store_test.cc ${stats}/stats_purge_test.cc ${stats}/period_summary_test.cc
          ${stats}/refused_calls_test.cc
  LIBS statslog_exports stats_test_environment nlohmann_json::nlohmann_json)

add_subdirectory(${CMAKE_CURRENT_LIST_DIR} windows)

# label | reason
set(windows_exclusion_labels
  "linux-registry-file|reads the .reg registry file, the Linux stand-in for the registry (the real registry is covered by win32_platform_test and the host tests)"
  "linux-syslog|checks syslog, the Linux stand-in for the event log"
  "linux-fork|forks processes, which Windows cannot (the lock across processes and killed writers are covered with CreateProcess and TerminateProcess in win32_platform_test)"
  "linux-drive-mapping|checks the mapping of drive letters and letter case onto a Linux file system; Windows paths go to the system as they are"
  "linux-fault-injection|injects file faults through the POSIX file layer's hooks, which the Win32 layer does not have"
  "linux-server-control|kills, pauses and restarts its MariaDB server with the Linux script scripts/test-services.sh from inside the test"
  "linux-c-library|compares with the C library's atof, which reads hexadecimal numbers on Linux but not in Windows' msvcrt (the library reads them on both, as its header says)"
  "linux-program|drives the Linux tallowmere program and its scripts (the Windows program is covered by the host test)"
  "posix-test-fixture|its fixture is built on POSIX calls (mkdtemp, setenv, dlopen, a registry file); not ported to Windows yet"
)
# test executable | label
set(windows_excluded_tests
  "registry_test|linux-registry-file"
  "registry_read_test|linux-registry-file"
  "fuzz_replay_test|linux-registry-file"
  "event_log_test|linux-syslog"
  "event_log_write_test|linux-syslog"
  "crash_safety_test|linux-fork"
  "lock_file_test|linux-fork"
  "hardening_stats_concurrency_test|linux-fork"
  "file_system_test|linux-drive-mapping"
  "fault_injection_test|linux-fault-injection"
  "statslog_faults_test|linux-fault-injection"
  "install_test|linux-program"
  "doctor_test|linux-program"
  "chart_report_test|linux-program"
  "demo_test|linux-program"
  "stores_commands_test|linux-program"
  "tallowmere_stats_cli_test|linux-program"
  "chart_parts_test|linux-program"
  "statslog_c_test|linux-program"
  "stores_c_header_test|linux-program"
  "stores_exports_test|linux-program"
  "statslog_exports_test|linux-program"
  "stats_number_test.cc (of statslog_stats_test)|linux-c-library"
  "ini_file_test|posix-test-fixture"
  "provider_connection_test|posix-test-fixture"
  "store_faults_test|linux-server-control"
  "stores_outage_test|linux-server-control"
  "logproc_line_reader_test|posix-test-fixture"
  "logproc_log_reader_test|posix-test-fixture"
  "logproc_results_writer_test|posix-test-fixture"
  "logproc_log_processor_test|posix-test-fixture"
  "logproc_process_delimited_log_file_test|posix-test-fixture"
)
set(table "")
foreach(entry IN LISTS windows_excluded_tests)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 label)
  set(reason "")
  foreach(definition IN LISTS windows_exclusion_labels)
    string(FIND "${definition}" "${label}|" at)
    if(at EQUAL 0)
      string(LENGTH "${label}|" skip)
      string(SUBSTRING "${definition}" ${skip} -1 reason)
    endif()
  endforeach()
  if(reason STREQUAL "")
    message(FATAL_ERROR "windows_tests.cmake: label ${label} of ${name} has no reason")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E false)
  set_tests_properties(${name} PROPERTIES DISABLED TRUE LABELS ${label})
  string(APPEND table "${name}\t${label}\t${reason}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/windows-excluded.txt "${table}")
