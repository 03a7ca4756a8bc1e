# cmake -DRULES=<file> -DSTAMP=<file> -P CheckIncludes.cmake
#
# Fails when a file of a folder includes a header of a folder of ours that
# it may not use. RULES sets SOURCE_ROOT (src/), FOLDER (the folder, e.g.
# "imageops"), ALLOWED (the folders it may include besides its own) and
# FILES (what to read). Our headers are always named from src/, as
# "folder/x.h", so the folder is the directory part of the name; names
# that climb out with ".." are refused, as they would hide the folder.
# Writes STAMP when everything is in order.

cmake_minimum_required(VERSION 3.22)
include(${RULES})

set(errors "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    get_filename_component(header_folder "${header}" DIRECTORY)
    set(wrong FALSE)
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      set(wrong TRUE)
    elseif(header_folder STREQUAL "" OR header_folder STREQUAL FOLDER)
      # the folder's own header
    elseif(NOT IS_DIRECTORY "${SOURCE_ROOT}/${header_folder}")
      # not one of our folders (a system or library header in quotes)
    elseif(NOT header_folder IN_LIST ALLOWED)
      set(wrong TRUE)
    endif()
    if(wrong)
      # The line number, for editors that jump to file:line.
      file(READ "${file}" content)
      string(FIND "${content}" "${line}" at)
      string(SUBSTRING "${content}" 0 ${at} before)
      string(REGEX MATCHALL "\n" newlines "${before}")
      list(LENGTH newlines line_number)
      math(EXPR line_number "${line_number} + 1")
      if(ALLOWED)
        string(REPLACE ";" ", " may "${ALLOWED}")
      else()
        set(may "nothing of ours")
      endif()
      string(APPEND errors
             "${file}:${line_number}: error: src/${FOLDER} may not include \"${header}\" (it may use: ${may})\n")
    endif()
  endforeach()
endforeach()

if(errors)
  file(REMOVE "${STAMP}")
  message(FATAL_ERROR "Wrong-way includes:\n${errors}")
endif()
file(TOUCH "${STAMP}")
