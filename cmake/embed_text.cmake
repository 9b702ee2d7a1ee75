# Writes OUTPUT, a C++ source that defines REPORT_HTML, REPORT_CSS and
# REPORT_JS as the bytes of report.html, report.css and report.js in DIR, each
# with a terminating zero. Run at build time with `cmake -P`, so a cross
# compiler builds the result as any other.
set(source "// Generated from the report page's files; edit those instead.\n#include \"tonepak/report_assets.h\"\n")
foreach(extension html css js)
  string(TOUPPER "${extension}" upper)
  file(READ "${DIR}/report.${extension}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND source "\nconst char REPORT_${upper}[] = {\n${bytes}0};\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
