# cmake -DNEWS=... -DOUT=... -DPACKAGE=... -DMAINTAINER=... -P NewsChangelog.cmake
#
# Writes the release history in NEWS as a Debian changelog at OUT, newest
# release first, as Debian's tools read it. NEWS holds releases as a heading
# line "VERSION (YYYY-MM-DD)", an underline of dashes, and items that start
# with "- " and go on in lines indented by two spaces; everything before the
# first heading is its preface and is left out. Each release becomes
#
#   PACKAGE (VERSION) unstable; urgency=medium
#
#     * item
#       continued
#
#    -- MAINTAINER  Tue, 15 Dec 2026 00:00:00 +0000
#
# The date is the release's day at midnight UTC, so the file depends on NEWS
# alone. Fails with a message naming the line when NEWS holds a line of
# another form inside a release.

cmake_minimum_required(VERSION 3.25)

foreach(var NEWS OUT PACKAGE MAINTAINER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "NewsChangelog.cmake needs -D${var}=...")
    endif()
endforeach()

# RFC 5322 date of YYYY-MM-DD at 00:00 UTC; the weekday by Zeller's rule.
function(debian_date iso out)
    string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
    set(year ${CMAKE_MATCH_1})
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR index "${month} - 1")
    list(GET names ${index} month_name)
    set(m ${month})
    set(y ${year})
    if(m LESS 3)
        math(EXPR m "${m} + 12")
        math(EXPR y "${y} - 1")
    endif()
    # h: 0 = Saturday, 1 = Sunday, ...
    math(EXPR h "(${day} + (13 * (${m} + 1)) / 5 + ${y} % 100 + (${y} % 100) / 4 + (${y} / 100) / 4 + 5 * (${y} / 100)) % 7")
    set(weekdays Sat Sun Mon Tue Wed Thu Fri)
    list(GET weekdays ${h} weekday)
    if(day LESS 10)
        set(day "0${day}")
    endif()
    set(${out} "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${NEWS}" lines)
set(result "")
set(version "")
set(entry "")
set(line_number 0)

macro(finish_release)
    if(version)
        debian_date("${date}" when)
        string(APPEND result "${PACKAGE} (${version}) unstable; urgency=medium\n\n${entry}\n"
               " -- ${MAINTAINER}  ${when}\n\n")
    endif()
endmacro()

foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        finish_release()
        set(version ${CMAKE_MATCH_1})
        set(date ${CMAKE_MATCH_2})
        set(entry "")
    elseif(NOT version OR line MATCHES "^-+$" OR line STREQUAL "")
        # the preface, a heading's underline, or a blank line
    elseif(line MATCHES "^- (.*)$")
        string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$" AND NOT entry STREQUAL "")
        string(APPEND entry "    ${CMAKE_MATCH_1}\n")
    else()
        message(FATAL_ERROR "${NEWS}:${line_number}: neither a release heading nor an item: ${line}")
    endif()
endforeach()
finish_release()

if(result STREQUAL "")
    message(FATAL_ERROR "${NEWS} names no release")
endif()
string(REGEX REPLACE "\n\n$" "\n" result "${result}")
file(WRITE "${OUT}" "${result}")
