# Runs window/updatesite.cmake, the configure-time check of the update site's
# host name, on names that must pass and names that must stop the build.
# Usage: cmake -DSOURCE_DIR=<repository> -P updatehost_check.cmake (run in a
# scratch folder: the accepted names write updatesite_config.h there).
cmake_minimum_required(VERSION 3.25)

string(REPEAT "a" 75 _long)
set(good "quillaby.example.org" "localhost" "www-2.example.co.uk" "${_long}.org")
set(bad "" "${_long}.orgx" "https://quillaby.example.org" "quillaby.example.org/update"
    "example.org:8080" "a b.org" "x.org|id" "-lead.org" "trail-.org" "a..b.org"
    ".org" "org." "user@example.org" "\"quoted\".org")

set(failures 0)
foreach(kind good bad)
    foreach(host IN LISTS ${kind})
        execute_process(COMMAND ${CMAKE_COMMAND} "-DQUILLABY_UPDATE_HOST=${host}"
                                -P ${SOURCE_DIR}/window/updatesite.cmake
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
        if(kind STREQUAL "good" AND NOT result EQUAL 0)
            message(SEND_ERROR "refused a good host name: \"${host}\"")
            math(EXPR failures "${failures} + 1")
        elseif(kind STREQUAL "bad" AND (result EQUAL 0 OR NOT error MATCHES "must be a bare host"))
            message(SEND_ERROR "accepted a bad host name: \"${host}\" ${error}")
            math(EXPR failures "${failures} + 1")
        endif()
    endforeach()
endforeach()
if(failures EQUAL 0)
    message(STATUS "all host names judged right")
endif()
