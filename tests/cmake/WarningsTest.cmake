# LAUNCHER_WARNINGS_AS_ERRORS on a one-file project of the build's own compiler: a warning in the
# project's own code stops the build only with the option on; off, the build goes on and shows it.
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -DTOOLCHAIN=<toolchain file> -P WarningsTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/project")
file(WRITE "${WORK}/project/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(WarningsProbe LANGUAGES CXX)
include(\"${ROOT}/cmake/Warnings.cmake\")
add_library(probe OBJECT probe.cpp)
target_compile_options(probe PRIVATE \${LAUNCHER_WARNINGS})
")
# -Wextra: an unused parameter.
file(WRITE "${WORK}/project/probe.cpp" "int Probe(int unused) { return 0; }\n")

set(failures "")
# DEFAULT: a build directory configured without the option.
foreach(case "ON;FAIL" "OFF;BUILD" "DEFAULT;BUILD")
    list(GET case 0 option)
    list(GET case 1 expected)
    set(build "${WORK}/build-${option}")
    set(define "")
    if(NOT option STREQUAL "DEFAULT")
        set(define "-DLAUNCHER_WARNINGS_AS_ERRORS=${option}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${build}" -G Ninja
            "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" ${define}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(APPEND failures "option '${option}': configure failed:\n${output}\n")
        continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(FIND "${output}" "unused-parameter" warned)
    if(warned EQUAL -1)
        string(APPEND failures "option '${option}': no warning shown:\n${output}\n")
    elseif(expected STREQUAL "FAIL" AND result EQUAL 0)
        string(APPEND failures "option '${option}': the warning did not stop the build\n")
    elseif(expected STREQUAL "BUILD" AND NOT result EQUAL 0)
        string(APPEND failures "option '${option}': the warning stopped the build:\n${output}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
