// The module's version, written into its version resource. The root object publishes the
// product version it reads back from the file.
#pragma once

#define MORVELANE_VERSION_MAJOR 1
#define MORVELANE_VERSION_MINOR 0
#define MORVELANE_VERSION_BUILD 0
#define MORVELANE_VERSION_REVISION 1
#define MORVELANE_VERSION_TEXT "1.0.0.1"
