# The build's page assembly (cmake/assemble_page.cmake, SCRIPT) over small
# templates in WORK: each part stands once at its marker, the slot is left
# for the program and cut out into the header, and a template or part that
# would make a broken page stops the build, writing nothing.
# Assembles TEMPLATE with the parts a.css and b.js, of the texts given, and the slot d.json.
function(assemble case_name template a_text b_text)
  set(folder "${WORK}/${case_name}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${folder}/page.html" "${template}")
  file(WRITE "${folder}/a.css" "${a_text}")
  file(WRITE "${folder}/b.js" "${b_text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DPARTS=a.css=${folder}/a.css|b.js=${folder}/b.js" -DTEMPLATE=${folder}/page.html
            -DOUTPUT=${folder}/out.html -DSLOT=d.json -DHEADER=${folder}/out.h -DARRAY=PAGE -P ${SCRIPT}
    RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  set(status "${status}" PARENT_SCOPE)
  set(error "${error}" PARENT_SCOPE)
  set(folder "${folder}" PARENT_SCOPE)
endfunction()

function(expect_refused case_name message template a_text b_text)
  assemble("${case_name}" "${template}" "${a_text}" "${b_text}")
  # CMake wraps a message's lines at spaces.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  string(FIND "${error}" "${message}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    message(SEND_ERROR "${case_name}: expected a failure saying \"${message}\", got status ${status}: ${error}")
  endif()
  if(EXISTS "${folder}/out.html" OR EXISTS "${folder}/out.h")
    message(SEND_ERROR "${case_name}: a refused page was written")
  endif()
endfunction()

# The header's bytes of a text, as the C++ arrays hold them.
function(array_text text result)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "[\n]" "" bytes "${bytes}")
  set(${result} "${bytes}0}" PARENT_SCOPE)
endfunction()

# Assembled: every part's text whole, semicolons and backslashes too, and the
# slot left in the page and cut out of the header.
assemble(whole "<s>/*@a.css@*/</s><d>/*@d.json@*/</d><j>/*@b.js@*/</j>\n" "x;y\\z" "if (a < b) f();\n")
file(READ "${folder}/out.html" page)
if(NOT status EQUAL 0 OR NOT page STREQUAL "<s>x;y\\z</s><d>/*@d.json@*/</d><j>if (a < b) f();\n</j>\n")
  message(SEND_ERROR "whole: status ${status} ${error}, page: ${page}")
endif()
file(READ "${folder}/out.h" header)
string(REGEX REPLACE "[\n]" "" header "${header}")
array_text("<s>x;y\\z</s><d>" head)
array_text("</d><j>if (a < b) f();\n</j>\n" tail)
foreach(expected "PAGE_HEAD[] = {${head};" "PAGE_TAIL[] = {${tail};")
  string(FIND "${header}" "${expected}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "whole: the header lacks ${expected}: ${header}")
  endif()
endforeach()

set(all "/*@a.css@*/ /*@b.js@*/ /*@d.json@*/")
expect_refused(part_missing "has no /*@b.js@*/" "/*@a.css@*/ /*@d.json@*/" x y)
expect_refused(part_twice "has /*@a.css@*/ more than once" "${all} /*@a.css@*/" x y)
expect_refused(slot_missing "has no /*@d.json@*/" "/*@a.css@*/ /*@b.js@*/" x y)
expect_refused(slot_twice "has /*@d.json@*/ more than once" "/*@d.json@*/ ${all}" x y)
expect_refused(script_end "holds \"</script\"" "${all}" x "s = '</SCRIPT>'")
expect_refused(style_end "holds \"</style\"" "${all}" "x</Style>" y)
expect_refused(part_holds_marker "holds the marker /*@a.css@*/" "${all}" x "/*@a.css@*/")
expect_refused(part_holds_slot "holds the marker /*@d.json@*/" "${all}" "/*@d.json@*/" y)
