# Writes OUTPUT, a C++ header that defines REPORT_HTML, REPORT_CSS and
# REPORT_JS as the bytes of report.html, report.css and report.js in DIR, each
# with a terminating zero. Run at build time with `cmake -P`, so a cross
# compiler builds the result as any other; the arrays are constexpr, so the
# page's template is checked as it compiles.
set(source "// Generated from the report page's files; edit those instead.\n#pragma once\n")
foreach(extension html css js)
  string(TOUPPER "${extension}" upper)
  file(READ "${DIR}/report.${extension}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND source "\ninline constexpr char REPORT_${upper}[] = {\n${bytes}0};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
