# What a teacher finds in otvetomer-windows.zip: the two programs, the
# sample problem, and a readme.txt that every Notepad shows (UTF-8 with a
# byte-order mark, CR LF) and that tells what a new user needs.
# cmake -DZIP=... -DSCRATCH=... -DVERSION=... -P check_zip.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${SCRATCH}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
set(failures "")
foreach(path IN ITEMS otvetomer.exe otvetomer-cli.exe readme.txt sum/testinfo.txt sum/test_1.txt sum/ans_1.txt
                      sum/sum_correct.exe sum/sum_wrong.exe)
  if(NOT EXISTS "${SCRATCH}/${path}")
    string(APPEND failures "\n  the zip has no ${path}")
  endif()
endforeach()

set(readme "${SCRATCH}/readme.txt")
file(READ "${readme}" head LIMIT 3 HEX)
if(NOT head STREQUAL "efbbbf")
  string(APPEND failures "\n  readme.txt starts with ${head}, not a UTF-8 byte-order mark")
endif()
file(READ "${readme}" bytes HEX)
# A line feed (0a) not after a carriage return (0d), at an even offset.
string(REGEX MATCH "^(..)*(0[^d]|[^0].)0a" bare "${bytes}")
if(bare)
  string(APPEND failures "\n  readme.txt has a line end without CR")
endif()
# Read as text, CMake drops the CRs.
file(READ "${readme}" text)
foreach(wanted IN ITEMS
    "Ответомер ${VERSION} для Windows"
    # cmd and PowerShell, each with its way to the exit status
    "otvetomer-cli.exe sum\\sum_wrong.exe sum" "%ERRORLEVEL%" ".\\otvetomer-cli.exe" "$LASTEXITCODE"
    # every exit status
    "\n    0    " "\n    1    " "\n    2    " "\n    3    " "\n    64   " "130"
    # the verdicts
    "OK (" "Программа выдаёт неправильный ответ!" "Ошибка в вашей программе!" "Превышен лимит времени!"
    # saving answers, the default time limit, a testinfo.txt
    "ВашиОтветы\\Ans_N.txt" "Сохранить ответы программы" "5000 мс" "testinfo.txt" "\n    6 2000"
    # a program downloaded from the internet
    "SmartScreen" "Разблокировать" "Unblock-File")
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  readme.txt does not say \"${wanted}\"")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${ZIP}:${failures}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
