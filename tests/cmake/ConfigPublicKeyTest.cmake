# The configure-time warning for the development key goes by the key, not by its path.
#   cmake -DROOT=<source dir> -DWORK=<scratch dir> -P ConfigPublicKeyTest.cmake
# Each case reads its key in a cmake of its own, as the build does, so its warnings can be seen:
# this script with KEY set does only that.
set(development_key "${ROOT}/keys/development/app-config-public.pem")
include(${ROOT}/cmake/ConfigPublicKey.cmake)
if(DEFINED KEY)
    launcher_read_config_public_key("${KEY}" "${development_key}" key)
    return()
endif()

set(warning "Embedding the development public key")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# The key of the repository at another path, byte for byte, with Windows line ends, and by a link.
file(COPY_FILE "${development_key}" "${WORK}/copy.pem")
launcher_normalised_public_key("${development_key}" text)
string(REPLACE "\n" "\r\n" crlf "${text}")
file(WRITE "${WORK}/crlf.pem" "${crlf}\r\n")
file(CREATE_LINK "${development_key}" "${WORK}/link.pem" SYMBOLIC)
# Another key of the same shape: one Base64 character of the body changed.
string(SUBSTRING "${text}" 100 1 character)
if(character STREQUAL "A")
    set(other_character "B")
else()
    set(other_character "A")
endif()
string(SUBSTRING "${text}" 0 100 head)
string(SUBSTRING "${text}" 101 -1 tail)
file(WRITE "${WORK}/other.pem" "${head}${other_character}${tail}\n")

set(failures "")
foreach(case "${development_key};WARN" "${WORK}/copy.pem;WARN" "${WORK}/crlf.pem;WARN"
             "${WORK}/link.pem;WARN" "${WORK}/other.pem;QUIET")
    list(GET case 0 key)
    list(GET case 1 expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${ROOT} -DKEY=${key} -P "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(FIND "${output}" "${warning}" found)
    if(NOT result EQUAL 0)
        string(APPEND failures "${key}: not accepted (${result}):\n${output}\n")
    elseif(expected STREQUAL "WARN" AND found EQUAL -1)
        string(APPEND failures "${key}: no warning for the development key\n")
    elseif(expected STREQUAL "QUIET" AND NOT found EQUAL -1)
        string(APPEND failures "${key}: warned although it is another key:\n${output}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "development key recognised by its text at every path; another key passes quietly")
