// String ids of KSV2000.EXE (texts in setup.rc).
#pragma once

#define IDS_SETUP_CAPTION 1
#define IDS_SETUP_NO_PACKAGE 2
#define IDS_SETUP_NO_INSTALLER 3
#define IDS_SETUP_NOT_STARTED 4
#define IDS_SETUP_SCANNER_RUNNING 5
#define IDS_SETUP_FAILED 6
