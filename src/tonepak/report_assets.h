// The report page's own files (src/tonepak/report/), built in as text.
#pragma once

extern const char REPORT_HTML[];
extern const char REPORT_CSS[];
extern const char REPORT_JS[];
